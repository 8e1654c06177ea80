#include "pens/windows/pen_file_in_place.hpp"

#include <array>

#include "pens/save_fallback.hpp"

namespace {

// Not an errno: the file grew past what can be kept since it was looked at.
constexpr int TOO_LONG = -1;

struct OldContent {
    std::array<std::uint8_t, MAX_IN_PLACE_BYTES> bytes{};
    std::size_t size = 0;
};

OVERLAPPED at_offset(std::size_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    return at;
}

// Reads what there is at `offset`: 0 with the count in `got`, or the errno.
int read_at(HANDLE file, std::uint8_t* bytes, std::size_t count, std::size_t offset, DWORD& got)
{
    OVERLAPPED at = at_offset(offset);
    got = 0;
    if (file_calls().read(file, bytes, static_cast<DWORD>(count), &got, &at) != 0)
        return 0;
    // Reading at the end, or past it, is no failure.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : last_errno();
}

int write_fully(HANDLE file, const std::uint8_t* bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED at = at_offset(done);
        DWORD n = 0;
        if (file_calls().write(file, bytes + done, static_cast<DWORD>(count - done), &n, &at) == 0)
            return last_errno();
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

int cut_to(HANDLE file, std::size_t size)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    if (file_calls().seek(file, to, nullptr, FILE_BEGIN) == 0 || file_calls().set_end(file) == 0)
        return last_errno();
    return 0;
}

int flush(HANDLE file)
{
    return file_calls().flush(file) != 0 ? 0 : last_errno();
}

// All of it, up to the end of the file, however long it was said to be.
int read_old_content(HANDLE file, OldContent& old)
{
    while (old.size < old.bytes.size()) {
        DWORD n = 0;
        if (const int error = read_at(file, old.bytes.data() + old.size, old.bytes.size() - old.size, old.size, n);
            error != 0)
            return error;
        if (n == 0)
            return 0;
        old.size += n;
    }
    std::uint8_t more = 0;
    DWORD n = 0;
    if (const int error = read_at(file, &more, 1, old.size, n); error != 0)
        return error;
    return n == 0 ? 0 : TOO_LONG;
}

SaveResult put_back(HANDLE file, const OldContent& old, int error)
{
    if (write_fully(file, old.bytes.data(), old.size) != 0 || cut_to(file, old.size) != 0 || flush(file) != 0)
        return {SaveOutcome::DAMAGED, error};
    return {SaveOutcome::UNCHANGED, error};
}

}  // namespace

SaveResult save_in_place(FileHandle& file, std::int64_t size, const PenFileBytes& bytes, int why_not_replaced)
{
    const HANDLE handle = file.get();
    if (size > MAX_IN_PLACE_BYTES)
        return {SaveOutcome::UNCHANGED, why_not_replaced};
    OldContent kept;
    if (const int error = read_old_content(handle, kept); error != 0)
        return {SaveOutcome::UNCHANGED, error == TOO_LONG ? why_not_replaced : error};

    if (const int error = write_fully(handle, bytes.data(), bytes.size()); error != 0)
        return put_back(handle, kept, error);
    if (const int error = flush(handle); error != 0)
        return put_back(handle, kept, error);
    // A longer file is cut only once the new bytes are on disk: a crash before
    // then leaves it as long as it was, and only its first 32 bytes are read.
    if (kept.size > bytes.size()) {
        if (const int error = cut_to(handle, bytes.size()); error != 0)
            return put_back(handle, kept, error);
        if (const int error = flush(handle); error != 0)
            return put_back(handle, kept, error);
    }
    (void)file.close();
    return {SaveOutcome::SAVED, 0};
}
