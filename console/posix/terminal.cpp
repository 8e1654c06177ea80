/*
 * Ties the Console's key input and screen model to a POSIX terminal through one file-wide record
 * of the input descriptor and the output state. posix_terminal_start() has to come first, since it
 * sets the descriptors the rest works with. After that, each terminal_read() sends the collected
 * output, waits once, and either leaves bytes in c.input or acts on the signals that came.
 * posix_terminal_leave() ends the drawing by setting the output descriptor to -1.
 */
#include "console/terminal.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <unistd.h>

#include "console/posix/signal_reactions.hpp"
#include "console/posix/terminal.hpp"
#include "console/too_small.hpp"

namespace {

struct PosixTerminal {
    int input_fd = -1;
    TerminalOutput output{};
};

PosixTerminal term;

std::int64_t now_ms()
{
    timespec now{};
    // The monotonic clock is an option of POSIX.1-2008; without it a change
    // of the wall clock can only stretch or cut one Escape's wait.
#ifdef CLOCK_MONOTONIC
    clock_gettime(CLOCK_MONOTONIC, &now);
#else
    clock_gettime(CLOCK_REALTIME, &now);
#endif
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// Waits until input is readable, a signal arrives or the decoder's deadline
// passes. Returns false when the wait ended for a signal.
bool wait_for_input(KeyInput& in)
{
    int timeout_ms = -1;
    // Without a deadline the wait has no limit. Otherwise the time left is clamped: a deadline
    // already past gives 0, and a clock that was set back cannot give more than ESCAPE_WAIT_MS.
    if (const auto deadline = decoder_deadline(in.decoder))
        timeout_ms = static_cast<int>(std::clamp<std::int64_t>(*deadline - now_ms(), 0, ESCAPE_WAIT_MS));
    switch (signals_wait(term.input_fd, timeout_ms)) {
    case WaitEnd::SIGNAL: return false;
    case WaitEnd::TIMEOUT: decoder_expire(in.decoder, now_ms()); return true;
    case WaitEnd::INPUT: break;
    }
    const ssize_t got = ::read(term.input_fd, in.bytes.data(), in.bytes.size());
    if (got > 0) {
        in.next = 0;
        in.count = static_cast<std::size_t>(got);
        in.read_ms = now_ms();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        in.ended = true;
    }
    return true;
}

}  // namespace

void posix_terminal_start(Console& c, const PosixTerminalSetup& setup)
{
    const bool typed = setup.input_fd >= 0 && isatty(setup.input_fd);
    console_reset(c, setup.input_fd < 0 ? KeySource::NONE : typed ? KeySource::TERMINAL : KeySource::OTHER, setup.utf8);
    term = PosixTerminal{};
    term.input_fd = setup.input_fd;
    term.output.fd = setup.output_fd;
    term.output.utf8 = setup.utf8;
    term.output.colors = setup.colors;
    update_terminal_size(term.output);
}

TerminalOutput& posix_terminal_output()
{
    return term.output;
}

void posix_terminal_leave(const Console& c)
{
    leave_cursor_below_form(term.output, c.model);
    term.output.fd = -1;
}

void terminal_show_cell(const Console& c, int row, int column)
{
    output_cell(term.output, c.model, row, column);
}

void terminal_show_all(const Console& c)
{
    output_redraw(term.output, c.model);
}

void terminal_clear(const Console&)
{
    output_clear(term.output);
}

TerminalRead terminal_read(Console& c)
{
    // signals_interrupt() is not reset by being read, so later calls return here too, before
    // drawing or waiting.
    if (signals_interrupt() != 0)
        return {TerminalEvent::STOP};
    output_cursor(term.output, c.model);
    output_flush(term.output);
    if (!wait_for_input(c.input)) {
        // Several signals may arrive during one wait, so the loop takes events until none is left.
        // INTERRUPT is not cleared by signals_take(); the loop ends on it only when
        // react_to_signal() returns true.
        for (SignalEvent event; (event = signals_take()) != SignalEvent::NONE;)
            if (react_to_signal(term.output, c.model, event))
                return {TerminalEvent::STOP};
    }
    return {};
}

bool terminal_keys_ignored(const Console& c)
{
    return key_ignored(c.input.from_terminal, term.output.fd >= 0, term.output.rows, term.output.columns);
}
