/*
 * Checks the screen model through the console calls that the form draws with: clearing, line
 * feeds, single cells, the right edge and scrolling. The tests with a ScriptedConsole give it no
 * keys; they move the cursor, write, and read the cells back from the shared console screen. The
 * last test uses a ScreenModel of its own, since it needs cells that no clear has touched.
 */
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "tests/test_support.hpp"

TEST(ConsoleOperations, ClearBlanksEveryCellAndKeepsTheCursor)
{
    ScriptedConsole console("");
    set_cursor(10, 20);
    console_write("xyz");
    set_cursor(3, 4);
    clear_screen();
    EXPECT_EQ(console_screen().row, 3);
    EXPECT_EQ(console_screen().column, 4);
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            // Reading leaves the cursor where it is, so every cell needs its own move.
            set_cursor(row, column);
            ASSERT_EQ(read_cell_char(), ' ') << row << "," << column;
        }
}

TEST(ConsoleOperations, LineFeedGoesToTheStartOfTheNextRow)
{
    ScriptedConsole console("");
    set_cursor(3, 40);
    console_write("\nab");
    EXPECT_EQ(screen_cells(4, 0, 3), "ab ");
    EXPECT_EQ(screen_cells(3, 40, 2), "  ");
    EXPECT_EQ(console_screen().row, 4);
    EXPECT_EQ(console_screen().column, 2);
}

TEST(ConsoleOperations, CellWrittenReadsBackAndCursorAdvances)
{
    ScriptedConsole console("");
    set_cursor(6, 61);
    put_cell_char('7');
    EXPECT_EQ(console_screen().column, 62);
    set_cursor(6, 61);
    EXPECT_EQ(read_cell_char(), '7');
    EXPECT_EQ(console_screen().column, 61) << "reading does not move the cursor";
}

TEST(ConsoleOperations, ColumnPastTheEdgeIsTheLastColumn)
{
    ScriptedConsole console("");
    set_cursor(2, 200);
    EXPECT_EQ(console_screen().column, 79);
    put_cell_char('9');
    EXPECT_EQ(screen_cells(2, 79, 1), "9");
    EXPECT_EQ(console_screen().row, 3) << "a write in the last column wraps";
    EXPECT_EQ(console_screen().column, 0);
}

TEST(ConsoleOperations, WritingPastTheBottomScrollsUp)
{
    ScriptedConsole console("");
    set_cursor(1, 0);
    console_write("top");
    // Row 24 is the last, so the line feed after "bottom" scrolls once: "top" goes from row 1 to
    // 0, "bottom" from 24 to 23, and "next" lands on the freed row.
    set_cursor(24, 0);
    console_write("bottom\nnext");
    EXPECT_EQ(screen_cells(0, 0, 3), "top");
    EXPECT_EQ(screen_cells(23, 0, 6), "bottom");
    EXPECT_EQ(screen_cells(24, 0, 4), "next");
}

TEST(ConsoleOperations, ZeroCellReadsAsSpace)
{
    ScreenModel model;  // cells start as 0 before any clear
    model_set_cursor(model, 5, 5);
    EXPECT_EQ(model_read(model), ' ');
}
