#pragma once

#include "pens/pen_file_bytes.hpp"
#include "pens/pen_file_lock.hpp"
#include "pens/pen_file_state.hpp"
#include "pens/save_result.hpp"

// Stores `bytes` as the pen file `name`, a symbolic link followed to the file
// it ends at (the link stays as it is). The new content goes to a file of its
// own in the same directory, given the old file's mode, owner and group, which
// replaces the old one only once it is on disk. Only where the directory takes
// no new file, there is no room for one, or the new one cannot be given those,
// is the old file rewritten in place instead.
//
// A `lock` taken for `name` is what the save works under. With `expected`,
// the file must still be what it describes: if not, nothing is written, the
// outcome is CHANGED and `*expected` becomes what the file is now.
SaveResult save_pen_file(const char* name, const PenFileBytes& bytes, const PenFileLock* lock = nullptr,
                         PenFileState* expected = nullptr);
