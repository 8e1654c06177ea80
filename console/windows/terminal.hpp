#pragma once

#include <windows.h>

#include "console/console_state.hpp"

// What the Windows session hands the Windows terminal, and what it asks of
// it at the end. Only the Windows files include this.

// The exit statuses of a shell for SIGINT and SIGQUIT, which is what Ctrl+C
// and Ctrl+\ give on POSIX; Ctrl+Break is Windows' other interrupt.
constexpr int CTRL_C_STATUS = 130;
constexpr int CTRL_BREAK_STATUS = 131;
constexpr int WINDOW_CLOSED_STATUS = 1;
// The system ends the process some seconds after a close event whatever the
// handler does; the run is given most of them to finish.
constexpr DWORD CLOSE_WAIT_MS = 4000;

enum class WindowsInput {
    NONE,     // no standard input: the keys have ended
    CONSOLE,  // key events
    PIPE,     // bytes, polled
    FILE,     // bytes, always ready
};

struct WindowsTerminalSetup {
    WindowsInput input_kind = WindowsInput::NONE;
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;  // the screen buffer drawn on, or none
    bool colors = false;
    WORD plain_attribute = 0x07;  // the console's own attribute
};

// A blank model, nothing drawn yet, keys from `setup.input`.
void windows_terminal_start(Console& c, const WindowsTerminalSetup& setup);
// Asks the program to stop, with that exit status; from any thread, such as
// the console's control handler. The first request is the one kept.
void windows_terminal_request_stop(int status);
int windows_terminal_stop_status();
// Draws what is left to draw and leaves the cursor at the start of row 24,
// or of the row below when row 24 holds a message, in the window; a window
// of 24 rows is scrolled for them as a 24-row terminal is.
void windows_terminal_leave(const Console& c);
