/*
 * Turns a pen file's name into a directory descriptor and a bare name, then opens the existing
 * file relative to that directory. The directory comes from a lock taken under the same name, or
 * is opened here and owned by the target. A missing file counts as success and leaves target.file
 * closed, so a caller has to test is_open() as well as the returned errno.
 */
#include "pens/posix/save_target.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>

#include "pens/posix/pen_file_path.hpp"

namespace {

constexpr int OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// Looked at before it is opened, so that a FIFO or a device is never opened;
// no link is followed, so that one planted since the name was resolved fails
// the save instead of redirecting it.
int open_existing_file(SaveTarget& target)
{
    struct stat st {};
    if (const int error = save_fstatat(target.dir, target.name.data(), st); error != 0)
        return error == ENOENT ? 0 : error;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    target.file = SaveFd(save_openat(target.dir, target.name.data(), O_RDWR | O_NOFOLLOW | OPEN_FLAGS));
    // Stays false when only the write-only open below succeeds.
    target.readable = target.file.is_open();
    // A file the user may write but not read can still be replaced.
    if (!target.file.is_open() && errno == EACCES)
        target.file = SaveFd(save_openat(target.dir, target.name.data(), O_WRONLY | O_NOFOLLOW | OPEN_FLAGS));
    if (!target.file.is_open())
        return errno;
    if (const int error = save_fstat(target.file.get(), target.old); error != 0) {
        target.file.reset();
        return error;
    }
    // The name may have passed to another file since the first look, so the type is checked again
    // on the descriptor itself.
    if (!S_ISREG(target.old.st_mode)) {
        target.file.reset();
        return EINVAL;
    }
    return 0;
}

}  // namespace

int open_save_directory(const char* name, SaveFd& dir, SaveFileName& base_name)
{
    PenFilePath path{};
    if (const int error = resolve_pen_file_path(name, path); error != 0)
        return error;
    char* slash = std::strrchr(path.data(), '/');
    const char* base = slash == nullptr ? path.data() : slash + 1;
    const std::string_view base_view(base);
    if (base_view.empty() || base_view == "." || base_view == ".." || base_view.size() >= base_name.size())
        return EISDIR;
    std::memcpy(base_name.data(), base, base_view.size() + 1);
    // "/pen" gives the directory "/", "a/pen" gives "a", and plain "pen" keeps ".".
    const char* dir_name = ".";
    if (slash == path.data())
        dir_name = "/";
    else if (slash != nullptr) {
        *slash = '\0';
        dir_name = path.data();
    }
    dir = SaveFd(save_openat(AT_FDCWD, dir_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.is_open() ? 0 : errno;
}

int open_save_target(SaveTarget& target, const char* name, const PenFileLock* lock)
{
    if (lock != nullptr && std::strcmp(lock->name.data(), name) == 0) {
        if (lock->handle < 0)
            return lock->error;
        // Borrowed, not owned: the lock's handle has to stay open while the target is in use.
        target.dir = static_cast<int>(lock->handle);
        std::memcpy(target.name.data(), lock->target.data(), target.name.size());
        target.name.back() = '\0';
    } else {
        if (const int error = open_save_directory(name, target.own_dir, target.name); error != 0)
            return error;
        target.dir = target.own_dir.get();
    }
    return open_existing_file(target);
}
