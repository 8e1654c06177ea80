#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pens/pen_table.hpp"

inline constexpr std::size_t PEN_FILE_BYTES = 32;

using PenFileBytes = std::array<std::uint8_t, PEN_FILE_BYTES>;

// Sixteen two's-complement 16-bit values, low byte first, whatever the host.
PenFileBytes encode_pen_table(const PenTable& table);
// Fills the entries the bytes cover (a short file fills only the leading
// ones) and leaves the others as they are.
void decode_pen_bytes(std::span<const std::uint8_t> bytes, PenTable& table);
