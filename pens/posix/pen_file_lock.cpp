#include "pens/pen_file_lock.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "pens/posix/save_calls.hpp"
#include "pens/posix/save_target.hpp"

// The lock is flock() on the directory the pen file is in: a directory is
// there before a first save and after every rename, it needs no file of its
// own (so a directory that takes no new file is locked all the same), and the
// kernel drops it with the process's last descriptor.

namespace {

constexpr long long MAX_PAUSE_MS = 20;
constexpr long long NS_PER_MS = 1000000;

long long nanoseconds_since(const timespec& start)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec);
}

void pause_for(long long ns)
{
    const timespec pause{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    nanosleep(&pause, nullptr);
}

// What a file system says when it keeps no such locks, as opposed to one held.
bool no_locks_here(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == ENOSYS ||
           error == EBADF;
}

}  // namespace

void release_pen_file_lock(std::intptr_t handle)
{
    (void)save_close(static_cast<int>(handle));
}

LockResult lock_pen_file(PenFileLock& lock, const char* name, int wait_ms)
{
    if (!lock.start(name))
        return {LockOutcome::NO_LOCK, ENAMETOOLONG};
    SaveFd dir;
    SaveFileName base{};
    // The save then fails on this error with its own words.
    if (const int error = open_save_directory(name, dir, base); error != 0) {
        lock.error = error;
        return {LockOutcome::NO_LOCK, error};
    }
    std::memcpy(lock.target.data(), base.data(), base.size());
    lock.handle = dir.release();
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    long long pause_ms = 1;
    for (;;) {
        const int error = save_try_lock(static_cast<int>(lock.handle));
        if (error == 0)
            return {LockOutcome::HELD, 0};
        if (error != EWOULDBLOCK)
            return {no_locks_here(error) ? LockOutcome::NO_LOCK : LockOutcome::FAILED, error};
        const long long left = wait_ms * NS_PER_MS - nanoseconds_since(start);
        if (left <= 0)
            return {LockOutcome::BUSY, 0};
        pause_for(std::min(pause_ms * NS_PER_MS, left));
        pause_ms = std::min(pause_ms * 2, MAX_PAUSE_MS);
    }
}
