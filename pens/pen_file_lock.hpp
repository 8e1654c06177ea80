#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// How long a save waits while another program saves the same pen file. A
// save takes milliseconds, so a lock held this long is held by a program
// that is stuck, not saving.
inline constexpr int PEN_FILE_LOCK_WAIT_SECONDS = 5;

enum class LockOutcome {
    HELD,     // no other pensetup saves the file until the lock is released
    NO_LOCK,  // none to be had (the file system has no locks): the save goes on without
    BUSY,     // another program held it for the whole wait
    FAILED,   // the lock itself failed, for `error`
};

struct LockResult {
    LockOutcome outcome = LockOutcome::NO_LOCK;
    int error = 0;
};

// One writer at a time for a pen file: a lock for the file as its name
// resolves (a link followed), so that two names for one file share it. The
// system lets it go when the process ends, however it ends, so none is ever
// left behind to block a later run. One implementation per system
// (pens/posix/ and pens/windows/pen_file_lock.cpp).
class PenFileLock {
public:
    PenFileLock() = default;
    ~PenFileLock() { release(); }
    PenFileLock(const PenFileLock&) = delete;
    PenFileLock& operator=(const PenFileLock&) = delete;
    void release();
    // Lets go of any lock, and keeps `name` as the one the next is for:
    // false when it is too long to keep.
    bool start(const char* new_name);

    // For the system's save, which then works on what the lock is for.
    std::array<char, 256> name{};    // the pen file's name it was taken for
    std::intptr_t handle = -1;       // POSIX: the file's directory; Windows: the lock file
    int error = 0;                   // POSIX: why that directory could not be opened
    std::array<char, 256> target{};  // POSIX: the file's own name in it, links followed
};

// Lets the system's lock on `handle` go, for release().
void release_pen_file_lock(std::intptr_t handle);

inline void PenFileLock::release()
{
    if (handle != -1)
        release_pen_file_lock(handle);
    handle = -1;
    error = 0;
    name = {};
    target = {};
}

inline bool PenFileLock::start(const char* new_name)
{
    release();
    const std::size_t length = std::strlen(new_name);
    if (length >= name.size())
        return false;
    std::memcpy(name.data(), new_name, length + 1);
    return true;
}

// Takes the lock for the pen file `name`, trying again until `wait_ms` have
// passed while another program holds it. A name too long to keep gets no
// lock (NO_LOCK, ENAMETOOLONG).
LockResult lock_pen_file(PenFileLock& lock, const char* name, int wait_ms);
