#include "app/list_pens.hpp"

#include <cstring>

#include "app/write_line.hpp"
#include "form/form_layout.hpp"
#include "form/pen_list.hpp"
#include "pens/pen_table.hpp"

MessageText pen_load_problem(const PenLoad& load)
{
    const char* name = load.name.data();
    switch (load.result) {
    case PenLoadResult::LOADED: break;
    case PenLoadResult::ABSENT: return format_message("pensetup: no pen file (%s) in this directory", name);
    case PenLoadResult::NOT_REGULAR: return format_message("pensetup: %s is not a regular file", name);
    case PenLoadResult::NOT_WRITABLE: return format_message("pensetup: cannot write %s", name);
    case PenLoadResult::UNREADABLE:
        return format_message("pensetup: cannot read %s: %s", name, std::strerror(load.error));
    }
    return {};
}

int list_pens(int out_fd, int err_fd)
{
    const PenLoad load = load_pen_table(false);
    if (load.result != PenLoadResult::LOADED) {
        write_line(err_fd, pen_load_problem(load).view());
        return 1;
    }
    for (int color = 0; color < COLOR_COUNT; ++color)
        if (!write_line(out_fd, format_pen_list_line(color, pen_table()[static_cast<std::size_t>(color)]).view()))
            return report_write_error(err_fd);
    return 0;
}
