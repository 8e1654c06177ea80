#include "pens/pen_file_save.hpp"

#include <cerrno>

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

NewFileFailure new_file_failure(const TempCreate& created)
{
    if (created.attributes_not_kept)
        return NewFileFailure::ATTRIBUTES_NOT_KEPT;
    switch (created.error) {
    case EACCES:
    case EPERM:
    case EROFS: return NewFileFailure::REFUSED;
    case ENOSPC:
    case EDQUOT: return NewFileFailure::NO_ROOM;
    default: return NewFileFailure::OTHER;
    }
}

SaveResult save_by_rename(SaveTarget& target, TempPenFile& temp, const PenFileBytes& bytes)
{
    if (const int error = save_pwrite_fully(temp.fd.get(), bytes.data(), bytes.size(), 0); error != 0)
        return {SaveOutcome::UNCHANGED, error};
    if (const int error = save_sync(temp.fd.get()); error != 0)
        return {SaveOutcome::UNCHANGED, error};
    // After a sync that succeeded, a failing close has lost nothing.
    (void)temp.fd.close();
    if (const int error = save_renameat(target.dir.get(), temp.name(), target.name.data()); error != 0)
        return {SaveOutcome::UNCHANGED, error};
    temp.renamed();
    // The rename lasts only once the directory is on disk too.
    if (const int error = save_sync_directory(target.dir.get()); error != 0)
        return {SaveOutcome::NOT_SYNCED, error};
    return {SaveOutcome::SAVED, 0};
}

}  // namespace

SaveResult save_pen_file(const char* name, const PenFileBytes& bytes)
{
    SaveTarget target;
    if (const int error = open_save_target(target, name); error != 0)
        return {SaveOutcome::NOT_OPENED, error};
    TempPenFile temp;
    const TempCreate created = create_temp_pen_file(target, temp);
    if (created.error == 0)
        return save_by_rename(target, temp, bytes);
    const OldPenFile old{target.file.is_open(), target.readable, target.file.is_open() && fits_its_block(target.old)};
    const SaveFallback fallback = save_fallback(new_file_failure(created), created.error, old);
    if (!fallback.in_place)
        return fallback.result;
    return save_in_place(target.file, target.old, bytes, created.error);
}
