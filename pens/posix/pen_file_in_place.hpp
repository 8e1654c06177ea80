#pragma once

#include <sys/stat.h>

#include "pens/pen_file_bytes.hpp"
#include "pens/posix/save_calls.hpp"
#include "pens/save_fallback.hpp"
#include "pens/save_result.hpp"

// Rewrites the open pen `file` (whose fstat is `old`) with `bytes`, cut to
// exactly their length. Before anything is written the whole old content is
// read and kept, and when any step fails it is put back, length included;
// when it cannot all be kept, or could not be put back within the file size
// limit, nothing is written. A file too long to keep is refused with
// `why_not_renamed`, the reason its replacement by a new file was no choice.
SaveResult save_in_place(SaveFd& file, const struct stat& old, const PenFileBytes& bytes, int why_not_renamed);
