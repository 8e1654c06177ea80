#include "pens/pen_file_name.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pens/load_calls.hpp"
#include "pens/retry_on_eintr.hpp"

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

// How much of `path` names the directory it is in: up to its last slash.
std::size_t directory_length(const PenFilePath& path)
{
    const char* slash = std::strrchr(path.data(), '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path.data()) + 1;
}

// The link at `path`, owned by `link_owner`, may be followed. Returns 0, or
// the errno of the failure.
int check_link_may_be_followed(const PenFilePath& path, uid_t link_owner)
{
    PenFilePath dir{};
    const std::size_t length = directory_length(path);
    if (length == 0)
        dir[0] = '.';
    else
        std::memcpy(dir.data(), path.data(), length);
    struct stat st {};
    if (retry_on_eintr([&] { return load_calls().stat(dir.data(), &st); }) != 0)
        return errno;
    return may_follow_link(geteuid(), link_owner, st.st_mode, st.st_uid) ? 0 : EACCES;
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
    DIR* dir = retry_on_eintr([] { return load_calls().opendir("."); });
    if (dir == nullptr)
        return default_name();
    while (const dirent* entry = retry_on_eintr([dir] { return load_calls().readdir(dir); }))
        pen_name_scan_add(scan, entry->d_name);
    closedir(dir);
    return pen_name_scan_result(scan);
}

bool may_follow_link(uid_t follower, uid_t link_owner, mode_t dir_mode, uid_t dir_owner)
{
    const bool shared = (dir_mode & S_ISVTX) != 0 && (dir_mode & S_IWOTH) != 0;
    return !shared || link_owner == follower || link_owner == dir_owner;
}

int resolve_pen_file_path(const char* name, PenFilePath& path)
{
    if (!append(path, 0, name))
        return ENAMETOOLONG;
    PenFilePath link{};
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st {};
        if (retry_on_eintr([&] { return load_calls().lstat(path.data(), &st); }) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (const int error = check_link_may_be_followed(path, st.st_uid); error != 0)
            return error;
        const ssize_t n = retry_on_eintr([&] { return load_calls().readlink(path.data(), link.data(), link.size()); });
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOENT;
        if (static_cast<std::size_t>(n) >= link.size())
            return ENAMETOOLONG;
        const std::string_view target(link.data(), static_cast<std::size_t>(n));
        // A relative target is relative to the directory holding the link.
        const std::size_t keep = target.front() == '/' ? 0 : directory_length(path);
        if (!append(path, keep, target))
            return ENAMETOOLONG;
    }
    return ELOOP;
}
