/*
 * Lists the current directory and hands each entry name that is plain ASCII to a scan, from which
 * pen_name_listed makes the result. A listing that breaks off keeps the names found so far, and
 * its errno goes both to pen_name_listed and to the caller.
 */
#include <array>
#include <string_view>

#include "pens/pen_file_name.hpp"
#include "pens/windows/file_calls.hpp"

namespace {

// An entry with a character beyond ASCII is no spelling of the name.
void add_entry(PenNameScan& scan, const wchar_t* entry)
{
    std::array<char, MAX_PATH> narrow{};
    std::size_t i = 0;
    for (; entry[i] != L'\0' && i + 1 < narrow.size(); ++i) {
        if (entry[i] >= 0x80)
            return;
        narrow[i] = static_cast<char>(entry[i]);
    }
    pen_name_scan_add(scan, std::string_view(narrow.data(), i));
}

}  // namespace

PenFileName find_pen_file_name(int* listing_error)
{
    PenNameScan scan;
    int error = 0;
    WIN32_FIND_DATAW found{};
    const HANDLE search = file_calls().find_first(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) {
        // An empty root directory has not even "." to list.
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            error = last_errno();
    } else {
        do
            add_entry(scan, found.cFileName);
        while (file_calls().find_next(search, &found));
        // A zero from find_next means the end or a failure, told apart by the last error, which is
        // read before find_close can change it.
        if (GetLastError() != ERROR_NO_MORE_FILES)
            error = last_errno();
        (void)file_calls().find_close(search);
    }
    if (listing_error != nullptr)
        *listing_error = error;
    return pen_name_listed(scan, error);
}
