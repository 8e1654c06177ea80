#include "app/pen_setup.hpp"

#include <unistd.h>

#include "console/console.hpp"
#include "console/console_session.hpp"
#include "console/signals.hpp"
#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"
#include "form/form_layout.hpp"
#include "form/save_pen_table.hpp"
#include "form/status_line.hpp"
#include "pens/load_pen_table.hpp"

int pen_setup(ColorMode color)
{
    ConsoleSession session(STDIN_FILENO, STDOUT_FILENO, SessionOptions{.color = color});
    draw_pen_form();
    load_pen_table();
    bool saved = false;
    switch (edit_pen_fields()) {
    case EditEnd::ENTER: saved = save_pen_table(); break;
    case EditEnd::INPUT_ENDED: show_status("Input ended before ENTER; CONFIG.PEN not changed"); break;
    case EditEnd::INTERRUPTED: break;
    }
    set_cursor(STATUS_ROW, 0);
    // A signal that came during the save was held back until now.
    signals_collect();
    session.finish();
    if (const int sig = signals_interrupt(); sig != 0)
        signals_die_by(sig);
    return saved ? 0 : 1;
}
