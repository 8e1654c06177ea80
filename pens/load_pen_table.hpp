#pragma once

#include "pens/pen_file_name.hpp"
#include "pens/pen_file_read.hpp"

struct PenLoad {
    PenLoadResult result = PenLoadResult::ABSENT;
    int error = 0;         // the errno behind UNREADABLE or NOT_WRITABLE
    PenFileName name{};    // the name the pen file goes by ("config.pen", "CONFIG.PEN")
    PenFileState state{};  // what the file was, for the save to tell whether it changed since
};

// Finds the pen file and fills pen_table() from it. With `for_writing`, a
// file the user may not write is NOT_WRITABLE and is not loaded: the form
// would offer to save what it cannot. A file that is there but cannot be read
// (an I/O error, no read permission) is UNREADABLE, with the errno.
PenLoad load_pen_table(bool for_writing = true);
// The same for the name a listing found already (find_pen_file_name), and
// that listing's error.
PenLoad load_pen_table(const PenFileName& name, int listing_error, bool for_writing);
