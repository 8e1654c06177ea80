/*
 * Checks how one Windows console key event becomes a key code or nothing. Each test passes a table
 * of events, written as pressed, virtual key, character and state flags, to expect_keys, which
 * runs console_key on each and compares the result. An event has no memory of earlier ones, so
 * rows are independent and their order does not matter. Together the tables settle when the
 * character decides, when the virtual key does, and which modifiers suppress a key.
 */
#include "console/keys/key_event.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Virtual keys of the keyboard beyond the few the translation names itself.
constexpr std::uint16_t VK_TAB = 0x09;
// What the keypad 5 sends while NumLock is off.
constexpr std::uint16_t VK_CLEAR = 0x0C;
constexpr std::uint16_t VK_SHIFT = 0x10;
constexpr std::uint16_t VK_CONTROL = 0x11;
constexpr std::uint16_t VK_MENU = 0x12;
constexpr std::uint16_t VK_ESCAPE = 0x1B;
constexpr std::uint16_t VK_PRIOR = 0x21;
constexpr std::uint16_t VK_END = 0x23;
constexpr std::uint16_t VK_HOME = 0x24;
constexpr std::uint16_t VK_INSERT = 0x2D;
constexpr std::uint16_t VK_DELETE = 0x2E;
// The digit keys have consecutive codes, so the tests write the 1 key as VK_0 + 1; the keypad
// digits work the same way from VK_NUMPAD0.
constexpr std::uint16_t VK_0 = 0x30;
constexpr std::uint16_t VK_2 = 0x32;
constexpr std::uint16_t VK_7 = 0x37;
constexpr std::uint16_t VK_9 = 0x39;
constexpr std::uint16_t VK_A = 0x41;
constexpr std::uint16_t VK_C = 0x43;
constexpr std::uint16_t VK_Q = 0x51;
constexpr std::uint16_t VK_NUMPAD0 = 0x60;
constexpr std::uint16_t VK_NUMPAD5 = 0x65;
constexpr std::uint16_t VK_NUMPAD9 = 0x69;
constexpr std::uint16_t VK_F1 = 0x70;
constexpr std::uint16_t VK_F10 = 0x79;
constexpr std::uint16_t VK_OEM_5 = 0xDC;  // \ on a US keyboard
constexpr std::uint16_t VK_OEM_6 = 0xDD;  // ]
constexpr std::uint16_t VK_OEM_7 = 0xDE;  // the dead key for ^ on some layouts

constexpr std::uint32_t CTRL = STATE_LEFT_CTRL;
constexpr std::uint32_t ALT = STATE_LEFT_ALT;
// Windows reports AltGr as right Alt together with left Ctrl. The translation must therefore not
// take these two flags for a Ctrl or an Alt combination when a character comes with them.
constexpr std::uint32_t ALT_GR = STATE_RIGHT_ALT | STATE_LEFT_CTRL;
constexpr std::uint32_t NUM = STATE_NUMLOCK;
// Set for the separate arrow block and the keypad's Enter, clear for the keypad's arrows. Rows
// with and without it expect the same key.
constexpr std::uint32_t EXT = STATE_ENHANCED;

// An empty key means that the event gives no key at all. That differs from KEY_UNMAPPED, which is
// a keystroke without a code.
struct Case {
    const char* what;
    ConsoleKeyEvent event;
    std::optional<int> key;
};

void expect_keys(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        const std::optional<KeyCode> key = console_key(c.event);
        // Converts to optional int so that the rows can mix characters, plain numbers and key
        // constants.
        const std::optional<int> got = key ? std::optional<int>(*key) : std::nullopt;
        EXPECT_EQ(got, c.key) << c.what;
    }
}

}  // namespace

// The character decides here, so Shift and NumLock in the state do not matter. Keypad 5 without
// NumLock carries no character and has no key of its own, so it gives nothing.
TEST(ConsoleKeyEvent, DigitsFromTheMainRowAndTheKeypadWithNumLockOn)
{
    expect_keys({
        {"0", {true, VK_0, u'0', 0}, '0'},
        {"9", {true, VK_9, u'9', 0}, '9'},
        {"7 with NumLock on", {true, VK_7, u'7', NUM}, '7'},
        {"keypad 0", {true, VK_NUMPAD0, u'0', NUM}, '0'},
        {"keypad 9", {true, VK_NUMPAD9, u'9', NUM}, '9'},
        {"keypad 5 with NumLock off", {true, VK_CLEAR, 0, 0}, std::nullopt},
        // A digit with Shift, on a layout where the row types digits shifted.
        {"shifted 2 (AZERTY)", {true, VK_2, u'2', STATE_SHIFT}, '2'},
    });
}

// Arrows have no character and are known by their virtual key. With NumLock on, Shift turns a
// keypad digit into its arrow, so Shift must not block it. Ctrl has codes for left and right only;
// Ctrl+up and Alt+down give nothing instead of moving the cursor.
TEST(ConsoleKeyEvent, ArrowsAlsoFromTheKeypadWithNumLockOff)
{
    expect_keys({
        {"up", {true, VKEY_UP, 0, EXT}, KEY_UP},
        {"down", {true, VKEY_DOWN, 0, EXT}, KEY_DOWN},
        {"left", {true, VKEY_LEFT, 0, EXT}, KEY_LEFT},
        {"right", {true, VKEY_RIGHT, 0, EXT}, KEY_RIGHT},
        {"keypad 8, NumLock off", {true, VKEY_UP, 0, 0}, KEY_UP},
        {"keypad 2, NumLock off", {true, VKEY_DOWN, 0, 0}, KEY_DOWN},
        {"keypad 4, NumLock on with Shift", {true, VKEY_LEFT, 0, NUM | STATE_SHIFT}, KEY_LEFT},
        {"keypad 6, NumLock off", {true, VKEY_RIGHT, 0, 0}, KEY_RIGHT},
        {"Ctrl+left", {true, VKEY_LEFT, 0, EXT | CTRL}, KEY_CTL_ARROW_LEFT},
        {"Ctrl+right", {true, VKEY_RIGHT, 0, EXT | STATE_RIGHT_CTRL}, KEY_CTL_ARROW_RIGHT},
        {"Ctrl+up", {true, VKEY_UP, 0, EXT | CTRL}, std::nullopt},
        {"Alt+down", {true, VKEY_DOWN, 0, EXT | ALT}, std::nullopt},
    });
}

// The virtual key decides, because Ctrl changes the character: Ctrl+Backspace carries 0x7F and
// Ctrl+Enter a line feed. Alt suppresses Enter even when it comes as AltGr, although AltGr is let
// through for printable characters.
TEST(ConsoleKeyEvent, BackspaceAndBothEnterKeys)
{
    expect_keys({
        {"Backspace", {true, VKEY_BACK, u'\b', 0}, KEY_BACKSPACE},
        {"Ctrl+Backspace", {true, VKEY_BACK, u'\x7F', CTRL}, KEY_BACKSPACE},
        {"Enter", {true, VKEY_RETURN, u'\r', 0}, KEY_ENTER},
        {"keypad Enter", {true, VKEY_RETURN, u'\r', EXT}, KEY_ENTER},
        {"Ctrl+Enter", {true, VKEY_RETURN, u'\n', CTRL}, KEY_ENTER},
        {"Alt+Enter", {true, VKEY_RETURN, u'\r', ALT}, std::nullopt},
        {"Ctrl+Alt+Enter (AltGr with Enter)", {true, VKEY_RETURN, u'\r', ALT_GR}, std::nullopt},
    });
}

// A control character is taken as it comes: Ctrl+A is 0x01. Some layouts give no character for
// Ctrl+6 or Ctrl+-, so for these two the virtual key stands in, and only while Ctrl is down:
// Shift+6 without a character gives nothing, and neither does Ctrl+2.
TEST(ConsoleKeyEvent, ControlKeysByTheirCharacterOrTheirKey)
{
    expect_keys({
        {"Ctrl+^", {true, VKEY_6, u'\x1E', CTRL | STATE_SHIFT}, KEY_CTL_UP},
        {"Ctrl+6 without a character", {true, VKEY_6, 0, CTRL}, KEY_CTL_UP},
        {"Ctrl+_", {true, VKEY_OEM_MINUS, u'\x1F', CTRL | STATE_SHIFT}, KEY_CTL_DOWN},
        {"Ctrl+- without a character", {true, VKEY_OEM_MINUS, 0, CTRL}, KEY_CTL_DOWN},
        {"Ctrl+]", {true, VK_OEM_6, u'\x1D', CTRL}, KEY_CTL_LEFT},
        {"Ctrl+\\", {true, VK_OEM_5, u'\x1C', STATE_RIGHT_CTRL}, KEY_CTL_RIGHT},
        {"Ctrl+C", {true, VK_C, u'\x03', CTRL}, KEY_INTERRUPTED},
        {"Ctrl+A", {true, VK_A, u'\x01', CTRL}, 0x01},
        {"Escape", {true, VK_ESCAPE, u'\x1B', 0}, KEY_ESCAPE},
        {"Tab", {true, VK_TAB, u'\t', 0}, KEY_TAB},
        {"6 without Ctrl", {true, VKEY_6, u'6', 0}, '6'},
        {"Shift+6 without a character (a dead ^)", {true, VKEY_6, 0, STATE_SHIFT}, std::nullopt},
        {"Ctrl+Break", {true, VKEY_CANCEL, 0, CTRL}, std::nullopt},
        {"Ctrl+2 without a character", {true, VK_2, 0, CTRL}, std::nullopt},
    });
}

// The character decides whatever key typed it: é gives 0x82 from the 2 key, as on a French layout.
// A character outside code page 437 still counts as a keystroke and gives KEY_UNMAPPED, as does a
// surrogate such as 0xD83D, which is no character alone.
TEST(ConsoleKeyEvent, AccentedLettersAndAltGrCharactersAsCodePage437)
{
    expect_keys({
        {"é", {true, VK_2, u'é', 0}, 0x82},
        {"â, after the dead key", {true, VK_A, u'â', 0}, 0x83},
        {"ä", {true, VK_OEM_7, u'ä', 0}, 0x84},
        {"à", {true, VK_0, u'à', 0}, 0x85},
        {"AltGr+Q (@ on German)", {true, VK_Q, u'@', ALT_GR}, '@'},
        {"AltGr+7 ({ on German)", {true, VK_7, u'{', ALT_GR | NUM}, '{'},
        {"AltGr+0 (à on a French Mac layout)", {true, VK_0, u'à', ALT_GR}, 0x85},
        {"a letter", {true, VK_A, u'a', 0}, 'a'},
        {"outside code page 437", {true, VK_A, u'ā', 0}, KEY_UNMAPPED},
        {"half of a character beyond 16 bits", {true, 0, u'\xD83D', 0}, KEY_UNMAPPED},
    });
}

// Releases are dropped even if they carry a character, as the release of Alt does after an
// Alt+keypad code. Alt blocks characters too: right Alt without Ctrl is plain Alt, not AltGr, so
// Alt+é gives nothing. Navigation and function keys have no character and are ignored.
TEST(ConsoleKeyEvent, ReleasesModifiersAndOtherKeysGiveNothing)
{
    expect_keys({
        {"release of 1", {false, VK_0 + 1, u'1', 0}, std::nullopt},
        {"release of Enter", {false, VKEY_RETURN, u'\r', 0}, std::nullopt},
        {"release of an arrow", {false, VKEY_LEFT, 0, EXT}, std::nullopt},
        {"release of Alt that carries an Alt+keypad character", {false, VK_MENU, u'é', 0}, std::nullopt},
        {"Shift", {true, VK_SHIFT, 0, STATE_SHIFT}, std::nullopt},
        {"Ctrl", {true, VK_CONTROL, 0, CTRL}, std::nullopt},
        {"Alt", {true, VK_MENU, 0, ALT}, std::nullopt},
        {"F1", {true, VK_F1, 0, 0}, std::nullopt},
        {"F10", {true, VK_F10, 0, 0}, std::nullopt},
        {"Home", {true, VK_HOME, 0, EXT}, std::nullopt},
        {"End", {true, VK_END, 0, 0}, std::nullopt},
        {"Page Up", {true, VK_PRIOR, 0, EXT}, std::nullopt},
        {"Insert", {true, VK_INSERT, 0, EXT}, std::nullopt},
        {"Delete", {true, VK_DELETE, 0, EXT}, std::nullopt},
        {"keypad 7 on Alt (an Alt code in progress)", {true, VK_NUMPAD0 + 7, 0, ALT}, std::nullopt},
        {"keypad 5 on Alt", {true, VK_NUMPAD5, 0, ALT | NUM}, std::nullopt},
        {"Alt+1", {true, VK_0 + 1, u'1', ALT}, std::nullopt},
        {"Alt+é", {true, VK_2, u'é', STATE_RIGHT_ALT}, std::nullopt},
    });
}
