/*
 * Makes sure descriptors 0 to 2 are open, and wraps the few system calls made on the standard
 * streams, the environment and the program's arguments.
 */
#include "console/standard_streams.hpp"

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

#include "console/posix/terminal_output.hpp"

void open_missing_standard_streams()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // EBADF alone means that the number is not open; after any other error the stream is left
        // as it is.
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number is this one: the streams below it are open.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            ::close(null);
        }
    }
}

bool standard_input_is_terminal()
{
    return isatty(STDIN_FILENO) != 0;
}

const char* terminal_type()
{
    // Null when TERM is not set.
    return std::getenv("TERM");
}

bool write_standard(int stream, std::string_view text)
{
    return write_all(stream, text.data(), text.size());
}

std::span<const char* const> program_arguments(int argc, char** argv)
{
    return {argv, static_cast<std::size_t>(argc)};
}
