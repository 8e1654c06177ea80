#pragma once

#include <array>
#include <climits>

#include <sys/stat.h>

#include "pens/pen_file_lock.hpp"
#include "pens/posix/save_calls.hpp"

using SaveFileName = std::array<char, NAME_MAX + 1>;
static_assert(std::tuple_size_v<SaveFileName> <= std::tuple_size_v<decltype(PenFileLock::target)>);

// The directory a pen file is saved in and, when there is one, the pen file.
// A symbolic link is followed to the file it ends at, once, here (or by the
// lock, whose directory the save then uses): the save then works only on
// these descriptors and this name.
struct SaveTarget {
    SaveFd own_dir;  // opened here, where no lock had it open
    int dir = -1;
    SaveFd file;  // open for writing, and reading where allowed; not open when there is none
    bool readable = false;
    struct stat old {};  // the file's, while it is open
    SaveFileName name{};
};

// Opens the directory that the pen file `name` is in, its links followed,
// and gives the file's own name in it: 0, or the errno.
int open_save_directory(const char* name, SaveFd& dir, SaveFileName& base);

// 0, or the errno for which the pen file cannot be opened: its name cannot be
// followed, it is no regular file, or the user may not write it. A `lock`
// taken for `name` gives the directory, opened and followed to already.
int open_save_target(SaveTarget& target, const char* name, const PenFileLock* lock);
