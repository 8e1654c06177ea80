#include "console/keys/key_event.hpp"

#include "console/screen/cp437.hpp"

namespace {

constexpr char16_t CTRL_C = 0x03;
constexpr char16_t DEL = 0x7F;

KeyCode character_key(char16_t ch)
{
    if (ch == DEL)
        return KEY_BACKSPACE;
    if (ch < 0x80)
        return static_cast<KeyCode>(ch);
    // Half of a character beyond the 16-bit range: none of them is in code
    // page 437.
    if (ch >= 0xD800 && ch <= 0xDFFF)
        return KEY_UNMAPPED;
    if (const auto code = unicode_to_cp437_upper(ch))
        return static_cast<KeyCode>(*code);
    return KEY_UNMAPPED;
}

}  // namespace

std::optional<KeyCode> console_key(const ConsoleKeyEvent& event)
{
    if (!event.key_down)
        return std::nullopt;
    const bool alt = (event.control_state & (STATE_LEFT_ALT | STATE_RIGHT_ALT)) != 0;
    const bool ctrl = (event.control_state & (STATE_LEFT_CTRL | STATE_RIGHT_CTRL)) != 0;
    const char16_t ch = event.character;
    // AltGr arrives as Ctrl+Alt; what it types is a character like any other.
    if (alt && ctrl && ch >= 0x20)
        return character_key(ch);
    if (alt)
        return std::nullopt;
    // The keypad's arrows with NumLock off come as the arrows themselves.
    switch (event.virtual_key) {
    case VKEY_RETURN: return KEY_ENTER;
    case VKEY_BACK: return KEY_BACKSPACE;
    case VKEY_UP: return ctrl ? std::nullopt : std::optional(KEY_UP);
    case VKEY_DOWN: return ctrl ? std::nullopt : std::optional(KEY_DOWN);
    case VKEY_LEFT: return ctrl ? KEY_CTL_ARROW_LEFT : KEY_LEFT;
    case VKEY_RIGHT: return ctrl ? KEY_CTL_ARROW_RIGHT : KEY_RIGHT;
    default: break;
    }
    if (ch == 0) {
        // Layouts that give Ctrl+^ and Ctrl+_ no character: as a terminal
        // sends them for Ctrl+6 and Ctrl+-.
        if (ctrl && event.virtual_key == VKEY_6)
            return KEY_CTL_UP;
        if (ctrl && event.virtual_key == VKEY_OEM_MINUS)
            return KEY_CTL_DOWN;
        return std::nullopt;
    }
    if (ch == CTRL_C)
        return KEY_INTERRUPTED;
    return character_key(ch);
}
