/*
 * Passes the load's message, if it has one, on to the status row.
 */
#include "form/show_load_error.hpp"

#include "form/pen_file_status.hpp"
#include "form/status_line.hpp"

void show_load_error(const PenLoad& load)
{
    if (const PenFileStatus status = load_status(load); !status.message.empty())
        show_status(status.message, status.reason);
}
