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

enum class PenLoadResult { LOADED, ABSENT, NOT_REGULAR, NOT_WRITABLE, UNREADABLE };

struct PenFileRead {
    PenLoadResult result = PenLoadResult::ABSENT;
    int error = 0;  // the errno behind UNREADABLE
};

// Reads the first 32 bytes of the file into the table; leaves the table alone
// unless the result is LOADED. Only a regular file is ever opened, so a FIFO
// or a device cannot block the load. With `for_writing`, a file the user may
// not write is NOT_WRITABLE.
PenFileRead read_pen_file(const char* path, PenTable& table, bool for_writing);
