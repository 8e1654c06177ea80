#pragma once

#include <cstdint>

#include "pens/pen_file_bytes.hpp"
#include "pens/save_result.hpp"
#include "pens/windows/file_calls.hpp"

// Rewrites the pen `file`, open for reading and writing and `size` bytes
// long, with `bytes`, cut to exactly their length. The whole old content is
// read and kept first, and put back, length included, when any step fails.
// A file too long to keep is refused with `why_not_replaced`, the reason its
// replacement by a new file was no choice.
SaveResult save_in_place(FileHandle& file, std::int64_t size, const PenFileBytes& bytes, int why_not_replaced);
