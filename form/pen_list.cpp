/*
 * Formats one row of the pen list from the name cut out of the form's text and the pen's field
 * text.
 */
#include "form/pen_list.hpp"

#include <algorithm>
#include <cstdio>

#include "form/pen_number.hpp"

namespace {

// Sets the width of the name column: 13, from "Light Magenta".
constexpr int longest_name()
{
    std::size_t longest = 0;
    for (int color = 0; color < COLOR_COUNT; ++color)
        longest = std::max(longest, color_name(color).size());
    return static_cast<int>(longest);
}

// Stops the build if a line added to the form shifts the names.
static_assert(color_name(0) == "Black" && color_name(8) == "Dark Gray" && color_name(15) == "Bright White");

}  // namespace

PenListLine format_pen_list_line(int color, std::int16_t pen)
{
    PenListLine line;
    const std::string_view name = color_name(color);
    const PenText text = format_pen_number(pen);
    const std::string_view field = text.view();
    const int n =
        std::snprintf(line.chars.data(), line.chars.size(), "%2d  %-*.*s  %.*s", color, longest_name(),
                      static_cast<int>(name.size()), name.data(), static_cast<int>(field.size()), field.data());
    // snprintf returns the length it wanted, so a cut line counts 47 characters at most.
    line.length = n > 0 ? std::min(static_cast<std::size_t>(n), line.chars.size() - 1) : 0;
    return line;
}
