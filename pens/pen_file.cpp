#include "pens/pen_file.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

int error_or_eio()
{
    return errno != 0 ? errno : EIO;
}

// Loops over short writes: a second attempt after a short one reports the
// system's own reason (no space, file too large) instead of a bare count.
int write_fully(int fd, const PenFileBytes& bytes, bool at_start)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const ssize_t n = at_start
            ? save_calls().pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done))
            : save_calls().write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return error_or_eio();
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void close_quietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Opens the existing file for writing without changing it, to learn whether
// the user may write it. ENOENT means there is none.
int open_existing_for_writing(int dir_fd, const char* name, int& fd)
{
    fd = ::openat(dir_fd, name, O_WRONLY | OPEN_FLAGS);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close_quietly(fd);
        return EINVAL;
    }
    return 0;
}

// The new file gets the old one's permissions and, where allowed, its owner;
// a first file gets the usual 0666 less the umask.
int create_temp_file(PenFileSave& save, int existing_fd)
{
    struct stat old {};
    const bool have_old = existing_fd >= 0 && fstat(existing_fd, &old) == 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::snprintf(save.temp_name.data(), save.temp_name.size(), ".config.pen.%ld.%lx",
                      static_cast<long>(getpid()),
                      static_cast<unsigned long>(now.tv_nsec) + attempt);
        const int fd = ::openat(save.dir_fd, save.temp_name.data(),
                                O_WRONLY | O_CREAT | O_EXCL | OPEN_FLAGS, have_old ? 0600 : 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return errno;
        if (have_old) {
            if (fchown(fd, old.st_uid, old.st_gid) != 0)
                (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            fchmod(fd, old.st_mode & 07777);
        }
        save.fd = fd;
        return 0;
    }
    return EEXIST;
}

void remove_temp_file(PenFileSave& save)
{
    unlinkat(save.dir_fd, save.temp_name.data(), 0);
    save.temp_name[0] = '\0';
}

void release(PenFileSave& save)
{
    close_quietly(save.fd);
    close_quietly(save.dir_fd);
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
        auto value = static_cast<std::uint16_t>(table[i / 2]);
        if (i % 2 == 0)
            value = static_cast<std::uint16_t>((value & 0xFF00) | bytes[i]);
        else
            value = static_cast<std::uint16_t>((value & 0x00FF) | (bytes[i] << 8));
        table[i / 2] = static_cast<std::int16_t>(value);
    }
}

bool read_pen_file(const char* path, PenTable& table)
{
    const int fd = ::open(path, O_RDWR | OPEN_FLAGS);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    PenFileBytes bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    decode_pen_bytes(std::span(bytes).first(got), table);
    return true;
}

SaveCalls& save_calls()
{
    static SaveCalls calls{::write, ::pwrite, ::fsync, ::close, ::renameat};
    return calls;
}

bool pen_file_create(PenFileSave& save, const char* name)
{
    save = PenFileSave{};
    save.name = name;
    save.dir_fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (save.dir_fd < 0)
        return false;
    int existing_fd = -1;
    const int existing = open_existing_for_writing(save.dir_fd, name, existing_fd);
    if (existing != 0 && existing != ENOENT) {
        release(save);
        return false;
    }
    if (create_temp_file(save, existing_fd) == 0) {
        close_quietly(existing_fd);
        return true;
    }
    // The directory takes no new file; the old one can still be rewritten.
    if (existing_fd >= 0) {
        save.fd = existing_fd;
        save.in_place = true;
        return true;
    }
    release(save);
    return false;
}

int pen_file_commit(PenFileSave& save, const PenTable& table)
{
    const PenFileBytes bytes = encode_pen_table(table);
    int error = write_fully(save.fd, bytes, save.in_place);
    // In place there is no old file to keep: cut it after the new bytes only,
    // so that it is never seen empty.
    if (error == 0 && save.in_place && ftruncate(save.fd, PEN_FILE_BYTES) != 0)
        error = errno;
    if (error == 0 && save_calls().fsync(save.fd) != 0)
        error = error_or_eio();
    const int fd = save.fd;
    save.fd = -1;
    if (save_calls().close(fd) != 0 && error == 0)
        error = error_or_eio();
    if (error == 0 && !save.in_place &&
        save_calls().renameat(save.dir_fd, save.temp_name.data(), save.dir_fd, save.name) != 0)
        error = error_or_eio();
    if (error != 0 && !save.in_place)
        remove_temp_file(save);
    // The rename lasts only once the directory is on disk too; some file
    // systems cannot sync a directory, which is no failure of the save.
    if (error == 0 && !save.in_place && save_calls().fsync(save.dir_fd) != 0 &&
        errno != EINVAL && errno != ENOTSUP)
        error = error_or_eio();
    release(save);
    return error;
}
