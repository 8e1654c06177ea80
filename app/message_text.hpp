#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

inline constexpr std::size_t MESSAGE_BYTES = 256;

// One line for standard error, built without allocating; longer text is cut.
struct MessageText {
    std::array<char, MESSAGE_BYTES> chars{};
    std::size_t length = 0;
    std::string_view view() const { return {chars.data(), length}; }
};

// printf-style. Control characters become '?' (see hide_controls), so that an
// argument cannot move the cursor or end the line. Text past the end of the
// line is cut, between two characters.
[[gnu::format(printf, 1, 2)]] MessageText format_message(const char* format, ...);

// The most of an argument that a message quotes.
inline constexpr std::size_t QUOTED_BYTES = 100;

// An argument as a message quotes it, for "%s": whole, or when longer than
// QUOTED_BYTES its start, cut between two characters, then "...".
struct QuotedText {
    std::array<char, QUOTED_BYTES + 4> chars{};
    const char* c_str() const { return chars.data(); }
};

QuotedText quoted(std::string_view text);

// The length of the UTF-8 character `text` starts with: 1 to 4, or 1 for a
// byte that starts no valid character (taken as a character of its own).
std::size_t character_length(std::string_view text);

// The longest start of `text`, at most `limit` bytes, that ends between two
// characters.
std::size_t character_boundary(std::string_view text, std::size_t limit);

// Replaces each control character with '?': the C0 controls and DEL, and the
// C1 controls both as UTF-8 (U+0080-U+009F) and as the single bytes
// 0x80-0x9F that an 8-bit terminal acts on. Valid UTF-8 is kept as it is.
void hide_controls(std::span<char> text);
