/*
 * Checks that cursor_motion() picks the shortest bytes that take a terminal's cursor from one cell
 * to another. motion() wraps it for the tests, filling a row of 80 cells and returning the bytes
 * as a string.
 */
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "console/posix/cursor_motion.hpp"

namespace {

// row_text is the start of the row's content and the remaining cells are blanks. It must not be
// longer than 80 bytes, or the copy would run past the array.
std::string motion(bool known, int from_row, int from_column, int to_row, int to_column, std::string_view row_text = {})
{
    std::array<std::uint8_t, 80> cells{};
    cells.fill(' ');
    std::copy(row_text.begin(), row_text.end(), cells.begin());
    std::array<char, MAX_MOTION_BYTES> out{};
    const std::size_t n = cursor_motion({from_row, from_column, known, to_row, to_column, cells}, out);
    return {out.data(), n};
}

}  // namespace

// Ties go to the escape sequence: four line feeds and CSI 4 B are both four bytes long. From 23,64
// to 6,61, going up 17 takes five bytes and three backspaces make eight, so the seven bytes of the
// absolute form win. A line feed is taken to keep the column.
TEST(CursorMotion, PicksTheShortestSequence)
{
    const struct {
        bool known;
        // Counted from 0, while the sequences count from 1: row 6, column 61 becomes 7;62.
        int from_row, from_column, to_row, to_column;
        const char* bytes;
        const char* why;
    } cases[] = {
        {true, 6, 61, 6, 61, "", "already there"},
        {false, 6, 61, 6, 61, "\x1b[7;62H", "unknown position: absolute"},
        {false, 0, 0, 0, 0, "\x1b[H", "home needs no numbers"},
        {false, 0, 0, 4, 0, "\x1b[5H", "column 1 is the default"},
        {true, 6, 63, 7, 61, "\n\b\b", "after a field's second digit"},
        {true, 7, 61, 6, 61, "\x1b[A", "up one"},
        {true, 6, 61, 7, 61, "\n", "down one"},
        {true, 6, 61, 9, 61, "\n\n\n", "down three: line feeds are shorter"},
        {true, 6, 61, 10, 61, "\x1b[4B", "down four: a tie, which CSI B takes"},
        {true, 6, 61, 11, 61, "\x1b[5B", "down five: CSI B is shorter"},
        {true, 6, 61, 12, 61, "\x1b[6B", "down six"},
        {true, 6, 62, 6, 61, "\b", "left one"},
        {true, 6, 63, 6, 60, "\b\b\b", "left three: backspaces are shorter"},
        {true, 6, 64, 6, 60, "\x1b[4D", "left four: a tie, which CSI D takes"},
        {true, 6, 64, 7, 0, "\r\n", "next line"},
        {true, 1, 10, 1, 40, "\x1b[30C", "over a long blank run"},
        {true, 5, 70, 5, 10, "\x1b[60D", "far left"},
        {true, 21, 61, 6, 61, "\x1b[15A", "far up"},
        {true, 6, 61, 21, 61, "\x1b[15B", "far down"},
        {true, 23, 64, 6, 61, "\x1b[7;62H", "absolute beats relative"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(motion(c.known, c.from_row, c.from_column, c.to_row, c.to_column), c.bytes) << c.why;
}

TEST(CursorMotion, MovesRightByRewritingShortRunsOfPlainText)
{
    // The cell rewritten is the one the cursor leaves, column 61, which holds the 5. That is one
    // byte against three for CSI C.
    EXPECT_EQ(motion(true, 6, 61, 6, 62, std::string(61, ' ') + "5"), "5");
    EXPECT_EQ(motion(true, 0, 0, 0, 2, "ab"), "ab");
    // A cell that is not plain ASCII cannot be rewritten byte for byte.
    EXPECT_EQ(motion(true, 6, 60, 6, 61, std::string(60, ' ') + "\xBA"), "\x1b[C");
}
