/*
 * Checks the conversion between code page 437 and Unicode in both directions, and the encoding of
 * code points as UTF-8. The forward direction covers all 256 codes, while the reverse,
 * unicode_to_cp437_upper(), answers only for 0x80 to 0xFF. Expected values come from a short
 * hand-written list, from the table in the included header and from a string of control pictures.
 */
#include "console/screen/cp437.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tests/cp437_iconv_table.hpp"

namespace {

struct GlyphCase {
    std::uint8_t code;
    char32_t glyph;
};

TEST(Cp437, GlyphsMatchTheMappingTable)
{
    const GlyphCase cases[] = {
        {0x00, 0x0000}, {0x01, 0x263A}, {0x0D, 0x266A}, {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x20, U' '},   {0x41, U'A'},
        {0x7E, U'~'},   {0x7F, 0x2302}, {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9E, 0x20A7}, {0xA9, 0x2310}, {0xBA, 0x2551},
        {0xCD, 0x2550}, {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFF, 0x00A0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437_to_unicode(c.code), c.glyph) << "code " << int{c.code};
    }
}

// Every code but the controls, both ways, against the C library's table.
TEST(Cp437, AgreesWithTheSystemConverter)
{
    for (const auto& [code, glyph] : CP437_BY_ICONV) {
        EXPECT_EQ(cp437_to_unicode(code), glyph) << "code " << int{code};
        // Below 0x80 only the forward direction is compared, since the reverse function gives
        // nothing for those codes.
        if (code >= 0x80) {
            EXPECT_EQ(unicode_to_cp437_upper(glyph), std::optional<std::uint8_t>(code)) << "code " << int{code};
        }
    }
}

// The converter knows 0x01-0x1F and 0x7F only as controls; the PC shows
// these pictures for them.
TEST(Cp437, ControlCodesShowThePCsPictures)
{
    const std::u32string pictures = U"\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640"
                                    U"\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191"
                                    U"\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC";
    // Guards the indexing below: code 0x01 reads element 0 and 0x1F reads element 30, so 31
    // pictures are needed.
    ASSERT_EQ(pictures.size(), 31u);
    for (int code = 0x01; code <= 0x1F; ++code) {
        EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), pictures[static_cast<std::size_t>(code - 1)])
            << "code " << code;
    }
    EXPECT_EQ(cp437_to_unicode(0x7F), U'\u2302');
    // Code 0 has no picture and stays the null character.
    EXPECT_EQ(cp437_to_unicode(0x00), U'\0');
}

TEST(Cp437, UpperHalfRoundTrips)
{
    // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would
    // not end. Passing for all 128 codes also proves that no two of them share a glyph.
    for (int code = 0x80; code <= 0xFF; ++code) {
        const auto glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
        EXPECT_EQ(unicode_to_cp437_upper(glyph), std::optional<std::uint8_t>(code)) << "code " << code;
    }
}

// A caller must handle ASCII and the control pictures itself, as the reverse lookup gives nullopt
// for them, just as for a glyph outside the page.
TEST(Cp437, LowerHalfGlyphsAreNotReverseMapped)
{
    for (int code = 0x01; code <= 0x7F; ++code) {
        const auto glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
        EXPECT_EQ(unicode_to_cp437_upper(glyph), std::nullopt) << "code " << code;
    }
    EXPECT_EQ(unicode_to_cp437_upper(0x20AC), std::nullopt);  // euro sign, not in the page
    EXPECT_EQ(unicode_to_cp437_upper(0x0082), std::nullopt);  // a C1 control is no glyph
}

// One row for each length from one to four bytes. E9 splits into the bits 00011 and 101001, which
// gives C3 A9. A surrogate and a value above 10FFFF both become EF BF BD, the replacement
// character U+FFFD.
TEST(Cp437, EncodesUtf8)
{
    struct Case {
        char32_t cp;
        std::string bytes;
    };
    const Case cases[] = {
        {U'A', "A"},
        {0x00E9, "\xC3\xA9"},
        {0x2551, "\xE2\x95\x91"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::array<char, 4> out{};
        // The returned length marks the end of the bytes; a four-byte character leaves no room for
        // a terminator.
        const std::size_t length = encode_utf8(c.cp, out);
        EXPECT_EQ(std::string(out.data(), length), c.bytes) << "U+" << std::hex << std::uint32_t{c.cp};
    }
}

}  // namespace
