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
    };
    return calls;
}

bool widen_name(const char* name, WideName& wide)
{
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80 || i + 1 >= wide.size())
            return false;
        wide[i] = static_cast<wchar_t>(c);
    }
    wide[i] = L'\0';
    return true;
}
