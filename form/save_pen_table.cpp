/*
 * Saves what the screen shows: the fields are read into the pen table, the file is locked, and the
 * encoded table is written. A failed lock or save is told on row 24 and in the result.
 */
#include "form/save_pen_table.hpp"

#include <array>

#include "console/console.hpp"
#include "form/form_layout.hpp"
#include "form/pen_file_status.hpp"
#include "form/pen_number.hpp"
#include "form/status_line.hpp"
#include "pens/pen_file_lock.hpp"
#include "pens/pen_file_save.hpp"
#include "pens/pen_table.hpp"

std::int16_t read_pen_field(int row)
{
    std::array<char, 2> text{};
    set_cursor(row, TENS_COLUMN);
    text[0] = static_cast<char>(read_cell_char());
    set_cursor(row, UNITS_COLUMN);
    text[1] = static_cast<char>(read_cell_char());
    // Leading blanks are skipped and a trailing one ends the number, so " 5" and "5 " both give 5,
    // and two blanks give 0.
    return parse_pen_number({text.data(), text.size()});
}

SaveEnd save_pen_table(const PenFileName& name, PenFileState* seen)
{
    // The table takes the screen's values before the lock is tried, so it keeps them even when
    // nothing is saved.
    for (int i = 0; i < COLOR_COUNT; ++i)
        pen_table()[static_cast<std::size_t>(i)] = read_pen_field(FIRST_FIELD_ROW + i);
    set_cursor(STATUS_ROW, 0);
    // Held from the look at the file to the end of the save.
    PenFileLock lock;
    const LockResult locked = lock_pen_file(lock, name.data(), PEN_FILE_LOCK_WAIT_SECONDS * 1000);
    if (const PenFileStatus status = lock_status(locked); !status.message.empty()) {
        show_status(status.message, status.reason);
        return SaveEnd::NOT_SAVED;
    }
    const SaveResult result = save_pen_file(name.data(), encode_pen_table(pen_table()), &lock, seen);
    if (result.outcome == SaveOutcome::SAVED)
        return SaveEnd::SAVED;
    const PenFileStatus status = save_status(result);
    show_status(status.message, status.reason);
    // Kept apart from other failures because another Enter may then save.
    return result.outcome == SaveOutcome::CHANGED ? SaveEnd::CHANGED : SaveEnd::NOT_SAVED;
}
