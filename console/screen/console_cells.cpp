/*
 * Builds the grid of console cells wanted for the screen model, and finds the one rectangle in
 * which two such grids differ.
 */
#include "console/screen/console_cells.hpp"

#include <algorithm>

#include "console/screen/cp437.hpp"

ConsoleCells console_cells(const ScreenModel& model, bool colors, std::uint16_t plain_attribute)
{
    ConsoleCells cells{};
    for (std::size_t row = 0; row < cells.size(); ++row) {
        for (std::size_t column = 0; column < cells[row].size(); ++column) {
            const std::uint8_t ch = model.cells[row][column];
            // Every code page 437 glyph is in the 16-bit range.
            cells[row][column].character = ch == 0 ? u' ' : static_cast<char16_t>(cp437_to_unicode(ch));
            cells[row][column].attribute = colors ? model.attributes[row][column] : plain_attribute;
        }
    }
    return cells;
}

std::optional<CellRect> changed_rect(const ConsoleCells& drawn, const ConsoleCells& wanted)
{
    std::optional<CellRect> rect;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            if (drawn[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] ==
                wanted[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
                continue;
            // The first difference found fixes the top, because rows are visited downwards. For
            // the same reason the bottom is simply the current row, while left and right may each
            // widen. Differences at row 2, column 10 and row 4, column 5 give rows 2 to 4 and
            // columns 5 to 10.
            if (!rect) {
                rect = CellRect{row, column, row, column};
                continue;
            }
            rect->left = std::min(rect->left, column);
            rect->right = std::max(rect->right, column);
            rect->bottom = row;
        }
    }
    return rect;
}
