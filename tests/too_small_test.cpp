/*
 * Two tables of cases check how a terminal too small for the form is handled: the words of the
 * notice for each size, and whether a key typed meanwhile is dropped.
 */
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "console/too_small.hpp"

TEST(TooSmallTerminal, NoticeNamesTheSizeAndStaysOnOneLine)
{
    // The notice is cut to one character less than the columns: 40 columns leave 39 characters,
    // ending at the bracket, while 1 or 0 columns leave none.
    const struct {
        int rows;
        int columns;
        const char* notice;
    } cases[] = {
        {25, 79, "Please make the window at least 80x24 (it is 79x25)"},
        {23, 132, "Please make the window at least 80x24 (it is 132x23)"},
        {10, 40, "Please make the window at least 80x24 ("},
        {1, 1, ""},
        {1, 0, ""},
    };
    for (const auto& c : cases) {
        std::array<char, 80> text{};
        const std::size_t length = too_small_notice(c.rows, c.columns, text);
        EXPECT_EQ(std::string(text.data(), length), c.notice) << c.columns << "x" << c.rows;
    }
}

TEST(TooSmallTerminal, KeysAreIgnoredOnlyFromATerminalThatCannotShowTheForm)
{
    // A key is dropped when all three hold: it comes from a terminal, the form is drawn, and rows
    // are under 24 or columns under 80.
    const struct {
        bool drawing;
        int rows;
        int columns;
        bool from_terminal;
        bool ignored;
    } cases[] = {
        {true, 24, 80, true, false},  {true, 23, 80, true, true},   {true, 24, 79, true, true},
        {true, 10, 40, false, false}, {false, 10, 40, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_ignored(c.from_terminal, c.drawing, c.rows, c.columns), c.ignored)
            << c.columns << "x" << c.rows << (c.drawing ? " drawn" : " not drawn")
            << (c.from_terminal ? " terminal" : " pipe");
    }
}
