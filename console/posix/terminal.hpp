#pragma once

#include "console/console_state.hpp"
#include "console/posix/terminal_output.hpp"

// What the POSIX session hands its terminal, and what it asks of it at the
// end. Only the POSIX files and their tests include this.

struct PosixTerminalSetup {
    int input_fd = -1;   // where the keys come from, or -1 for none
    int output_fd = -1;  // where the form is drawn, or -1 to keep it in the model alone
    bool utf8 = false;
    bool colors = false;
};

// A blank model, nothing drawn yet, keys from `setup.input_fd`; takes the
// terminal's size.
void posix_terminal_start(Console& c, const PosixTerminalSetup& setup);
// What the form is drawn with: the descriptor, the terminal's size, the
// bytes not yet written.
TerminalOutput& posix_terminal_output();
// Leaves the terminal's cursor below the form for the shell's prompt; nothing
// is drawn after it.
void posix_terminal_leave(const Console& c);
