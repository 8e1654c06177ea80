#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The shortest byte sequence that takes a terminal's cursor from one cell to
// another. `row_cells` holds what the target row shows, so a move to the right
// may simply write the cells it passes over. Needs output post-processing off,
// so that a line feed only moves down.
struct CursorMotion {
    int from_row;
    int from_column;
    bool from_known;  // false after a write into the last column or at start
    int to_row;
    int to_column;
    std::span<const std::uint8_t> row_cells;  // the target row, as code page 437
};

inline constexpr std::size_t MAX_MOTION_BYTES = 16;

// Writes the bytes into `out` and returns how many.
std::size_t cursor_motion(const CursorMotion& motion, std::span<char, MAX_MOTION_BYTES> out);
