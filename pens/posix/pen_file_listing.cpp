#include <cerrno>

#include <dirent.h>

#include "pens/pen_file_name.hpp"
#include "pens/posix/load_calls.hpp"
#include "pens/posix/retry_on_eintr.hpp"

PenFileName find_pen_file_name(int* listing_error)
{
    PenNameScan scan;
    int error = 0;
    // A directory that cannot be listed may still hold the file.
    DIR* dir = retry_on_eintr([] { return load_calls().opendir("."); });
    if (dir == nullptr) {
        error = errno != 0 ? errno : EIO;
    } else {
        while (const dirent* entry = retry_on_eintr([dir] { return load_calls().readdir(dir); }))
            pen_name_scan_add(scan, entry->d_name);
        // readdir() gives nullptr at the end too; errno tells a failure apart.
        error = errno;
        closedir(dir);
    }
    if (listing_error != nullptr)
        *listing_error = error;
    return pen_name_listed(scan, error);
}
