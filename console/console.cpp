#include "console/console.hpp"

#include <cerrno>
#include <ctime>

#include <poll.h>
#include <unistd.h>

#include "console/console_state.hpp"

namespace {

Console the_console;

std::int64_t now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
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
    const auto deadline = decoder_deadline(in.decoder);
    timespec timeout{};
    timespec* limit = nullptr;
    if (deadline) {
        const std::int64_t left = std::max<std::int64_t>(0, *deadline - now_ms());
        timeout.tv_sec = left / 1000;
        timeout.tv_nsec = (left % 1000) * 1'000'000;
        limit = &timeout;
    }
    pollfd ready{in.fd, POLLIN, 0};
    const int n = ppoll(&ready, 1, limit, signals_wait_mask());
    if (n < 0 && errno == EINTR)
        return false;
    if (n == 0) {
        decoder_expire(in.decoder, now_ms());
        return true;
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

const ScreenModel& console_screen()
{
    return the_console.model;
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
            // Typing blind into a form that cannot be shown would be guesswork.
            if (in.from_terminal && the_console.output.fd >= 0 && !output_fits(the_console.output))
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
                if (console_on_signal(event))
                    return KEY_INTERRUPTED;
        }
    }
}
