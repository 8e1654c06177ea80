#pragma once

#include <cstdint>

#include "pens/pen_file_bytes.hpp"

// What the pen file was when it was looked at, so that a later look can tell
// whether another program has changed it since: whether it was there, which
// file it was, how long, and its first bytes where they could be read.
struct PenFileState {
    bool known = false;  // it could be looked at
    bool exists = false;
    std::uint64_t volume = 0;  // st_dev, or the volume's serial number
    std::uint64_t file = 0;    // st_ino, or the file's index on its volume
    std::int64_t size = 0;
    bool read = false;     // `bytes` hold its first bytes, up to 32, zeros after
    PenFileBytes bytes{};  // only when `read`
};

// Whether the file is still what `seen` describes: none, as before; or the
// same file, as long, with the same first bytes where both looks read them.
// A file that could not be looked at before (a load that failed and said
// so) is taken as it is now.
bool pen_file_unchanged(const PenFileState& seen, const PenFileState& now);
