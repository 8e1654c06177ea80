#pragma once

#include "console/console_state.hpp"
#include "console/keys/key_codes.hpp"

// The terminal the screen model is shown on and the keys come from. One
// implementation per system, chosen at build time: console/posix/terminal.cpp
// (control sequences and bytes from a descriptor) and
// console/windows/terminal.cpp (the console's cells and key events). Each is
// handed the console state it works on and keeps its own drawing state.

// The model's cell at (row, column) has changed.
void terminal_show_cell(const Console& c, int row, int column);
// The whole model must be shown again (it scrolled).
void terminal_show_all(const Console& c);
// The model was cleared.
void terminal_clear(const Console& c);

enum class TerminalEvent {
    NOTHING,  // look again: bytes may be in c.input, or the decoder's wait ended
    KEY,      // a keystroke the system gave whole, in `key`
    STOP,     // the user asked the program to stop
};
struct TerminalRead {
    TerminalEvent event = TerminalEvent::NOTHING;
    KeyCode key = KEY_UNMAPPED;
};
// Brings the terminal in line with the model, cursor included, then waits
// for input or the decoder's deadline. Bytes go into c.input; an end of the
// input sets c.input.ended.
TerminalRead terminal_read(Console& c);
// Whether a key must be dropped because the form is not shown.
bool terminal_keys_ignored(const Console& c);
