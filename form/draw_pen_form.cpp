#include "form/draw_pen_form.hpp"

#include "console/console.hpp"
#include "form/form_text.hpp"

void draw_pen_form()
{
    clear_screen();
    set_cursor(0, 0);
    for (std::string_view text : FORM_TEXTS)
        console_write(text);
}
