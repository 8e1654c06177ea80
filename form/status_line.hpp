#pragma once

#include <string_view>

// Writes a message from the start of row 24 in place of the one there, cut to
// fit the row: a message reaching the last column would scroll the form off
// the screen.
void show_status(std::string_view message, std::string_view reason = {});
