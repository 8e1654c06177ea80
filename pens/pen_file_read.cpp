#include "pens/pen_file_read.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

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
        auto value = static_cast<std::uint16_t>(table[i / 2]);
        if (i % 2 == 0)
            value = static_cast<std::uint16_t>((value & 0xFF00) | bytes[i]);
        else
            value = static_cast<std::uint16_t>((value & 0x00FF) | (bytes[i] << 8));
        table[i / 2] = static_cast<std::int16_t>(value);
    }
}

PenFileRead read_pen_file(const char* path, PenTable& table, bool for_writing)
{
    struct stat st {};
    if (stat(path, &st) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? PenLoadResult::ABSENT : PenLoadResult::UNREADABLE, errno};
    if (!S_ISREG(st.st_mode))
        return {PenLoadResult::NOT_REGULAR, 0};
    const int fd = ::open(path, (for_writing ? O_RDWR : O_RDONLY) | OPEN_FLAGS);
    if (fd < 0) {
        const bool refused = errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
        return {for_writing && refused ? PenLoadResult::NOT_WRITABLE : PenLoadResult::UNREADABLE, errno};
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {PenLoadResult::NOT_REGULAR, 0};
    }
    PenFileBytes bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return {PenLoadResult::UNREADABLE, error};
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    decode_pen_bytes(std::span(bytes).first(got), table);
    return {PenLoadResult::LOADED, 0};
}
