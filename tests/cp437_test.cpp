#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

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

TEST(Cp437, UpperHalfRoundTrips)
{
    for (int code = 0x80; code <= 0xFF; ++code) {
        const auto glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
        EXPECT_EQ(unicode_to_cp437_upper(glyph), std::optional<std::uint8_t>(code)) << "code " << code;
    }
}

TEST(Cp437, LowerHalfGlyphsAreNotReverseMapped)
{
    for (int code = 0x01; code <= 0x7F; ++code) {
        const auto glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
        EXPECT_EQ(unicode_to_cp437_upper(glyph), std::nullopt) << "code " << code;
    }
    EXPECT_EQ(unicode_to_cp437_upper(0x20AC), std::nullopt);  // euro sign, not in the page
    EXPECT_EQ(unicode_to_cp437_upper(0x0082), std::nullopt);  // a C1 control is no glyph
}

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
        const std::size_t length = encode_utf8(c.cp, out);
        EXPECT_EQ(std::string(out.data(), length), c.bytes) << "U+" << std::hex << std::uint32_t{c.cp};
    }
}

}  // namespace
