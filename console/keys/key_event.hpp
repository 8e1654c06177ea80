#pragma once

#include <cstdint>
#include <optional>

#include "console/keys/key_codes.hpp"

// A Windows console's key event, as plain numbers (the fields of a
// KEY_EVENT_RECORD), and the KeyCode it gives. No Windows header here, so
// that the translation is tested on any system; windows/terminal.cpp checks
// these values against the system's own.
struct ConsoleKeyEvent {
    bool key_down = true;
    std::uint16_t virtual_key = 0;
    char16_t character = 0;  // one UTF-16 unit; 0 for a key without one
    std::uint32_t control_state = 0;
};

inline constexpr std::uint16_t VKEY_BACK = 0x08;
inline constexpr std::uint16_t VKEY_RETURN = 0x0D;
inline constexpr std::uint16_t VKEY_CANCEL = 0x03;
inline constexpr std::uint16_t VKEY_LEFT = 0x25;
inline constexpr std::uint16_t VKEY_UP = 0x26;
inline constexpr std::uint16_t VKEY_RIGHT = 0x27;
inline constexpr std::uint16_t VKEY_DOWN = 0x28;
inline constexpr std::uint16_t VKEY_6 = 0x36;
inline constexpr std::uint16_t VKEY_OEM_MINUS = 0xBD;

inline constexpr std::uint32_t STATE_RIGHT_ALT = 0x0001;
inline constexpr std::uint32_t STATE_LEFT_ALT = 0x0002;
inline constexpr std::uint32_t STATE_RIGHT_CTRL = 0x0004;
inline constexpr std::uint32_t STATE_LEFT_CTRL = 0x0008;
inline constexpr std::uint32_t STATE_SHIFT = 0x0010;
inline constexpr std::uint32_t STATE_NUMLOCK = 0x0020;
inline constexpr std::uint32_t STATE_ENHANCED = 0x0100;

// The key the form sees, or nothing for a key it does not take (a release,
// a modifier alone, an Alt combination, a key without a character that is
// not an arrow, Backspace or Enter). Characters come as their code page 437
// codes, as from a terminal; Ctrl+C, which the console then does not act on
// itself, is KEY_INTERRUPTED.
std::optional<KeyCode> console_key(const ConsoleKeyEvent& event);
