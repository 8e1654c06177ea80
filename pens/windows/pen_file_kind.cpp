#include "pens/windows/pen_file_kind.hpp"

#include <cerrno>
#include <cwchar>

#include "pens/windows/file_calls.hpp"

namespace {

const wchar_t* base_name(const wchar_t* name)
{
    const wchar_t* base = name;
    for (const wchar_t* at = name; *at != L'\0'; ++at)
        if (*at == L'\\' || *at == L'/' || *at == L':')
            base = at + 1;
    return base;
}

// Symbolic links and junctions are not followed, as a replacement would put
// a file in the link's place. Other reparse points, such as a cloud file's
// placeholder, stand for the file itself.
bool is_link(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(found.dwReserved0);
}

}  // namespace

PenFileKind pen_file_kind(const wchar_t* name)
{
    PenFileKind kind;
    if (std::wcspbrk(name, L"*?") != nullptr) {
        kind.error = EINVAL;
        return kind;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = file_calls().find_first(name, &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND)
            kind.error = errno_from_windows_error(code);
        return kind;
    }
    (void)file_calls().find_close(search);
    if (std::wcscmp(found.cFileName, base_name(name)) != 0)
        return kind;
    kind.exists = true;
    kind.regular = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !is_link(found);
    kind.read_only = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return kind;
}
