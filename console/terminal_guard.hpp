#pragma once

// Owns the terminal's saved modes. They are saved once, when the guard is
// made, and put back by restore_terminal(), which is the only place that
// restores them: it is safe to call again and from a signal handler.
class TerminalGuard {
public:
    // Saves the modes of `fd` and puts it in raw mode; does nothing when fd
    // is not a terminal.
    explicit TerminalGuard(int fd);
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // Back into raw mode, as after a resume from suspension.
    void reenter_raw_mode();
};

// Puts back the saved modes, if raw mode is on. Async-signal-safe.
void restore_terminal() noexcept;
