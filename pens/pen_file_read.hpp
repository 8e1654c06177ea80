#pragma once

#include "pens/pen_file_bytes.hpp"
#include "pens/pen_load_result.hpp"
#include "pens/pen_table.hpp"

// Reads the first 32 bytes of the pen file `name` into the table; leaves the
// table alone unless the result is LOADED. Only a regular file is ever
// opened, so a FIFO or a device cannot block the load. With `for_writing`, a
// file the user may not write is NOT_WRITABLE, and one the user may write but
// not read is UNREADABLE. Links are followed by the save's own rule, so that
// one the save would refuse is not loaded either.
PenFileRead read_pen_file(const char* name, PenTable& table, bool for_writing);
