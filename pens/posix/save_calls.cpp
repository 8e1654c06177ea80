/*
 * Sends the system calls of a save through one table of function pointers and reports most
 * failures as a returned errno value. The wrappers fetch the table anew for each call, so an entry
 * replaced in it takes effect from the next call on. save_openat and save_pread report
 * differently: they return the raw result, and the caller has to read errno before another call
 * changes it.
 */
#include "pens/posix/save_calls.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#if __has_include(<sys/random.h>)
#include <sys/random.h>
#endif

#include "pens/posix/retry_on_eintr.hpp"

namespace {

int error_of(int result)
{
    if (result == 0)
        return 0;
    // A failure that left errno at 0 becomes EIO, so it cannot be read as success.
    return errno != 0 ? errno : EIO;
}

// openat is variadic, so its own address does not fit the table's four-parameter pointer type.
int system_openat(int dir_fd, const char* name, int flags, mode_t mode)
{
    return ::openat(dir_fd, name, flags, mode);
}

#ifdef F_FULLFSYNC
int system_full_sync(int fd)
{
    return ::fcntl(fd, F_FULLFSYNC);
}
#endif

int system_getentropy(void* bytes, std::size_t count)
{
    return ::getentropy(bytes, count);
}

// What a file system says when it has no such sync, as opposed to failing it.
bool sync_unsupported(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOTTY;
}

}  // namespace

SaveCalls& save_calls()
{
    // Entries are matched by position, so their order must follow SaveCalls. fsync and close share
    // a type, and swapping them would still compile.
    static SaveCalls calls{
        system_openat,    ::fstatat, ::fstat,    ::fchown,   ::fchmod,          ::pread, ::pwrite, ::ftruncate,
#ifdef F_FULLFSYNC
        system_full_sync,
#else
        nullptr,
#endif
        ::fsync,          ::close,   ::renameat, ::unlinkat, system_getentropy, ::flock,
    };
    return calls;
}

int save_openat(int dir_fd, const char* name, int flags, mode_t mode)
{
    return retry_on_eintr([&] { return save_calls().openat(dir_fd, name, flags, mode); });
}

int save_fstatat(int dir_fd, const char* name, struct stat& st)
{
    errno = 0;
    return error_of(retry_on_eintr([&] { return save_calls().fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW); }));
}

int save_fstat(int fd, struct stat& st)
{
    errno = 0;
    return error_of(retry_on_eintr([&] { return save_calls().fstat(fd, &st); }));
}

int save_fchown(int fd, uid_t owner, gid_t group)
{
    errno = 0;
    return error_of(retry_on_eintr([&] { return save_calls().fchown(fd, owner, group); }));
}

int save_fchmod(int fd, mode_t mode)
{
    errno = 0;
    return error_of(retry_on_eintr([&] { return save_calls().fchmod(fd, mode); }));
}

int save_ftruncate(int fd, off_t size)
{
    errno = 0;
    return error_of(retry_on_eintr([&] { return save_calls().ftruncate(fd, size); }));
}

int save_renameat(int dir_fd, const char* from, const char* to)
{
    errno = 0;
    return error_of(retry_on_eintr([&] { return save_calls().renameat(dir_fd, from, dir_fd, to); }));
}

int save_unlinkat(int dir_fd, const char* name)
{
    errno = 0;
    return error_of(retry_on_eintr([&] { return save_calls().unlinkat(dir_fd, name, 0); }));
}

ssize_t save_pread(int fd, void* bytes, std::size_t count, off_t offset)
{
    return retry_on_eintr([&] { return save_calls().pread(fd, bytes, count, offset); });
}

// Loops over short writes: a second attempt after a short one reports the
// system's own reason (no space, file too large) instead of a bare count.
int save_pwrite_fully(int fd, const void* bytes, std::size_t count, off_t offset)
{
    const auto* at = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    // A 32-byte write cut short at 20 goes round again for 12 bytes at offset + 20.
    while (done < count) {
        errno = 0;
        const ssize_t n = retry_on_eintr(
            [&] { return save_calls().pwrite(fd, at + done, count - done, offset + static_cast<off_t>(done)); });
        // A write of nothing ends the loop too, which could otherwise go round forever.
        if (n <= 0)
            return errno != 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int save_sync(int fd)
{
    if (save_calls().full_sync != nullptr) {
        errno = 0;
        const int error = error_of(retry_on_eintr([&] { return save_calls().full_sync(fd); }));
        // Only a lack of support falls through to fsync. A real failure is returned here, so a
        // later fsync that succeeds cannot hide it.
        if (!sync_unsupported(error))
            return error;
    }
    errno = 0;
    return error_of(retry_on_eintr([&] { return save_calls().fsync(fd); }));
}

int save_sync_directory(int fd)
{
    const int error = save_sync(fd);
    return sync_unsupported(error) ? 0 : error;
}

int save_close(int fd)
{
    errno = 0;
    return error_of(save_calls().close(fd));
}

int save_try_lock(int fd)
{
    errno = 0;
    return error_of(retry_on_eintr([&] { return save_calls().flock(fd, LOCK_EX | LOCK_NB); }));
}

int SaveFd::close()
{
    if (fd_ < 0)
        return 0;
    const int fd = fd_;
    // Forgotten before the close, so that the destructor or a second close() does not close the
    // number again once the system has given it to another file.
    fd_ = -1;
    return save_close(fd);
}
