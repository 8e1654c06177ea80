/*
 * Feeds key bytes to edit_pen_fields through a scripted console and reads the result back from the
 * screen model. Each test creates the console first, draws the form on it, then runs the editor
 * until Enter, a line feed or the end of the input. The screen is the only place the typed digits
 * are checked, so cursor and cells together describe the outcome.
 */
#include <string>

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"
#include "form/form_layout.hpp"
#include "tests/test_support.hpp"

namespace {

// Keeps blanks, so "5 " and " 8" tell which of the two cells was typed.
std::string field(int row)
{
    return screen_cells(row, TENS_COLUMN, 2);
}

const std::string UP = "\x1b[A", DOWN = "\x1b[B", RIGHT = "\x1b[C", LEFT = "\x1b[D";

}  // namespace

TEST(EditPenFields, KeysMoveAndTypeWithinTheFields)
{
    // Backspace works only from a units cell: it steps back to the tens cell and puts a 0 there.
    // With "34" preset in row 7, typing 5 leaves the cursor in the units column of row 6, Down
    // keeps that column, and Backspace turns "34" into "04" with the cursor at 7, 61. Fifteen
    // Downs lead from row 6 to row 21, where a second digit returns the cursor to the tens cell of
    // the same field. Literals are split before 8 and 9 because a hex escape would otherwise
    // swallow the digit.
    const struct {
        std::string keys;
        // Minus one means that no field is filled beforehand.
        int preset_row;
        const char* preset;
        int row, column;  // where the cursor ends
        int check_row;
        const char* shows;  // the field on check_row afterwards
        const char* what;
    } cases[] = {
        {"", -1, "", 6, 61, 6, "  ", "Enter at once"},
        {"12", -1, "", 7, 61, 6, "12", "two digits fill a field and move on"},
        {"1\b", -1, "", 6, 61, 6, "0 ", "Backspace after one digit"},
        {"1\x7f", -1, "", 6, 61, 6, "0 ", "DEL is Backspace too"},
        {"\b", -1, "", 6, 61, 6, "  ", "Backspace from a tens cell does nothing"},
        {RIGHT + "\b", 6, "57", 6, 61, 6, "07", "Backspace after Right"},
        {"5" + DOWN + "\b", 7, "34", 7, 61, 7, "04", "Backspace after Down from a units cell"},
        {"5" + DOWN, -1, "", 7, 62, 6, "5 ", "Up and Down keep the column"},
        {std::string(15, '\x1f') + "03", -1, "", 21, 61, 21, "03", "the last field does not wrap"},
        {std::string(20, '\x1f') + "4", -1, "", 21, 62, 21, "4 ", "Down stops at the last field"},
        {UP + LEFT, -1, "", 6, 61, 6, "  ", "Up and Left stop at the first cell"},
        {RIGHT + RIGHT, -1, "", 6, 62, 6, "  ", "Right stops at the units cell"},
        {"\x1c"
         "8",
         -1, "", 7, 61, 6, " 8", "Ctrl+\\ moves right"},
        {"\x1c\x1d"
         "9",
         -1, "", 6, 62, 6, "9 ", "Ctrl+] moves left"},
        {"\x1f\x1f\x1e", -1, "", 7, 61, 7, "  ", "Ctrl+_ and Ctrl+^ move down and up"},
        {"\x1bOB"
         "\x1bOC",
         -1, "", 7, 62, 7, "  ", "application cursor keys"},
        {"\x1b[B\x82", -1, "", 6, 61, 6, "  ", "0x82 is Up"},
        {"\x83\x85\x84", -1, "", 7, 61, 7, "  ", "0x83, 0x85, 0x84 are Down, Right, Left"},
        {"\x1b[15~"
         "\tab\x1b[3~\x1bOP",
         -1, "", 6, 61, 6, "  ", "F5, Tab, letters, Del, F1 do nothing"},
        {"99", -1, "", 7, 61, 6, "99", "no range check"},
    };
    for (const auto& c : cases) {
        ScriptedConsole console(c.keys + "\r");
        draw_pen_form();
        // The preset has to follow the drawing, which blanks the fields. It also leaves the cursor
        // away from the first field, so the expected positions hold only if the editor itself
        // starts at row 6, column 61.
        if (c.preset_row >= 0) {
            set_cursor(c.preset_row, TENS_COLUMN);
            console_write(c.preset);
        }
        EXPECT_EQ(edit_pen_fields(), EditEnd::ENTER) << c.what;
        EXPECT_EQ(console_screen().row, c.row) << c.what;
        EXPECT_EQ(console_screen().column, c.column) << c.what;
        EXPECT_EQ(field(c.check_row), c.shows) << c.what;
    }
}

TEST(EditPenFields, OnlyFieldCellsChange)
{
    // The ten digits fill rows 6 to 10. Up returns to row 10, where the first Backspace is
    // ignored; after Right, the second one makes 89 into 09, and the 9 makes that 99. The forty
    // sevens run on from there to row 21 and keep overwriting that field, which tries to push
    // typing past the end of the form.
    ScriptedConsole console("0123456789" + UP + "\b" + RIGHT + "\b9" + std::string(40, '7') + "\r");
    draw_pen_form();
    // A copy, since the editor goes on to change the live screen.
    const ScreenModel before = console_screen();
    ASSERT_EQ(edit_pen_fields(), EditEnd::ENTER);
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            const bool in_field =
                row >= FIRST_FIELD_ROW && row <= LAST_FIELD_ROW && (column == TENS_COLUMN || column == UNITS_COLUMN);
            if (!in_field) {
                ASSERT_EQ(console_screen().cells[row][column], before.cells[row][column]) << row << "," << column;
            }
        }
    EXPECT_EQ(field(6), "01");
    EXPECT_EQ(field(21), "77");
}

TEST(EditPenFields, EndsWithoutEnterWhenTheInputEnds)
{
    // No Enter follows, so the editor must report the end of input, yet the digits already typed
    // stay on the screen.
    ScriptedConsole console("12");
    draw_pen_form();
    EXPECT_EQ(edit_pen_fields(), EditEnd::INPUT_ENDED);
    EXPECT_EQ(field(6), "12");
}

TEST(EditPenFields, LineFeedEndsTheEditAsEnterDoes)
{
    // The 4 comes after the line feed and must not reach the units cell.
    ScriptedConsole console("3\n4");
    draw_pen_form();
    EXPECT_EQ(edit_pen_fields(), EditEnd::ENTER);
    EXPECT_EQ(field(6), "3 ");
}
