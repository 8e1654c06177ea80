#include "form/draw_pen_form.hpp"

#include "console/console.hpp"
#include "form/form_layout.hpp"
#include "form/form_text.hpp"
#include "pens/pen_number.hpp"
#include "pens/pen_table.hpp"

void draw_pen_form()
{
    clear_screen();
    set_cursor(0, 0);
    for (std::string_view text : FORM_TEXTS)
        console_write(text);
}

void draw_pen_fields()
{
    for (int i = 0; i < COLOR_COUNT; ++i) {
        set_cursor(FIRST_FIELD_ROW + i, TENS_COLUMN);
        console_write(format_pen_number(pen_table()[static_cast<std::size_t>(i)]).view());
    }
}
