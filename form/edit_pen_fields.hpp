#pragma once

#include "console/keys/key_codes.hpp"
#include "form/form_layout.hpp"

// The cell being edited: always inside one of the pen fields.
struct EditPosition {
    int row = FIRST_FIELD_ROW;
    int column = TENS_COLUMN;
};

enum class EditEnd { ENTER, INPUT_ENDED, INTERRUPTED };

// Acts on one key: a digit is written at the position, which then moves on;
// the cursor keys move it within the fields; other keys do nothing.
void edit_step(EditPosition& position, KeyCode key);

// Lets the user edit the fields until Enter, leaving the digits on screen,
// from `position`, which is left where the editing stopped.
EditEnd edit_pen_fields(EditPosition& position);
// The same from the first field.
inline EditEnd edit_pen_fields()
{
    EditPosition start;
    return edit_pen_fields(start);
}
