#include "app/pen_setup.hpp"

#include "console/console.hpp"
#include "console/console_session.hpp"
#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"
#include "form/form_layout.hpp"
#include "form/save_pen_table.hpp"
#include "form/show_load_error.hpp"
#include "form/show_pen_table.hpp"
#include "form/status_line.hpp"
#include "pens/load_pen_table.hpp"

int pen_setup(const SessionOptions& options)
{
    ConsoleSession session(options);
    draw_pen_form();
    const PenLoad load = load_pen_table();
    if (load.result == PenLoadResult::LOADED)
        show_pen_table();
    show_load_error(load);
    bool saved = false;
    switch (edit_pen_fields()) {
    case EditEnd::ENTER: saved = save_pen_table(load.name); break;
    case EditEnd::INPUT_ENDED: show_status("Input ended before ENTER; CONFIG.PEN not changed"); break;
    case EditEnd::INTERRUPTED:
        // After a hang-up there is no one left to read it.
        if (!session.user_gone())
            show_status("Interrupted; CONFIG.PEN not changed");
        break;
    }
    set_cursor(STATUS_ROW, 0);
    return session.end(saved ? 0 : 1);
}
