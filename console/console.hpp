#pragma once

#include <cstdint>
#include <string_view>

#include "console/keys/key_codes.hpp"
#include "console/screen/screen_model.hpp"

// The screen and keyboard operations the form is built from. They act on the
// screen model, which the terminal (if there is one) is kept in line with.

void clear_screen();
// A column past the right edge is taken as the last column.
void set_cursor(int row, int column);
// A cell that was never written reads as a space.
std::uint8_t read_cell_char();
// Writes a character under the cursor and moves the cursor one column on.
void put_cell_char(std::uint8_t ch);
// As put_cell_char, but a line feed goes to the start of the next row.
void console_putc(std::uint8_t ch);
void console_write(std::string_view text);
// The colours that later writes give their cells. They only show on a
// terminal that is drawn in colour, and read_cell_char does not see them.
void set_text_attribute(TextAttribute attribute);
// Waits for one keystroke. Reports KEY_END_OF_INPUT when no more keys can
// come and KEY_INTERRUPTED when a signal asked the program to stop.
KeyCode read_key();
