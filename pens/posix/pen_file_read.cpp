/*
 * Follows the pen file's name through its links, checks that a regular file is there, opens it and
 * decodes its first bytes into the caller's table. Failed lookups and opens are sorted by
 * pen_lookup_failure and pen_open_failure. Once stat has succeeded, the result carries the state
 * seen, even on failure.
 */
#include "pens/pen_file_read.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pens/posix/load_calls.hpp"
#include "pens/posix/pen_file_path.hpp"
#include "pens/posix/retry_on_eintr.hpp"

namespace {

// O_NOFOLLOW fails the open if a link has since taken the resolved name; O_NONBLOCK keeps a FIFO
// put there from blocking it.
constexpr int OPEN_FLAGS = O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

int open_retrying(const char* path, int flags)
{
    return retry_on_eintr([&] { return load_calls().open(path, flags); });
}

// An open for writing alone changes nothing.
bool may_write(const char* path)
{
    const int fd = open_retrying(path, O_WRONLY | OPEN_FLAGS);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

PenFileState state_of(const struct stat& st)
{
    PenFileState state;
    state.known = true;
    state.exists = true;
    state.volume = static_cast<std::uint64_t>(st.st_dev);
    state.file = static_cast<std::uint64_t>(st.st_ino);
    state.size = static_cast<std::int64_t>(st.st_size);
    return state;
}

PenFileRead read_open_file(int fd, PenTable& table, PenFileState& state)
{
    struct stat st {};
    if (retry_on_eintr([&] { return load_calls().fstat(fd, &st); }) != 0)
        return {PenLoadResult::UNREADABLE, errno, state};
    // The name may have been given to another file since stat, so the state is taken again from
    // the open one.
    state = state_of(st);
    if (!S_ISREG(st.st_mode))
        return {PenLoadResult::NOT_REGULAR, 0, state};
    PenFileBytes bytes{};
    std::size_t got = 0;
    // A read may return less than asked: after 20 of 32 bytes, the next asks for 12.
    while (got < bytes.size()) {
        const ssize_t n = retry_on_eintr([&] { return load_calls().read(fd, bytes.data() + got, bytes.size() - got); });
        if (n < 0)
            return {PenLoadResult::UNREADABLE, errno, state};
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Reached only after every read succeeded, so a failing one leaves the table as it was.
    decode_pen_bytes(std::span(bytes).first(got), table);
    state.read = true;
    state.bytes = bytes;
    return {PenLoadResult::LOADED, 0, state};
}

// `path` is the one resolve_pen_file_path found: a link at `path` itself is
// not followed.
PenFileRead read_resolved(const char* path, PenTable& table, bool for_writing)
{
    struct stat st {};
    if (retry_on_eintr([&] { return load_calls().stat(path, &st); }) != 0)
        return pen_lookup_failure(errno, for_writing);
    PenFileState state = state_of(st);
    if (!S_ISREG(st.st_mode))
        return {PenLoadResult::NOT_REGULAR, 0, state};
    const int fd = open_retrying(path, (for_writing ? O_RDWR : O_RDONLY) | OPEN_FLAGS);
    if (fd < 0) {
        // Kept now, since may_write makes calls that can overwrite errno.
        const int error = errno;
        PenFileRead failed = pen_open_failure(error, for_writing, for_writing && error == EACCES && may_write(path));
        failed.state = state;
        return failed;
    }
    const PenFileRead read = read_open_file(fd, table, state);
    ::close(fd);
    return read;
}

}  // namespace

PenFileRead read_pen_file(const char* name, PenTable& table, bool for_writing)
{
    PenFilePath path{};
    if (const int error = resolve_pen_file_path(name, path); error != 0)
        return pen_lookup_failure(error, for_writing);
    return read_resolved(path.data(), table, for_writing);
}
