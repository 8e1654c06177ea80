#pragma once

#include <cstdint>

#include "pens/pen_file_name.hpp"

// The number shown in the pen field on `row`, read back off the screen.
std::int16_t read_pen_field(int row);

// Stores the pens shown on the form in the pen file, under the name the load
// found it by. Returns true once they are safely saved; otherwise row 24 says
// why.
bool save_pen_table(const PenFileName& name);
