#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The glyph the PC shows for a code page 437 code, as a Unicode code point.
// Code 0 shows nothing and gives 0.
char32_t cp437_to_unicode(std::uint8_t code);

// The code in 0x80-0xFF whose glyph is cp, if there is one. The lower half
// is left out on purpose: its picture glyphs share their codes with control
// keys, and a typed "♪" must not become Enter.
std::optional<std::uint8_t> unicode_to_cp437_upper(char32_t cp);

// Writes cp as UTF-8 and returns how many bytes it took. A value that is not
// a Unicode scalar value is written as U+FFFD.
std::size_t encode_utf8(char32_t cp, std::span<char, 4> out);
