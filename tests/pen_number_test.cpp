/*
 * Checks the two conversions between a pen number and its field text: format_pen_number() and
 * parse_pen_number() each run against a table of cases, then one after the other over the values
 * that fit two characters.
 */
#include <gtest/gtest.h>

#include "form/pen_number.hpp"

TEST(FormatPenNumber, RendersAtLeastTwoCharactersZeroFilled)
{
    const struct {
        std::int16_t value;
        const char* text;
    } cases[] = {
        {0, "00"},  {5, "05"},    {12, "12"},       {99, "99"},         {100, "100"},
        {-5, "-5"}, {-10, "-10"}, {32767, "32767"}, {-32768, "-32768"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_pen_number(c.value).view(), c.text) << c.value;
}

TEST(ParsePenNumber, ReadsFieldTextAsTheHarvestDoes)
{
    // 70000 is 65536 + 4464, so 4464 is left; 40000 lies above 32767 and comes out as 40000 -
    // 65536 = -25536.
    const struct {
        const char* text;
        std::int16_t value;
    } cases[] = {
        {"12", 12},
        {"07", 7},
        {" 7", 7},
        {"7 ", 7},
        {"  ", 0},
        {"-5", -5},
        {"-1", -1},
        {"10", 10},
        {"", 0},
        {"+ \t+9", 9},
        {"--5", 0},
        {"-", 0},
        {"5-", 5},
        {"x1", 0},
        {"0", 0},
        // Only the low 16 bits are kept.
        {"70000", 4464},
        {"40000", -25536},
        {"-40000", 25536},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_pen_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParsePenNumber, StopsAtTheTerminatingZero)
{
    // The length is given because a view made from the literal alone would end at the zero.
    // Written as one literal, "\02" would be a single octal escape.
    EXPECT_EQ(parse_pen_number(std::string_view("4\0"
                                                "2",
                                                3)),
              4);
}

TEST(PenNumber, EveryTwoCharacterValueSurvivesFormatAndParse)
{
    for (int v = -9; v <= 99; ++v) {
        const auto value = static_cast<std::int16_t>(v);
        EXPECT_EQ(parse_pen_number(format_pen_number(value).view()), value);
    }
}
