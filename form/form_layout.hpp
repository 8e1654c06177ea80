/*
 * Gives the screen cells of the pen fields and the message row, counted from 0.
 */
#pragma once

#include "pens/pen_table.hpp"

inline constexpr int FIRST_FIELD_ROW = 6;
inline constexpr int LAST_FIELD_ROW = 21;
inline constexpr int TENS_COLUMN = 61;
inline constexpr int UNITS_COLUMN = 62;
inline constexpr int STATUS_ROW = 24;

static_assert(LAST_FIELD_ROW - FIRST_FIELD_ROW + 1 == COLOR_COUNT);
