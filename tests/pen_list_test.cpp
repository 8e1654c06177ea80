/*
 * Checks the texts of the pen list against fixed strings: one line for a colour and its pen, and
 * the one-line message for a load that failed. No pen file is read; the PenLoad values are built
 * by hand, their names filled in by name_of.
 */
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "app/list_pens.hpp"
#include "form/pen_list.hpp"

namespace {

// The array starts zeroed and the copy leaves out the terminator, so the text must be shorter than
// the array.
PenFileName name_of(const char* text)
{
    PenFileName name{};
    std::copy_n(text, std::string_view(text).size(), name.begin());
    return name;
}

TEST(PenList, LinesShowNumberNameAndTheFieldAsDrawn)
{
    // The number is right-aligned in two columns and the name padded to 15, so pens start in one
    // column. A pen has at least two characters: 7 gives "07", while -5 already has two.
    const struct {
        int color;
        std::int16_t pen;
        const char* line;
    } cases[] = {
        {0, 3, " 0  Black          03"},
        {1, 12, " 1  Blue           12"},
        {8, 0, " 8  Dark Gray      00"},
        {13, 7, "13  Light Magenta  07"},
        // As in the form's field, a value longer than two characters shows whole.
        {14, 100, "14  Yellow         100"},
        {15, -5, "15  Bright White   -5"},
        {15, -32768, "15  Bright White   -32768"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_pen_list_line(c.color, c.pen).view(), c.line) << c.color << " " << c.pen;
}

TEST(PenList, NamesAreTheFormsOwn)
{
    // In order of colour number; the loop needs an entry for every number below COLOR_COUNT.
    const char* names[] = {"Black",     "Blue",          "Green",     "Cyan",        "Red",         "Magenta",
                           "Brown",     "White",         "Dark Gray", "Light Blue",  "Light Green", "Light Cyan",
                           "Light Red", "Light Magenta", "Yellow",    "Bright White"};
    for (int color = 0; color < COLOR_COUNT; ++color)
        EXPECT_EQ(color_name(color), names[color]);
}

TEST(PenList, ProblemsNameTheFileAsFound)
{
    // The long directory name is 99 letters and a two-byte character. A cut after 100 bytes would
    // split that character, so it is dropped whole before the dots.
    const struct {
        PenLoad load;
        std::string where;
        std::string message;
    } cases[] = {
        {{PenLoadResult::LOADED, 0, name_of("config.pen")}, "", ""},
        {{PenLoadResult::ABSENT, 0, name_of("config.pen")}, "", "pensetup: no pen file (config.pen) in this directory"},
        // The directory -C named, when there was one.
        {{PenLoadResult::ABSENT, 0, name_of("config.pen")}, "plots", "pensetup: no pen file (config.pen) in 'plots'"},
        {{PenLoadResult::ABSENT, 0, name_of("config.pen")},
         std::string(99, 'd') + "\u00e9",
         "pensetup: no pen file (config.pen) in '" + std::string(99, 'd') + "...'"},
        {{PenLoadResult::NOT_REGULAR, 0, name_of("CONFIG.PEN")}, "plots", "pensetup: CONFIG.PEN is not a regular file"},
        {{PenLoadResult::UNREADABLE, EACCES, name_of("CONFIG.PEN")},
         "",
         "pensetup: cannot read CONFIG.PEN: Permission denied"},
        {{PenLoadResult::UNREADABLE, EIO, name_of("Config.Pen")},
         "plots",
         "pensetup: cannot read Config.Pen: Input/output error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pen_load_problem(c.load, c.where).view(), c.message) << c.where;
}

}  // namespace
