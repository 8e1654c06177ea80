#pragma once

#include "app/message_text.hpp"
#include "pens/load_pen_table.hpp"

// Why the pens cannot be listed, naming the file as found; empty when loaded.
MessageText pen_load_problem(const PenLoad& load);

// Prints the pens the form would show at start, one colour a line, without
// writing anything. Returns the exit status: 0 when listed, 1 when no pen
// file could be read (standard error says why) or the list not written.
int list_pens(int out_fd, int err_fd);
