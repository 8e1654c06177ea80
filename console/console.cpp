#include "console/console.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <unistd.h>

#include "console/console_state.hpp"
#include "console/signal_reactions.hpp"
#include "console/too_small.hpp"

namespace {

Console the_console;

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

void write_at_cursor(std::uint8_t ch)
{
    Console& c = the_console;
    const int row = c.model.row;
    const int column = c.model.column;
    const bool unchanged =
        c.model.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == ch &&
        c.model.attributes[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == c.model.attribute;
    const bool scrolled = model_put(c.model, ch);
    if (scrolled)
        output_redraw(c.output, c.model);
    else if (!unchanged)
        output_cell(c.output, c.model, row, column);
}

// Waits until input is readable, a signal arrives or the decoder's deadline
// passes. Returns false when the wait ended for a signal.
bool wait_for_input(KeyInput& in)
{
    int timeout_ms = -1;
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
        in.ended = true;
    }
    return true;
}

}  // namespace

Console& console_state()
{
    return the_console;
}

void console_attach(int input_fd, int output_fd, bool utf8)
{
    the_console.model = ScreenModel{};
    model_clear(the_console.model);
    the_console.output = TerminalOutput{};
    the_console.output.fd = output_fd;
    the_console.output.utf8 = utf8;
    the_console.input = KeyInput{};
    the_console.input.fd = input_fd;
    the_console.input.ended = input_fd < 0;
    the_console.input.from_terminal = input_fd >= 0 && isatty(input_fd);
    decoder_reset(the_console.input.decoder, utf8);
}

void clear_screen()
{
    model_clear(the_console.model);
    output_clear(the_console.output);
}

void set_cursor(int row, int column)
{
    model_set_cursor(the_console.model, row, column);
}

std::uint8_t read_cell_char()
{
    return model_read(the_console.model);
}

void put_cell_char(std::uint8_t ch)
{
    write_at_cursor(ch);
}

void console_putc(std::uint8_t ch)
{
    if (ch != '\n')
        write_at_cursor(ch);
    else if (model_newline(the_console.model))
        output_redraw(the_console.output, the_console.model);
}

void console_write(std::string_view text)
{
    for (char ch : text)
        console_putc(static_cast<std::uint8_t>(ch));
}

void set_text_attribute(TextAttribute attribute)
{
    the_console.model.attribute = attribute;
}

KeyCode read_key()
{
    KeyInput& in = the_console.input;
    for (;;) {
        if (const auto key = decoder_next(in.decoder)) {
            if (const TerminalOutput& out = the_console.output;
                key_ignored(in.from_terminal, out.fd >= 0, out.rows, out.columns))
                continue;
            return *key;
        }
        if (in.next < in.count) {
            decoder_feed(in.decoder, in.bytes[in.next++], in.read_ms);
            continue;
        }
        if (in.ended) {
            decoder_finish(in.decoder);
            if (const auto key = decoder_next(in.decoder))
                return *key;
            return KEY_END_OF_INPUT;
        }
        if (signals_interrupt() != 0)
            return KEY_INTERRUPTED;
        output_cursor(the_console.output, the_console.model);
        output_flush(the_console.output);
        if (!wait_for_input(in)) {
            for (SignalEvent event; (event = signals_take()) != SignalEvent::NONE;)
                if (react_to_signal(the_console, event))
                    return KEY_INTERRUPTED;
        }
    }
}
