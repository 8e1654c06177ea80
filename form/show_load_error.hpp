#pragma once

#include "pens/load_pen_table.hpp"

// Tells on row 24 that the pen file is there but could not be read, so that
// the blank fields are not taken for an absent file: saving them replaces
// the stored pens. Shows nothing for any other outcome of the load.
void show_load_error(const PenLoad& load);
