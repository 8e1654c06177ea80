#include "console/standard_streams.hpp"

#include <array>
#include <cerrno>
#include <cstddef>

#include <windows.h>

#include "console/command_line_words.hpp"

namespace {

HANDLE stream_handle(int stream)
{
    switch (stream) {
    case STANDARD_INPUT: return GetStdHandle(STD_INPUT_HANDLE);
    case STANDARD_ERROR: return GetStdHandle(STD_ERROR_HANDLE);
    default: return GetStdHandle(STD_OUTPUT_HANDLE);
    }
}

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool failed()
{
    switch (GetLastError()) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: errno = EPIPE; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    // A stream closed before the start, as wine hands it on.
    case ERROR_INVALID_HANDLE: errno = EBADF; break;
    default: errno = EIO; break;
    }
    return false;
}

// The bytes of `text` up to `most` that end on a whole UTF-8 character.
std::size_t whole_characters(std::string_view text, std::size_t most)
{
    if (text.size() <= most)
        return text.size();
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end == 0 ? most : end;
}

bool write_console(HANDLE console, std::string_view text)
{
    std::array<wchar_t, 1024> wide{};
    while (!text.empty()) {
        const std::size_t piece = whole_characters(text, wide.size());
        const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(piece), wide.data(),
                                              static_cast<int>(wide.size()));
        if (count <= 0)
            return failed();
        for (DWORD done = 0, at = 0; at < static_cast<DWORD>(count); at += done)
            if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(count) - at, &done, nullptr) || done == 0)
                return failed();
        text.remove_prefix(piece);
    }
    return true;
}

bool write_file(HANDLE file, std::string_view text)
{
    while (!text.empty()) {
        DWORD done = 0;
        if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) || done == 0)
            return failed();
        text.remove_prefix(done);
    }
    return true;
}

// The longest command line Windows passes is 32767 UTF-16 units, each at
// most 3 bytes of UTF-8, and each argument at least one unit and a space.
std::array<char, 32768 * 3 + 16384> argument_text{};
std::array<const char*, 16384> argument_pointers{};

}  // namespace

void open_missing_standard_streams()
{
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(which);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            continue;
        const HANDLE null = CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (null != INVALID_HANDLE_VALUE)
            SetStdHandle(which, null);
    }
}

bool standard_input_is_terminal()
{
    return is_console(stream_handle(STANDARD_INPUT));
}

const char* terminal_type()
{
    return nullptr;
}

bool write_standard(int stream, std::string_view text)
{
    const HANDLE handle = stream_handle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return is_console(handle) ? write_console(handle, text) : write_file(handle, text);
}

std::span<const char* const> program_arguments(int argc, char** argv)
{
    // The runtime's own split of the command line is in the ANSI code page;
    // the command line itself is Unicode. Split here rather than with
    // CommandLineToArgvW, whose library costs the start-up more than the
    // whole rest of the run.
    const int n = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, argument_text.data(),
                                      static_cast<int>(argument_text.size()), nullptr, nullptr);
    if (n <= 0)
        return {argv, static_cast<std::size_t>(argc)};
    const std::size_t count = split_command_line(argument_text.data(), argument_pointers);
    return {argument_pointers.data(), count};
}
