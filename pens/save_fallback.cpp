#include "pens/save_fallback.hpp"

#include <cerrno>

SaveFallback save_fallback(NewFileFailure why, int error, const OldPenFile& old)
{
    const bool worth_trying = why == NewFileFailure::REFUSED || why == NewFileFailure::ATTRIBUTES_NOT_KEPT ||
                              (why == NewFileFailure::NO_ROOM && old.exists && old.fits_its_block);
    if (!worth_trying)
        return {false, {SaveOutcome::UNCHANGED, error}};
    if (!old.exists)
        return {false, {SaveOutcome::NOT_OPENED, error}};
    // Without the old content to put back, no rewrite in place is begun.
    if (!old.readable)
        return {false, {SaveOutcome::UNCHANGED, EACCES}};
    return {true, {}};
}
