#pragma once

#include "app/command_line.hpp"

// Gives the colours in `changes` their pens in the pen file, by the same load
// and the same save as the form, the other colours kept as stored (00 when
// there is no file yet). A file that is there but cannot be read, or may not
// be written, is left alone. Returns the exit status: 0 only when the pens
// were saved; otherwise 1, and `err_fd` gets what row 24 would say.
int set_pens(const PenChanges& changes, int err_fd);
