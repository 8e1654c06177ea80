#include "console/terminal.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include "console/keys/key_event.hpp"
#include "console/screen/console_cells.hpp"
#include "console/too_small.hpp"
#include "console/windows/terminal.hpp"

static_assert(VKEY_BACK == VK_BACK && VKEY_RETURN == VK_RETURN && VKEY_CANCEL == VK_CANCEL && VKEY_LEFT == VK_LEFT &&
              VKEY_UP == VK_UP && VKEY_RIGHT == VK_RIGHT && VKEY_DOWN == VK_DOWN && VKEY_6 == '6' &&
              VKEY_OEM_MINUS == VK_OEM_MINUS);
static_assert(STATE_RIGHT_ALT == RIGHT_ALT_PRESSED && STATE_LEFT_ALT == LEFT_ALT_PRESSED &&
              STATE_RIGHT_CTRL == RIGHT_CTRL_PRESSED && STATE_LEFT_CTRL == LEFT_CTRL_PRESSED &&
              STATE_SHIFT == SHIFT_PRESSED && STATE_NUMLOCK == NUMLOCK_ON && STATE_ENHANCED == ENHANCED_KEY);

namespace {

// How often a wait for keys looks at the window's size: the console tells
// of a new buffer size, not always of a new window size.
constexpr DWORD WINDOW_CHECK_MS = 200;

struct WindowsTerminal {
    WindowsTerminalSetup setup{};
    // Where the form's top-left cell is in the screen buffer, and the
    // window's size.
    SHORT top = 0;
    SHORT left = 0;
    int rows = SCREEN_ROWS;
    int columns = SCREEN_COLUMNS;
    ConsoleCells drawn = unknown_cells();  // what the form's cells hold
    bool notice_shown = false;
    COORD cursor{-1, -1};  // where the console's cursor was put last
    KeyCode repeat_key = KEY_UNMAPPED;
    WORD repeats = 0;  // more of repeat_key, from one held-down event
};

WindowsTerminal term;
std::array<CHAR_INFO, SCREEN_ROWS * SCREEN_COLUMNS> cell_buffer{};
std::atomic<int> stop_status{0};
// Set by a request to stop, so that a wait ends at once; never reset.
HANDLE stop_event = nullptr;

bool drawing()
{
    return term.setup.output != INVALID_HANDLE_VALUE;
}

std::int64_t now_ms()
{
    return static_cast<std::int64_t>(GetTickCount64());
}

ConsoleCells blank_cells()
{
    ConsoleCells cells{};
    for (auto& row : cells)
        row.fill(ConsoleCell{u' ', term.setup.plain_attribute});
    return cells;
}

// Blanks the window in the console's own attribute.
void clear_window()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(term.setup.output, &info))
        return;
    const COORD from{0, info.srWindow.Top};
    const auto count = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(term.rows);
    DWORD done = 0;
    FillConsoleOutputCharacterW(term.setup.output, L' ', count, from, &done);
    FillConsoleOutputAttribute(term.setup.output, term.setup.plain_attribute, count, from, &done);
    term.drawn = blank_cells();
}

// Takes the window's size and place; a new one puts the form at the
// window's top-left and draws it again. A window scrolled, or made smaller
// and larger again, may have the same size and another top.
void update_window()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(term.setup.output, &info))
        return;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows == term.rows && columns == term.columns && info.srWindow.Top == term.top &&
        info.srWindow.Left == term.left)
        return;
    term.rows = rows;
    term.columns = columns;
    term.top = info.srWindow.Top;
    term.left = info.srWindow.Left;
    term.notice_shown = false;
    clear_window();
}

void place_cursor(int row, int column)
{
    const COORD at{static_cast<SHORT>(term.left + column), static_cast<SHORT>(term.top + row)};
    if (at.X == term.cursor.X && at.Y == term.cursor.Y)
        return;
    if (SetConsoleCursorPosition(term.setup.output, at))
        term.cursor = at;
}

void show_notice()
{
    if (!term.notice_shown) {
        clear_window();
        std::array<char, 80> notice{};
        const std::size_t length = too_small_notice(term.rows, term.columns, notice);
        std::array<CHAR_INFO, 80> cells{};
        for (std::size_t i = 0; i < length; ++i) {
            cells[i].Char.UnicodeChar = static_cast<WCHAR>(notice[i]);
            cells[i].Attributes = term.setup.plain_attribute;
        }
        SMALL_RECT region{term.left, term.top, static_cast<SHORT>(term.left + std::max<std::size_t>(length, 1) - 1),
                          term.top};
        if (length > 0)
            WriteConsoleOutputW(term.setup.output, cells.data(), COORD{80, 1}, COORD{0, 0}, &region);
        // Whatever the form had drawn is gone.
        term.drawn = unknown_cells();
        term.notice_shown = true;
        place_cursor(0, static_cast<int>(length));
    }
}

CHAR_INFO char_info(const ConsoleCell& cell)
{
    CHAR_INFO out{};
    out.Char.UnicodeChar = static_cast<WCHAR>(cell.character);
    out.Attributes = cell.attribute;
    return out;
}

// Writes the cells that differ from what was drawn, in one call, and puts
// the cursor where the model has it.
void draw(const Console& c)
{
    if (!drawing())
        return;
    update_window();
    if (!form_fits(term.rows, term.columns)) {
        show_notice();
        return;
    }
    if (term.notice_shown) {
        clear_window();
        term.notice_shown = false;
    }
    const ConsoleCells wanted = console_cells(c.model, term.setup.colors, term.setup.plain_attribute);
    if (const auto rect = changed_rect(term.drawn, wanted)) {
        for (int row = rect->top; row <= rect->bottom; ++row) {
            for (int column = rect->left; column <= rect->right; ++column)
                cell_buffer[static_cast<std::size_t>(row * SCREEN_COLUMNS + column)] =
                    char_info(wanted[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
        }
        SMALL_RECT region{static_cast<SHORT>(term.left + rect->left), static_cast<SHORT>(term.top + rect->top),
                          static_cast<SHORT>(term.left + rect->right), static_cast<SHORT>(term.top + rect->bottom)};
        WriteConsoleOutputW(term.setup.output, cell_buffer.data(), COORD{SCREEN_COLUMNS, SCREEN_ROWS},
                            COORD{static_cast<SHORT>(rect->left), static_cast<SHORT>(rect->top)}, &region);
        // Cells the buffer has no room for are taken as drawn too, or every
        // flush would try them again.
        for (int row = rect->top; row <= rect->bottom; ++row)
            for (int column = rect->left; column <= rect->right; ++column)
                term.drawn[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                    wanted[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    place_cursor(c.model.row, c.model.column);
}

// A line end where the cursor is, as the shell's own output would make it.
void new_line()
{
    DWORD done = 0;
    WriteConsoleW(term.setup.output, L"\r\n", 2, &done, nullptr);
}

// Row 24 of the form on the cursor's row.
void write_last_row(const Console& c)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(term.setup.output, &info))
        return;
    const ConsoleCells wanted = console_cells(c.model, term.setup.colors, term.setup.plain_attribute);
    std::array<CHAR_INFO, SCREEN_COLUMNS> cells{};
    for (std::size_t column = 0; column < cells.size(); ++column)
        cells[column] = char_info(wanted[SCREEN_ROWS - 1][column]);
    const SHORT row = info.dwCursorPosition.Y;
    SMALL_RECT region{term.left, row, static_cast<SHORT>(term.left + SCREEN_COLUMNS - 1), row};
    WriteConsoleOutputW(term.setup.output, cells.data(), COORD{SCREEN_COLUMNS, 1}, COORD{0, 0}, &region);
}

// A file is always ready.
void read_file(KeyInput& in)
{
    DWORD got = 0;
    if (!ReadFile(term.setup.input, in.bytes.data(), static_cast<DWORD>(in.bytes.size()), &got, nullptr) || got == 0) {
        in.ended = true;
        return;
    }
    in.next = 0;
    in.count = got;
    in.read_ms = now_ms();
}

// The milliseconds left until the decoder's deadline, or `most` without one.
DWORD wait_for_decoder(const KeyInput& in, DWORD most)
{
    if (const auto deadline = decoder_deadline(in.decoder))
        return static_cast<DWORD>(std::clamp<std::int64_t>(*deadline - now_ms(), 0, ESCAPE_WAIT_MS));
    return most;
}

// A pipe is read by a thread of its own, so that the wait for its bytes can
// also end at the decoder's deadline or a request to stop: not every system
// that runs this answers PeekNamedPipe for a pipe (wine does not, for the
// POSIX pipe of a shell). One buffer, handed over by two events.
struct PipeReader {
    HANDLE thread = nullptr;
    HANDLE ready = nullptr;  // bytes are in `bytes`, or the pipe ended
    HANDLE taken = nullptr;  // the bytes were taken: read on
    std::array<std::uint8_t, 4096> bytes{};
    DWORD count = 0;
    bool ended = false;
};
PipeReader pipe_reader;

DWORD WINAPI read_pipe_thread(void*)
{
    for (;;) {
        DWORD got = 0;
        const BOOL ok = ReadFile(term.setup.input, pipe_reader.bytes.data(),
                                 static_cast<DWORD>(pipe_reader.bytes.size()), &got, nullptr);
        pipe_reader.count = ok ? got : 0;
        pipe_reader.ended = !ok || got == 0;
        SetEvent(pipe_reader.ready);
        if (pipe_reader.ended)
            return 0;
        WaitForSingleObject(pipe_reader.taken, INFINITE);
    }
}

void read_pipe(KeyInput& in)
{
    if (pipe_reader.thread == nullptr) {
        pipe_reader.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        pipe_reader.taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (pipe_reader.ready != nullptr && pipe_reader.taken != nullptr)
            pipe_reader.thread = CreateThread(nullptr, 0, read_pipe_thread, nullptr, 0, nullptr);
        if (pipe_reader.thread == nullptr) {
            in.ended = true;
            return;
        }
    }
    const std::array<HANDLE, 2> handles{pipe_reader.ready, stop_event};
    switch (WaitForMultipleObjects(2, handles.data(), FALSE, wait_for_decoder(in, INFINITE))) {
    case WAIT_OBJECT_0: break;
    case WAIT_TIMEOUT: decoder_expire(in.decoder, now_ms()); return;
    case WAIT_OBJECT_0 + 1: return;
    default: in.ended = true; return;
    }
    if (pipe_reader.ended) {
        in.ended = true;
        return;
    }
    std::copy_n(pipe_reader.bytes.begin(), pipe_reader.count, in.bytes.begin());
    in.next = 0;
    in.count = pipe_reader.count;
    in.read_ms = now_ms();
    SetEvent(pipe_reader.taken);
}

TerminalRead read_console(KeyInput& in)
{
    if (term.repeats > 0) {
        --term.repeats;
        return {TerminalEvent::KEY, term.repeat_key};
    }
    const std::array<HANDLE, 2> handles{term.setup.input, stop_event};
    switch (WaitForMultipleObjects(2, handles.data(), FALSE, drawing() ? WINDOW_CHECK_MS : INFINITE)) {
    case WAIT_OBJECT_0: break;
    case WAIT_OBJECT_0 + 1:
    case WAIT_TIMEOUT: return {};
    default: in.ended = true; return {};
    }
    // One record at a time, so that none after a key is lost.
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(term.setup.input, &record, 1, &got)) {
        in.ended = true;
        return {};
    }
    if (got == 0 || record.EventType != KEY_EVENT)
        return {};
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    const auto key = console_key(
        {k.bKeyDown != 0, k.wVirtualKeyCode, static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState});
    if (!key)
        return {};
    if (*key == KEY_INTERRUPTED) {
        windows_terminal_request_stop(CTRL_C_STATUS);
        return {TerminalEvent::STOP};
    }
    if (k.wRepeatCount > 1) {
        term.repeat_key = *key;
        term.repeats = static_cast<WORD>(k.wRepeatCount - 1);
    }
    return {TerminalEvent::KEY, *key};
}

}  // namespace

void windows_terminal_start(Console& c, const WindowsTerminalSetup& setup)
{
    term = WindowsTerminal{};
    term.setup = setup;
    if (stop_event == nullptr)
        stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    console_reset(c,
                  setup.input_kind == WindowsInput::NONE      ? KeySource::NONE
                  : setup.input_kind == WindowsInput::CONSOLE ? KeySource::TERMINAL
                                                              : KeySource::OTHER,
                  true);
    if (drawing()) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(setup.output, &info)) {
            term.top = info.srWindow.Top;
            term.left = info.srWindow.Left;
            term.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
            term.columns = info.srWindow.Right - info.srWindow.Left + 1;
        }
    }
}

void windows_terminal_request_stop(int status)
{
    int none = 0;
    stop_status.compare_exchange_strong(none, status);
    if (stop_event != nullptr)
        SetEvent(stop_event);
}

int windows_terminal_stop_status()
{
    return stop_status.load();
}

void windows_terminal_leave(const Console& c)
{
    if (!drawing())
        return;
    draw(c);
    if (!form_fits(term.rows, term.columns)) {
        new_line();
        return;
    }
    const int last = SCREEN_ROWS - 1;
    if (term.rows > last) {
        place_cursor(last, 0);
    } else {
        // Row 24 was never in the window: a line end on the window's last
        // row brings it in, scrolling the buffer where it has no row below,
        // the window where it has; the console keeps the cursor in view.
        place_cursor(term.rows - 1, 0);
        new_line();
        write_last_row(c);
    }
    // The shell's prompt must not write over the message on row 24.
    if (model_row_length(c.model, last) > 0)
        new_line();
}

void terminal_show_cell(const Console&, int, int) {}

void terminal_show_all(const Console&) {}

void terminal_clear(const Console&)
{
    if (drawing() && form_fits(term.rows, term.columns))
        clear_window();
}

TerminalRead terminal_read(Console& c)
{
    if (stop_status.load() != 0)
        return {TerminalEvent::STOP};
    draw(c);
    switch (term.setup.input_kind) {
    case WindowsInput::CONSOLE: return read_console(c.input);
    case WindowsInput::PIPE: read_pipe(c.input); break;
    case WindowsInput::FILE: read_file(c.input); break;
    case WindowsInput::NONE: c.input.ended = true; break;
    }
    return {};
}

bool terminal_keys_ignored(const Console& c)
{
    return key_ignored(c.input.from_terminal, drawing(), term.rows, term.columns);
}
