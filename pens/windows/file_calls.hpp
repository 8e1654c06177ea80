#pragma once

#include <array>

#include <windows.h>

#include "pens/pen_file_state.hpp"
#include "pens/windows_errno.hpp"

// The Win32 calls that find, read and save the pen file, so that a test can
// make any of them fail (setting the last error as the system would).
struct FileCalls {
    HANDLE(WINAPI* find_first)(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
    BOOL(WINAPI* find_next)(HANDLE search, LPWIN32_FIND_DATAW found);
    BOOL(WINAPI* find_close)(HANDLE search);
    HANDLE(WINAPI* create)
    (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
     HANDLE model);
    DWORD(WINAPI* type)(HANDLE file);
    BOOL(WINAPI* information)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
    BOOL(WINAPI* information_ex)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
    BOOL(WINAPI* read)(HANDLE file, LPVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at);
    BOOL(WINAPI* write)(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at);
    BOOL(WINAPI* seek)(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER now, DWORD from);
    BOOL(WINAPI* set_end)(HANDLE file);
    BOOL(WINAPI* flush)(HANDLE file);
    BOOL(WINAPI* close)(HANDLE file);
    BOOL(WINAPI* replace)(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID, LPVOID);
    BOOL(WINAPI* move)(LPCWSTR from, LPCWSTR to, DWORD flags);
    BOOL(WINAPI* remove)(LPCWSTR name);
    DWORD(WINAPI* attributes)(LPCWSTR name);
    BOOLEAN(WINAPI* random)(PVOID bytes, ULONG count);
    BOOL(WINAPI* lock)(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at);
    BOOL(WINAPI* unlock)(HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at);
};
FileCalls& file_calls();

// The errno of the call that failed last.
inline int last_errno()
{
    return errno_from_windows_error(GetLastError());
}

// Which file the handle's information says it is, and how long.
PenFileState state_of(const BY_HANDLE_FILE_INFORMATION& info);

// Names as the W calls take them. The pen file's names are ASCII; a longer
// or other name is refused rather than cut.
using WideName = std::array<wchar_t, MAX_PATH>;
bool widen_name(const char* name, WideName& wide);

// Owns a handle opened through the seam.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        close();
        handle_ = other.handle_;
        other.handle_ = INVALID_HANDLE_VALUE;
        return *this;
    }
    HANDLE get() const { return handle_; }
    bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes now; true unless the close failed.
    bool close()
    {
        if (!is_open())
            return true;
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return file_calls().close(handle) != 0;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
