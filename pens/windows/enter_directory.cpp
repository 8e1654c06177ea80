/*
 * Changes the process's current directory to a UTF-8 path, and tells from a path's first
 * characters whether it counts as absolute.
 */
#include "pens/enter_directory.hpp"

#include <array>
#include <cerrno>

#include <windows.h>

#include "pens/windows_errno.hpp"

int enter_directory(const char* path)
{
    // The command line came as UTF-8; the system's own calls take UTF-16.
    std::array<wchar_t, MAX_PATH> wide{};
    // The length -1 converts the terminator too, so it has to fit in the array with the path.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), static_cast<int>(wide.size())) == 0)
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : ENOENT;
    return SetCurrentDirectoryW(wide.data()) ? 0 : errno_from_windows_error(GetLastError());
}

bool absolute_directory(const char* path)
{
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
    return path[0] == '/' || path[0] == '\\' || drive;
}
