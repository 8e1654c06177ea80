#include "pens/pen_file_name.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel itself follows before giving up.
constexpr int MAX_LINK_HOPS = 40;

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

static_assert(std::string_view(PEN_FILE_NAME).size() + 1 == std::tuple_size_v<PenFileName>);

PenFileName default_name()
{
    PenFileName name{};
    std::memcpy(name.data(), PEN_FILE_NAME, name.size() - 1);
    return name;
}

bool append(PenFilePath& path, std::size_t at, std::string_view text)
{
    if (at + text.size() >= path.size())
        return false;
    std::memcpy(path.data() + at, text.data(), text.size());
    path[at + text.size()] = '\0';
    return true;
}

}  // namespace

void pen_name_scan_add(PenNameScan& scan, std::string_view entry)
{
    if (entry == PEN_FILE_NAME) {
        scan.exact = true;
    } else if (same_ignoring_case(entry, PEN_FILE_NAME)) {
        if (++scan.variants == 1)
            std::memcpy(scan.variant.data(), entry.data(), entry.size());
    }
}

PenFileName pen_name_scan_result(const PenNameScan& scan)
{
    return !scan.exact && scan.variants == 1 ? scan.variant : default_name();
}

PenFileName find_pen_file_name()
{
    PenNameScan scan;
    // A directory that cannot be listed may still hold the file.
    DIR* dir = opendir(".");
    if (dir == nullptr)
        return default_name();
    while (const dirent* entry = readdir(dir))
        pen_name_scan_add(scan, entry->d_name);
    closedir(dir);
    return pen_name_scan_result(scan);
}

int resolve_pen_file_path(const char* name, PenFilePath& path)
{
    if (!append(path, 0, name))
        return ENAMETOOLONG;
    PenFilePath link{};
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st {};
        if (lstat(path.data(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        const ssize_t n = readlink(path.data(), link.data(), link.size());
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOENT;
        if (static_cast<std::size_t>(n) >= link.size())
            return ENAMETOOLONG;
        const std::string_view target(link.data(), static_cast<std::size_t>(n));
        // A relative target is relative to the directory holding the link.
        std::size_t keep = 0;
        if (target.front() != '/') {
            const char* slash = std::strrchr(path.data(), '/');
            keep = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path.data()) + 1;
        }
        if (!append(path, keep, target))
            return ENAMETOOLONG;
    }
    return ELOOP;
}
