#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// One line for standard error, built without allocating; longer text is cut.
struct MessageText {
    std::array<char, 256> chars{};
    std::size_t length = 0;
    std::string_view view() const { return {chars.data(), length}; }
};

// printf-style. Control characters become '?' (see hide_controls), so that an
// argument cannot move the cursor or end the line.
[[gnu::format(printf, 1, 2)]] MessageText format_message(const char* format, ...);

// Replaces each control character with '?': the C0 controls and DEL, and the
// C1 controls both as UTF-8 (U+0080-U+009F) and as the single bytes
// 0x80-0x9F that an 8-bit terminal acts on. Valid UTF-8 is kept as it is.
void hide_controls(std::span<char> text);
