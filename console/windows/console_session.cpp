#include "console/console_session.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <windows.h>

#include "console/color_choice.hpp"
#include "console/console_state.hpp"
#include "console/screen/cell_text.hpp"
#include "console/standard_streams.hpp"
#include "console/windows/terminal.hpp"

namespace {

// The console's settings as the run found them. The control handler runs on
// a thread of its own and must reach them, so they are file statics; the
// guard decides when they are saved and put back, and restore_console() is
// the one place that puts them back.
struct SavedConsole {
    HANDLE input = INVALID_HANDLE_VALUE;
    DWORD input_mode = 0;
    HANDLE output = INVALID_HANDLE_VALUE;
    DWORD output_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    WORD attribute = 0x07;
};
SavedConsole saved;
std::atomic<bool> changed{false};
std::atomic<bool> window_closed{false};
HANDLE finished_event = nullptr;

void restore_console() noexcept
{
    if (!changed.exchange(false))
        return;
    if (saved.input != INVALID_HANDLE_VALUE)
        SetConsoleMode(saved.input, saved.input_mode);
    if (saved.output != INVALID_HANDLE_VALUE) {
        SetConsoleMode(saved.output, saved.output_mode);
        SetConsoleCursorInfo(saved.output, &saved.cursor);
        SetConsoleTextAttribute(saved.output, saved.attribute);
    }
}

class ConsoleGuard {
public:
    // Saves the modes of the console input and screen buffer given (either
    // may be none), reads keys as key events and shows the cursor.
    ConsoleGuard(HANDLE input, HANDLE output)
    {
        saved = SavedConsole{};
        if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &saved.input_mode))
            saved.input = input;
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &saved.output_mode) &&
            GetConsoleCursorInfo(output, &saved.cursor) && GetConsoleScreenBufferInfo(output, &info)) {
            saved.output = output;
            saved.attribute = info.wAttributes;
        }
        changed = true;
        // No line editing or echo, and Ctrl+C as a key; the window's size
        // changes come as events.
        if (saved.input != INVALID_HANDLE_VALUE)
            SetConsoleMode(saved.input, ENABLE_WINDOW_INPUT);
        if (saved.output != INVALID_HANDLE_VALUE) {
            CONSOLE_CURSOR_INFO shown = saved.cursor;
            shown.bVisible = TRUE;
            SetConsoleCursorInfo(saved.output, &shown);
        }
    }
    ~ConsoleGuard() { restore_console(); }
    ConsoleGuard(const ConsoleGuard&) = delete;
    ConsoleGuard& operator=(const ConsoleGuard&) = delete;
};

BOOL WINAPI on_control(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: windows_terminal_request_stop(CTRL_C_STATUS); return TRUE;
    case CTRL_BREAK_EVENT: windows_terminal_request_stop(CTRL_BREAK_STATUS); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns: let the run end first, without
        // saving (or finish the save it is in), and the main thread end the
        // process with the run's status; the console is given back if not.
        window_closed = true;
        windows_terminal_request_stop(WINDOW_CLOSED_STATUS);
        if (finished_event != nullptr && WaitForSingleObject(finished_event, CLOSE_WAIT_MS) == WAIT_OBJECT_0)
            Sleep(CLOSE_WAIT_MS);
        restore_console();
        return FALSE;
    default: return FALSE;
    }
}

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

WindowsInput input_kind(HANDLE input)
{
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return WindowsInput::NONE;
    if (is_console(input))
        return WindowsInput::CONSOLE;
    switch (GetFileType(input)) {
    case FILE_TYPE_PIPE: return WindowsInput::PIPE;
    case FILE_TYPE_DISK:
    case FILE_TYPE_CHAR: return WindowsInput::FILE;
    default: return WindowsInput::NONE;
    }
}

std::string_view env_value(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

struct SessionHandles {
    WindowsTerminalSetup setup;
    bool output_owned = false;  // CONOUT$, opened for this session
    bool text_copy = false;
};

SessionHandles choose_handles(const SessionOptions& options)
{
    SessionHandles s;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    s.setup.input = input;
    s.setup.input_kind = input_kind(input);
    s.text_copy = options.plain_text || !is_console(output);
    if (options.plain_text)
        return s;
    if (!s.text_copy) {
        s.setup.output = output;
    } else if (s.setup.input_kind == WindowsInput::CONSOLE) {
        // Keys from the console and the screen elsewhere: the form goes to
        // the console's own screen buffer.
        s.setup.output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        s.output_owned = s.setup.output != INVALID_HANDLE_VALUE;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (s.setup.output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(s.setup.output, &info))
        s.setup.plain_attribute = info.wAttributes;
    // TERM speaks of control sequences, which the console is not drawn with.
    s.setup.colors =
        s.setup.output != INVALID_HANDLE_VALUE && colors_shown(options.color, true, "", env_value("NO_COLOR"));
    return s;
}

// The handler is in place before the guard changes the console, so that no
// Ctrl+Break in between can end the process and leave it changed.
SessionHandles install_handler_and_choose_handles(const SessionOptions& options)
{
    if (finished_event == nullptr)
        finished_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_control, TRUE);
    return choose_handles(options);
}

void write_text_copy(const ScreenModel& model)
{
    std::array<char, SCREEN_COLUMNS * 4 + 1> line{};
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        std::size_t length = row_text(model, row, true, line);
        line[length++] = '\n';
        if (!write_standard(STANDARD_OUTPUT, {line.data(), length}))
            return;
    }
}

SessionHandles session_handles{};
std::optional<ConsoleGuard> session_guard;

}  // namespace

ConsoleSession::ConsoleSession(const SessionOptions& options)
{
    session_handles = install_handler_and_choose_handles(options);
    const WindowsTerminalSetup& setup = session_handles.setup;
    session_guard.emplace(setup.input_kind == WindowsInput::CONSOLE ? setup.input : INVALID_HANDLE_VALUE, setup.output);
    windows_terminal_start(console_state(), setup);
}

ConsoleSession::~ConsoleSession()
{
    finish();
    session_guard.reset();
}

void ConsoleSession::finish()
{
    if (finished_)
        return;
    finished_ = true;
    Console& c = console_state();
    windows_terminal_leave(c);
    restore_console();
    if (session_handles.output_owned)
        CloseHandle(session_handles.setup.output);
    if (session_handles.text_copy)
        write_text_copy(c.model);
    if (finished_event != nullptr)
        SetEvent(finished_event);
}

int ConsoleSession::end(int status)
{
    finish();
    if (const int stop = windows_terminal_stop_status(); stop != 0)
        return stop;
    return status;
}

bool ConsoleSession::user_gone() const
{
    return window_closed.load();
}
