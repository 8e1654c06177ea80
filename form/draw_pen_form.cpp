#include "form/draw_pen_form.hpp"

#include "console/console.hpp"
#include "console/screen/pc_palette.hpp"
#include "form/form_text.hpp"

namespace {

// The run of dashes on each colour line, shown as a swatch of its colour.
constexpr std::string_view COLOR_BAR = "------------------";

}  // namespace

void draw_pen_form()
{
    clear_screen();
    set_cursor(0, 0);
    int color = 0;
    for (std::string_view text : FORM_TEXTS) {
        const std::size_t bar = text.find(COLOR_BAR);
        if (bar == std::string_view::npos) {
            console_write(text);
            continue;
        }
        console_write(text.substr(0, bar));
        set_text_attribute(swatch_attribute(color++));
        console_write(text.substr(bar, COLOR_BAR.size()));
        set_text_attribute(DEFAULT_ATTRIBUTE);
        console_write(text.substr(bar + COLOR_BAR.size()));
    }
}
