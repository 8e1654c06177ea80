#pragma once

#include "pens/pen_file_state.hpp"

enum class PenLoadResult { LOADED, ABSENT, NOT_REGULAR, NOT_WRITABLE, UNREADABLE };

struct PenFileRead {
    PenLoadResult result = PenLoadResult::ABSENT;
    int error = 0;         // the errno behind UNREADABLE or NOT_WRITABLE
    PenFileState state{};  // what was found, whatever the result
};

// What it means for the load that the pen file could not be looked up (by
// stat, or by following its links) for `error`: a missing file is ABSENT;
// with `for_writing`, one the user may not reach or write is NOT_WRITABLE,
// as for a file the user may read but not write; anything else is UNREADABLE.
PenFileRead pen_lookup_failure(int error, bool for_writing);

// What it means that the pen file, looked up, could not be opened for
// reading (and writing, with `for_writing`) for `error`. A refusal of both
// does not say which of the two the user lacks: `may_write_alone`, whether an
// open for writing alone works, tells a file the user may write but not read
// (UNREADABLE) from one the user may not write (NOT_WRITABLE); any other
// refusal is NOT_WRITABLE.
PenFileRead pen_open_failure(int error, bool for_writing, bool may_write_alone);
