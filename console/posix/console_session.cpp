#include "console/console_session.hpp"

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include "console/color_choice.hpp"
#include "console/console_state.hpp"
#include "console/posix/locale_charset.hpp"
#include "console/posix/signals.hpp"
#include "console/posix/terminal.hpp"
#include "console/posix/terminal_guard.hpp"

namespace {

struct SessionStreams {
    int input_fd;
    int draw_fd;         // where the live form goes, or -1
    bool draw_fd_owned;  // opened for this session (the controlling terminal)
    int terminal_fd;     // the terminal put into raw mode, or -1
    bool text_copy;      // write the final screen as text to standard output
    bool utf8;
};

bool utf8_locale()
{
    const char* name = std::setlocale(LC_CTYPE, "");
    return locale_is_utf8(nl_langinfo(CODESET), name == nullptr ? "" : name);
}

SessionStreams choose_streams(int input_fd, int output_fd, const SessionOptions& options)
{
    SessionStreams s{input_fd, -1, false, -1, options.plain_text || !isatty(output_fd), utf8_locale()};
    if (options.plain_text)
        return s;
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

// The handlers are in place before the guard makes the terminal raw, so that
// no signal in between can end the process and leave the terminal raw.
SessionStreams install_signals_and_choose_streams(int input_fd, int output_fd, const SessionOptions& options)
{
    signals_install();
    return choose_streams(input_fd, output_fd, options);
}

std::string_view env_value(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

void write_text_copy(int fd, const ScreenModel& model, bool utf8)
{
    std::array<char, SCREEN_COLUMNS * 4 + 1> line{};
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        std::size_t length = row_text(model, row, utf8, line);
        line[length++] = '\n';
        if (!write_all(fd, line.data(), length))
            return;
    }
}

SessionStreams session_streams{};
std::optional<TerminalGuard> session_guard;

}  // namespace

ConsoleSession::ConsoleSession(const SessionOptions& options)
{
    session_streams = install_signals_and_choose_streams(STDIN_FILENO, STDOUT_FILENO, options);
    session_guard.emplace(session_streams.terminal_fd);
    const bool colors = session_streams.draw_fd >= 0 && colors_shown(options.color, isatty(session_streams.draw_fd),
                                                                     env_value("TERM"), env_value("NO_COLOR"));
    posix_terminal_start(console_state(),
                         {session_streams.input_fd, session_streams.draw_fd, session_streams.utf8, colors});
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
    const Console& c = console_state();
    posix_terminal_leave(c);
    restore_terminal();
    if (session_streams.draw_fd_owned)
        ::close(session_streams.draw_fd);
    signals_set_last_words(-1, "", 0);
    if (session_streams.text_copy)
        write_text_copy(STDOUT_FILENO, c.model, session_streams.utf8);
}

int ConsoleSession::end(int status)
{
    // A signal that came during the save was held back until now.
    signals_collect();
    finish();
    if (const int sig = signals_interrupt(); sig != 0)
        signals_die_by(sig);
    return status;
}

bool ConsoleSession::user_gone() const
{
    return signals_interrupt() == SIGHUP;
}
