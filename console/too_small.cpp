#include "console/too_small.hpp"

#include <algorithm>
#include <cstdio>

bool form_fits(int rows, int columns)
{
    return rows >= MIN_TERMINAL_ROWS && columns >= MIN_TERMINAL_COLUMNS;
}

std::size_t too_small_notice(int rows, int columns, std::span<char, 80> out)
{
    const int n = std::snprintf(out.data(), out.size(), "Please make the window at least %dx%d (it is %dx%d)",
                                MIN_TERMINAL_COLUMNS, MIN_TERMINAL_ROWS, columns, rows);
    // One short of the width, so that it stays on one line whatever the
    // terminal does at the last column.
    return static_cast<std::size_t>(std::clamp(std::min(n, columns - 1), 0, static_cast<int>(out.size()) - 1));
}

bool key_ignored(bool from_terminal, bool drawing, int rows, int columns)
{
    return from_terminal && drawing && !form_fits(rows, columns);
}
