// pensetup.exe at a console, end to end: keys in as key events, the screen
// read back cell by cell, the exit status and the pen file after it.
//   windows_e2e --list             the cases' names
//   windows_e2e CASE PROGRAM.exe   runs one case in the current directory,
//                                  which must be empty (for save_refused: one
//                                  that refuses new files)

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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

struct Run {
    ConsoleChild child;
    std::wstring failure;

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
    // cursor (when given) on the given cell.
    bool form(const Fields& fields, std::wstring_view row24 = L"", std::optional<COORD> cursor = std::nullopt)
    {
        std::wstring last;
        const ULONGLONG deadline = GetTickCount64() + WAIT_MS;
        do {
            const Screen screen = read_screen(child);
            last = form_difference(screen, fields, row24);
            if (last.empty() && cursor && (screen.cursor.X != cursor->X || screen.cursor.Y != cursor->Y)) {
                last = L"the cursor is at (" + std::to_wstring(screen.cursor.Y) + L", " +
                       std::to_wstring(screen.cursor.X) + L"), not (" + std::to_wstring(cursor->Y) + L", " +
                       std::to_wstring(cursor->X) + L")";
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
            got = read_screen(child).row_text(row);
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

struct Case {
    const wchar_t* name;
    // The pen file the directory holds at start (nullptr: none), its pens,
    // and whether it is read-only.
    const wchar_t* file;
    Pens pens;
    bool read_only;
    bool (*steps)(Run&);
    DWORD status;
    // The one file the directory holds at the end (nullptr: none) and its pens.
    const wchar_t* saved_file;
    Pens saved;
};

constexpr Pens NONE{};
// A pen file at start: shown zero-filled, the last colour's field too.
constexpr Pens LOADED{3, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15};
const Fields LOADED_FIELDS{L"03", L"12", L"00", L"00", L"00", L"00", L"00", L"00",
                           L"00", L"00", L"00", L"00", L"00", L"00", L"00", L"15"};

const std::array CASES{
    Case{L"first_draw", nullptr, NONE, false,
         [](Run& r) {
             return r.form(BLANK_FIELDS, L"", field(0)) && r.keys({CTRL_C}) && r.form(BLANK_FIELDS, INTERRUPTED);
         },
         130, nullptr, NONE},
    Case{L"digits_enter", nullptr, NONE, false,
         [](Run& r) {
             return r.form(BLANK_FIELDS) && r.keys({digit('0'), digit('3')}) &&
                    r.form(with({{0, L"03"}}), L"", field(1)) && r.keys({digit('1'), digit('2')}) &&
                    r.form(with({{0, L"03"}, {1, L"12"}}), L"", field(2)) && r.keys({ENTER});
         },
         0, L"config.pen", Pens{3, 12}},
    Case{L"arrows", nullptr, NONE, false,
         [](Run& r) {
             return r.form(BLANK_FIELDS) && r.keys({arrow(VK_DOWN), arrow(VK_DOWN), arrow(VK_RIGHT)}) &&
                    r.form(BLANK_FIELDS, L"", field(2, 1)) && r.keys({digit('7')}) &&
                    r.form(with({{2, L" 7"}}), L"", field(3)) && r.keys({arrow(VK_UP), arrow(VK_LEFT), digit('4')}) &&
                    r.form(with({{2, L"47"}}), L"", field(2, 1)) && r.keys({arrow(VK_LEFT), digit('4'), digit('2')}) &&
                    r.form(with({{2, L"42"}}), L"", field(3)) && r.keys({ENTER});
         },
         0, L"config.pen", Pens{0, 0, 42}},
    Case{L"keypad", nullptr, NONE, false,
         [](Run& r) {
             return r.form(BLANK_FIELDS) && r.keys({keypad_digit('1'), keypad_digit('5')}) &&
                    r.form(with({{0, L"15"}}), L"", field(1)) &&
                    r.keys(
                        {keypad_arrow(VK_DOWN), keypad_arrow(VK_DOWN), keypad_arrow(VK_UP), keypad_arrow(VK_RIGHT)}) &&
                    r.form(with({{0, L"15"}}), L"", field(2, 1)) &&
                    r.keys({keypad_arrow(VK_LEFT), keypad_digit('0'), keypad_digit('9')}) &&
                    r.form(with({{0, L"15"}, {2, L"09"}}), L"", field(3)) && r.keys({KEYPAD_ENTER});
         },
         0, L"config.pen", Pens{15, 0, 9}},
    Case{L"backspace", nullptr, NONE, false,
         [](Run& r) {
             // On the second cell: back to the first, which becomes 0; on
             // the first: nothing.
             return r.form(BLANK_FIELDS) &&
                    r.keys({digit('1'), digit('2'), arrow(VK_UP), arrow(VK_RIGHT), BACKSPACE}) &&
                    r.form(with({{0, L"02"}}), L"", field(0)) && r.keys({BACKSPACE, digit('9')}) &&
                    r.form(with({{0, L"92"}}), L"", field(0, 1)) && r.keys({ENTER});
         },
         0, L"config.pen", Pens{92}},
    Case{L"inert_keys", nullptr, NONE, false,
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
                            {VK_ESCAPE, 0x1b, 0},
                            digit('4')}) &&
                    r.form(with({{0, L"4 "}}), L"", field(0, 1)) && r.keys({digit('2'), ENTER});
         },
         0, L"config.pen", Pens{42}},
    Case{L"letter_and_control_moves", nullptr, NONE, false,
         [](Run& r) {
             // The character counts, not the key it is on: é and à are the
             // 2 and 0 keys of a French keyboard, é here also from AltGr.
             return r.form(BLANK_FIELDS) && r.keys({{'A', L'\u00e2', 0}, {'A', L'\u00e2', 0}, {'0', L'\u00e0', 0}}) &&
                    r.form(BLANK_FIELDS, L"", field(2, 1)) && r.keys({{'2', L'\u00e9', 0}, {'A', L'\u00e4', 0}}) &&
                    r.form(BLANK_FIELDS, L"", field(1)) &&
                    r.keys({{VK_OEM_MINUS, 0x1f, LEFT_CTRL_PRESSED | SHIFT_PRESSED},
                            {VK_OEM_5, 0x1c, LEFT_CTRL_PRESSED}}) &&
                    r.form(BLANK_FIELDS, L"", field(2, 1)) &&
                    r.keys({{VK_OEM_6, 0x1d, LEFT_CTRL_PRESSED}, {'6', 0x1e, LEFT_CTRL_PRESSED | SHIFT_PRESSED}}) &&
                    r.form(BLANK_FIELDS, L"", field(1)) && r.keys({{'E', L'\u00e9', ALTGR}}) &&
                    r.form(BLANK_FIELDS, L"", field(0)) && r.keys({digit('1'), digit('7'), ENTER});
         },
         0, L"config.pen", Pens{17}},
    Case{L"ctrl_c_signal", nullptr, NONE, false,
         [](Run& r) {
             return r.form(BLANK_FIELDS) && r.keys({digit('5')}) && r.form(with({{0, L"5 "}})) &&
                    (send_ctrl_c() || r.fail(L"GenerateConsoleCtrlEvent failed")) &&
                    r.form(with({{0, L"5 "}}), INTERRUPTED);
         },
         130, nullptr, NONE},
    Case{L"ctrl_break", L"config.pen", LOADED, false,
         [](Run& r) {
             return r.form(LOADED_FIELDS) && r.keys({digit('9')}) && r.form(with({{0, L"93"}}, LOADED_FIELDS)) &&
                    (send_control_event(r.child, CTRL_BREAK_EVENT) || r.fail(L"no thread for Ctrl+Break")) &&
                    r.form(with({{0, L"93"}}, LOADED_FIELDS), INTERRUPTED);
         },
         131, L"config.pen", LOADED},
    Case{L"window_closed", L"config.pen", LOADED, false,
         [](Run& r) {
             // The close event a console's window sends when it is closed:
             // the run ends without saving and without a message.
             return r.form(LOADED_FIELDS) && r.keys({digit('9')}) && r.form(with({{0, L"93"}}, LOADED_FIELDS)) &&
                    (send_control_event(r.child, CTRL_CLOSE_EVENT) || r.fail(L"no thread for the close"));
         },
         1, L"config.pen", LOADED},
    Case{L"window_too_small", nullptr, NONE, false,
         [](Run& r) {
             // The second small size is shown only once the key before it
             // was read, while the window was still too small.
             return r.form(BLANK_FIELDS) && r.resize(60, 20) &&
                    r.row_shows(0, L"Please make the window at least 80x24 (it is 60x20)") && r.keys({digit('7')}) &&
                    r.resize(79, 24) && r.row_shows(0, L"(it is 79x24)") && r.resize(80, 25) &&
                    r.form(BLANK_FIELDS, L"", field(0)) && r.keys({digit('1'), digit('2')}) &&
                    r.form(with({{0, L"12"}})) && r.keys({ENTER});
         },
         0, L"config.pen", Pens{12}},
    Case{L"read_only_file", L"config.pen", LOADED, true,
         [](Run& r) {
             return r.form(BLANK_FIELDS) && r.keys({digit('0'), digit('5'), ENTER}) &&
                    r.form(with({{0, L"05"}}), L"Cannot open file CONFIG.PEN");
         },
         1, L"config.pen", LOADED},
    Case{L"capital_name", L"CONFIG.PEN", LOADED, false,
         [](Run& r) {
             return r.form(LOADED_FIELDS, L"", field(0)) && r.keys({digit('0'), digit('7'), ENTER});
         },
         0, L"CONFIG.PEN", Pens{7, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}},
    Case{L"save_refused", nullptr, NONE, false,
         [](Run& r) {
             return r.form(BLANK_FIELDS) && r.keys({digit('0'), digit('5'), ENTER}) &&
                    r.form(with({{0, L"05"}}), L"Cannot open file CONFIG.PEN");
         },
         1, nullptr, NONE},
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

int run_case(const wchar_t* self, const Case& c, const wchar_t* program)
{
    if (!directory_names().empty()) {
        driver_log(L"FAIL " + std::wstring(c.name) + L": the directory is not empty\n");
        return 1;
    }
    if (c.file) {
        if (!write_file(c.file, pen_bytes(c.pens)) ||
            (c.read_only && !SetFileAttributesW(c.file, FILE_ATTRIBUTE_READONLY))) {
            driver_log(L"FAIL " + std::wstring(c.name) + L": the pen file could not be made\n");
            return 1;
        }
    }
    // The colours as the program shows them by default.
    SetEnvironmentVariableW(L"NO_COLOR", nullptr);
    Run r;
    std::wstring error;
    if (!start_in_new_console(self, L"\"" + std::wstring(program) + L"\"", r.child, error)) {
        driver_log(L"FAIL " + std::wstring(c.name) + L": " + error + L"\n");
        return 1;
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
    driver_log((r.failure.empty() ? L"PASS " : L"FAIL ") + std::wstring(c.name) +
               (r.failure.empty() ? L"" : L": " + r.failure) + L"\n");
    return r.failure.empty() ? 0 : 1;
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
        return 0;
    }
    if (argc == 3) {
        for (const Case& c : CASES) {
            if (std::wstring(argv[1]) == c.name) {
                return run_case(argv[0], c, argv[2]);
            }
        }
    }
    driver_log(L"usage: windows_e2e --list | CASE PROGRAM.exe\n");
    return 2;
}
