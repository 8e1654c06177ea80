#pragma once

#include "console/color_mode.hpp"

struct SessionOptions {
    bool plain_text = false;            // no live form: only the text copy at the end
    ColorMode color = ColorMode::AUTO;  // whether the colour bars are drawn
};

// The run's terminal, on the standard streams. With a terminal on standard
// input the keys are read raw from it; the form is drawn live on standard
// output, or on the terminal itself when standard output goes elsewhere.
// When standard output is not a terminal, or with plain_text, the final
// screen is written to it as plain text. One implementation per system
// (console/posix/ and console/windows/console_session.cpp); there is one session
// per run, and what it holds lives in that file, where the system's signal or
// control handlers reach it.
class ConsoleSession {
public:
    explicit ConsoleSession(const SessionOptions& options = {});
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Leaves the terminal with the form and row 24 readable and its modes as
    // they were, then writes the text copy. Safe to call more than once.
    void finish();
    // Finishes, then ends the process as the user's request to stop asks
    // (by that signal, on POSIX), one held back during a save included;
    // otherwise returns `status`.
    int end(int status);
    // Whether the user went away (a hang-up, the window closed), so that no
    // one is left to read a last message.
    bool user_gone() const;

private:
    bool finished_ = false;
};
