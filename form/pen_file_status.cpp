/*
 * Turns the outcome of a load, a lock or a save into a fixed message and, for some, the system's
 * error text. The views own nothing, and a later strerror call may overwrite that text, so a
 * status is to be shown before another is made.
 */
#include "form/pen_file_status.hpp"

#include <cstring>

PenFileStatus save_status(const SaveResult& result)
{
    const char* reason = std::strerror(result.error);
    switch (result.outcome) {
    case SaveOutcome::SAVED: break;
    case SaveOutcome::NOT_OPENED: return {"Cannot open file CONFIG.PEN", {}};
    case SaveOutcome::UNCHANGED: return {"Cannot write file CONFIG.PEN: ", reason};
    case SaveOutcome::NOT_SYNCED: return {"CONFIG.PEN replaced, but not synced to disk: ", reason};
    case SaveOutcome::DAMAGED: return {"CONFIG.PEN may be damaged: ", reason};
    case SaveOutcome::CHANGED: return {"CONFIG.PEN was changed by another program; ENTER saves over it", {}};
    }
    return {};
}

PenFileStatus lock_status(const LockResult& result)
{
    // A changed wait stops the build until the message is reworded.
    static_assert(PEN_FILE_LOCK_WAIT_SECONDS == 5, "the words below give the wait");
    switch (result.outcome) {
    case LockOutcome::HELD:
    // Gives no message, so the caller goes on to save just as with a held lock.
    case LockOutcome::NO_LOCK: break;
    case LockOutcome::BUSY: return {"Cannot write file CONFIG.PEN: ", "Locked by another program for 5 seconds"};
    case LockOutcome::FAILED: return {"Cannot write file CONFIG.PEN: ", std::strerror(result.error)};
    }
    return {};
}

PenFileStatus load_status(const PenLoad& load)
{
    if (load.result == PenLoadResult::UNREADABLE)
        return {"Cannot read file CONFIG.PEN: ", std::strerror(load.error)};
    return {};
}
