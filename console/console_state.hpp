#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/key_decoder.hpp"
#include "console/screen_model.hpp"
#include "console/terminal_output.hpp"

struct KeyInput {
    int fd = -1;
    bool ended = false;  // read() reported the end, or an error
    bool from_terminal = false;
    KeyDecoder decoder{};
    std::array<std::uint8_t, 4096> bytes{};
    std::size_t next = 0;
    std::size_t count = 0;
    std::int64_t read_ms = 0;  // when the bytes in the buffer arrived
};

struct Console {
    ScreenModel model{};
    TerminalOutput output{};
    KeyInput input{};
};

Console& console_state();
// Starts afresh on the given streams: a blank model, nothing pending.
// output_fd -1 keeps the screen in the model alone.
void console_attach(int input_fd, int output_fd, bool utf8);
