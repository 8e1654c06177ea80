#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "form/form_layout.hpp"
#include "form/form_text.hpp"

// A colour's name as the form shows it, taken from the form's own text.
constexpr std::string_view color_name(int color)
{
    const std::string_view text = FORM_TEXTS[static_cast<std::size_t>(4 + color)];
    const std::size_t start = text.find("-  ") + 3;
    return text.substr(start, text.find("  ", start) - start);
}

// One line of the pen list, without its line end: the colour's number, its
// name and its pen field's characters as the form shows them, in columns.
struct PenListLine {
    std::array<char, 48> chars{};
    std::size_t length = 0;
    std::string_view view() const { return {chars.data(), length}; }
};

PenListLine format_pen_list_line(int color, std::int16_t pen);
