#pragma once

#include "console/posix/signals.hpp"
#include "console/posix/terminal_output.hpp"

// What the terminal is left with when the program stops, is stopped or dies,
// and how it is brought back.

// Takes the terminal's size, and with it where a crash would leave the cursor.
void update_terminal_size(TerminalOutput& out);
// Puts the terminal's cursor at the start of the bottom row, for the shell's
// prompt; when that row holds a message, on a fresh line below it instead.
void leave_cursor_below_form(TerminalOutput& out, const ScreenModel& model);
// Acts on a signal that arrived while waiting for a key; returns true when
// the program is to stop.
bool react_to_signal(TerminalOutput& out, const ScreenModel& model, SignalEvent event);
