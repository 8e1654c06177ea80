/*
 * Checks the drawn form cell by cell and the status line below it, using a console with no input.
 * The expected rows are built here from the layout's column widths instead of being taken from the
 * drawing code, so a shifted column shows up as a mismatch. Each case draws on a new console,
 * because the status checks also look at whether the form above is still in place.
 */
#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "form/draw_pen_form.hpp"
#include "form/form_layout.hpp"
#include "form/status_line.hpp"
#include "tests/test_support.hpp"

namespace {

// Indexed by colour number, so the order must match the rows of the form.
constexpr std::array<const char*, 16> COLOR_NAMES{
    "Black",     "Blue",       "Green",       "Cyan",       "Red",       "Magenta",       "Brown",  "White",
    "Dark Gray", "Light Blue", "Light Green", "Light Cyan", "Light Red", "Light Magenta", "Yellow", "Bright White",
};

// Brings text to the full screen width, the form in which screen rows are compared; longer text
// would be cut.
std::string padded(std::string text)
{
    text.resize(SCREEN_COLUMNS, ' ');
    return text;
}

// A colour line as the layout rule builds it: number right-aligned in 7,
// a space, 18 hyphens, two spaces, the name in 32, bar, field, bar.
std::string color_line(int color)
{
    std::array<char, 128> line{};
    // The widths put the hyphens in columns 8 to 25, the name in 28 to 59, the bars in 60 and 63,
    // and the two blank field cells in 61 and 62.
    std::snprintf(line.data(), line.size(), "%7d ------------------  %-32s\xBA  \xBA", color,
                  COLOR_NAMES[static_cast<std::size_t>(color)]);
    return padded(line.data());
}

}  // namespace

TEST(DrawPenForm, EveryRowIsAsTheFormLaysItOut)
{
    ScriptedConsole console("");
    draw_pen_form();
    std::array<std::string, SCREEN_ROWS> expected;
    // Rows 3, 5, 22 and 24 get no text below, so this makes the test demand that they are blank.
    expected.fill(padded(""));
    expected[0] = padded("Move the cursor with the arrow keys and enter the pen number of");
    expected[1] = padded("your plotter that you wish to use for each IBM color.  You may");
    expected[2] = padded("assign one pen to several colors.  Use pen numbers 01-15.");
    expected[4] = padded(" Color Number            Color Name                      PEN NUMBER");
    for (int color = 0; color < COLOR_COUNT; ++color)
        expected[static_cast<std::size_t>(FIRST_FIELD_ROW + color)] = color_line(color);
    expected[23] = padded("Press the ENTER key when you have completed all your selections.");
    for (int row = 0; row < SCREEN_ROWS; ++row)
        EXPECT_EQ(screen_row(row), expected[static_cast<std::size_t>(row)]) << "row " << row;
}

TEST(DrawPenForm, FieldsAreBlankBetweenBarsAndTheCursorEndsAfterThePrompt)
{
    ScriptedConsole console("");
    // Moves the cursor and writes something first, so the result cannot depend on drawing to an
    // untouched console.
    set_cursor(9, 9);
    console_write("left over");
    draw_pen_form();
    EXPECT_EQ(console_screen().row, 23);
    // The prompt is 64 characters long and starts at column 0.
    EXPECT_EQ(console_screen().column, 64);
    for (int row = FIRST_FIELD_ROW; row <= LAST_FIELD_ROW; ++row) {
        // The read takes the cell under the cursor, so each one needs its own move.
        set_cursor(row, 60);
        EXPECT_EQ(read_cell_char(), 0xBA);
        set_cursor(row, TENS_COLUMN);
        EXPECT_EQ(read_cell_char(), ' ');
        set_cursor(row, UNITS_COLUMN);
        EXPECT_EQ(read_cell_char(), ' ');
        set_cursor(row, 63);
        EXPECT_EQ(read_cell_char(), 0xBA);
    }
    EXPECT_EQ(screen_cells(4, TENS_COLUMN, 6), "NUMBER") << "the header's second word is over the tens column";
}

// Text in the last column of row 24 would scroll the form off the screen.
TEST(StatusLine, LongMessageIsCutToSeventyNineColumns)
{
    const std::string long_text(100, 'x');
    const std::string reason(60, 'r');
    // The message goes first and the reason gets what is left of 79 columns. "Cannot write file
    // CONFIG.PEN: " takes 30, so 49 of the 60 letters fit; a message of 100 leaves no room for
    // any.
    const struct {
        std::string message;
        std::string reason;
        std::string shown;
    } cases[] = {
        {long_text, "", std::string(79, 'x')},
        {long_text, reason, std::string(79, 'x')},
        {"Cannot write file CONFIG.PEN: ", reason, "Cannot write file CONFIG.PEN: " + std::string(49, 'r')},
        {"Cannot open file CONFIG.PEN", "", "Cannot open file CONFIG.PEN"},
    };
    for (const auto& c : cases) {
        ScriptedConsole console("");
        draw_pen_form();
        show_status(c.message, c.reason);
        EXPECT_EQ(status_row(), c.shown) << c.message << c.reason;
        EXPECT_EQ(screen_cells(STATUS_ROW, SCREEN_COLUMNS - 1, 1), " ");
        // Had the screen scrolled, the second line of the instructions would now be in row 0.
        EXPECT_EQ(screen_row(0), padded("Move the cursor with the arrow keys and enter the pen number of"));
    }
}
