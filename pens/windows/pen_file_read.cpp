/*
 * Loads a pen file in two stages. The name is looked at first, and an absent, irregular or, for
 * writing, read-only file is refused without an open; then the open handle is asked much the same
 * again, because the entry may have changed in between. What passes is read up to the size of
 * PenFileBytes and decoded into the table, which no earlier return touches.
 */
#include "pens/pen_file_read.hpp"

#include <cerrno>

#include "pens/windows/file_calls.hpp"
#include "pens/windows/pen_file_kind.hpp"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileHandle open_pen_file(const wchar_t* name, DWORD access)
{
    return FileHandle(
        file_calls().create(name, access, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// An open for writing alone changes nothing.
bool may_write(const wchar_t* name)
{
    return open_pen_file(name, GENERIC_WRITE).is_open();
}

PenFileRead read_open_file(HANDLE file, PenTable& table, bool for_writing)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (file_calls().type(file) != FILE_TYPE_DISK)
        return {PenLoadResult::NOT_REGULAR, 0};
    if (file_calls().information(file, &info) == 0)
        return {PenLoadResult::UNREADABLE, last_errno()};
    PenFileState state = state_of(info);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {PenLoadResult::NOT_REGULAR, 0, state};
    if (for_writing && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return {PenLoadResult::NOT_WRITABLE, EACCES, state};
    PenFileBytes bytes{};
    DWORD got = 0;
    // One read may give fewer bytes than asked for, and 0 marks the end. A short file leaves the
    // rest of `bytes` zero, and only the `got` bytes read are decoded.
    while (got < bytes.size()) {
        DWORD n = 0;
        if (file_calls().read(file, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr) == 0)
            return {PenLoadResult::UNREADABLE, last_errno(), state};
        if (n == 0)
            break;
        got += n;
    }
    decode_pen_bytes(std::span(bytes).first(got), table);
    state.read = true;
    state.bytes = bytes;
    return {PenLoadResult::LOADED, 0, state};
}

}  // namespace

PenFileRead read_pen_file(const char* name, PenTable& table, bool for_writing)
{
    WideName wide{};
    if (!widen_name(name, wide))
        return pen_lookup_failure(ENAMETOOLONG, for_writing);
    const PenFileKind kind = pen_file_kind(wide.data());
    if (kind.error != 0)
        return pen_lookup_failure(kind.error, for_writing);
    if (!kind.exists)
        return {PenLoadResult::ABSENT, 0};
    if (!kind.regular)
        return {PenLoadResult::NOT_REGULAR, 0};
    // Refused by its attribute, whoever the user is: under wine even root,
    // who could open it for writing.
    if (for_writing && kind.read_only)
        return {PenLoadResult::NOT_WRITABLE, EACCES};
    FileHandle file = open_pen_file(wide.data(), GENERIC_READ | (for_writing ? GENERIC_WRITE : 0));
    if (!file.is_open()) {
        // The errno is taken before may_write, whose own open can change the last error. EACCES
        // for a read-and-write open does not say which right is missing; a write-only open that
        // works points to the reading.
        const int error = last_errno();
        return pen_open_failure(error, for_writing, for_writing && error == EACCES && may_write(wide.data()));
    }
    return read_open_file(file.get(), table, for_writing);
}
