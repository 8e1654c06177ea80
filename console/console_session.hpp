#pragma once

#include "console/color_mode.hpp"
#include "console/terminal_guard.hpp"

struct SessionStreams {
    int input_fd;
    int draw_fd;         // where the live form goes, or -1
    bool draw_fd_owned;  // opened for this session (the controlling terminal)
    int terminal_fd;     // the terminal put into raw mode, or -1
    bool text_copy;      // write the final screen as text to standard output
    bool utf8;
};

struct SessionOptions {
    bool plain_text = false;            // no live form: only the text copy at the end
    ColorMode color = ColorMode::AUTO;  // whether the colour bars are drawn
};

// The streams one run works on. With a terminal on standard input the keys
// are read raw from it; the form is drawn live on standard output, or on the
// controlling terminal when standard output goes elsewhere. When standard
// output is not a terminal, or with plain_text, the final screen is written
// to it as plain text.
class ConsoleSession {
public:
    ConsoleSession(int input_fd, int output_fd, const SessionOptions& options = {});
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Leaves the terminal with the form and row 24 readable and its modes as
    // they were, then writes the text copy. Safe to call more than once.
    void finish();
    // Finishes, then ends the process by the signal that asked it to stop,
    // one held back during a save included; otherwise returns `status`.
    int end(int status);
    // The signal that asked the program to stop (SIGINT, SIGTERM, SIGHUP),
    // or 0.
    int interrupted_by() const;

private:
    int output_fd_;
    SessionStreams streams_;
    TerminalGuard guard_;
    bool finished_ = false;
};
