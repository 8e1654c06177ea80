#pragma once

#include <cstdint>

#include "pens/pen_file_name.hpp"
#include "pens/pen_file_state.hpp"

// The number shown in the pen field on `row`, read back off the screen.
std::int16_t read_pen_field(int row);

enum class SaveEnd {
    SAVED,      // the pens are safely in the pen file
    NOT_SAVED,  // row 24 says why
    CHANGED,    // the file is not what `seen` says: row 24 says so, nothing is written
};

// Stores the pens shown on the form in the pen file, under the name the load
// found it by, with no other pensetup saving it meanwhile. With `seen` (what
// the load found), a file that another program has changed since is not
// written over: `seen` becomes what it is now, so that the next Enter saves.
SaveEnd save_pen_table(const PenFileName& name, PenFileState* seen = nullptr);
