#include "app/message_text.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <span>

MessageText format_message(const char* format, ...)
{
    MessageText text;
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text.chars.data(), text.chars.size(), format, args);
    va_end(args);
    text.length = n > 0 ? std::min(static_cast<std::size_t>(n), text.chars.size() - 1) : 0;
    hide_controls(std::span(text.chars.data(), text.length));
    return text;
}

void hide_controls(std::span<char> text)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = at(i);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                text[i] = '?';
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                                   : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                                  : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = at(i + k) >= 0x80 && at(i + k) <= 0xBF;
        if (!valid) {
            // Outside UTF-8, 0x80-0x9F are the C1 controls of an 8-bit terminal.
            if (byte <= 0x9F)
                text[i] = '?';
            ++i;
            continue;
        }
        // U+0080-U+009F are the same controls, written in UTF-8.
        if (byte == 0xC2 && at(i + 1) <= 0x9F) {
            text[i] = '?';
            text[i + 1] = '?';
        }
        i += length;
    }
}
