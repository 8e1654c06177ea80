#include "pens/posix/pen_file_in_place.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include <sys/resource.h>

namespace {

// Not an errno: the file grew past what can be kept since it was looked at.
constexpr int TOO_LONG = -1;

struct OldContent {
    std::array<std::uint8_t, MAX_IN_PLACE_BYTES> bytes{};
    std::size_t size = 0;
};

// All of it, up to the end of the file, however long fstat said it was.
int read_old_content(int fd, OldContent& old)
{
    while (old.size < old.bytes.size()) {
        errno = 0;
        const ssize_t n =
            save_pread(fd, old.bytes.data() + old.size, old.bytes.size() - old.size, static_cast<off_t>(old.size));
        if (n < 0)
            return errno != 0 ? errno : EIO;
        if (n == 0)
            return 0;
        old.size += static_cast<std::size_t>(n);
    }
    std::uint8_t more = 0;
    errno = 0;
    const ssize_t n = save_pread(fd, &more, 1, static_cast<off_t>(old.size));
    if (n < 0)
        return errno != 0 ? errno : EIO;
    return n == 0 ? 0 : TOO_LONG;
}

// Under a file size limit a write past it fails: the new content, and the old
// one put back, must both fit below it.
bool within_size_limit(std::size_t size)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    return limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(size) <= limit.rlim_cur;
}

SaveResult put_back(int fd, const OldContent& old, int error)
{
    if (save_pwrite_fully(fd, old.bytes.data(), old.size, 0) != 0 ||
        save_ftruncate(fd, static_cast<off_t>(old.size)) != 0 || save_sync(fd) != 0)
        return {SaveOutcome::DAMAGED, error};
    return {SaveOutcome::UNCHANGED, error};
}

}  // namespace

SaveResult save_in_place(SaveFd& file, const struct stat& old, const PenFileBytes& bytes, int why_not_renamed)
{
    const int fd = file.get();
    if (old.st_size > MAX_IN_PLACE_BYTES)
        return {SaveOutcome::UNCHANGED, why_not_renamed};
    OldContent kept;
    if (const int error = read_old_content(fd, kept); error != 0)
        return {SaveOutcome::UNCHANGED, error == TOO_LONG ? why_not_renamed : error};
    if (!within_size_limit(std::max(kept.size, bytes.size())))
        return {SaveOutcome::UNCHANGED, EFBIG};

    if (const int error = save_pwrite_fully(fd, bytes.data(), bytes.size(), 0); error != 0)
        return put_back(fd, kept, error);
    if (const int error = save_sync(fd); error != 0)
        return put_back(fd, kept, error);
    // A longer file is cut only once the new bytes are on disk: a crash before
    // then leaves it as long as it was, and only its first 32 bytes are read.
    if (kept.size > bytes.size()) {
        if (const int error = save_ftruncate(fd, static_cast<off_t>(bytes.size())); error != 0)
            return put_back(fd, kept, error);
        if (const int error = save_sync(fd); error != 0)
            return put_back(fd, kept, error);
    }
    // After a sync that succeeded, a failing close has lost nothing.
    (void)file.close();
    return {SaveOutcome::SAVED, 0};
}
