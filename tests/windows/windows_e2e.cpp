// pensetup.exe at a console, end to end: keys in as key events, the screen
// read back cell by cell, the exit status and the pen file after it.
//   windows_e2e --list             the cases' names
//   windows_e2e CASE PROGRAM.exe   runs one case in the current directory,
//                                  which must be empty (for save_refused: one
//                                  that refuses new files); the set_* cases
//                                  run set_stopped.exe, from beside the driver

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/windows/console_driver.hpp"
#include "tests/windows/expected_form.hpp"

namespace {

using Pens = std::array<std::int16_t, 16>;

constexpr DWORD WAIT_MS = 15000;

constexpr Key digit(wchar_t d)
{
    return {static_cast<WORD>(d), d, 0};
}
constexpr Key keypad_digit(wchar_t d)
{
    return {static_cast<WORD>(VK_NUMPAD0 + (d - L'0')), d, NUMLOCK_ON};
}
constexpr Key arrow(WORD vk)
{
    return {vk, 0, ENHANCED_KEY};
}
// The keypad's 8, 2, 4, 6 with NumLock off: the arrows' codes, not enhanced.
constexpr Key keypad_arrow(WORD vk)
{
    return {vk, 0, 0};
}
constexpr Key ENTER{VK_RETURN, L'\r', 0};
constexpr Key KEYPAD_ENTER{VK_RETURN, L'\r', ENHANCED_KEY | NUMLOCK_ON};
constexpr Key BACKSPACE{VK_BACK, L'\b', 0};
constexpr Key CTRL_C{'C', 0x03, LEFT_CTRL_PRESSED};
constexpr DWORD ALTGR = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

// Where the form is expected: `top` is the buffer's row of its first row,
// or the window's top, wherever that is, once the window has been moved.
struct Run {
    ConsoleChild child;
    std::wstring failure;
    SHORT top = 0;
    bool at_window = false;
    bool bars = true;

    bool fail(std::wstring why)
    {
        if (failure.empty()) {
            failure = std::move(why);
        }
        return false;
    }
    bool keys(std::initializer_list<Key> k)
    {
        return send_keys(child, std::span<const Key>(k.begin(), k.size())) || fail(L"WriteConsoleInputW failed");
    }
    // Waits until the screen is the form with these fields and row 24, the
    // cursor (when given) shown on the given cell.
    bool form(const Fields& fields, std::wstring_view row24 = L"", std::optional<COORD> cursor = std::nullopt)
    {
        std::wstring last;
        const ULONGLONG deadline = GetTickCount64() + WAIT_MS;
        do {
            const Screen screen = at_window ? read_window(child) : read_screen(child, top);
            last = form_difference(screen, fields, row24, 0, bars);
            if (last.empty() && cursor &&
                (screen.cursor.X != cursor->X || screen.cursor.Y - screen.top != cursor->Y || !screen.cursor_visible)) {
                last = L"the cursor is at (" + std::to_wstring(screen.cursor.Y - screen.top) + L", " +
                       std::to_wstring(screen.cursor.X) + L")" + (screen.cursor_visible ? L"" : L", hidden") +
                       L", not shown at (" + std::to_wstring(cursor->Y) + L", " + std::to_wstring(cursor->X) + L")";
            }
            if (last.empty()) {
                return true;
            }
            Sleep(2);
        } while (GetTickCount64() < deadline);
        return fail(L"the form never showed as expected: " + last);
    }
    bool row_shows(int row, std::wstring_view text)
    {
        const ULONGLONG deadline = GetTickCount64() + WAIT_MS;
        std::wstring got;
        do {
            got = read_screen(child, top).row_text(row);
            if (got.find(text) != std::wstring::npos) {
                return true;
            }
            Sleep(2);
        } while (GetTickCount64() < deadline);
        return fail(L"row " + std::to_wstring(row) + L" never showed \"" + std::wstring(text) + L"\": |" + got + L"|");
    }
    bool resize(int columns, int rows)
    {
        return resize_console(child, columns, rows) || fail(L"the console could not be resized");
    }
    // The window moved to the buffer's row `to` with `rows` rows: the form
    // is expected at its top. (A program that puts the cursor where the
    // window was, before it sees the move, may bring the window back.)
    bool window(SHORT to, SHORT rows = SCREEN_ROWS)
    {
        at_window = true;
        return set_window(child, to, rows) || fail(L"the window could not be moved");
    }
    // Keys as key events alone, as a console without line editing gives
    // them: Ctrl+C among them.
    bool input_is_raw()
    {
        const DWORD mode = read_modes(child).input_mode;
        if (mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) {
            return fail(L"while the form runs the input mode is " + std::to_wstring(mode));
        }
        return true;
    }
};

constexpr COORD field(int color, int cell = 0)
{
    return {static_cast<SHORT>(FIELD_COLUMN + cell), static_cast<SHORT>(FIELD_ROW + color)};
}

Fields with(std::initializer_list<std::pair<int, const wchar_t*>> set, Fields fields = BLANK_FIELDS)
{
    for (const auto& [color, text] : set) {
        fields[static_cast<std::size_t>(color)] = text;
    }
    return fields;
}

constexpr std::wstring_view INTERRUPTED = L"Interrupted; CONFIG.PEN not changed";
constexpr std::wstring_view NOT_OPENED = L"Cannot open file CONFIG.PEN";

// The window at the end, as a terminal of its size shows it on Linux: the
// form, the message on row 24 if any, and the cursor at the start of the
// line after the form's last, where the shell's prompt goes; the form
// scrolled up as far as that line needs.
struct Final {
    Fields fields;
    std::wstring_view row24 = L"";
};

// A key held down: one event that says how often it repeats.
Key repeated(Key key, WORD count)
{
    key.repeat = count;
    return key;
}

struct Case {
    const wchar_t* name;
    // The pen file the directory holds at start (nullptr: none), its pens,
    // and whether it is read-only.
    const wchar_t* file = nullptr;
    Pens pens{};
    bool read_only = false;
    ConsoleShape shape{};
    const wchar_t* options = L"";  // after the program's name
    bool no_color = false;         // NO_COLOR=1 in its environment
    bool bars = true;              // the colour bars drawn
    bool (*steps)(Run&) = nullptr;
    DWORD status = 0;
    // The one file the directory holds at the end (nullptr: none) and its pens.
    const wchar_t* saved_file = nullptr;
    Pens saved{};
    std::optional<Final> end{};
    // Standard output and error to a pipe. For the caller to compare with
    // the Linux program given `piped_keys` on a pipe, the folder ..\NAME.piped
    // gets those keys (keys), the pen file at start (start, if any), the
    // bytes of the pipe (out) and the exit status (status).
    const char* piped_keys = nullptr;
};

// A pen file at start: shown zero-filled, the last colour's field too.
constexpr Pens LOADED{3, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15};
const Fields LOADED_FIELDS{L"03", L"12", L"00", L"00", L"00", L"00", L"00", L"00",
                           L"00", L"00", L"00", L"00", L"00", L"00", L"00", L"15"};

// A console whose buffer is the window, as Windows Terminal and every
// ConPTY host give it.
constexpr ConsoleShape BUFFER_24{.buffer_rows = 24, .window_rows = 24};

bool type_03_and_enter(Run& r)
{
    return r.form(BLANK_FIELDS, L"", field(0)) && r.keys({digit('0'), digit('3')}) &&
           r.form(with({{0, L"03"}}), L"", field(1)) && r.keys({ENTER});
}

// The last key's outcome is left to the case's end: the window may scroll
// as the run ends.
bool type_05_and_enter(Run& r)
{
    return r.form(BLANK_FIELDS) && r.keys({digit('0'), digit('5')}) && r.form(with({{0, L"05"}}), L"", field(1)) &&
           r.keys({ENTER});
}

bool first_draw_and_ctrl_c(Run& r)
{
    return r.form(BLANK_FIELDS, L"", field(0)) && r.input_is_raw() && r.keys({CTRL_C});
}

const std::array CASES{
    // The cursor hidden and larger before the start: shown while the form
    // runs, then put back.
    Case{.name = L"first_draw",
         .shape = {.cursor = {50, FALSE}},
         .steps = first_draw_and_ctrl_c,
         .status = 130,
         .end = Final{BLANK_FIELDS, INTERRUPTED}},
    Case{.name = L"digits_enter",
         .steps =
             [](Run& r) {
                 return r.form(BLANK_FIELDS) && r.keys({digit('0'), digit('3')}) &&
                        r.form(with({{0, L"03"}}), L"", field(1)) && r.keys({digit('1'), digit('2')}) &&
                        r.form(with({{0, L"03"}, {1, L"12"}}), L"", field(2)) && r.keys({ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{3, 12},
         .end = Final{with({{0, L"03"}, {1, L"12"}})}},
    Case{.name = L"arrows",
         .steps =
             [](Run& r) {
                 return r.form(BLANK_FIELDS) && r.keys({arrow(VK_DOWN), arrow(VK_DOWN), arrow(VK_RIGHT)}) &&
                        r.form(BLANK_FIELDS, L"", field(2, 1)) && r.keys({digit('7')}) &&
                        r.form(with({{2, L" 7"}}), L"", field(3)) &&
                        r.keys({arrow(VK_UP), arrow(VK_LEFT), digit('4')}) &&
                        r.form(with({{2, L"47"}}), L"", field(2, 1)) &&
                        r.keys({arrow(VK_LEFT), digit('4'), digit('2')}) && r.form(with({{2, L"42"}}), L"", field(3)) &&
                        r.keys({ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{0, 0, 42}},
    Case{.name = L"keypad",
         .steps =
             [](Run& r) {
                 return r.form(BLANK_FIELDS) && r.keys({keypad_digit('1'), keypad_digit('5')}) &&
                        r.form(with({{0, L"15"}}), L"", field(1)) &&
                        r.keys({keypad_arrow(VK_DOWN), keypad_arrow(VK_DOWN), keypad_arrow(VK_UP),
                                keypad_arrow(VK_RIGHT)}) &&
                        r.form(with({{0, L"15"}}), L"", field(2, 1)) &&
                        r.keys({keypad_arrow(VK_LEFT), keypad_digit('0'), keypad_digit('9')}) &&
                        r.form(with({{0, L"15"}, {2, L"09"}}), L"", field(3)) && r.keys({KEYPAD_ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{15, 0, 9}},
    Case{.name = L"backspace",
         .steps =
             [](Run& r) {
                 // On the second cell: back to the first, which becomes 0; on
                 // the first: nothing.
                 return r.form(BLANK_FIELDS) &&
                        r.keys({digit('1'), digit('2'), arrow(VK_UP), arrow(VK_RIGHT), BACKSPACE}) &&
                        r.form(with({{0, L"02"}}), L"", field(0)) && r.keys({BACKSPACE, digit('9')}) &&
                        r.form(with({{0, L"92"}}), L"", field(0, 1)) && r.keys({ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{92}},
    // Three digits from one event of a key held down, then one more.
    Case{.name = L"key_repeat",
         .steps =
             [](Run& r) {
                 return r.form(BLANK_FIELDS) && r.keys({repeated(digit('3'), 3)}) &&
                        r.form(with({{0, L"33"}, {1, L"3 "}}), L"", field(1, 1)) && r.keys({digit('4'), ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{33, 34}},
    Case{.name = L"inert_keys",
         .steps =
             [](Run& r) {
                 // Whole keystrokes: an Escape is not the start of a sequence
                 // that swallows the digit after it.
                 return r.form(BLANK_FIELDS) &&
                        r.keys({{'X', L'x', 0},
                                {'A', L'A', SHIFT_PRESSED},
                                {VK_SPACE, L' ', 0},
                                {VK_OEM_MINUS, L'-', 0},
                                {VK_TAB, L'\t', 0},
                                {VK_F1, 0, 0},
                                {VK_HOME, 0, ENHANCED_KEY},
                                {VK_DELETE, 0, ENHANCED_KEY},
                                {VK_NEXT, 0, ENHANCED_KEY},
                                {VK_INSERT, 0, ENHANCED_KEY},
                                {VK_SHIFT, 0, SHIFT_PRESSED},
                                {VK_CONTROL, 0, LEFT_CTRL_PRESSED},
                                {'X', L'x', LEFT_ALT_PRESSED},
                                {'Q', L'@', ALTGR},
                                {VK_RETURN, L'\r', ALTGR},
                                {'6', 0, SHIFT_PRESSED},
                                {VK_ESCAPE, 0x1b, 0},
                                digit('4')}) &&
                        r.form(with({{0, L"4 "}}), L"", field(0, 1)) && r.keys({digit('2'), ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{42}},
    Case{.name = L"letter_and_control_moves",
         .steps =
             [](Run& r) {
                 // The character counts, not the key it is on: é and à are the
                 // 2 and 0 keys of a French keyboard, é here also from AltGr.
                 return r.form(BLANK_FIELDS) &&
                        r.keys({{'A', L'\u00e2', 0}, {'A', L'\u00e2', 0}, {'0', L'\u00e0', 0}}) &&
                        r.form(BLANK_FIELDS, L"", field(2, 1)) && r.keys({{'2', L'\u00e9', 0}, {'A', L'\u00e4', 0}}) &&
                        r.form(BLANK_FIELDS, L"", field(1)) &&
                        r.keys({{VK_OEM_MINUS, 0x1f, LEFT_CTRL_PRESSED | SHIFT_PRESSED},
                                {VK_OEM_5, 0x1c, LEFT_CTRL_PRESSED}}) &&
                        r.form(BLANK_FIELDS, L"", field(2, 1)) &&
                        r.keys({{VK_OEM_6, 0x1d, LEFT_CTRL_PRESSED}, {'6', 0x1e, LEFT_CTRL_PRESSED | SHIFT_PRESSED}}) &&
                        r.form(BLANK_FIELDS, L"", field(1)) && r.keys({{'E', L'\u00e9', ALTGR}}) &&
                        r.form(BLANK_FIELDS, L"", field(0)) && r.keys({digit('1'), digit('7'), ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{17}},
    Case{.name = L"ctrl_c_signal",
         .steps =
             [](Run& r) {
                 return r.form(BLANK_FIELDS) && r.keys({digit('5')}) && r.form(with({{0, L"5 "}})) &&
                        (send_ctrl_c() || r.fail(L"GenerateConsoleCtrlEvent failed")) &&
                        r.form(with({{0, L"5 "}}), INTERRUPTED);
             },
         .status = 130,
         .end = Final{with({{0, L"5 "}}), INTERRUPTED}},
    Case{.name = L"ctrl_break",
         .file = L"config.pen",
         .pens = LOADED,
         .steps =
             [](Run& r) {
                 return r.form(LOADED_FIELDS) && r.keys({digit('9')}) && r.form(with({{0, L"93"}}, LOADED_FIELDS)) &&
                        (send_control_event(r.child, CTRL_BREAK_EVENT) || r.fail(L"no thread for Ctrl+Break")) &&
                        r.form(with({{0, L"93"}}, LOADED_FIELDS), INTERRUPTED);
             },
         .status = 131,
         .saved_file = L"config.pen",
         .saved = LOADED,
         .end = Final{with({{0, L"93"}}, LOADED_FIELDS), INTERRUPTED}},
    // The close event a console's window sends when it is closed: the run
    // ends without saving and without a message.
    Case{.name = L"window_closed",
         .file = L"config.pen",
         .pens = LOADED,
         .steps =
             [](Run& r) {
                 return r.form(LOADED_FIELDS) && r.keys({digit('9')}) && r.form(with({{0, L"93"}}, LOADED_FIELDS)) &&
                        (send_control_event(r.child, CTRL_CLOSE_EVENT) || r.fail(L"no thread for the close"));
             },
         .status = 1,
         .saved_file = L"config.pen",
         .saved = LOADED,
         .end = Final{with({{0, L"93"}}, LOADED_FIELDS)}},
    Case{.name = L"window_too_small",
         .steps =
             [](Run& r) {
                 // The second small size is shown only once the key before it
                 // was read, while the window was still too small.
                 return r.form(BLANK_FIELDS) && r.resize(60, 20) &&
                        r.row_shows(0, L"Please make the window at least 80x24 (it is 60x20)") &&
                        r.keys({digit('7')}) && r.resize(79, 24) && r.row_shows(0, L"(it is 79x24)") &&
                        r.resize(80, 25) && r.form(BLANK_FIELDS, L"", field(0)) && r.keys({digit('1'), digit('2')}) &&
                        r.form(with({{0, L"12"}})) && r.keys({ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{12}},
    // The window scrolled down its buffer: the form follows it there.
    Case{.name = L"window_scrolled",
         .steps =
             [](Run& r) {
                 return r.form(BLANK_FIELDS) && r.keys({digit('2')}) && r.form(with({{0, L"2 "}})) && r.window(40) &&
                        r.form(with({{0, L"2 "}}), L"", field(0, 1)) && r.keys({digit('1'), ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{21},
         .end = Final{with({{0, L"21"}})}},
    // Smaller and larger again between two looks, its top moved: the same
    // size in another place.
    Case{.name = L"window_shrunk_and_moved",
         .steps =
             [](Run& r) {
                 return r.form(BLANK_FIELDS) && r.keys({digit('2')}) && r.form(with({{0, L"2 "}})) && r.window(0, 10) &&
                        r.window(60) && r.form(with({{0, L"2 "}}), L"", field(0, 1)) && r.keys({digit('1'), ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{21},
         .end = Final{with({{0, L"21"}})}},
    Case{.name = L"read_only_file",
         .file = L"config.pen",
         .pens = LOADED,
         .read_only = true,
         .steps = type_05_and_enter,
         .status = 1,
         .saved_file = L"config.pen",
         .saved = LOADED,
         .end = Final{with({{0, L"05"}}), NOT_OPENED}},
    // A buffer of 24 rows: row 24 comes into view at the end, the buffer
    // scrolled for it and for the line after a message.
    Case{.name = L"buffer_24_rows",
         .shape = BUFFER_24,
         .steps = type_03_and_enter,
         .saved_file = L"config.pen",
         .saved = Pens{3},
         .end = Final{with({{0, L"03"}})}},
    Case{.name = L"buffer_24_rows_message",
         .file = L"config.pen",
         .pens = LOADED,
         .read_only = true,
         .shape = BUFFER_24,
         .steps = type_05_and_enter,
         .status = 1,
         .saved_file = L"config.pen",
         .saved = LOADED,
         .end = Final{with({{0, L"05"}}), NOT_OPENED}},
    // A window of 24 rows low in a taller buffer: the window moves down for
    // row 24 and the line after it.
    Case{.name = L"window_24_rows_low",
         .shape = {.window_rows = 24, .window_top = 100},
         .steps = first_draw_and_ctrl_c,
         .status = 130,
         .end = Final{BLANK_FIELDS, INTERRUPTED}},
    Case{.name = L"window_24_rows_at_buffer_end",
         .shape = {.window_rows = 24, .window_top = 276},
         .steps = type_03_and_enter,
         .saved_file = L"config.pen",
         .saved = Pens{3},
         .end = Final{with({{0, L"03"}})}},
    Case{.name = L"window_at_buffer_end_message",
         .shape = {.window_top = 275},
         .steps = first_draw_and_ctrl_c,
         .status = 130,
         .end = Final{BLANK_FIELDS, INTERRUPTED}},
    Case{.name = L"capital_name",
         .file = L"CONFIG.PEN",
         .pens = LOADED,
         .steps =
             [](Run& r) {
                 return r.form(LOADED_FIELDS, L"", field(0)) && r.keys({digit('0'), digit('7'), ENTER});
             },
         .saved_file = L"CONFIG.PEN",
         .saved = Pens{7, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}},
    Case{
        .name = L"save_refused", .steps = type_05_and_enter, .status = 1, .end = Final{with({{0, L"05"}}), NOT_OPENED}},
    // The bars, cell by cell, as NO_COLOR and --color ask.
    Case{.name = L"no_color",
         .no_color = true,
         .bars = false,
         .steps = type_03_and_enter,
         .saved_file = L"config.pen",
         .saved = Pens{3}},
    Case{.name = L"no_color_but_always",
         .options = L" --color=always",
         .no_color = true,
         .steps = type_03_and_enter,
         .saved_file = L"config.pen",
         .saved = Pens{3}},
    Case{.name = L"color_never",
         .options = L" --color=never",
         .bars = false,
         .steps = type_03_and_enter,
         .saved_file = L"config.pen",
         .saved = Pens{3}},
    Case{.name = L"color_given",
         .options = L" --color",
         .steps = type_03_and_enter,
         .saved_file = L"config.pen",
         .saved = Pens{3}},
    // Standard output redirected: the form in the console, the keys from
    // it, the final screen as text on standard output.
    Case{.name = L"output_redirected",
         .file = L"config.pen",
         .pens = LOADED,
         .steps =
             [](Run& r) {
                 return r.form(LOADED_FIELDS, L"", field(0)) && r.keys({digit('0'), digit('4'), arrow(VK_DOWN)}) &&
                        r.form(with({{0, L"04"}}, LOADED_FIELDS), L"", field(2)) && r.keys({ENTER});
             },
         .saved_file = L"config.pen",
         .saved = Pens{4, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15},
         .piped_keys = "04\x1b[B\r"},
};

std::vector<std::wstring> directory_names()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(L"*", &found);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        // The empty lock file a save leaves is no temporary file.
        if (name != L"." && name != L".." && name != L".config.pen.lock") {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

std::string pen_bytes(const Pens& pens)
{
    std::string bytes;
    for (std::int16_t pen : pens) {
        bytes += static_cast<char>(pen & 0xff);
        bytes += static_cast<char>((pen >> 8) & 0xff);
    }
    return bytes;
}

std::optional<std::string> file_bytes(const wchar_t* name)
{
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string bytes(64, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

bool write_file(const wchar_t* name, const std::string& bytes)
{
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    return CloseHandle(file) && ok;
}

// The window at the end against `want`.
std::wstring final_difference(const Run& r, const Final& want)
{
    const Screen screen = read_window(r.child);
    const int window_rows = screen.window.Bottom - screen.window.Top + 1;
    const int line_after = SCREEN_ROWS - 1 + (want.row24.empty() ? 0 : 1);
    const int shift = std::max(0, line_after - (window_rows - 1));
    std::wstring difference = form_difference(screen, want.fields, want.row24, shift, r.bars);
    if (difference.empty() && (screen.cursor.X != 0 || screen.cursor.Y - screen.window.Top != line_after - shift)) {
        difference = L"the cursor is at (" + std::to_wstring(screen.cursor.Y - screen.window.Top) + L", " +
                     std::to_wstring(screen.cursor.X) + L") of the window, not at the start of its row " +
                     std::to_wstring(line_after - shift);
    }
    return difference.empty() ? L"" : L"at the end, " + difference;
}

// What the directory and the console hold after the program ended.
void check_after(const Case& c, Run& r)
{
    const std::vector<std::wstring> names = directory_names();
    std::wstring listing;
    for (const std::wstring& n : names) {
        listing += L" " + n;
    }
    const std::size_t want_count = c.saved_file ? 1 : 0;
    if (names.size() != want_count || (c.saved_file && names[0] != c.saved_file)) {
        r.fail(L"the directory holds:" + listing + L", not " + (c.saved_file ? c.saved_file : L"nothing"));
        return;
    }
    if (c.saved_file) {
        const std::optional<std::string> bytes = file_bytes(c.saved_file);
        if (!bytes || *bytes != pen_bytes(c.saved)) {
            r.fail(L"the pen file does not hold the pens expected (" + std::to_wstring(bytes ? bytes->size() : 0) +
                   L" bytes)");
            return;
        }
        const bool read_only = GetFileAttributesW(c.saved_file) & FILE_ATTRIBUTE_READONLY;
        if (read_only != c.read_only) {
            r.fail(read_only ? L"the pen file became read-only" : L"the pen file is no longer read-only");
            return;
        }
    }
    if (c.end) {
        if (std::wstring difference = final_difference(r, *c.end); !difference.empty()) {
            r.fail(difference);
            return;
        }
    }
    const ConsoleModes now = read_modes(r.child);
    const ConsoleModes& was = r.child.before;
    if (now.input_mode != was.input_mode || now.output_mode != was.output_mode ||
        now.cursor.dwSize != was.cursor.dwSize || now.cursor.bVisible != was.cursor.bVisible ||
        now.attributes != was.attributes) {
        r.fail(L"the console was not put back: input mode " + std::to_wstring(now.input_mode) + L" (was " +
               std::to_wstring(was.input_mode) + L"), output mode " + std::to_wstring(now.output_mode) + L" (was " +
               std::to_wstring(was.output_mode) + L"), cursor " + std::to_wstring(now.cursor.dwSize) + L"/" +
               std::to_wstring(now.cursor.bVisible) + L" (was " + std::to_wstring(was.cursor.dwSize) + L"/" +
               std::to_wstring(was.cursor.bVisible) + L"), attributes " + std::to_wstring(now.attributes) + L" (was " +
               std::to_wstring(was.attributes) + L")");
    }
}

// A pipe whose write end the program inherits; its bytes are read once the
// program has ended, so it must hold them all.
struct OutputPipe {
    HANDLE read = INVALID_HANDLE_VALUE;
    HANDLE write = INVALID_HANDLE_VALUE;

    bool open()
    {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        return CreatePipe(&read, &write, &inherit, 1 << 16) && SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    // Once the program has started.
    void started()
    {
        CloseHandle(write);
        write = INVALID_HANDLE_VALUE;
    }
    std::string bytes()
    {
        std::string all;
        std::array<char, 4096> buffer{};
        DWORD got = 0;
        while (ReadFile(read, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
            all.append(buffer.data(), got);
        }
        CloseHandle(read);
        return all;
    }
};

// Beside the case's directory, where the caller finds them.
bool write_piped(const Case& c, const std::string& out)
{
    const std::wstring folder = L"..\\" + std::wstring(c.name) + L".piped\\";
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        return false;
    }
    return write_file((folder + L"keys").c_str(), c.piped_keys) &&
           (!c.file || write_file((folder + L"start").c_str(), pen_bytes(c.pens))) &&
           write_file((folder + L"out").c_str(), out) &&
           write_file((folder + L"status").c_str(), std::to_string(c.status) + "\n");
}

bool prepare_directory(const wchar_t* name, const wchar_t* file, const Pens& pens, bool read_only)
{
    if (!directory_names().empty()) {
        driver_log(L"FAIL " + std::wstring(name) + L": the directory is not empty\n");
        return false;
    }
    if (file &&
        (!write_file(file, pen_bytes(pens)) || (read_only && !SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY)))) {
        driver_log(L"FAIL " + std::wstring(name) + L": the pen file could not be made\n");
        return false;
    }
    return true;
}

int report(const wchar_t* name, const Run& r)
{
    driver_log((r.failure.empty() ? L"PASS " : L"FAIL ") + std::wstring(name) +
               (r.failure.empty() ? L"" : L": " + r.failure) + L"\n");
    return r.failure.empty() ? 0 : 1;
}

int run_case(const wchar_t* self, const Case& c, const wchar_t* program)
{
    if (!prepare_directory(c.name, c.file, c.pens, c.read_only)) {
        return 1;
    }
    SetEnvironmentVariableW(L"NO_COLOR", c.no_color ? L"1" : nullptr);
    Run r;
    r.top = c.shape.window_top;
    r.bars = c.bars;
    OutputPipe output;
    std::wstring error;
    if (!open_new_console(self, r.child, error, c.shape) || (c.piped_keys && !output.open()) ||
        !start_program(L"\"" + std::wstring(program) + L"\"" + c.options, r.child, error, output.write)) {
        driver_log(L"FAIL " + std::wstring(c.name) + L": " + error + L"\n");
        return 1;
    }
    if (c.piped_keys) {
        output.started();
    }
    const bool steps_done = c.steps(r);
    DWORD status = 0;
    if (!wait_exit(r.child, steps_done ? WAIT_MS : 0, status)) {
        r.fail(L"the program did not end");
    } else if (status != c.status) {
        r.fail(L"exit status " + std::to_wstring(status) + L", not " + std::to_wstring(c.status));
    }
    if (r.failure.empty()) {
        check_after(c, r);
    }
    if (c.piped_keys && !write_piped(c, output.bytes())) {
        r.fail(L"the output could not be kept beside the directory");
    }
    return report(c.name, r);
}

// --set, its save slowed by the program `set_stopped.exe` (pensetup's own
// main, built with a flush that waits for the stop) and a stop sent while it
// waits: the save is finished, and kept unless it fails, and the stop gives
// the status; standard error says which.
struct SetCase {
    const wchar_t* name;
    DWORD stop;  // CTRL_C_EVENT, CTRL_BREAK_EVENT or CTRL_CLOSE_EVENT
    bool save_fails;
    DWORD status;
    std::string_view err;
    Pens saved;
};

// LOADED with Red at pen 4.
constexpr Pens RED_4{3, 12, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15};
constexpr std::string_view IO_ERROR = "pensetup: Cannot write file CONFIG.PEN: Input/output error\n";
constexpr std::string_view SAVED = "pensetup: Interrupted after the save; CONFIG.PEN holds the new pens\n";

const std::array SET_CASES{
    SetCase{L"set_ctrl_c", CTRL_C_EVENT, false, 130, SAVED, RED_4},
    SetCase{L"set_ctrl_break", CTRL_BREAK_EVENT, false, 131, SAVED, RED_4},
    SetCase{L"set_window_closed", CTRL_CLOSE_EVENT, false, 1, SAVED, RED_4},
    SetCase{L"set_fails_ctrl_c", CTRL_C_EVENT, true, 130, IO_ERROR, LOADED},
    SetCase{L"set_fails_ctrl_break", CTRL_BREAK_EVENT, true, 131, IO_ERROR, LOADED},
    SetCase{L"set_fails_window_closed", CTRL_CLOSE_EVENT, true, 1, IO_ERROR, LOADED},
};

std::wstring beside_self(const wchar_t* self, const wchar_t* name)
{
    std::wstring path = self;
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + name;
}

int run_set_case(const wchar_t* self, const SetCase& c)
{
    if (!prepare_directory(c.name, L"config.pen", LOADED, false)) {
        return 1;
    }
    const std::wstring saving_name = L"pensetup-saving-" + std::to_wstring(GetCurrentProcessId());
    HANDLE saving = CreateEventW(nullptr, TRUE, FALSE, saving_name.c_str());
    SetEnvironmentVariableW(L"PENSETUP_SAVING", saving_name.c_str());
    SetEnvironmentVariableW(L"PENSETUP_SAVE_FAILS", c.save_fails ? L"1" : nullptr);
    Run r;
    OutputPipe output;
    std::wstring error;
    if (!saving || !output.open() || !open_new_console(self, r.child, error) ||
        !start_program(L"\"" + beside_self(self, L"set_stopped.exe") + L"\" --set red=4", r.child, error,
                       output.write)) {
        driver_log(L"FAIL " + std::wstring(c.name) + L": " + error + L"\n");
        return 1;
    }
    output.started();
    if (WaitForSingleObject(saving, WAIT_MS) != WAIT_OBJECT_0) {
        r.fail(L"the save never started");
    } else if (!(c.stop == CTRL_C_EVENT ? send_ctrl_c() : send_control_event(r.child, c.stop))) {
        r.fail(L"the stop could not be sent");
    }
    DWORD status = 0;
    if (!wait_exit(r.child, WAIT_MS, status)) {
        r.fail(L"the program did not end");
    } else if (status != c.status) {
        r.fail(L"exit status " + std::to_wstring(status) + L", not " + std::to_wstring(c.status));
    }
    const std::string err = output.bytes();
    if (r.failure.empty() && err != c.err) {
        std::wstring shown(err.begin(), err.end());
        r.fail(L"standard error was \"" + shown + L"\"");
    }
    const std::vector<std::wstring> names = directory_names();
    const std::optional<std::string> bytes = file_bytes(L"config.pen");
    if (r.failure.empty() && (names.size() != 1 || !bytes || *bytes != pen_bytes(c.saved))) {
        r.fail(L"the directory does not hold config.pen alone, with the pens expected");
    }
    CloseHandle(saving);
    return report(c.name, r);
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc == 2 && std::wstring(argv[1]) == L"--hold") {
        hold_console();
    }
    if (argc == 2 && std::wstring(argv[1]) == L"--list") {
        for (const Case& c : CASES) {
            driver_log(std::wstring(c.name) + L"\n");
        }
        for (const SetCase& c : SET_CASES) {
            driver_log(std::wstring(c.name) + L"\n");
        }
        return 0;
    }
    if (argc == 3) {
        for (const Case& c : CASES) {
            if (std::wstring(argv[1]) == c.name) {
                return run_case(argv[0], c, argv[2]);
            }
        }
        for (const SetCase& c : SET_CASES) {
            if (std::wstring(argv[1]) == c.name) {
                return run_set_case(argv[0], c);
            }
        }
    }
    driver_log(L"usage: windows_e2e --list | CASE PROGRAM.exe\n");
    return 2;
}
