/*
 * Holds the one table of Win32 calls that the pen file code goes through, and converts file
 * information and names between the system's forms and the program's.
 */
#include "pens/windows/file_calls.hpp"

#include <ntsecapi.h>

FileCalls& file_calls()
{
    static FileCalls calls{
        FindFirstFileW,
        FindNextFileW,
        FindClose,
        CreateFileW,
        GetFileType,
        GetFileInformationByHandle,
        GetFileInformationByHandleEx,
        ReadFile,
        WriteFile,
        SetFilePointerEx,
        SetEndOfFile,
        FlushFileBuffers,
        CloseHandle,
        ReplaceFileW,
        MoveFileExW,
        DeleteFileW,
        GetFileAttributesW,
        RtlGenRandom,
        LockFileEx,
        UnlockFileEx,
    };
    return calls;
}

PenFileState state_of(const BY_HANDLE_FILE_INFORMATION& info)
{
    PenFileState state;
    state.known = true;
    state.exists = true;
    state.volume = info.dwVolumeSerialNumber;
    // Widened before the shift, which would otherwise lose the high half: high 1 and low 5 give
    // 0x100000005.
    state.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return state;
}

bool widen_name(const char* name, WideName& wide)
{
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The last element is kept for the terminator. After a refusal `wide` holds only part of
        // the name and must not be used.
        if (c >= 0x80 || i + 1 >= wide.size())
            return false;
        wide[i] = static_cast<wchar_t>(c);
    }
    wide[i] = L'\0';
    return true;
}
