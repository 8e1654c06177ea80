#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/keys/key_decoder.hpp"
#include "console/screen/screen_model.hpp"

// What the console holds on every system: the screen model the operations
// act on, and the keys read but not yet taken. Each system's terminal keeps
// what it draws with (descriptors and bytes, or handles and cells) in its own
// folder, and is handed this state by the operations and the session.

struct KeyInput {
    bool ended = false;          // the input reported its end, or an error
    bool from_terminal = false;  // typed at the terminal the form is shown on
    KeyDecoder decoder{};
    std::array<std::uint8_t, 4096> bytes{};
    std::size_t next = 0;
    std::size_t count = 0;
    std::int64_t read_ms = 0;  // when the bytes in the buffer arrived
};

struct Console {
    ScreenModel model{};
    KeyInput input{};
};

enum class KeySource {
    NONE,      // no input: the keys have ended
    TERMINAL,  // typed at the terminal or console the form is shown on
    OTHER,     // a pipe or a file
};

// The run's console, which the operations of console.hpp act on.
Console& console_state();
// Starts afresh: a blank model and no keys pending, bytes decoded as UTF-8
// or as code page 437.
void console_reset(Console& c, KeySource keys, bool utf8);
