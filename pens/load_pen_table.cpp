#include "pens/load_pen_table.hpp"

#include "console/console.hpp"
#include "form/form_layout.hpp"
#include "pens/pen_file.hpp"
#include "pens/pen_number.hpp"
#include "pens/pen_table.hpp"

void load_pen_table()
{
    const PenFileName name = find_pen_file_name();
    if (!read_pen_file(name.data(), pen_table()))
        return;
    for (int i = 0; i < COLOR_COUNT; ++i) {
        set_cursor(FIRST_FIELD_ROW + i, TENS_COLUMN);
        console_write(format_pen_number(pen_table()[static_cast<std::size_t>(i)]).view());
    }
}
