#pragma once

#include <string_view>

#include "console/color_mode.hpp"

// Whether the live form shows its colour bars. `term` and `no_color` are the
// values of TERM and NO_COLOR, empty when unset. The plain-text copy of the
// screen never carries colours, whatever this says.
bool colors_shown(ColorMode mode, bool on_terminal, std::string_view term, std::string_view no_color);
