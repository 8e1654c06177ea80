#include "pens/posix/temp_pen_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr unsigned MAX_ATTEMPTS = 100;

// A name left by an earlier run, even of the same pid (always 1 in a
// container), is never met again: the name's second part is random.
std::uint64_t random_part(unsigned attempt)
{
    std::uint64_t value = 0;
    if (save_calls().getentropy(&value, sizeof value) == 0)
        return value;
    // A kernel older than getrandom still has the device.
    if (const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC); fd >= 0) {
        const bool got = ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
        ::close(fd);
        if (got)
            return value;
    }
    // No randomness to be had: the clock still differs between runs, and the
    // exclusive create below never takes over an existing name.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<std::uint64_t>(now.tv_sec) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
           (static_cast<std::uint64_t>(attempt) << 56);
}

bool same_attributes(const struct stat& a, const struct stat& b)
{
    return (a.st_mode & 07777) == (b.st_mode & 07777) && a.st_uid == b.st_uid && a.st_gid == b.st_gid;
}

// The owner first: changing it may clear the set-user-ID and set-group-ID
// bits that the mode then sets. Checked afterwards, as a system may drop a
// bit it was asked to set.
int copy_attributes(int fd, const struct stat& old)
{
    struct stat now {};
    if (const int error = save_fstat(fd, now); error != 0)
        return error;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        const uid_t owner = now.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1);
        const gid_t group = now.st_gid != old.st_gid ? old.st_gid : static_cast<gid_t>(-1);
        if (const int error = save_fchown(fd, owner, group); error != 0)
            return error;
    }
    if (const int error = save_fchmod(fd, old.st_mode & 07777); error != 0)
        return error;
    if (const int error = save_fstat(fd, now); error != 0)
        return error;
    return same_attributes(now, old) ? 0 : EPERM;
}

}  // namespace

void TempPenFile::remove()
{
    fd.reset();
    if (name_[0] != '\0')
        (void)save_unlinkat(dir_fd_, name_.data());
    name_[0] = '\0';
}

TempCreate create_temp_pen_file(const SaveTarget& target, TempPenFile& temp)
{
    const bool has_old = target.file.is_open();
    temp.dir_fd_ = target.dir;
    for (unsigned attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        std::snprintf(temp.name_.data(), temp.name_.size(), ".config.pen.%ld.%016llx", static_cast<long>(getpid()),
                      static_cast<unsigned long long>(random_part(attempt)));
        // Nobody else may read the new content before it has the old mode.
        const int fd = save_openat(target.dir, temp.name_.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                                   has_old ? 0600 : 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            const int error = errno;
            temp.name_[0] = '\0';
            return {error};
        }
        temp.fd = SaveFd(fd);
        if (const int error = has_old ? copy_attributes(fd, target.old) : 0; error != 0) {
            temp.remove();
            return {error, true};
        }
        return {};
    }
    temp.name_[0] = '\0';
    return {EEXIST};
}
