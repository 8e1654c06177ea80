#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/screen/cell_text.hpp"
#include "console/screen/screen_model.hpp"

// The bytes that bring a terminal in line with the screen model. Output is
// collected here and written in one go when the program is about to wait for
// a key, so a burst of pasted keys costs one write.
struct TerminalOutput {
    int fd = -1;  // -1: there is no terminal to draw on
    bool utf8 = false;
    bool colors = false;     // show the cells' attributes; if not, all in default colours
    int rows = SCREEN_ROWS;  // the terminal's size
    int columns = SCREEN_COLUMNS;
    // Where the terminal's cursor really is; unknown at start and after a
    // write into the last column, where terminals differ.
    int row = 0;
    int column = 0;
    bool cursor_known = false;
    // The attribute in force on the terminal, by what was sent to it.
    TextAttribute attribute = DEFAULT_ATTRIBUTE;
    std::array<char, 16384> buffer{};
    std::size_t length = 0;
};

// Whether the form can be shown; if not, the terminal shows a notice instead.
bool output_fits(const TerminalOutput& out);
void output_append(TerminalOutput& out, const char* bytes, std::size_t count);
// Clears the terminal without moving its cursor; on a terminal too small for
// the form, puts up the notice that asks for a larger one.
void output_clear(TerminalOutput& out);
// Puts the terminal back to its default colours, whatever it was left with.
void output_reset_attributes(TerminalOutput& out);
// Shows the model's cell at (row, column) on the terminal.
void output_cell(TerminalOutput& out, const ScreenModel& model, int row, int column);
// Puts the terminal's cursor at (row, column) of the terminal, in the default
// colours, ready for text of the caller's own.
void output_move(TerminalOutput& out, const ScreenModel& model, int row, int column);
// Puts the terminal's cursor where the model's is.
void output_cursor(TerminalOutput& out, const ScreenModel& model);
// Draws every cell and the cursor, for a terminal whose content is unknown.
void output_redraw(TerminalOutput& out, const ScreenModel& model);
// Writes every byte, waiting where the descriptor is non-blocking; false
// when the other end has gone away.
bool write_all(int fd, const char* bytes, std::size_t count);
// Writes what was collected; gives up on a terminal that has gone away.
void output_flush(TerminalOutput& out);
