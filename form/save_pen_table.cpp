#include "form/save_pen_table.hpp"

#include <array>
#include <cstring>

#include "console/console.hpp"
#include "form/form_layout.hpp"
#include "form/pen_number.hpp"
#include "form/status_line.hpp"
#include "pens/pen_file_save.hpp"
#include "pens/pen_table.hpp"

std::int16_t read_pen_field(int row)
{
    std::array<char, 2> text{};
    set_cursor(row, TENS_COLUMN);
    text[0] = static_cast<char>(read_cell_char());
    set_cursor(row, UNITS_COLUMN);
    text[1] = static_cast<char>(read_cell_char());
    return parse_pen_number({text.data(), text.size()});
}

bool save_pen_table(const PenFileName& name)
{
    for (int i = 0; i < COLOR_COUNT; ++i)
        pen_table()[static_cast<std::size_t>(i)] = read_pen_field(FIRST_FIELD_ROW + i);
    set_cursor(STATUS_ROW, 0);
    const SaveResult result = save_pen_file(name.data(), encode_pen_table(pen_table()));
    const char* reason = std::strerror(result.error);
    switch (result.outcome) {
    case SaveOutcome::SAVED: return true;
    case SaveOutcome::NOT_OPENED: show_status("Cannot open file CONFIG.PEN"); break;
    case SaveOutcome::UNCHANGED: show_status("Cannot write file CONFIG.PEN: ", reason); break;
    case SaveOutcome::NOT_SYNCED: show_status("CONFIG.PEN replaced, but not synced to disk: ", reason); break;
    case SaveOutcome::DAMAGED: show_status("CONFIG.PEN may be damaged: ", reason); break;
    }
    return false;
}
