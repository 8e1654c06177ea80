/*
 * Ties the form to the run's streams for the life of a session. The constructor picks the
 * descriptors, attaches the console and sets the text a crash would print; finish() takes this
 * down in order, called directly or by the destructor. In between, console_on_signal works on the
 * same global console and reaches the session's guard through active_guard.
 */
#include "console/console_session.hpp"

#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <span>
#include <string_view>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/console_state.hpp"
#include "console/signals.hpp"

namespace {

// Null until the constructor's last step and again once finish() has restored the terminal.
TerminalGuard* active_guard = nullptr;

bool locale_is_utf8()
{
    // A program starts in the "C" locale, so without this call nl_langinfo would not report the
    // user's character set.
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

SessionStreams choose_streams(int input_fd, int output_fd, const SessionOptions& options)
{
    SessionStreams s{input_fd, -1, false, -1, options.plain_text || !isatty(output_fd), locale_is_utf8()};
    if (options.plain_text)
        return s;
    // With standard output redirected but a user at the keys, the form goes to the controlling
    // terminal. If that cannot be opened, draw_fd stays negative and unowned, so finish() does not
    // close it.
    if (!s.text_copy) {
        s.draw_fd = output_fd;
    } else if (isatty(input_fd)) {
        s.draw_fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        s.draw_fd_owned = s.draw_fd >= 0;
    }
    if (isatty(input_fd))
        s.terminal_fd = input_fd;
    else if (s.draw_fd >= 0)
        s.terminal_fd = s.draw_fd;
    return s;
}

// Where a crash leaves the cursor: the start of row 24, as at a normal end,
// or a fresh line where row 24 does not fit.
void prepare_last_words(const TerminalOutput& out)
{
    std::string_view words = "\r\n";
    // Rows count from 1 in this sequence, so 25H is row 24 counted from 0. The words are string
    // literals, so the pointer stays good for the whole run.
    if (output_fits(out))
        words = out.rows > SCREEN_ROWS - 1 ? "\x1b[25H" : "\x1b[24H\r\n";
    signals_set_last_words(out.fd, words.data(), words.size());
}

// Takes the terminal's size, and with it where a crash would leave the cursor.
void update_terminal_size(TerminalOutput& out)
{
    // A failed call or a zero size leaves the earlier rows and columns in force.
    winsize size{};
    if (out.fd >= 0 && ioctl(out.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        out.rows = size.ws_row;
        out.columns = size.ws_col;
    }
    prepare_last_words(out);
}

std::size_t row_glyphs(const ScreenModel& model, int row, bool utf8, std::span<char> out)
{
    std::size_t length = 0;
    for (int column = 0; column < model_row_length(model, row); ++column) {
        std::array<char, 4> glyph{};
        const std::size_t n =
            cell_glyph(model.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)], utf8, glyph);
        std::memcpy(out.data() + length, glyph.data(), n);
        length += n;
    }
    return length;
}

void write_text_copy(int fd, const ScreenModel& model, bool utf8)
{
    // Each cell takes at most four bytes, and one more is kept for the line feed.
    std::array<char, SCREEN_COLUMNS * 4 + 1> line{};
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        std::size_t length = row_glyphs(model, row, utf8, line);
        line[length++] = '\n';
        if (!write_all(fd, line.data(), length))
            return;
    }
}

// Puts the terminal's cursor at the start of the bottom row, for the shell's
// prompt; when that row holds a message, on a fresh line below it instead.
void leave_cursor_below_form(TerminalOutput& out, const ScreenModel& model)
{
    const int bottom = SCREEN_ROWS - 1;
    const bool message = model_row_length(model, bottom) > 0;
    if (!output_fits(out)) {
        output_append(out, "\r\n", 2);
    } else if (out.rows > bottom) {
        output_move(out, model, bottom, 0);
        if (message)
            output_append(out, "\r\n", 2);
    } else {
        // The bottom row was never shown: scroll the form up one line for it.
        output_move(out, model, out.rows - 1, 0);
        output_append(out, "\r\n", 2);
        std::array<char, SCREEN_COLUMNS * 4> text{};
        output_append(out, text.data(), row_glyphs(model, bottom, out.utf8, text));
        if (message)
            output_append(out, "\r\n", 2);
        // The row's text was appended without output_move, so the remembered cursor position no
        // longer holds.
        out.cursor_known = false;
    }
    output_flush(out);
}

}  // namespace

// guard_ is built from streams_, so streams_ must stay declared before it in the class.
ConsoleSession::ConsoleSession(int input_fd, int output_fd, const SessionOptions& options)
    : output_fd_(output_fd), streams_(choose_streams(input_fd, output_fd, options)), guard_(streams_.terminal_fd)
{
    signals_install();
    console_attach(streams_.input_fd, streams_.draw_fd, streams_.utf8);
    update_terminal_size(console_state().output);
    active_guard = &guard_;
}

ConsoleSession::~ConsoleSession()
{
    finish();
}

void ConsoleSession::finish()
{
    if (finished_)
        return;
    finished_ = true;
    Console& c = console_state();
    // The cursor is placed while the drawing descriptor is still open. Only then is it closed and
    // forgotten, here and in the last words, so that nothing writes to a reused number. The text
    // copy comes last, after the form is done with the terminal.
    leave_cursor_below_form(c.output, c.model);
    restore_terminal();
    active_guard = nullptr;
    if (streams_.draw_fd_owned)
        ::close(streams_.draw_fd);
    c.output.fd = -1;
    signals_set_last_words(-1, "", 0);
    if (streams_.text_copy)
        write_text_copy(output_fd_, c.model, streams_.utf8);
}

bool console_on_signal(SignalEvent event)
{
    Console& c = console_state();
    // When signals_suspend_self returns, SUSPEND runs on through the cases below: raw mode again,
    // then the size, which may have changed meanwhile, then a full redraw.
    switch (event) {
    case SignalEvent::INTERRUPT: return true;
    case SignalEvent::SUSPEND:
        leave_cursor_below_form(c.output, c.model);
        restore_terminal();
        signals_suspend_self();
        [[fallthrough]];
    case SignalEvent::RESUMED:
        if (active_guard != nullptr)
            active_guard->reenter_raw_mode();
        [[fallthrough]];
    case SignalEvent::RESIZE:
        update_terminal_size(c.output);
        output_redraw(c.output, c.model);
        return false;
    case SignalEvent::NONE: break;
    }
    return false;
}
