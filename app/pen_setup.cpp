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
    // What the form shows came from this; another program's change since is
    // saved over only at a second Enter, once row 24 has told of it.
    PenFileState seen = load.state;
    EditPosition position;
    bool told_of_change = false;
    bool saved = false;
    for (;;) {
        const EditEnd end = edit_pen_fields(position);
        if (end == EditEnd::ENTER) {
            const SaveEnd save = save_pen_table(load.name, &seen);
            if (save == SaveEnd::CHANGED) {
                told_of_change = true;
                continue;
            }
            saved = save == SaveEnd::SAVED;
            // The warning is over once the pens are saved.
            if (saved && told_of_change)
                show_status({});
        } else if (end == EditEnd::INPUT_ENDED) {
            show_status(told_of_change ? "Input ended; CONFIG.PEN not saved over the other program's change"
                                       : "Input ended before ENTER; CONFIG.PEN not changed");
        } else if (!session.user_gone()) {
            // After a hang-up there is no one left to read it.
            show_status("Interrupted; CONFIG.PEN not changed");
        }
        break;
    }
    set_cursor(STATUS_ROW, 0);
    return session.end(saved ? 0 : 1);
}
