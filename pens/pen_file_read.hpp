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
    int error = 0;  // the errno behind UNREADABLE or NOT_WRITABLE
};

// What it means for the load that the pen file could not be looked up (by
// stat, or by following its links) for `error`: a missing file is ABSENT;
// with `for_writing`, one the user may not reach or write is NOT_WRITABLE,
// as for a file the user may read but not write; anything else is UNREADABLE.
PenFileRead pen_lookup_failure(int error, bool for_writing);

// Reads the first 32 bytes of the file into the table; leaves the table alone
// unless the result is LOADED. Only a regular file is ever opened, so a FIFO
// or a device cannot block the load, and a link at `path` itself is not
// followed: `path` is the one resolve_pen_file_path found. With
// `for_writing`, a file the user may not write is NOT_WRITABLE, and one the
// user may write but not read is UNREADABLE.
PenFileRead read_pen_file(const char* path, PenTable& table, bool for_writing);
