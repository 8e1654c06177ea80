/*
 * Builds up to three byte strings for one cursor move and copies out the cheapest. The absolute
 * form needs no knowledge of the start; the relative one and the one that begins with a carriage
 * return compete only when the start is known. On a tie the earlier candidate stays, absolute
 * first.
 */
#include "console/posix/cursor_motion.hpp"

#include <algorithm>
#include <array>

namespace {

struct Bytes {
    std::array<char, MAX_MOTION_BYTES> data{};
    std::size_t length = 0;
    bool valid = true;

    void add(char c)
    {
        if (length < data.size())
            data[length++] = c;
        else
            valid = false;
    }
    void add_number(int n)
    {
        // The recursion puts the leading digits first: 25 adds 2, then 5. A negative n would not
        // give digits.
        if (n >= 10)
            add_number(n / 10);
        add(static_cast<char>('0' + n % 10));
    }
    // CSI n X, with n left out where it is 1 (the terminal's default).
    void add_csi(int n, char final_byte)
    {
        add('\x1b');
        add('[');
        if (n != 1)
            add_number(n);
        add(final_byte);
    }
    // An overfull buffer costs the maximum, so a cut-off sequence never beats one that fits.
    std::size_t cost() const { return valid ? length : SIZE_MAX; }
};

bool is_plain_ascii(std::uint8_t ch)
{
    return ch >= 0x20 && ch < 0x7F;
}

void add_vertical(Bytes& b, int rows)
{
    if (rows > 0) {
        // A line feed is one byte a row; CSI B wins from four rows on.
        if (rows <= 3)
            for (int i = 0; i < rows; ++i)
                b.add('\n');
        else
            b.add_csi(rows, 'B');
    } else if (rows < 0) {
        b.add_csi(-rows, 'A');
    }
}

void add_horizontal(Bytes& b, int from, int to, std::span<const std::uint8_t> cells)
{
    if (to < from) {
        const int n = from - to;
        if (n <= 3)
            for (int i = 0; i < n; ++i)
                b.add('\b');
        else
            b.add_csi(n, 'D');
        return;
    }
    const int n = to - from;
    if (n == 0)
        return;
    // Other code page 437 bytes may act as controls or need another encoding, so one of them on
    // the way rules out rewriting.
    const bool can_rewrite = static_cast<std::size_t>(to) <= cells.size() &&
                             std::all_of(cells.begin() + from, cells.begin() + to, is_plain_ascii);
    Bytes forward;
    forward.add_csi(n, 'C');
    // Four columns cost four bytes either way and are rewritten; for five, ESC [ 5 C is shorter.
    if (can_rewrite && static_cast<std::size_t>(n) <= forward.length)
        for (int column = from; column < to; ++column)
            b.add(static_cast<char>(cells[static_cast<std::size_t>(column)]));
    else
        for (std::size_t i = 0; i < forward.length; ++i)
            b.add(forward.data[i]);
}

Bytes absolute(const CursorMotion& m)
{
    Bytes b;
    b.add('\x1b');
    b.add('[');
    // Missing parameters count as 1: the top left is ESC [ H, and row 4, column 0 is ESC [ 5 H.
    if (m.to_row != 0 || m.to_column != 0) {
        b.add_number(m.to_row + 1);
        if (m.to_column != 0) {
            b.add(';');
            b.add_number(m.to_column + 1);
        }
    }
    b.add('H');
    return b;
}

Bytes relative(const CursorMotion& m)
{
    Bytes b;
    add_vertical(b, m.to_row - m.from_row);
    add_horizontal(b, m.from_column, m.to_column, m.row_cells);
    return b;
}

// Pays off far to the right: from column 70 to 2 in one row, a return and two plain cells take
// three bytes, ESC [ 68 D five.
Bytes from_line_start(const CursorMotion& m)
{
    Bytes b;
    b.add('\r');
    add_vertical(b, m.to_row - m.from_row);
    add_horizontal(b, 0, m.to_column, m.row_cells);
    return b;
}

}  // namespace

std::size_t cursor_motion(const CursorMotion& motion, std::span<char, MAX_MOTION_BYTES> out)
{
    if (motion.from_known && motion.from_row == motion.to_row && motion.from_column == motion.to_column)
        return 0;
    Bytes best = absolute(motion);
    if (motion.from_known) {
        for (const Bytes& candidate : {relative(motion), from_line_start(motion)})
            if (candidate.cost() < best.cost())
                best = candidate;
    }
    std::copy_n(best.data.begin(), best.length, out.begin());
    return best.length;
}
