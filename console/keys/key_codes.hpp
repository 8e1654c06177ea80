#pragma once

#include <cstdint>

// Codes delivered by read_key: a keystroke that carries a character yields
// that character's code page 437 code (1-255); keys without one get a code
// of their own below. Codes above 0xFF never come from a keystroke.
enum KeyCode : std::uint16_t {
    KEY_BACKSPACE = 0x08,
    KEY_TAB = 0x09,
    KEY_ENTER = 0x0D,
    KEY_ESCAPE = 0x1B,
    KEY_CTL_RIGHT = 0x1C,  // Ctrl+\ .
    KEY_CTL_LEFT = 0x1D,   // Ctrl+]
    KEY_CTL_UP = 0x1E,     // Ctrl+^
    KEY_CTL_DOWN = 0x1F,   // Ctrl+_

    KEY_UP = 0x82,
    KEY_DOWN = 0x83,
    KEY_LEFT = 0x84,
    KEY_RIGHT = 0x85,

    // Keys without a character that the editor ignores. They keep clear of
    // every code the editor acts on, and of 0x7F, which terminals send for
    // Backspace.
    KEY_HOME = 0x97,
    KEY_END = 0x98,
    KEY_PAGE_UP = 0x99,
    KEY_PAGE_DOWN = 0x9A,
    KEY_INSERT = 0x9B,
    KEY_DELETE = 0x9C,
    KEY_CTL_PAGE_UP = 0x9D,
    KEY_CTL_PAGE_DOWN = 0x9E,
    KEY_CTL_HOME = 0x9F,
    KEY_CTL_END = 0xA0,
    KEY_CTL_ARROW_LEFT = 0xA1,
    KEY_CTL_ARROW_RIGHT = 0xA2,
    KEY_CTL_PRINT_SCREEN = 0xA3,
    KEY_F1 = 0xA4,  // F1 to F10 are consecutive
    KEY_F10 = 0xAD,
    KEY_ALT_F1 = 0xAE,  // Alt+F1 to Alt+F10 are consecutive
    KEY_ALT_F10 = 0xB7,

    KEY_UNMAPPED = 0xFF,

    // Not keystrokes: what read_key reports when there will be no more keys.
    KEY_END_OF_INPUT = 0x100,
    KEY_INTERRUPTED = 0x101,
};
