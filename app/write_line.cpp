/*
 * Sends text to a standard stream, joining a short line and its line end in a stack buffer so that
 * both go out in one call.
 */
#include "app/write_line.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include "app/message_text.hpp"
#include "console/standard_streams.hpp"

bool write_text(int fd, std::string_view text)
{
    return write_standard(fd, text);
}

bool write_line(int fd, std::string_view text)
{
    std::array<char, 512> line{};
    // 511 bytes still leave room for the line end; from 512 on, two calls are made.
    if (text.size() >= line.size())
        return write_text(fd, text) && write_text(fd, "\n");
    std::memcpy(line.data(), text.data(), text.size());
    line[text.size()] = '\n';
    return write_text(fd, {line.data(), text.size() + 1});
}

int report_write_error(int err_fd)
{
    const int error = errno != 0 ? errno : EIO;
    write_line(err_fd, format_message("pensetup: write error: %s", std::strerror(error)).view());
    return 1;
}
