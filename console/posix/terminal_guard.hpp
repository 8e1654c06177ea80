#pragma once

// The terminal's saved modes. There is one terminal per run, and signal
// handlers must reach its modes, so they live in file statics, not in the
// guard: the guard only decides when they are saved and when put back. They
// are saved once, when the guard is made, and put back by restore_terminal(),
// which is the only place that restores them.
class TerminalGuard {
public:
    // Saves the modes of `fd` and puts it in raw mode; does nothing when fd
    // is not a terminal.
    explicit TerminalGuard(int fd);
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;
};

// Puts back the saved modes, if raw mode is on. Safe to call again, and
// async-signal-safe.
void restore_terminal() noexcept;
// Back into raw mode, as after a resume from suspension; does nothing when no
// guard holds a terminal.
void reenter_raw_mode();
