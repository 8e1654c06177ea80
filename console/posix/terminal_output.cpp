/*
 * Turns the screen model into the bytes that make a terminal show it, collected in out.buffer.
 * Drawing a cell goes through move_to() and set_attribute(), which work from the row, column and
 * attribute recorded in TerminalOutput, so those fields must be kept in step with what is sent.
 * The bytes reach the descriptor when output_flush() is called or when the buffer has no room for
 * more. A descriptor of -1 turns drawing off, and a failed flush sets it to that.
 */
#include "console/posix/terminal_output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include <poll.h>
#include <unistd.h>

#include "console/posix/cursor_motion.hpp"
#include "console/too_small.hpp"

namespace {

TextAttribute shown_attribute(const TerminalOutput& out, const ScreenModel& model, int row, int column)
{
    return out.colors ? model.attributes[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                      : DEFAULT_ATTRIBUTE;
}

void set_attribute(TerminalOutput& out, TextAttribute attribute)
{
    if (attribute == out.attribute)
        return;
    if (attribute == DEFAULT_ATTRIBUTE) {
        output_reset_attributes(out);
        return;
    }
    std::array<char, 16> sgr{};
    // The background is in the high four bits. Attribute 0x1F gives sgr_background(1) = 44 and
    // sgr_foreground(15) = 97, so the bytes are ESC [44;97m. The longest sequence, such as ESC
    // [107;97m, takes 9 bytes and a terminating null.
    const int n = std::snprintf(sgr.data(), sgr.size(), "\x1b[%d;%dm", sgr_background(attribute >> 4),
                                sgr_foreground(attribute & 0x0F));
    output_append(out, sgr.data(), static_cast<std::size_t>(n));
    out.attribute = attribute;
}

void move_to(TerminalOutput& out, const ScreenModel& model, int row, int column)
{
    // A move to the right may rewrite the cells it passes, which it does in
    // the default colours: a coloured cell must not be one of them.
    std::array<std::uint8_t, SCREEN_COLUMNS> cells = model.cells[static_cast<std::size_t>(row)];
    if (out.colors)
        for (int c = 0; c < SCREEN_COLUMNS; ++c)
            if (shown_attribute(out, model, row, c) != DEFAULT_ATTRIBUTE)
                cells[static_cast<std::size_t>(c)] = 0;
    std::array<char, MAX_MOTION_BYTES> bytes{};
    const CursorMotion motion{out.row, out.column, out.cursor_known, row, column, cells};
    const std::size_t n = cursor_motion(motion, bytes);
    // The colour change has to go out before the motion bytes. When no motion is needed the
    // attribute in force is kept, so a run of neighbouring cells in one colour sends that colour
    // once.
    if (n > 0)
        set_attribute(out, DEFAULT_ATTRIBUTE);
    output_append(out, bytes.data(), n);
    out.row = row;
    out.column = column;
    out.cursor_known = true;
}

}  // namespace

void output_append(TerminalOutput& out, const char* bytes, std::size_t count)
{
    if (out.fd < 0)
        return;
    // A flush empties the whole buffer, so a single call may bring at most buffer.size() bytes. If
    // the flush fails, fd is -1 from then on and what is copied below is dropped at the next
    // flush.
    if (out.length + count > out.buffer.size())
        output_flush(out);
    std::memcpy(out.buffer.data() + out.length, bytes, count);
    out.length += count;
}

bool output_fits(const TerminalOutput& out)
{
    return form_fits(out.rows, out.columns);
}

void output_clear(TerminalOutput& out)
{
    // Reset the colours first: the clear paints with the current background.
    output_reset_attributes(out);
    // ESC > puts the keypad in numeric mode: an earlier program may have left
    // it in application mode, where some terminals send the arrows as the
    // keypad's digit codes.
    constexpr char clear[] = "\x1b>\x1b[2J";
    output_append(out, clear, sizeof clear - 1);
    if (output_fits(out))
        return;
    // The clear leaves the cursor where it was, so the notice needs the move to the top left
    // corner.
    output_append(out, "\x1b[H", 3);
    std::array<char, 80> notice{};
    output_append(out, notice.data(), too_small_notice(out.rows, out.columns, notice));
    out.cursor_known = false;
}

void output_reset_attributes(TerminalOutput& out)
{
    output_append(out, "\x1b[m", 3);
    out.attribute = DEFAULT_ATTRIBUTE;
}

void output_cell(TerminalOutput& out, const ScreenModel& model, int row, int column)
{
    // Cells beyond the terminal's edge are skipped even when the form fits.
    if (out.fd < 0 || !output_fits(out) || row >= out.rows || column >= out.columns)
        return;
    move_to(out, model, row, column);
    set_attribute(out, shown_attribute(out, model, row, column));
    std::array<char, 4> glyph{};
    const std::uint8_t ch = model.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    output_append(out, glyph.data(), cell_glyph(ch, out.utf8, glyph));
    // Terminals disagree on where the cursor stands after the last column.
    if (++out.column >= out.columns)
        out.cursor_known = false;
}

void output_move(TerminalOutput& out, const ScreenModel& model, int row, int column)
{
    if (out.fd < 0 || !output_fits(out))
        return;
    set_attribute(out, DEFAULT_ATTRIBUTE);
    // The model's cursor may lie outside a terminal smaller than the model, so it is held at the
    // last row or column.
    move_to(out, model, std::min(row, out.rows - 1), std::min(column, out.columns - 1));
}

void output_cursor(TerminalOutput& out, const ScreenModel& model)
{
    output_move(out, model, model.row, model.column);
}

void output_redraw(TerminalOutput& out, const ScreenModel& model)
{
    output_clear(out);
    out.cursor_known = false;
    if (!output_fits(out))
        return;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        const int length = model_row_length(model, row);
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            // The terminal has just been cleared, so blanks in the default colours need no bytes.
            const bool text =
                column < length && model.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] != ' ';
            // A blank cell in a colour of its own shows too.
            if (text || shown_attribute(out, model, row, column) != DEFAULT_ATTRIBUTE)
                output_cell(out, model, row, column);
        }
    }
    output_cursor(out, model);
}

bool write_all(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        // write() may take only part of the bytes; the loop then goes on with the rest. EINTR
        // tries again at once, a full non-blocking descriptor waits in poll(), and anything else
        // gives up.
        const ssize_t n = ::write(fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

void output_flush(TerminalOutput& out)
{
    // Once a write has failed, later drawing does nothing instead of failing again. The length is
    // reset in either case, so the same bytes are not sent twice.
    if (out.fd >= 0 && !write_all(out.fd, out.buffer.data(), out.length))
        out.fd = -1;
    out.length = 0;
}
