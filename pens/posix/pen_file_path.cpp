#include "pens/posix/pen_file_path.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "pens/posix/load_calls.hpp"
#include "pens/posix/retry_on_eintr.hpp"

namespace {

// As many links as the kernel itself follows before giving up.
constexpr int MAX_LINK_HOPS = 40;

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

// Adds `name` to the resolved `path` of `length`, with a slash between.
bool append_name(PenFilePath& path, std::size_t& length, std::string_view name)
{
    const bool slash = length > 0 && path[length - 1] != '/';
    if (slash && !append(path, length++, "/"))
        return false;
    if (!append(path, length, name))
        return false;
    length += name.size();
    return true;
}

// The length of the resolved `path` once ".." is walked. Its last name is no
// link, so going up is dropping that name.
std::size_t parent_length(PenFilePath& path, std::size_t length)
{
    const std::string_view resolved(path.data(), length);
    const std::size_t slash = resolved.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? resolved : resolved.substr(slash + 1);
    if (resolved == "/")
        return length;
    if (length == 0 || last == "..") {
        append_name(path, length, "..");
        return length;
    }
    length = slash == std::string_view::npos ? 0 : slash == 0 ? 1 : slash;
    path[length] = '\0';
    return length;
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

bool may_follow_link(uid_t follower, uid_t link_owner, mode_t dir_mode, uid_t dir_owner)
{
    const bool shared = (dir_mode & S_ISVTX) != 0 && (dir_mode & S_IWOTH) != 0;
    return !shared || link_owner == follower || link_owner == dir_owner;
}

int resolve_pen_file_path(const char* name, PenFilePath& path)
{
    // `path` is what has been resolved so far, with no link left in it;
    // `rest` is what is still to be walked, one name at a time, so that a
    // link standing for a directory on the way is checked like the last one.
    PenFilePath rest{};
    if (!append(rest, 0, name))
        return ENAMETOOLONG;
    std::size_t length = 0;
    path[0] = '\0';
    if (rest[0] == '/')
        length = append(path, 0, "/") ? 1 : 0;
    std::size_t at = 0;
    int hops = 0;
    for (;;) {
        while (rest[at] == '/')
            ++at;
        if (rest[at] == '\0')
            return 0;
        const std::size_t end = at + std::strcspn(rest.data() + at, "/");
        const std::string_view part(rest.data() + at, end - at);
        at = end;
        if (part == ".")
            continue;
        if (part == "..") {
            length = parent_length(path, length);
            continue;
        }
        const std::size_t before = length;
        if (!append_name(path, length, part))
            return ENAMETOOLONG;
        struct stat st {};
        if (retry_on_eintr([&] { return load_calls().lstat(path.data(), &st); }) != 0) {
            if (errno != ENOENT)
                return errno;
            // Nothing there: the rest stands as it is, for the save to make.
            return append(path, length, rest.data() + at) ? 0 : ENAMETOOLONG;
        }
        if (!S_ISLNK(st.st_mode))
            continue;
        if (++hops > MAX_LINK_HOPS)
            return ELOOP;
        if (const int error = check_link_may_be_followed(path, st.st_uid); error != 0)
            return error;
        PenFilePath target{};
        const ssize_t n =
            retry_on_eintr([&] { return load_calls().readlink(path.data(), target.data(), target.size()); });
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOENT;
        if (static_cast<std::size_t>(n) >= target.size())
            return ENAMETOOLONG;
        // The link's target, then what followed the link, is walked next; a
        // relative target from the directory holding the link.
        if (!append(target, static_cast<std::size_t>(n), rest.data() + at))
            return ENAMETOOLONG;
        rest = target;
        at = 0;
        length = before;
        path[length] = '\0';
        if (rest[0] == '/')
            length = append(path, 0, "/") ? 1 : 0;
    }
}
