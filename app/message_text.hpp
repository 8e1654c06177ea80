#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// One line for standard error, built without allocating; longer text is cut.
struct MessageText {
    std::array<char, 256> chars{};
    std::size_t length = 0;
    std::string_view view() const { return {chars.data(), length}; }
};

// printf-style. Control characters become '?', so that an argument cannot
// move the cursor or end the line.
[[gnu::format(printf, 1, 2)]] MessageText format_message(const char* format, ...);
