#include "app/pen_setup.hpp"

#include <csignal>

#include <unistd.h>

#include "console/console.hpp"
#include "console/signals.hpp"
#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"
#include "form/form_layout.hpp"
#include "form/save_pen_table.hpp"
#include "form/status_line.hpp"
#include "pens/load_pen_table.hpp"

int pen_setup(const SessionOptions& options)
{
    ConsoleSession session(STDIN_FILENO, STDOUT_FILENO, options);
    draw_pen_form();
    if (load_pen_table().result == PenLoadResult::LOADED)
        draw_pen_fields();
    bool saved = false;
    switch (edit_pen_fields()) {
    case EditEnd::ENTER: saved = save_pen_table(); break;
    case EditEnd::INPUT_ENDED: show_status("Input ended before ENTER; CONFIG.PEN not changed"); break;
    case EditEnd::INTERRUPTED:
        // After a hang-up there is no one left to read it.
        if (signals_interrupt() != SIGHUP)
            show_status("Interrupted; CONFIG.PEN not changed");
        break;
    }
    set_cursor(STATUS_ROW, 0);
    // A signal that came during the save was held back until now.
    signals_collect();
    session.finish();
    if (const int sig = signals_interrupt(); sig != 0)
        signals_die_by(sig);
    return saved ? 0 : 1;
}
