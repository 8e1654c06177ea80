#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// A pen number as the form shows it: at least two digits, zero-filled
// ("05"), a minus sign and digits when negative ("-5", "-10").
struct PenText {
    std::array<char, 8> chars{};
    std::size_t length = 0;
    std::string_view view() const { return {chars.data(), length}; }
};

PenText format_pen_number(std::int16_t value);

// Reads a number the way the fields are read back: blanks, tabs and "+"
// skipped in any mix, then one optional "-", then the digits up to the first
// non-digit. No digits give 0; the value is kept to its low 16 bits.
std::int16_t parse_pen_number(std::string_view text);
