/*
 * Prints pens as text for --list and --get, without starting the form. Both commands first go
 * through load_for_reading, which fills the shared pen_table() or reports on err_fd why it could
 * not; nothing is printed after a failed load. Lines then go out one at a time, and the first
 * failed write ends the run.
 */
#include "app/list_pens.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "app/command_line.hpp"
#include "app/write_line.hpp"
#include "form/form_layout.hpp"
#include "form/pen_list.hpp"
#include "pens/pen_table.hpp"

namespace {

// Loads as the form would, but without asking to write; says why not on
// standard error.
bool load_for_reading(int err_fd, std::string_view where)
{
    const PenLoad load = load_pen_table(false);
    if (load.result == PenLoadResult::LOADED)
        return true;
    write_line(err_fd, pen_load_problem(load, where).view());
    return false;
}

}  // namespace

// The returned text is a copy, so neither load nor the buffer strerror returns has to outlive the
// call.
MessageText pen_load_problem(const PenLoad& load, std::string_view where)
{
    const char* name = load.name.data();
    switch (load.result) {
    case PenLoadResult::LOADED: break;
    case PenLoadResult::ABSENT:
        if (!where.empty())
            return format_message("pensetup: no pen file (%s) in '%s'", name, quoted(where).c_str());
        return format_message("pensetup: no pen file (%s) in this directory", name);
    case PenLoadResult::NOT_REGULAR: return format_message("pensetup: %s is not a regular file", name);
    case PenLoadResult::NOT_WRITABLE: return format_message("pensetup: cannot write %s", name);
    case PenLoadResult::UNREADABLE:
        return format_message("pensetup: cannot read %s: %s", name, std::strerror(load.error));
    }
    // Reached only from LOADED, which has no problem to tell.
    return {};
}

int list_pens(int out_fd, int err_fd, std::string_view where)
{
    if (!load_for_reading(err_fd, where))
        return 1;
    // The lines before a failed write are already out, so a reader must go by the exit status.
    for (int color = 0; color < COLOR_COUNT; ++color)
        if (!write_line(out_fd, format_pen_list_line(color, pen_table()[static_cast<std::size_t>(color)]).view()))
            return report_write_error(err_fd);
    return 0;
}

int get_pens(std::string_view colors, int out_fd, int err_fd, std::string_view where)
{
    if (!load_for_reading(err_fd, where))
        return 1;
    // The view is this function's own copy, shortened by each call until -1 ends the loop. A
    // colour named twice is printed twice. An unknown name would give -1 too and drop the rest of
    // the list, so the names must have passed the parse.
    for (int color = next_listed_color(colors); color >= 0; color = next_listed_color(colors)) {
        // "-32768\n" at the most.
        std::array<char, 8> line{};
        // Seven characters and the closing zero just fill the 8 bytes; n leaves out the zero,
        // which is not written.
        const int n = std::snprintf(line.data(), line.size(), "%d\n", pen_table()[static_cast<std::size_t>(color)]);
        if (!write_text(out_fd, {line.data(), static_cast<std::size_t>(n)}))
            return report_write_error(err_fd);
    }
    return 0;
}
