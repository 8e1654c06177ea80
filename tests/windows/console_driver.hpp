#pragma once

#include <windows.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

// Runs a program in a console of its own, as a user at that console would:
// keys go in as key events, the screen is read back cell by cell.

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

// 80x25 cells of the buffer from a row on (fewer rows where the buffer
// ends), row after row, with the cursor and the window.
struct Screen {
    std::array<CHAR_INFO, SCREEN_COLUMNS * SCREEN_ROWS> cells{};
    int rows = 0;  // how many rows the buffer had from `top` on
    SHORT top = 0;
    COORD cursor{};  // in the buffer
    bool cursor_visible = false;
    DWORD cursor_size = 0;
    SMALL_RECT window{};

    const CHAR_INFO& at(int row, int column) const
    {
        return cells[static_cast<std::size_t>(row * SCREEN_COLUMNS + column)];
    }
    std::wstring row_text(int row) const;
};

// One keystroke: what the keyboard driver puts in a key event.
struct Key {
    WORD virtual_key;
    wchar_t character;
    DWORD control_state;
    WORD repeat = 1;  // more than 1 for a key held down
};

// What the console looked like just before the program started, so that the
// end can be compared with it.
struct ConsoleModes {
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    WORD attributes = 0;
};

struct ConsoleChild {
    HANDLE process = nullptr;
    DWORD process_id = 0;
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    ConsoleModes before{};
};

// The driver's own standard output, kept from before it joins the new console.
void driver_log(std::wstring_view text);

// The console a case starts in: an 80-column window of `window_rows` rows
// whose top is the buffer's row `window_top`, and the cursor's size and
// visibility.
struct ConsoleShape {
    SHORT buffer_rows = 300;
    SHORT window_rows = SCREEN_ROWS;
    SHORT window_top = 0;
    CONSOLE_CURSOR_INFO cursor{25, TRUE};
};

// Makes a new console of that shape, light grey on black, and attaches to
// it. `self` is this program, which hosts it while it starts.
bool open_new_console(const wchar_t* self, ConsoleChild& child, std::wstring& error, const ConsoleShape& shape = {});
// Starts `command_line` in the current directory with that console as its
// standard handles, or `output` (a handle it inherits) for standard output
// and error where given.
bool start_program(std::wstring command_line, ConsoleChild& child, std::wstring& error,
                   HANDLE output = INVALID_HANDLE_VALUE);
// Both. Each returns false with the reason in `error`.
bool start_in_new_console(const wchar_t* self, std::wstring command_line, ConsoleChild& child, std::wstring& error,
                          const ConsoleShape& shape = {});
// Blanks the whole buffer and puts the cursor at the top left.
void clear_console(const ConsoleChild& child);

// The console's host when `--hold` is the driver's only argument: it only
// keeps the new console alive until the driver has attached to it.
[[noreturn]] void hold_console();

bool send_keys(const ConsoleChild& child, std::span<const Key> keys);
Screen read_screen(const ConsoleChild& child, SHORT top = 0);
// The same from the window's top.
Screen read_window(const ConsoleChild& child);
// One row's characters: cheaper to poll.
std::wstring read_row(const ConsoleChild& child, int row);
// Makes the window columns x rows, at the top of a buffer as wide.
bool resize_console(const ConsoleChild& child, int columns, int rows);
// Makes the window 80 x rows with its top on the buffer's row `top`, the
// buffer as it is.
bool set_window(const ConsoleChild& child, SHORT top, SHORT rows);
ConsoleModes read_modes(const ConsoleChild& child);

// Ctrl+C to every process of the console, the driver ignoring its own copy.
bool send_ctrl_c();
// Ctrl+Break or a close, delivered as the console delivers them: a thread
// in the program that runs its control handlers.
bool send_control_event(const ConsoleChild& child, DWORD event);

// The exit status, or false when the program has not ended by the deadline
// (it is then ended).
bool wait_exit(const ConsoleChild& child, DWORD milliseconds, DWORD& status);
