/*
 * Gives a test program a console of its own and then plays the user at it. A helper process
 * creates the console, the driver attaches to it, shapes it and opens its input and output, and
 * the program is started on those same handles. After that the driver writes key events to the
 * input, reads cells, cursor and modes from the output, sends stops and waits for the exit. The
 * handles travel in ConsoleChild, so a console must be opened before the other calls that take
 * one. The driver's own output handle is fetched before it changes consoles and kept for its
 * messages.
 */
#include "tests/windows/console_driver.hpp"

#include <algorithm>

namespace {

HANDLE driver_output = INVALID_HANDLE_VALUE;

constexpr SHORT BUFFER_ROWS = 300;

BOOL WINAPI ignore_control_event(DWORD)
{
    // TRUE marks the event as handled, so the default handler, which would end the driver, does
    // not run.
    return TRUE;
}

HANDLE open_console(const wchar_t* name)
{
    // The handles must be inheritable because start_program hands them to the program as its
    // standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                       0, nullptr);
}

std::wstring last_error(const wchar_t* what)
{
    // Windows keeps one error code per thread and later calls may replace it, so this belongs
    // right after the call that failed.
    return std::wstring(what) + L" failed, error " + std::to_wstring(GetLastError());
}

// Starts `--hold` in a console without a window (wine gives it a console
// host that needs no display) and attaches to that console.
bool join_new_console(const wchar_t* self, std::wstring& error)
{
    // The quotes keep a path with spaces in one piece. The command line is a string of its own
    // because CreateProcessW may write into that buffer.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --hold";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION host{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &host)) {
        error = last_error(L"starting the console's host");
        return false;
    }
    // A process can be attached to one console at a time, so AttachConsole would fail while the
    // driver still had its old one.
    FreeConsole();
    bool attached = false;
    // The host makes its console while it starts; until then there is none
    // to attach to.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (!(attached = AttachConsole(host.dwProcessId)) && GetTickCount64() < deadline) {
        Sleep(5);
    }
    if (!attached) {
        // Taken before the clean-up below, whose calls may change the last error.
        error = last_error(L"AttachConsole");
    }
    // Once the driver is attached, the console lives on without its host. The host is ended after
    // a failed attach too, since it would otherwise sleep for ever.
    TerminateProcess(host.hProcess, 0);
    WaitForSingleObject(host.hProcess, 5000);
    CloseHandle(host.hProcess);
    CloseHandle(host.hThread);
    return attached;
}

// The window columns x rows at the top of a buffer as wide and buffer_rows
// high. The window must fit in the buffer at every step.
bool shape_console(const ConsoleChild& child, int columns, int rows, int buffer_rows)
{
    const SHORT w = static_cast<SHORT>(columns);
    const SHORT h = static_cast<SHORT>(rows);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(child.output, &info);
    const SMALL_RECT window{0, 0, static_cast<SHORT>(w - 1), static_cast<SHORT>(h - 1)};
    // The part of the wanted window that already fits in the present buffer. Going from a 60x300
    // buffer to a 79x24 window, this is 60x24; the buffer then becomes 79x300 and the window can
    // take its full 79x24.
    const SMALL_RECT fitting{0, 0, static_cast<SHORT>(std::min(info.dwSize.X, w) - 1),
                             static_cast<SHORT>(std::min(info.dwSize.Y, h) - 1)};
    // The order matters: a buffer cannot be made smaller than its window, nor a window larger than
    // its buffer. The first failing step ends the chain, leaving its error for the caller to
    // report.
    return SetConsoleWindowInfo(child.output, TRUE, &fitting) &&
           SetConsoleScreenBufferSize(child.output, COORD{w, static_cast<SHORT>(buffer_rows)}) &&
           SetConsoleWindowInfo(child.output, TRUE, &window);
}

}  // namespace

// `row` counts from the top of the captured screen, not of the buffer, and trailing blanks are
// kept.
std::wstring Screen::row_text(int row) const
{
    std::wstring text;
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
        text += at(row, column).Char.UnicodeChar;
    }
    return text;
}

void driver_log(std::wstring_view text)
{
    if (driver_output == INVALID_HANDLE_VALUE) {
        driver_output = GetStdHandle(STD_OUTPUT_HANDLE);
    }
    // One UTF-16 unit needs at most three bytes in UTF-8 (a surrogate pair takes four for its two
    // units), so the result always fits. Empty text gives no bytes and leaves just the handle
    // fetched above.
    std::string bytes(static_cast<std::size_t>(text.size()) * 3, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                      static_cast<int>(bytes.size()), nullptr, nullptr);
    DWORD written = 0;
    WriteFile(driver_output, bytes.data(), static_cast<DWORD>(n), &written, nullptr);
}

[[noreturn]] void hold_console()
{
    // The wait has no end; join_new_console terminates this process when it no longer needs it.
    Sleep(INFINITE);
    ExitProcess(0);
}

bool open_new_console(const wchar_t* self, ConsoleChild& child, std::wstring& error, const ConsoleShape& shape)
{
    driver_log(L"");  // keeps the standard output from before the new console
    if (!join_new_console(self, error)) {
        return false;
    }
    // A handler function is not inherited by child processes, whereas ignoring Ctrl+C through a
    // null handler is, and the program would then ignore it as well.
    SetConsoleCtrlHandler(ignore_control_event, TRUE);
    // These names reach the console now attached, whatever the driver's standard handles refer to.
    child.input = open_console(L"CONIN$");
    child.output = open_console(L"CONOUT$");
    if (child.input == INVALID_HANDLE_VALUE || child.output == INVALID_HANDLE_VALUE) {
        error = last_error(L"opening CONIN$ and CONOUT$");
        return false;
    }
    // The window is first shaped at the buffer's top and only then moved down. A top of 276 with
    // 24 rows ends on row 299, the last of a 300-row buffer.
    if (!shape_console(child, SCREEN_COLUMNS, shape.window_rows, shape.buffer_rows) ||
        !set_window(child, shape.window_top, shape.window_rows)) {
        error = last_error(L"shaping the console");
        return false;
    }
    SetConsoleTextAttribute(child.output, 0x07);
    SetConsoleCursorInfo(child.output, &shape.cursor);
    // A shell's cursor is in its window: there the program starts.
    SetConsoleCursorPosition(child.output, COORD{0, shape.window_top});
    return true;
}

bool start_program(std::wstring command_line, ConsoleChild& child, std::wstring& error, HANDLE output)
{
    // Read before the program exists, so that nothing it changes can slip into the state its end
    // is compared with.
    child.before = read_modes(child);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child.input;
    startup.hStdOutput = output != INVALID_HANDLE_VALUE ? output : child.output;
    startup.hStdError = startup.hStdOutput;
    PROCESS_INFORMATION info{};
    // With no application name the program is taken from the command line, so its path needs
    // quotes if it has spaces. TRUE lets the standard handles be inherited, and with no creation
    // flags the program shares the driver's console.
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        error = last_error(L"CreateProcessW");
        return false;
    }
    CloseHandle(info.hThread);
    // The same child may start a second program; the handle of the earlier one is released first.
    if (child.process) {
        CloseHandle(child.process);
    }
    child.process = info.hProcess;
    child.process_id = info.dwProcessId;
    return true;
}

bool start_in_new_console(const wchar_t* self, std::wstring command_line, ConsoleChild& child, std::wstring& error,
                          const ConsoleShape& shape)
{
    return open_new_console(self, child, error, shape) && start_program(std::move(command_line), child, error);
}

void clear_console(const ConsoleChild& child)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(child.output, &info);
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD written = 0;
    // A fill runs on from the end of one row to the next, so one call covers the whole buffer.
    FillConsoleOutputCharacterW(child.output, L' ', cells, COORD{0, 0}, &written);
    FillConsoleOutputAttribute(child.output, 0x07, cells, COORD{0, 0}, &written);
    SetConsoleCursorPosition(child.output, COORD{0, 0});
}

bool send_keys(const ConsoleChild& child, std::span<const Key> keys)
{
    for (const Key& key : keys) {
        // Each keystroke is a press followed by a release; the repeat count goes on the press
        // alone.
        std::array<INPUT_RECORD, 2> records{};
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].EventType = KEY_EVENT;
            KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
            event.bKeyDown = i == 0;
            event.wRepeatCount = i == 0 ? key.repeat : 1;
            event.wVirtualKeyCode = key.virtual_key;
            event.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key.virtual_key, MAPVK_VK_TO_VSC));
            event.uChar.UnicodeChar = key.character;
            event.dwControlKeyState = key.control_state;
        }
        DWORD written = 0;
        // A partial write counts as a failure too. Keys sent before it stay in the console's
        // input.
        if (!WriteConsoleInputW(child.input, records.data(), static_cast<DWORD>(records.size()), &written) ||
            written != records.size()) {
            return false;
        }
    }
    return true;
}

Screen read_screen(const ConsoleChild& child, SHORT top)
{
    Screen screen;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(child.output, &info);
    screen.top = top;
    // With 300 buffer rows a top of 276 leaves 24 rows, and a top at or past the end leaves 0, in
    // which case nothing is read and the cells stay zero.
    screen.rows = std::clamp(info.dwSize.Y - top, 0, SCREEN_ROWS);
    screen.cursor = info.dwCursorPosition;
    screen.window = info.srWindow;
    if (screen.rows > 0) {
        SMALL_RECT region{0, top, SCREEN_COLUMNS - 1, static_cast<SHORT>(top + screen.rows - 1)};
        ReadConsoleOutputW(child.output, screen.cells.data(), COORD{SCREEN_COLUMNS, SCREEN_ROWS}, COORD{0, 0}, &region);
    }
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(child.output, &cursor);
    screen.cursor_visible = cursor.bVisible;
    screen.cursor_size = cursor.dwSize;
    return screen;
}

Screen read_window(const ConsoleChild& child)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(child.output, &info);
    Screen screen = read_screen(child, info.srWindow.Top);
    // No more than the window shows.
    screen.rows = std::min(screen.rows, info.srWindow.Bottom - info.srWindow.Top + 1);
    return screen;
}

std::wstring read_row(const ConsoleChild& child, int row)
{
    std::array<CHAR_INFO, SCREEN_COLUMNS> cells{};
    SMALL_RECT region{0, static_cast<SHORT>(row), SCREEN_COLUMNS - 1, static_cast<SHORT>(row)};
    ReadConsoleOutputW(child.output, cells.data(), COORD{SCREEN_COLUMNS, 1}, COORD{0, 0}, &region);
    std::wstring text;
    for (const CHAR_INFO& cell : cells) {
        text += cell.Char.UnicodeChar;
    }
    return text;
}

bool resize_console(const ConsoleChild& child, int columns, int rows)
{
    // A window on a taller buffer, as a console usually is, so that a line
    // end on the last row scrolls the buffer's rows below the form, not the
    // form.
    return shape_console(child, columns, rows, BUFFER_ROWS);
}

bool set_window(const ConsoleChild& child, SHORT top, SHORT rows)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(child.output, &info);
    // The edges are inclusive, hence the minus ones. The width is the buffer's own, and a window
    // reaching past the buffer's last row makes the call fail.
    const SMALL_RECT window{0, top, static_cast<SHORT>(info.dwSize.X - 1), static_cast<SHORT>(top + rows - 1)};
    return SetConsoleWindowInfo(child.output, TRUE, &window);
}

ConsoleModes read_modes(const ConsoleChild& child)
{
    ConsoleModes modes;
    GetConsoleMode(child.input, &modes.input_mode);
    GetConsoleMode(child.output, &modes.output_mode);
    GetConsoleCursorInfo(child.output, &modes.cursor);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(child.output, &info);
    modes.attributes = info.wAttributes;
    return modes;
}

bool send_ctrl_c()
{
    // Group 0 means every process sharing the console, the driver among them, which is why
    // open_new_console installs its handler first.
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

bool send_control_event(const ConsoleChild& child, DWORD event)
{
    // kernel32 lies at the same address in every process of a session.
    auto* routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
    if (!routine) {
        return false;
    }
    // The event code travels as the thread's parameter. Success means that the thread was started,
    // not that the program has already dealt with the event.
    HANDLE thread = CreateRemoteThread(child.process, nullptr, 0, routine,
                                       reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    if (!thread) {
        return false;
    }
    CloseHandle(thread);
    return true;
}

bool wait_exit(const ConsoleChild& child, DWORD milliseconds, DWORD& status)
{
    if (WaitForSingleObject(child.process, milliseconds) != WAIT_OBJECT_0) {
        // `status` is left unset on this path. The second wait gives the ended process time to be
        // gone before the caller looks at what it left; a timeout of 0 ends a program still
        // running at once.
        TerminateProcess(child.process, 99);
        WaitForSingleObject(child.process, 5000);
        return false;
    }
    return GetExitCodeProcess(child.process, &status);
}
