#pragma once

#include "pens/pen_file.hpp"

enum class PenLoadResult { LOADED, ABSENT, NOT_REGULAR, NOT_WRITABLE, UNREADABLE };
struct PenLoad {
    PenLoadResult result = PenLoadResult::ABSENT;
    int error = 0;       // the errno behind UNREADABLE
    PenFileName name{};  // the name the pen file goes by ("config.pen", "CONFIG.PEN")
};
// Finds the pen file and fills pen_table() from it; only fills the table, draws nothing.
// With for_writing, a file the user may not write is NOT_WRITABLE and is not loaded.
PenLoad load_pen_table(bool for_writing = true);
