#include "pens/windows/pen_file_replace.hpp"

namespace {

bool exists(const wchar_t* name)
{
    return file_calls().attributes(name) != INVALID_FILE_ATTRIBUTES;
}

bool move_back(const wchar_t* from, const wchar_t* to)
{
    return file_calls().move(from, to, MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

SaveResult replace_pen_file(const wchar_t* name, TempPenFile& temp)
{
    // With a backup name, a replacement that fails half way leaves the old
    // file under a name known here, not under one of the system's choosing.
    if (file_calls().replace(name, temp.name(), temp.backup_name(), 0, nullptr, nullptr) != 0) {
        temp.placed();
        (void)file_calls().remove(temp.backup_name());
        return {SaveOutcome::SAVED, 0};
    }
    const int error = last_errno();
    // Where the files are now tells what happened, whatever the error says.
    if (exists(name))
        return {SaveOutcome::UNCHANGED, error};
    if (exists(temp.backup_name())) {
        if (move_back(temp.backup_name(), name))
            return {SaveOutcome::UNCHANGED, error};
        // The old content stays under the backup name, for the user to find.
        return {SaveOutcome::DAMAGED, error};
    }
    // The old file is gone: the new one is all there is, under its name or
    // kept under its own.
    (void)move_back(temp.name(), name);
    temp.placed();
    return {SaveOutcome::DAMAGED, error};
}

SaveResult place_first_pen_file(const wchar_t* name, TempPenFile& temp)
{
    // Not over a file made meanwhile: that one is left as it is.
    if (file_calls().move(temp.name(), name, MOVEFILE_WRITE_THROUGH) == 0)
        return {SaveOutcome::UNCHANGED, last_errno()};
    temp.placed();
    return {SaveOutcome::SAVED, 0};
}
