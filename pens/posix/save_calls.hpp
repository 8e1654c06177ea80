#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

// The system calls a save makes, so that tests can make any of them fail.
struct SaveCalls {
    int (*openat)(int dir_fd, const char* name, int flags, mode_t mode);
    int (*fstatat)(int dir_fd, const char* name, struct stat* st, int flags);
    int (*fstat)(int fd, struct stat* st);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    ssize_t (*pread)(int fd, void* bytes, std::size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* bytes, std::size_t count, off_t offset);
    int (*ftruncate)(int fd, off_t size);
    // A sync that reaches the medium itself, past the drive's cache; null where
    // the system has none and fsync is the strongest there is.
    int (*full_sync)(int fd);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
    int (*unlinkat)(int dir_fd, const char* name, int flags);
    int (*getentropy)(void* bytes, std::size_t count);
    int (*flock)(int fd, int operation);
};
SaveCalls& save_calls();

// The calls above, retried while a signal interrupts them.
int save_openat(int dir_fd, const char* name, int flags, mode_t mode = 0);
int save_fstatat(int dir_fd, const char* name, struct stat& st);
int save_fstat(int fd, struct stat& st);
int save_fchown(int fd, uid_t owner, gid_t group);
int save_fchmod(int fd, mode_t mode);
int save_ftruncate(int fd, off_t size);
int save_renameat(int dir_fd, const char* from, const char* to);
int save_unlinkat(int dir_fd, const char* name);
// Reads what there is at `offset`: the count, or -1 with errno.
ssize_t save_pread(int fd, void* bytes, std::size_t count, off_t offset);
// Writes all `count` bytes at `offset`: 0 or the errno that stopped it.
int save_pwrite_fully(int fd, const void* bytes, std::size_t count, off_t offset);
// Puts the file's data (or the directory's entries) on disk: 0 or the errno.
int save_sync(int fd);
// The same for a directory, where a file system that cannot sync one at all
// leaves nothing more to do.
int save_sync_directory(int fd);
// Closes `fd` once; a failure is not retried, as the descriptor is gone.
int save_close(int fd);
// Takes the exclusive lock on `fd` if no one else holds it: 0 or the errno
// (EWOULDBLOCK while another holds it).
int save_try_lock(int fd);

// Owns a descriptor opened through the seam.
class SaveFd {
public:
    SaveFd() = default;
    explicit SaveFd(int fd) : fd_(fd) {}
    ~SaveFd() { reset(); }
    SaveFd(const SaveFd&) = delete;
    SaveFd& operator=(const SaveFd&) = delete;
    SaveFd& operator=(SaveFd&& other) noexcept
    {
        reset();
        fd_ = other.fd_;
        other.fd_ = -1;
        return *this;
    }
    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and returns what close said.
    int close();
    void reset() { (void)close(); }

private:
    int fd_ = -1;
};
