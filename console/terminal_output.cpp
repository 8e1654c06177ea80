#include "console/terminal_output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include <poll.h>
#include <unistd.h>

#include "console/cp437.hpp"
#include "console/cursor_motion.hpp"

namespace {

std::span<const std::uint8_t> model_row(const ScreenModel& model, int row)
{
    return model.cells[static_cast<std::size_t>(row)];
}

void move_to(TerminalOutput& out, const ScreenModel& model, int row, int column)
{
    std::array<char, MAX_MOTION_BYTES> bytes{};
    const CursorMotion motion{out.row, out.column, out.cursor_known, row, column, model_row(model, row)};
    output_append(out, bytes.data(), cursor_motion(motion, bytes));
    out.row = row;
    out.column = column;
    out.cursor_known = true;
}

}  // namespace

std::size_t cell_glyph(std::uint8_t ch, bool utf8, std::array<char, 4>& out)
{
    if (ch >= 0x20 && ch < 0x7F) {
        out[0] = static_cast<char>(ch);
        return 1;
    }
    if (utf8 && ch != 0)
        return encode_utf8(cp437_to_unicode(ch), out);
    // Without UTF-8 only ASCII is safe; the bars are the one other character
    // the form uses.
    out[0] = ch == 0xBA ? '|' : ch == 0 ? ' ' : '?';
    return 1;
}

void output_append(TerminalOutput& out, const char* bytes, std::size_t count)
{
    if (out.fd < 0)
        return;
    if (out.length + count > out.buffer.size())
        output_flush(out);
    std::memcpy(out.buffer.data() + out.length, bytes, count);
    out.length += count;
}

bool output_fits(const TerminalOutput& out)
{
    return out.rows >= MIN_TERMINAL_ROWS && out.columns >= MIN_TERMINAL_COLUMNS;
}

void output_clear(TerminalOutput& out)
{
    // Reset the colours first: the clear paints with the current background.
    // ESC > puts the keypad in numeric mode: an earlier program may have left
    // it in application mode, where some terminals send the arrows as the
    // keypad's digit codes.
    constexpr char clear[] = "\x1b[m\x1b>\x1b[2J";
    output_append(out, clear, sizeof clear - 1);
    if (output_fits(out))
        return;
    std::array<char, 96> notice{};
    const int n =
        std::snprintf(notice.data(), notice.size(), "\x1b[HPlease make the window at least %dx%d (it is %dx%d)",
                      MIN_TERMINAL_COLUMNS, MIN_TERMINAL_ROWS, out.columns, out.rows);
    // Cut to the width so that it stays one line: 3 bytes of ESC [ H, then text.
    const int shown = std::min(n, 3 + std::max(out.columns - 1, 0));
    output_append(out, notice.data(), static_cast<std::size_t>(std::max(shown, 0)));
    out.cursor_known = false;
}

void output_cell(TerminalOutput& out, const ScreenModel& model, int row, int column)
{
    if (out.fd < 0 || !output_fits(out) || row >= out.rows || column >= out.columns)
        return;
    move_to(out, model, row, column);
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
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < model_row_length(model, row); ++column)
            if (model.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] != ' ')
                output_cell(out, model, row, column);
    output_cursor(out, model);
}

bool write_all(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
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
    if (out.fd >= 0 && !write_all(out.fd, out.buffer.data(), out.length))
        out.fd = -1;
    out.length = 0;
}
