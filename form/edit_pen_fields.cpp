/*
 * Turns keys into digits and cursor moves on the screen, which itself holds what has been typed.
 * The loop keeps the keys that end the editing and hands the others to the step, which updates the
 * caller's position and then puts the cursor on it.
 */
#include "form/edit_pen_fields.hpp"

#include "console/console.hpp"

void edit_step(EditPosition& p, KeyCode key)
{
    switch (key) {
    case KEY_BACKSPACE:
        // From the units cell this goes back and zeroes the tens digit, so 12 becomes 02; on the
        // tens cell nothing changes.
        if (p.column > TENS_COLUMN) {
            --p.column;
            set_cursor(p.row, p.column);
            console_putc('0');
        }
        break;
    case KEY_UP:
    case KEY_CTL_UP:
        if (p.row > FIRST_FIELD_ROW)
            --p.row;
        break;
    case KEY_DOWN:
    case KEY_CTL_DOWN:
        if (p.row < LAST_FIELD_ROW)
            ++p.row;
        break;
    case KEY_LEFT:
    case KEY_CTL_LEFT:
        if (p.column == UNITS_COLUMN)
            p.column = TENS_COLUMN;
        break;
    case KEY_RIGHT:
    case KEY_CTL_RIGHT:
        if (p.column == TENS_COLUMN)
            p.column = UNITS_COLUMN;
        break;
    default:
        if (key >= '0' && key <= '9') {
            put_cell_char(static_cast<std::uint8_t>(key));
            // After a units digit comes the next row's tens cell; the last row returns to its own.
            if (++p.column > UNITS_COLUMN) {
                p.column = TENS_COLUMN;
                if (++p.row > LAST_FIELD_ROW)
                    p.row = LAST_FIELD_ROW;
            }
        }
    }
    set_cursor(p.row, p.column);
}

EditEnd edit_pen_fields(EditPosition& position)
{
    set_cursor(position.row, position.column);
    for (;;) {
        switch (const KeyCode key = read_key()) {
        case KEY_ENTER: return EditEnd::ENTER;
        case KEY_END_OF_INPUT: return EditEnd::INPUT_ENDED;
        case KEY_INTERRUPTED: return EditEnd::INTERRUPTED;
        default: edit_step(position, key);
        }
    }
}
