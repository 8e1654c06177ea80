#include "app/message_text.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

MessageText format_message(const char* format, ...)
{
    MessageText text;
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text.chars.data(), text.chars.size(), format, args);
    va_end(args);
    text.length = n > 0 ? std::min(static_cast<std::size_t>(n), text.chars.size() - 1) : 0;
    for (std::size_t i = 0; i < text.length; ++i) {
        const auto byte = static_cast<unsigned char>(text.chars[i]);
        if (byte < 0x20 || byte == 0x7F)
            text.chars[i] = '?';
    }
    return text;
}
