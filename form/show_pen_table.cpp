/*
 * Writes each colour's pen number on its own row, from colour 0 on row 6 to 15 on row 21.
 */
#include "form/show_pen_table.hpp"

#include "console/console.hpp"
#include "form/form_layout.hpp"
#include "form/pen_number.hpp"

void show_pen_table()
{
    for (int i = 0; i < COLOR_COUNT; ++i) {
        set_cursor(FIRST_FIELD_ROW + i, TENS_COLUMN);
        console_write(format_pen_number(pen_table()[static_cast<std::size_t>(i)]).view());
    }
}
