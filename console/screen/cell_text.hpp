#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/screen/screen_model.hpp"

// The text for one cell: ASCII as it is, other code page 437 characters as
// UTF-8 or, in other locales, as the nearest ASCII. Returns the byte count.
std::size_t cell_glyph(std::uint8_t ch, bool utf8, std::array<char, 4>& out);
// The glyphs of a row up to its last written cell; `out` holds at least
// 4 bytes a column. Returns the byte count.
std::size_t row_text(const ScreenModel& model, int row, bool utf8, std::span<char> out);
