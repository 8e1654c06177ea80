#pragma once

#include <string_view>

#include "app/message_text.hpp"
#include "pens/load_pen_table.hpp"

// Why the pens cannot be printed, naming the file as found and, for a file
// not found, the directory (`where`, as -C named it; empty for the current
// one); empty when loaded.
MessageText pen_load_problem(const PenLoad& load, std::string_view where);

// Prints the pens the form would show at start, one colour a line, without
// writing anything. Returns the exit status: 0 when listed, 1 when no pen
// file could be read (standard error says why) or the list not written.
int list_pens(int out_fd, int err_fd, std::string_view where);

// Prints the pen of each colour of a --get list, one a line in the order
// named, as the plain number the file holds; loads and fails as list_pens.
int get_pens(std::string_view colors, int out_fd, int err_fd, std::string_view where);
