#include "pens/pen_file_save.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pens/pen_file_name.hpp"

namespace {

constexpr int OPEN_FLAGS = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr unsigned MAX_TEMP_ATTEMPTS = 100;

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
        const ssize_t n =
            at_start ? save_calls().pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done))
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
    struct stat st {};
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    // No link is followed here: one that appeared since the name was
    // resolved fails the save instead of redirecting it.
    fd = ::openat(dir_fd, name, O_WRONLY | O_NOFOLLOW | OPEN_FLAGS);
    if (fd < 0)
        return errno;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close_quietly(fd);
        return EINVAL;
    }
    return 0;
}

// The new file gets the old one's permissions and, where allowed, its owner;
// a first file gets the usual 0666 less the umask. A name left by a run that
// was killed is passed over, never reused.
int create_temp_file(PenFileSave& save, int existing_fd)
{
    struct stat old {};
    const bool have_old = existing_fd >= 0 && fstat(existing_fd, &old) == 0;
    for (unsigned attempt = 0; attempt < MAX_TEMP_ATTEMPTS; ++attempt) {
        std::snprintf(save.temp_name.data(), save.temp_name.size(), ".config.pen.%ld.%u", static_cast<long>(getpid()),
                      attempt);
        const int fd = ::openat(save.dir_fd, save.temp_name.data(), O_WRONLY | O_CREAT | O_EXCL | OPEN_FLAGS,
                                have_old ? 0600 : 0666);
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

SaveCalls& save_calls()
{
    static SaveCalls calls{::write, ::pwrite, ::fsync, ::close, ::renameat};
    return calls;
}

namespace {

// Opens the directory the file is in and keeps the file's own name.
int open_target_directory(PenFileSave& save, const char* name)
{
    PenFilePath path{};
    if (const int error = resolve_pen_file_path(name, path); error != 0)
        return error;
    char* slash = std::strrchr(path.data(), '/');
    const char* base = slash == nullptr ? path.data() : slash + 1;
    const std::string_view base_view(base);
    if (base_view.empty() || base_view == "." || base_view == ".." || base_view.size() >= save.name.size())
        return EISDIR;
    std::memcpy(save.name.data(), base, base_view.size() + 1);
    const char* dir = ".";
    if (slash == path.data())
        dir = "/";
    else if (slash != nullptr) {
        *slash = '\0';
        dir = path.data();
    }
    save.dir_fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return save.dir_fd < 0 ? errno : 0;
}

// Keeps what is needed to undo a rewrite in place. The file is open for
// writing only, which need not mean the user may read it.
void remember_old_content(PenFileSave& save)
{
    struct stat st {};
    if (fstat(save.fd, &st) == 0)
        save.old_size = st.st_size;
    const int fd = ::openat(save.dir_fd, save.name.data(), O_RDONLY | O_NOFOLLOW | OPEN_FLAGS);
    if (fd < 0)
        return;
    const ssize_t n = pread(fd, save.old_bytes.data(), save.old_bytes.size(), 0);
    save.old_count = n > 0 ? static_cast<std::size_t>(n) : 0;
    ::close(fd);
}

void restore_old_content(const PenFileSave& save)
{
    if (save.old_count > 0)
        (void)!pwrite(save.fd, save.old_bytes.data(), save.old_count, 0);
    if (save.old_size < static_cast<off_t>(PEN_FILE_BYTES))
        (void)!ftruncate(save.fd, save.old_size);
}

}  // namespace

bool pen_file_create(PenFileSave& save, const char* name)
{
    save = PenFileSave{};
    if (open_target_directory(save, name) != 0) {
        release(save);
        return false;
    }
    int existing_fd = -1;
    const int existing = open_existing_for_writing(save.dir_fd, save.name.data(), existing_fd);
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
        remember_old_content(save);
        return true;
    }
    release(save);
    return false;
}

int pen_file_commit(PenFileSave& save, const PenTable& table)
{
    const PenFileBytes bytes = encode_pen_table(table);
    int error = write_fully(save.fd, bytes, save.in_place);
    if (error == 0 && save_calls().fsync(save.fd) != 0)
        error = error_or_eio();
    // In place, a longer file is cut only once the new bytes are on disk, so
    // that it is never seen empty and a failure before keeps its tail.
    if (error == 0 && save.in_place && save.old_size > static_cast<off_t>(PEN_FILE_BYTES)) {
        if (ftruncate(save.fd, PEN_FILE_BYTES) != 0)
            error = errno;
        else if (save_calls().fsync(save.fd) != 0)
            error = error_or_eio();
    }
    if (error != 0 && save.in_place)
        restore_old_content(save);
    const int fd = save.fd;
    save.fd = -1;
    if (save_calls().close(fd) != 0 && error == 0)
        error = error_or_eio();
    if (error == 0 && !save.in_place &&
        save_calls().renameat(save.dir_fd, save.temp_name.data(), save.dir_fd, save.name.data()) != 0)
        error = error_or_eio();
    if (error != 0 && !save.in_place)
        remove_temp_file(save);
    // The rename lasts only once the directory is on disk too; some file
    // systems cannot sync a directory, which is no failure of the save.
    if (error == 0 && !save.in_place && save_calls().fsync(save.dir_fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        error = error_or_eio();
    release(save);
    return error;
}
