#include "pens/windows/temp_pen_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cwchar>

namespace {

constexpr unsigned MAX_ATTEMPTS = 100;

// A name left by an earlier run, even of a reused process id, is never met
// again: the name's second part is random.
std::uint64_t random_part(unsigned attempt)
{
    std::uint64_t value = 0;
    if (file_calls().random(&value, sizeof value) != 0)
        return value;
    // No randomness to be had: the counter still differs between runs, and
    // the exclusive create never takes over an existing name.
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint64_t>(counter.QuadPart) ^ (static_cast<std::uint64_t>(GetTickCount()) << 32) ^
           (static_cast<std::uint64_t>(attempt) << 56);
}

// How much of `name` is its directory, separator included.
std::size_t directory_length(const wchar_t* name)
{
    std::size_t length = 0;
    for (std::size_t i = 0; name[i] != L'\0'; ++i)
        if (name[i] == L'\\' || name[i] == L'/' || name[i] == L':')
            length = i + 1;
    return length;
}

// Writes ".config.pen.<pid>.<16 hex digits>" and its end at `to`, which has
// room for it, and returns where it ended.
wchar_t* write_temp_name(wchar_t* to, unsigned long pid, std::uint64_t random)
{
    for (const wchar_t* prefix = L".config.pen."; *prefix != L'\0'; ++prefix)
        *to++ = *prefix;
    wchar_t digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + pid % 10);
        pid /= 10;
    } while (pid != 0);
    while (n > 0)
        *to++ = digits[--n];
    *to++ = L'.';
    for (int shift = 60; shift >= 0; shift -= 4)
        *to++ = L"0123456789abcdef"[(random >> shift) & 0xF];
    *to = L'\0';
    return to;
}

}  // namespace

void TempPenFile::remove()
{
    file_.close();
    if (name_[0] != L'\0')
        (void)file_calls().remove(name_.data());
    name_[0] = L'\0';
}

int create_temp_pen_file(const wchar_t* pen_name, TempPenFile& temp)
{
    const std::size_t dir = directory_length(pen_name);
    // The name, its ".old" and the end: 12 + 10 + 1 + 16 + 4 + 1.
    constexpr std::size_t NAME_ROOM = 44;
    if (dir + NAME_ROOM >= temp.name_.size())
        return ENAMETOOLONG;
    for (unsigned attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        std::wmemcpy(temp.name_.data(), pen_name, dir);
        const wchar_t* end = write_temp_name(temp.name_.data() + dir, GetCurrentProcessId(), random_part(attempt));
        // Not hidden or otherwise marked: a first save keeps its attributes.
        temp.file_ = FileHandle(file_calls().create(temp.name_.data(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (temp.file_.is_open()) {
            const std::size_t length = static_cast<std::size_t>(end - temp.name_.data());
            std::wmemcpy(temp.backup_.data(), temp.name_.data(), length);
            std::wmemcpy(temp.backup_.data() + length, L".old", 5);
            return 0;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            temp.name_[0] = L'\0';
            return errno_from_windows_error(code);
        }
    }
    temp.name_[0] = L'\0';
    return EEXIST;
}

int write_temp_pen_file(TempPenFile& temp, const PenFileBytes& bytes)
{
    DWORD done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (file_calls().write(temp.file_.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                               nullptr) == 0)
            return last_errno();
        if (n == 0)
            return EIO;
        done += n;
    }
    if (file_calls().flush(temp.file_.get()) == 0)
        return last_errno();
    // After a flush that succeeded, a failing close has lost nothing.
    (void)temp.file_.close();
    return 0;
}
