#include <gtest/gtest.h>

#include "console/posix/locale_charset.hpp"

TEST(LocaleCharset, Utf8OnlyWhereTheLibraryAndTheNameBothSaySo)
{
    const struct {
        const char* codeset;
        const char* name;
        bool utf8;
    } cases[] = {
        {"UTF-8", "C.UTF-8", true},
        {"UTF-8", "en_US.utf8", true},
        {"UTF-8", "de_DE.UTF-8@euro", true},
        {"UTF-8", "fr_FR", true},  // no character set in the name: the library's word stands
        {"UTF-8", "", true},
        // musl's answer for every locale but C, whatever the name says.
        {"UTF-8", "en_US.ISO-8859-1", false},
        {"UTF-8", "de_DE.ISO-8859-15@euro", false},
        {"UTF-8", "ru_RU.KOI8-R", false},
        {"UTF-8", "en_US.utf16", false},
        {"ANSI_X3.4-1968", "C", false},
        {"ISO-8859-1", "en_US.UTF-8", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(locale_is_utf8(c.codeset, c.name), c.utf8) << c.codeset << " " << c.name;
}
