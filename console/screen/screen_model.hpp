#pragma once

#include <array>
#include <cstdint>

#include "console/screen/pc_palette.hpp"

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;

using AttributeGrid = std::array<std::array<TextAttribute, SCREEN_COLUMNS>, SCREEN_ROWS>;

constexpr AttributeGrid default_attributes()
{
    AttributeGrid grid{};
    for (auto& row : grid)
        row.fill(DEFAULT_ATTRIBUTE);
    return grid;
}

// What the screen shows, in code page 437, and where the cursor is. This is
// the record the pens are harvested from, so every write goes through it.
// The attributes are for the display alone: nothing reads them back.
struct ScreenModel {
    std::array<std::array<std::uint8_t, SCREEN_COLUMNS>, SCREEN_ROWS> cells{};
    AttributeGrid attributes = default_attributes();
    TextAttribute attribute = DEFAULT_ATTRIBUTE;  // what the next write gives its cell
    int row = 0;
    int column = 0;
};

void model_clear(ScreenModel& model);
void model_set_cursor(ScreenModel& model, int row, int column);
// Writes at the cursor, with the current attribute, and advances it like a
// teletype: past the last column to the next row, past the last row by
// scrolling up. Returns true when the write scrolled the screen.
bool model_put(ScreenModel& model, std::uint8_t ch);
// Carriage return and line feed; returns true when it scrolled.
bool model_newline(ScreenModel& model);
std::uint8_t model_read(const ScreenModel& model);
// Number of characters in the row once trailing blanks are dropped.
int model_row_length(const ScreenModel& model, int row);
