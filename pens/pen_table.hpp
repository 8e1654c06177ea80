#pragma once

#include <array>
#include <cstdint>

inline constexpr int COLOR_COUNT = 16;

// Entry i is the pen that draws PC text colour i.
using PenTable = std::array<std::int16_t, COLOR_COUNT>;

// The run's one table: filled by the load, refilled from the screen by the
// save. While the user edits, the values live on the screen instead.
PenTable& pen_table();
