/*
 * Keeps the grid of characters and attributes with its cursor, and advances the cursor like a
 * teletype. model_put() and model_newline() may step to the row just below the grid, and
 * scroll_if_past_bottom() brings the cursor back before they return. The cursor therefore has to
 * be inside the grid before each call, as it is used as an index without a check.
 */
#include "console/screen/screen_model.hpp"

#include <algorithm>

namespace {

bool scroll_if_past_bottom(ScreenModel& model)
{
    if (model.row < SCREEN_ROWS)
        return false;
    // The rows can be moved in place because std::copy works from front to back.
    std::copy(model.cells.begin() + 1, model.cells.end(), model.cells.begin());
    model.cells.back().fill(' ');
    std::copy(model.attributes.begin() + 1, model.attributes.end(), model.attributes.begin());
    model.attributes.back().fill(DEFAULT_ATTRIBUTE);
    model.row = SCREEN_ROWS - 1;
    return true;
}

}  // namespace

void model_clear(ScreenModel& model)
{
    // The cursor and the current attribute stay as they are.
    for (auto& row : model.cells)
        row.fill(' ');
    model.attributes = default_attributes();
}

void model_set_cursor(ScreenModel& model, int row, int column)
{
    model.row = std::clamp(row, 0, SCREEN_ROWS - 1);
    model.column = std::clamp(column, 0, SCREEN_COLUMNS - 1);
}

bool model_put(ScreenModel& model, std::uint8_t ch)
{
    model.cells[static_cast<std::size_t>(model.row)][static_cast<std::size_t>(model.column)] = ch;
    model.attributes[static_cast<std::size_t>(model.row)][static_cast<std::size_t>(model.column)] = model.attribute;
    if (++model.column < SCREEN_COLUMNS)
        return false;
    model.column = 0;
    ++model.row;
    return scroll_if_past_bottom(model);
}

bool model_newline(ScreenModel& model)
{
    model.column = 0;
    ++model.row;
    return scroll_if_past_bottom(model);
}

std::uint8_t model_read(const ScreenModel& model)
{
    const std::uint8_t ch = model.cells[static_cast<std::size_t>(model.row)][static_cast<std::size_t>(model.column)];
    return ch == 0 ? ' ' : ch;
}

int model_row_length(const ScreenModel& model, int row)
{
    const auto& cells = model.cells[static_cast<std::size_t>(row)];
    int length = SCREEN_COLUMNS;
    // Cells never written hold 0 and count as blank too: 'A' followed by only 0s and spaces gives
    // 1, and an empty row gives 0.
    while (length > 0 &&
           (cells[static_cast<std::size_t>(length - 1)] == ' ' || cells[static_cast<std::size_t>(length - 1)] == 0))
        --length;
    return length;
}
