#pragma once

#include <array>
#include <cstdint>

// PC text attributes: the background colour in the high four bits, the
// foreground in the low four, each numbered as the PC numbers its colours
// (0 black, 1 blue, ... 6 brown, 7 white, 8 dark grey, ... 15 bright white).
using TextAttribute = std::uint8_t;

// Light grey on black, the PC's own default, is shown in the terminal's
// default colours.
inline constexpr TextAttribute DEFAULT_ATTRIBUTE = 0x07;

// The same eight colours as ECMA-48's, in another order: the PC's bit 0 is
// blue, ECMA-48's is red.
inline constexpr std::array<int, 8> ECMA48_COLOR{0, 4, 2, 6, 1, 5, 3, 7};

// Colours 8-15 are the bright ones, SGR 90-97 and 100-107.
constexpr int sgr_foreground(int color)
{
    return (color < 8 ? 30 : 90) + ECMA48_COLOR[static_cast<std::size_t>(color & 7)];
}

constexpr int sgr_background(int color)
{
    return (color < 8 ? 40 : 100) + ECMA48_COLOR[static_cast<std::size_t>(color & 7)];
}

// Black or bright white, whichever stands out better on the colour in the
// usual terminal palettes (where brown is a dark yellow).
inline constexpr std::array<int, 16> CONTRASTING_COLOR{15, 15, 0, 0, 15, 15, 0, 0, 15, 15, 0, 0, 0, 0, 0, 0};

// A swatch of `color`: its background, with text that can still be read.
constexpr TextAttribute swatch_attribute(int color)
{
    return static_cast<TextAttribute>(color << 4 | CONTRASTING_COLOR[static_cast<std::size_t>(color)]);
}
