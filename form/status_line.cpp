#include "form/status_line.hpp"

#include "console/console.hpp"
#include "form/form_layout.hpp"

void show_status(std::string_view message, std::string_view reason)
{
    set_cursor(STATUS_ROW, 0);
    const std::size_t room = SCREEN_COLUMNS - 1;
    message = message.substr(0, room);
    reason = reason.substr(0, room - message.size());
    console_write(message);
    console_write(reason);
    // What is left of an earlier message goes; blank cells cost no output.
    for (std::size_t used = message.size() + reason.size(); used < room; ++used)
        put_cell_char(' ');
}
