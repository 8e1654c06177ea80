/*
 * Checks how a screen model turns into console cells and how two sets of cells are compared to
 * find what needs redrawing. model_with() makes a screen with one character on it, console_cells()
 * converts it to Unicode characters with attributes, and changed_rect() gives the area that
 * differs, or nothing.
 */
#include "console/screen/console_cells.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The order matters: clearing comes first so that the other cells keep the default attribute, and
// cursor and attribute must be set before model_put() uses them.
ScreenModel model_with(int row, int column, std::uint8_t ch, TextAttribute attribute)
{
    ScreenModel model;
    model_clear(model);
    model_set_cursor(model, row, column);
    model.attribute = attribute;
    model_put(model, ch);
    return model;
}

}  // namespace

TEST(ConsoleCells, GlyphsAsUnicodeAttributesOnlyWhenColoursAreShown)
{
    const ScreenModel model = model_with(3, 40, 0xBA, 0x4F);
    const ConsoleCells colored = console_cells(model, true, 0x1E);
    EXPECT_EQ(colored[3][40], (ConsoleCell{u'\u2551', 0x4F}));
    EXPECT_EQ(colored[3][41], (ConsoleCell{u' ', DEFAULT_ATTRIBUTE}));
    // Without colours the given attribute 0x1E replaces the one in each cell, the written cell's
    // 0x4F included.
    const ConsoleCells plain = console_cells(model, false, 0x1E);
    EXPECT_EQ(plain[3][40], (ConsoleCell{u'\u2551', 0x1E}));
    EXPECT_EQ(plain[0][0], (ConsoleCell{u' ', 0x1E}));
    EXPECT_EQ(plain[24][79], (ConsoleCell{u' ', 0x1E}));
    EXPECT_EQ(console_cells(model_with(0, 0, 0x82, DEFAULT_ATTRIBUTE), true, 0)[0][0].character, u'é');
    EXPECT_EQ(console_cells(model_with(0, 0, '7', DEFAULT_ATTRIBUTE), true, 0)[0][0].character, u'7');
}

// A rectangle is top row, left column, bottom row, right column, with both ends included. Changes
// at 2,50 and 7,3 give 2,3,7,50: the left edge comes from the lower row and the right edge from
// the upper one.
TEST(ConsoleCells, ChangedRectangleIsTheSmallestAroundEveryChange)
{
    const ConsoleCells base = console_cells(ScreenModel{}, true, DEFAULT_ATTRIBUTE);
    // Equal screens give no rectangle at all, not an empty one.
    EXPECT_EQ(changed_rect(base, base), std::nullopt);

    const struct {
        const char* what;
        std::initializer_list<std::pair<int, int>> cells;
        CellRect rect;
    } cases[] = {
        {"one cell", {{5, 10}}, {5, 10, 5, 10}},
        {"top-left and bottom-right corners", {{0, 0}, {24, 79}}, {0, 0, 24, 79}},
        {"a later row further left", {{2, 50}, {7, 3}}, {2, 3, 7, 50}},
        {"a run on one row", {{9, 20}, {9, 21}, {9, 22}}, {9, 20, 9, 22}},
        {"rows apart, columns inside", {{1, 30}, {4, 10}, {8, 20}}, {1, 10, 8, 30}},
    };
    for (const auto& c : cases) {
        ConsoleCells wanted = base;
        for (const auto& [row, column] : c.cells)
            wanted[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].character = u'x';
        EXPECT_EQ(changed_rect(base, wanted), std::optional(c.rect)) << c.what;
    }
}

TEST(ConsoleCells, AttributeAloneIsAChangeAndAnUnknownConsoleIsAllChanged)
{
    const ConsoleCells base = console_cells(ScreenModel{}, true, DEFAULT_ATTRIBUTE);
    ConsoleCells recoloured = base;
    recoloured[12][33].attribute = 0x70;
    EXPECT_EQ(changed_rect(base, recoloured), std::optional(CellRect{12, 33, 12, 33}));
    // unknown_cells() stands for a console whose content is not known, so comparing against it
    // must ask for all 25 rows and 80 columns.
    EXPECT_EQ(changed_rect(unknown_cells(), base), std::optional(CellRect{0, 0, 24, 79}));
}
