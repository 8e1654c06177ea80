/*
 * An explicit mode wins outright; AUTO asks for a terminal, a TERM other than "dumb" and an empty
 * NO_COLOR.
 */
#include "console/color_choice.hpp"

bool colors_shown(ColorMode mode, bool on_terminal, std::string_view term, std::string_view no_color)
{
    switch (mode) {
    case ColorMode::ALWAYS: return true;
    case ColorMode::NEVER: return false;
    case ColorMode::AUTO: break;
    }
    // An empty NO_COLOR counts as unset.
    return on_terminal && term != "dumb" && no_color.empty();
}
