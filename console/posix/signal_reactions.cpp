#include "console/posix/signal_reactions.hpp"

#include <array>
#include <string_view>

#include <sys/ioctl.h>

#include "console/posix/terminal_guard.hpp"

namespace {

// Where a crash leaves the cursor: the start of row 24, as at a normal end,
// or a fresh line where row 24 does not fit; in the default colours, should
// it come in the middle of a colour bar.
void prepare_last_words(const TerminalOutput& out)
{
    std::string_view words = "\x1b[m\r\n";
    if (output_fits(out))
        words = out.rows > SCREEN_ROWS - 1 ? "\x1b[m\x1b[25H" : "\x1b[m\x1b[24H\r\n";
    signals_set_last_words(out.fd, words.data(), words.size());
}

}  // namespace

void update_terminal_size(TerminalOutput& out)
{
    // Not in POSIX.1-2008, yet every system this runs on has it; without it
    // the terminal is taken to be 80x25.
#ifdef TIOCGWINSZ
    winsize size{};
    if (out.fd >= 0 && ioctl(out.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        out.rows = size.ws_row;
        out.columns = size.ws_col;
    }
#endif
    prepare_last_words(out);
}

void leave_cursor_below_form(TerminalOutput& out, const ScreenModel& model)
{
    const int bottom = SCREEN_ROWS - 1;
    const bool message = model_row_length(model, bottom) > 0;
    // Whatever the terminal was left with, the shell's prompt is not coloured.
    output_reset_attributes(out);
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
        output_append(out, text.data(), row_text(model, bottom, out.utf8, text));
        if (message)
            output_append(out, "\r\n", 2);
        out.cursor_known = false;
    }
    output_flush(out);
}

bool react_to_signal(TerminalOutput& out, const ScreenModel& model, SignalEvent event)
{
    switch (event) {
    case SignalEvent::INTERRUPT: return true;
    case SignalEvent::SUSPEND:
        leave_cursor_below_form(out, model);
        restore_terminal();
        signals_suspend_self();
        [[fallthrough]];
    case SignalEvent::RESUMED: reenter_raw_mode(); [[fallthrough]];
    case SignalEvent::RESIZE:
        update_terminal_size(out);
        output_redraw(out, model);
        return false;
    case SignalEvent::NONE: break;
    }
    return false;
}
