/*
 * Applies each screen operation to the shared model first, then redraws only what changed: one
 * cell, or everything after a scroll. read_key drains decoded keys, then buffered bytes, and turns
 * to the terminal only when both are used up.
 */
#include "console/console.hpp"

#include "console/console_state.hpp"
#include "console/terminal.hpp"

namespace {

void write_at_cursor(std::uint8_t ch)
{
    Console& c = console_state();
    // Position and old contents are taken before model_put, which overwrites the cell and moves
    // the cursor.
    const int row = c.model.row;
    const int column = c.model.column;
    const bool unchanged =
        c.model.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == ch &&
        c.model.attributes[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == c.model.attribute;
    const bool scrolled = model_put(c.model, ch);
    if (scrolled)
        terminal_show_all(c);
    else if (!unchanged)
        terminal_show_cell(c, row, column);
}

}  // namespace

void clear_screen()
{
    model_clear(console_state().model);
    terminal_clear(console_state());
}

void set_cursor(int row, int column)
{
    model_set_cursor(console_state().model, row, column);
}

std::uint8_t read_cell_char()
{
    return model_read(console_state().model);
}

void put_cell_char(std::uint8_t ch)
{
    write_at_cursor(ch);
}

void console_putc(std::uint8_t ch)
{
    if (ch != '\n')
        write_at_cursor(ch);
    else if (model_newline(console_state().model))
        terminal_show_all(console_state());
}

void console_write(std::string_view text)
{
    for (char ch : text)
        console_putc(static_cast<std::uint8_t>(ch));
}

void set_text_attribute(TextAttribute attribute)
{
    console_state().model.attribute = attribute;
}

KeyCode read_key()
{
    KeyInput& in = console_state().input;
    for (;;) {
        if (const auto key = decoder_next(in.decoder)) {
            if (terminal_keys_ignored(console_state()))
                continue;
            return *key;
        }
        // A byte is fed only once the decoder's queue is empty, so the keys of one byte are taken
        // before the next can add more.
        if (in.next < in.count) {
            decoder_feed(in.decoder, in.bytes[in.next++], in.read_ms);
            continue;
        }
        if (in.ended) {
            // An unfinished key may yield two Escapes: one is returned here, the other waits in
            // the queue for the next call. After that each call reports the end.
            decoder_finish(in.decoder);
            if (const auto key = decoder_next(in.decoder))
                return *key;
            return KEY_END_OF_INPUT;
        }
        const TerminalRead got = terminal_read(console_state());
        if (got.event == TerminalEvent::STOP)
            return KEY_INTERRUPTED;
        if (got.event == TerminalEvent::KEY && !terminal_keys_ignored(console_state()))
            return got.key;
    }
}
