/*
 * Converts pen numbers to field text and back; neither direction reports an error.
 */
#include "form/pen_number.hpp"

#include <cstdio>

PenText format_pen_number(std::int16_t value)
{
    PenText text;
    const int n = std::snprintf(text.chars.data(), text.chars.size(), "%02d", int{value});
    // The longest text, "-32768", fits with its terminator, so `n` is the true length.
    text.length = n > 0 ? static_cast<std::size_t>(n) : 0;
    return text;
}

std::int16_t parse_pen_number(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '+'))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    // Unsigned, so that a long run of digits wraps instead of overflowing.
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    // Wrapping keeps the low 16 bits right: 65537 gives 1, and "-5" ends in 0xFFFB, which is -5.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}
