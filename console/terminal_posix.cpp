/*
 * Queues screen changes in the console state's output buffer and turns waits on the input
 * descriptor into bytes, an end mark or a stop. console_attach() sets up that state first; the
 * show and clear calls then add output, which terminal_read() flushes before it blocks. Bytes read
 * stay in c.input for the caller to decode, so the result here is either STOP or NOTHING.
 */
#include "console/terminal.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <unistd.h>

#include "console/signal_reactions.hpp"
#include "console/too_small.hpp"

namespace {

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
    // 2 s and 345,678,901 ns give 2345; the fraction is cut, not rounded.
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// Waits until input is readable, a signal arrives or the decoder's deadline
// passes. Returns false when the wait ended for a signal.
bool wait_for_input(KeyInput& in)
{
    int timeout_ms = -1;
    // A deadline already 1 ms past would give -1, the value used for no deadline; the clamp makes
    // it 0.
    if (const auto deadline = decoder_deadline(in.decoder))
        timeout_ms = static_cast<int>(std::clamp<std::int64_t>(*deadline - now_ms(), 0, ESCAPE_WAIT_MS));
    switch (signals_wait(in.fd, timeout_ms)) {
    case WaitEnd::SIGNAL: return false;
    case WaitEnd::TIMEOUT: decoder_expire(in.decoder, now_ms()); return true;
    case WaitEnd::INPUT: break;
    }
    const ssize_t got = ::read(in.fd, in.bytes.data(), in.bytes.size());
    if (got > 0) {
        in.next = 0;
        in.count = static_cast<std::size_t>(got);
        in.read_ms = now_ms();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of file or a lasting error; EINTR and EAGAIN leave the input open for another try.
        in.ended = true;
    }
    return true;
}

}  // namespace

void console_attach(int input_fd, int output_fd, bool utf8)
{
    Console& c = console_state();
    c.model = ScreenModel{};
    model_clear(c.model);
    c.output = TerminalOutput{};
    c.output.fd = output_fd;
    c.output.utf8 = utf8;
    c.input = KeyInput{};
    c.input.fd = input_fd;
    c.input.ended = input_fd < 0;
    c.input.from_terminal = input_fd >= 0 && isatty(input_fd);
    // Must follow the new KeyInput, which replaces the decoder too.
    decoder_reset(c.input.decoder, utf8);
}

void terminal_show_cell(Console& c, int row, int column)
{
    output_cell(c.output, c.model, row, column);
}

void terminal_show_all(Console& c)
{
    output_redraw(c.output, c.model);
}

void terminal_clear(Console& c)
{
    output_clear(c.output);
}

TerminalRead terminal_read(Console& c)
{
    if (signals_interrupt() != 0)
        return {TerminalEvent::STOP};
    output_cursor(c.output, c.model);
    output_flush(c.output);
    if (!wait_for_input(c.input)) {
        // Takes events until none is left; one that asks to stop leaves the later ones untaken.
        for (SignalEvent event; (event = signals_take()) != SignalEvent::NONE;)
            if (react_to_signal(c, event))
                return {TerminalEvent::STOP};
    }
    return {};
}

bool terminal_keys_ignored(const Console& c)
{
    return key_ignored(c.input.from_terminal, c.output.fd >= 0, c.output.rows, c.output.columns);
}
