/*
 * Tests colour at three levels: the mapping from PC colour numbers to terminal codes, the choice
 * whether to show colour, and the attributes a screen model keeps for its cells. The first two run
 * through tables whose failure messages name the case; the last drives one model through writing,
 * a scroll and a clear, each step starting from the state the one before left.
 */
#include <string>

#include <gtest/gtest.h>

#include "console/color_choice.hpp"
#include "console/screen/pc_palette.hpp"
#include "console/screen/screen_model.hpp"

TEST(Palette, EachPcColourHasItsEcmaBackgroundAndAReadableForeground)
{
    // PC numbers have blue as 1 and red as 4, the terminal codes the reverse: 1 gives 44 and 4
    // gives 41. From 8 on the bright range starting at 100 is used, so 9 gives 104.
    const struct {
        int color;
        const char* name;
        int background;
        int foreground;
    } swatches[] = {
        {0, "Black", 40, 97},         {1, "Blue", 44, 97},
        {2, "Green", 42, 30},         {3, "Cyan", 46, 30},
        {4, "Red", 41, 97},           {5, "Magenta", 45, 97},
        {6, "Brown", 43, 30},         {7, "White", 47, 30},
        {8, "Dark Gray", 100, 97},    {9, "Light Blue", 104, 97},
        {10, "Light Green", 102, 30}, {11, "Light Cyan", 106, 30},
        {12, "Light Red", 101, 30},   {13, "Light Magenta", 105, 30},
        {14, "Yellow", 103, 30},      {15, "Bright White", 107, 30},
    };
    for (const auto& s : swatches) {
        // The attribute holds the background in its high four bits and the foreground in its low
        // four.
        const TextAttribute attribute = swatch_attribute(s.color);
        EXPECT_EQ(sgr_background(attribute >> 4), s.background) << s.name;
        EXPECT_EQ(sgr_foreground(attribute & 0x0F), s.foreground) << s.name;
        EXPECT_NE(attribute, DEFAULT_ATTRIBUTE) << s.name;
    }
    // The foreground codes follow the same order.
    EXPECT_EQ(sgr_foreground(1), 34);
    EXPECT_EQ(sgr_foreground(6), 33);
    EXPECT_EQ(sgr_foreground(12), 91);
}

TEST(ColorChoice, AutoOnlyOnATerminalThatIsNotDumbAndWithoutNoColor)
{
    // An empty NO_COLOR counts as not set, but "0" turns colour off just as "1" does. ALWAYS and
    // NEVER win over the terminal, TERM and NO_COLOR alike.
    const struct {
        ColorMode mode;
        bool on_terminal;
        const char* term;
        const char* no_color;
        bool shown;
    } cases[] = {
        {ColorMode::AUTO, true, "xterm", "", true},    {ColorMode::AUTO, true, "xterm-256color", "", true},
        {ColorMode::AUTO, true, "", "", true},         {ColorMode::AUTO, false, "xterm", "", false},
        {ColorMode::AUTO, true, "dumb", "", false},    {ColorMode::AUTO, true, "xterm", "1", false},
        {ColorMode::AUTO, true, "xterm", "0", false},  {ColorMode::ALWAYS, true, "xterm", "", true},
        {ColorMode::ALWAYS, false, "dumb", "1", true}, {ColorMode::NEVER, true, "xterm", "", false},
        {ColorMode::NEVER, false, "dumb", "1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colors_shown(c.mode, c.on_terminal, c.term, c.no_color), c.shown)
            << "mode " << static_cast<int>(c.mode) << ", terminal " << c.on_terminal << ", TERM=" << c.term
            << ", NO_COLOR=" << c.no_color;
    }
}

TEST(ScreenModelAttributes, GoWithTheirCellsOnAScrollAndAreClearedWithThem)
{
    ScreenModel model;
    model_clear(model);
    model_set_cursor(model, SCREEN_ROWS - 1, 10);
    model.attribute = swatch_attribute(4);
    model_put(model, '-');
    model.attribute = DEFAULT_ATTRIBUTE;
    model_put(model, 'x');
    EXPECT_EQ(model.attributes[SCREEN_ROWS - 1][10], swatch_attribute(4));
    EXPECT_EQ(model.attributes[SCREEN_ROWS - 1][11], DEFAULT_ATTRIBUTE);

    model.attribute = swatch_attribute(9);
    // A character put in the last column of the last row scrolls the screen, which the true result
    // reports; what stood in the bottom row is then looked for one row up.
    model_set_cursor(model, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1);
    EXPECT_TRUE(model_put(model, '-'));
    EXPECT_EQ(model.attributes[SCREEN_ROWS - 2][10], swatch_attribute(4));
    EXPECT_EQ(model.attributes[SCREEN_ROWS - 2][SCREEN_COLUMNS - 1], swatch_attribute(9));
    // The row that comes in at the bottom has the default attribute, although the put that caused
    // the scroll used swatch 9.
    for (int column = 0; column < SCREEN_COLUMNS; ++column)
        EXPECT_EQ(model.attributes[SCREEN_ROWS - 1][static_cast<std::size_t>(column)], DEFAULT_ATTRIBUTE) << column;

    model_clear(model);
    for (const auto& row : model.attributes)
        for (TextAttribute attribute : row)
            ASSERT_EQ(attribute, DEFAULT_ATTRIBUTE);
    EXPECT_EQ(ScreenModel{}.attributes, model.attributes) << "a fresh model is in the default colours too";
}
