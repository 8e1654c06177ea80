#include "pens/load_pen_table.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pens/pen_table.hpp"

namespace {

// Non-blocking, so that a FIFO put in the file's place after the check
// cannot hang the load.
constexpr int OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

PenLoadResult fail(PenLoad& load, int error)
{
    load.error = error;
    return PenLoadResult::UNREADABLE;
}

PenLoadResult read_table(PenLoad& load, int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return fail(load, errno);
    if (!S_ISREG(st.st_mode))
        return PenLoadResult::NOT_REGULAR;
    PenFileBytes bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(load, errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    decode_pen_bytes(std::span(bytes).first(got), pen_table());
    return PenLoadResult::LOADED;
}

PenLoadResult open_and_read(PenLoad& load, bool for_writing)
{
    const char* name = load.name.data();
    struct stat st {};
    if (stat(name, &st) != 0)
        return errno == ENOENT ? PenLoadResult::ABSENT : fail(load, errno);
    // Only a regular file is opened: a FIFO or a device could block or act.
    if (!S_ISREG(st.st_mode))
        return PenLoadResult::NOT_REGULAR;
    int fd = ::open(name, (for_writing ? O_RDWR : O_RDONLY) | OPEN_FLAGS);
    if (fd < 0 && for_writing) {
        const int error = errno;
        fd = ::open(name, O_RDONLY | OPEN_FLAGS);
        if (fd >= 0) {
            ::close(fd);
            return PenLoadResult::NOT_WRITABLE;
        }
        errno = error;
    }
    if (fd < 0)
        return fail(load, errno);
    const PenLoadResult result = read_table(load, fd);
    ::close(fd);
    return result;
}

}  // namespace

PenLoad load_pen_table(bool for_writing)
{
    PenLoad load;
    load.name = find_pen_file_name();
    load.result = open_and_read(load, for_writing);
    return load;
}
