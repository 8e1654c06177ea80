/*
 * Loads a pen file into the table, or reports why it could not. The path is checked with stat
 * before it is opened, and the descriptor again with fstat, since the path may name something else
 * by then. Up to 32 bytes are gathered in a local buffer and decoded only once reading has
 * succeeded, so a failure leaves the table untouched.
 */
#include "pens/pen_file_read.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pens/load_calls.hpp"
#include "pens/retry_on_eintr.hpp"

namespace {

// O_NONBLOCK keeps the open from waiting should a FIFO take the file's place after the stat.
constexpr int OPEN_FLAGS = O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool refused(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

int open_retrying(const char* path, int flags)
{
    return retry_on_eintr([&] { return load_calls().open(path, flags); });
}

// An open for reading and writing refused with EACCES does not say which of
// the two the user lacks; an open for writing alone does, and changes nothing.
bool may_write(const char* path)
{
    const int fd = open_retrying(path, O_WRONLY | OPEN_FLAGS);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

PenFileRead open_failure(const char* path, int error, bool for_writing)
{
    // EROFS is about writing, so it settles the matter at once; EACCES needs the probe. For a
    // file's ordinary owner, mode 0400 fails the probe and gives NOT_WRITABLE, while 0200 passes
    // it and gives UNREADABLE.
    if (for_writing && refused(error) && (error != EACCES || !may_write(path)))
        return {PenLoadResult::NOT_WRITABLE, error};
    return {PenLoadResult::UNREADABLE, error};
}

PenFileRead read_open_file(int fd, PenTable& table)
{
    struct stat st {};
    if (retry_on_eintr([&] { return load_calls().fstat(fd, &st); }) != 0)
        return {PenLoadResult::UNREADABLE, errno};
    if (!S_ISREG(st.st_mode))
        return {PenLoadResult::NOT_REGULAR, 0};
    PenFileBytes bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = retry_on_eintr([&] { return load_calls().read(fd, bytes.data() + got, bytes.size() - got); });
        if (n < 0)
            return {PenLoadResult::UNREADABLE, errno};
        // End of file before 32 bytes is no error: an empty file is LOADED and changes no entry.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    decode_pen_bytes(std::span(bytes).first(got), table);
    return {PenLoadResult::LOADED, 0};
}

}  // namespace

PenFileBytes encode_pen_table(const PenTable& table)
{
    PenFileBytes bytes{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(table[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return bytes;
}

void decode_pen_bytes(std::span<const std::uint8_t> bytes, PenTable& table)
{
    const std::size_t count = std::min(bytes.size(), PEN_FILE_BYTES);
    for (std::size_t i = 0; i < count; ++i) {
        // The half not being replaced is kept, so a file ending on an odd byte leaves the last
        // entry's high byte as it was.
        auto value = static_cast<std::uint16_t>(table[i / 2]);
        if (i % 2 == 0)
            value = static_cast<std::uint16_t>((value & 0xFF00) | bytes[i]);
        else
            value = static_cast<std::uint16_t>((value & 0x00FF) | (bytes[i] << 8));
        table[i / 2] = static_cast<std::int16_t>(value);
    }
}

PenFileRead pen_lookup_failure(int error, bool for_writing)
{
    if (error == ENOENT || error == ENOTDIR)
        return {PenLoadResult::ABSENT, 0};
    // Here the path itself could not be looked up, so there is no write probe to tell the cases
    // apart.
    return {for_writing && refused(error) ? PenLoadResult::NOT_WRITABLE : PenLoadResult::UNREADABLE, error};
}

PenFileRead read_pen_file(const char* path, PenTable& table, bool for_writing)
{
    struct stat st {};
    if (retry_on_eintr([&] { return load_calls().stat(path, &st); }) != 0)
        return pen_lookup_failure(errno, for_writing);
    if (!S_ISREG(st.st_mode))
        return {PenLoadResult::NOT_REGULAR, 0};
    // O_RDWR makes the system check write permission now, although the load writes nothing.
    const int fd = open_retrying(path, (for_writing ? O_RDWR : O_RDONLY) | OPEN_FLAGS);
    if (fd < 0)
        return open_failure(path, errno, for_writing);
    // The result already holds its errno, so the close cannot overwrite it.
    const PenFileRead read = read_open_file(fd, table);
    ::close(fd);
    return read;
}
