#include "pens/pen_file_lock.hpp"

#include <algorithm>
#include <cerrno>
#include <cwchar>

#include "pens/windows/file_calls.hpp"

// The lock is LockFileEx on ".config.pen.lock" beside the pen file: a
// directory cannot be locked, and a lock on the pen file itself would keep
// the plotting software from reading it. The file stays, empty and never
// written; only the lock on it counts, and the system drops that with the
// process's handles.

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONGLONG MAX_PAUSE_MS = 20;

HANDLE as_handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// ".config.pen.lock" in the directory of `pen_name`; false when it does not fit.
bool lock_file_name(const wchar_t* pen_name, WideName& lock_name)
{
    std::size_t dir = 0;
    for (std::size_t i = 0; pen_name[i] != L'\0'; ++i)
        if (pen_name[i] == L'\\' || pen_name[i] == L'/' || pen_name[i] == L':')
            dir = i + 1;
    constexpr wchar_t BASE[] = L".config.pen.lock";
    if (dir + std::size(BASE) > lock_name.size())
        return false;
    std::wmemcpy(lock_name.data(), pen_name, dir);
    std::wmemcpy(lock_name.data() + dir, BASE, std::size(BASE));
    return true;
}

// Never through a link: one planted at the lock's name is opened as itself
// and not used.
bool plain_file(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return file_calls().information(file, &info) != 0 &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// What a file system says when it keeps no locks, as opposed to one held.
bool no_locks_here(DWORD code)
{
    return code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION;
}

}  // namespace

void release_pen_file_lock(std::intptr_t handle)
{
    const HANDLE file = as_handle(handle);
    // The system unlocks at the close only "in its own time".
    OVERLAPPED first{};
    (void)file_calls().unlock(file, 0, 1, 0, &first);
    (void)file_calls().close(file);
}

LockResult lock_pen_file(PenFileLock& lock, const char* name, int wait_ms)
{
    WideName wide{};
    WideName lock_name{};
    if (!lock.start(name) || !widen_name(name, wide) || !lock_file_name(wide.data(), lock_name))
        return {LockOutcome::NO_LOCK, ENAMETOOLONG};
    const ULONGLONG start = GetTickCount64();
    ULONGLONG pause_ms = 1;
    for (;;) {
        if (lock.handle == -1) {
            const HANDLE file = file_calls().create(lock_name.data(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_ALWAYS,
                                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (file != INVALID_HANDLE_VALUE && !plain_file(file)) {
                (void)file_calls().close(file);
                return {LockOutcome::NO_LOCK, EEXIST};
            }
            // A directory that takes no new file has no lock to give; one
            // that another program holds open without sharing is busy.
            if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION)
                return {LockOutcome::NO_LOCK, last_errno()};
            if (file != INVALID_HANDLE_VALUE)
                lock.handle = reinterpret_cast<std::intptr_t>(file);
        }
        if (lock.handle != -1) {
            OVERLAPPED first{};
            if (file_calls().lock(as_handle(lock.handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                                  &first) != 0)
                return {LockOutcome::HELD, 0};
            const DWORD code = GetLastError();
            if (code != ERROR_LOCK_VIOLATION)
                return {no_locks_here(code) ? LockOutcome::NO_LOCK : LockOutcome::FAILED,
                        errno_from_windows_error(code)};
        }
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= static_cast<ULONGLONG>(wait_ms))
            return {LockOutcome::BUSY, 0};
        Sleep(static_cast<DWORD>(std::min(pause_ms, static_cast<ULONGLONG>(wait_ms) - waited)));
        pause_ms = std::min(pause_ms * 2, MAX_PAUSE_MS);
    }
}
