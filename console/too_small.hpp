#pragma once

#include <cstddef>
#include <span>

#include "console/screen/screen_model.hpp"

// A terminal too small for the form shows only a notice that asks for a
// larger one, and keys typed at it are ignored: typing blind into a form that
// cannot be shown would be guesswork. Row 24 holds only the closing message,
// which a 24-row terminal shows by scrolling at the end.
inline constexpr int MIN_TERMINAL_ROWS = 24;
inline constexpr int MIN_TERMINAL_COLUMNS = SCREEN_COLUMNS;

bool form_fits(int rows, int columns);
// The notice for a terminal of that size, cut so that it stays on one line.
// Returns its length.
std::size_t too_small_notice(int rows, int columns, std::span<char, 80> out);
// Whether a key must be dropped because the form is not shown: it came from
// the terminal, which is drawn on (`drawing`) and is `rows` by `columns`.
bool key_ignored(bool from_terminal, bool drawing, int rows, int columns);
