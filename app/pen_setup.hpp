#pragma once

#include "console/color_mode.hpp"

// One run: draw the form, load the pens, let the user edit them, save them.
// Returns the exit status: 0 when the pens were saved, 1 when not.
int pen_setup(ColorMode color = ColorMode::AUTO);
