#include "pens/pen_file_save.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "pens/posix/pen_file_in_place.hpp"
#include "pens/posix/save_target.hpp"
#include "pens/posix/temp_pen_file.hpp"
#include "pens/save_fallback.hpp"

namespace {

// Rewriting the first bytes of a file of one allocated block takes no new
// block, so even a full file system has room for it.
bool fits_its_block(const struct stat& st)
{
    return st.st_blocks > 0 && st.st_size <= static_cast<off_t>(st.st_blksize) &&
           static_cast<std::size_t>(st.st_blksize) >= PEN_FILE_BYTES;
}

bool no_room(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

NewFileFailure new_file_failure(const TempCreate& created)
{
    if (created.attributes_not_kept)
        return NewFileFailure::ATTRIBUTES_NOT_KEPT;
    switch (created.error) {
    case EACCES:
    case EPERM:
    case EROFS: return NewFileFailure::REFUSED;
    default: return no_room(created.error) ? NewFileFailure::NO_ROOM : NewFileFailure::OTHER;
    }
}

// Writes the new file and puts it on disk: 0, or the errno.
int write_new_file(TempPenFile& temp, const PenFileBytes& bytes)
{
    if (const int error = save_pwrite_fully(temp.fd.get(), bytes.data(), bytes.size(), 0); error != 0)
        return error;
    if (const int error = save_sync(temp.fd.get()); error != 0)
        return error;
    // After a sync that succeeded, a failing close has lost nothing.
    (void)temp.fd.close();
    return 0;
}

SaveResult rename_into_place(SaveTarget& target, TempPenFile& temp)
{
    if (const int error = save_renameat(target.dir, temp.name(), target.name.data()); error != 0)
        return {SaveOutcome::UNCHANGED, error};
    temp.renamed();
    // The rename lasts only once the directory is on disk too.
    if (const int error = save_sync_directory(target.dir); error != 0)
        return {SaveOutcome::NOT_SYNCED, error};
    return {SaveOutcome::SAVED, 0};
}

// The old file as the load would see it: which file, how long, and, where
// it may be read, its first bytes. 0, or the errno of a read that failed.
int look_at_old_file(const SaveTarget& target, PenFileState& now)
{
    now = {.known = true};
    if (!target.file.is_open())
        return 0;
    now.exists = true;
    now.volume = static_cast<std::uint64_t>(target.old.st_dev);
    now.file = static_cast<std::uint64_t>(target.old.st_ino);
    now.size = static_cast<std::int64_t>(target.old.st_size);
    if (!target.readable)
        return 0;
    const std::size_t wanted = std::min<std::size_t>(PEN_FILE_BYTES, static_cast<std::size_t>(target.old.st_size));
    std::size_t got = 0;
    while (got < wanted) {
        errno = 0;
        const ssize_t n = save_pread(target.file.get(), now.bytes.data() + got, wanted - got, static_cast<off_t>(got));
        if (n < 0)
            return errno != 0 ? errno : EIO;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    now.read = true;
    return 0;
}

}  // namespace

SaveResult save_pen_file(const char* name, const PenFileBytes& bytes, const PenFileLock* lock, PenFileState* expected)
{
    SaveTarget target;
    if (const int error = open_save_target(target, name, lock); error != 0)
        return {SaveOutcome::NOT_OPENED, error};
    if (expected != nullptr) {
        PenFileState now;
        if (const int error = look_at_old_file(target, now); error != 0)
            return {SaveOutcome::UNCHANGED, error};
        if (!pen_file_unchanged(*expected, now)) {
            *expected = now;
            return {SaveOutcome::CHANGED, 0};
        }
    }
    NewFileFailure why = NewFileFailure::OTHER;
    int error = 0;
    {
        TempPenFile temp;
        const TempCreate created = create_temp_pen_file(target, temp);
        if (created.error == 0) {
            const int write_error = write_new_file(temp, bytes);
            if (write_error == 0)
                return rename_into_place(target, temp);
            if (!no_room(write_error))
                return {SaveOutcome::UNCHANGED, write_error};
            why = NewFileFailure::NO_ROOM;
            error = write_error;
        } else {
            why = new_file_failure(created);
            error = created.error;
        }
    }  // The new file, removed here, leaves its room to the rewrite in place.
    const OldPenFile old{target.file.is_open(), target.readable, target.file.is_open() && fits_its_block(target.old)};
    const SaveFallback fallback = save_fallback(why, error, old);
    if (!fallback.in_place)
        return fallback.result;
    return save_in_place(target.file, target.old, bytes, error);
}
