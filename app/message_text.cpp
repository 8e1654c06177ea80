/*
 * Builds one-line messages in fixed buffers, without allocating. Arguments are shortened by quoted
 * before format_message sets them into the line, which is then cut and cleared of control
 * characters. Cutting and clearing both step through the text by character_length, so they agree
 * on where a character ends.
 */
#include "app/message_text.hpp"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

MessageText format_message(const char* format, ...)
{
    // A few bytes past the line, to see whether its last character is whole.
    std::array<char, MESSAGE_BYTES + 4> full{};
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(full.data(), full.size(), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needed, so 300 is brought down to the 259 bytes
    // really held; a negative result, an error, gives an empty message.
    const std::size_t written = n > 0 ? std::min(static_cast<std::size_t>(n), full.size() - 1) : 0;
    MessageText text;
    // The limit of 255 leaves a zero byte at the end of chars. A four-byte character at 254 would
    // end at 258, so the cut falls at 254.
    text.length = character_boundary({full.data(), written}, MESSAGE_BYTES - 1);
    std::memcpy(text.chars.data(), full.data(), text.length);
    hide_controls(std::span(text.chars.data(), text.length));
    return text;
}

QuotedText quoted(std::string_view text)
{
    // Starts as all zeros, so the text is ended even at its longest: 100 bytes, three dots and a
    // zero.
    QuotedText shown;
    const std::size_t kept = character_boundary(text, QUOTED_BYTES);
    std::memcpy(shown.chars.data(), text.data(), kept);
    if (kept < text.size())
        std::memcpy(shown.chars.data() + kept, "...", 3);
    return shown;
}

// The text must not be empty, as its first byte is read unchecked.
std::size_t character_length(std::string_view text)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char byte = at(0);
    const std::size_t length = byte < 0x80                    ? 1
                               : byte >= 0xC2 && byte <= 0xDF ? 2
                               : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                              : 1;
    if (length > text.size())
        return 1;
    // The second byte's range leaves out overlong forms, the UTF-16
    // surrogates and what lies past U+10FFFF.
    const unsigned char low = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
    // Only the second byte has the narrower range: E0 80 80 fails since 80 is below A0, and E0
    // then counts as one byte.
    for (std::size_t k = 1; k < length; ++k)
        if (at(k) < (k == 1 ? low : 0x80) || at(k) > (k == 1 ? high : 0xBF))
            return 1;
    return length;
}

std::size_t character_boundary(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t end = 0;
    // With a limit of 100, a two-byte character at 99 would end at 101, so 99 is returned.
    while (end < limit) {
        const std::size_t next = end + character_length(text.substr(end));
        if (next > limit)
            break;
        end = next;
    }
    return end;
}

void hide_controls(std::span<char> text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Stepping by whole characters keeps the 80 in C3 80, a valid letter, from being taken for
        // a C1 control. Each replacement is byte for byte, so the caller's length still holds.
        const std::size_t length = character_length({text.data() + i, text.size() - i});
        // Outside UTF-8, 0x80-0x9F are the C1 controls of an 8-bit terminal;
        // U+0080-U+009F are the same controls, written in UTF-8.
        if (byte < 0x20 || byte == 0x7F || (length == 1 && byte >= 0x80 && byte <= 0x9F))
            text[i] = '?';
        else if (byte == 0xC2 && length == 2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            text[i] = text[i + 1] = '?';
        i += length;
    }
}
