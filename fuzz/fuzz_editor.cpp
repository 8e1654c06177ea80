// Random bytes as keys, through the decoder and the editor on the screen
// model: only the 32 field cells may change, the edit position never leaves
// the fields, and the editor returns once the input ends.
#include <cstddef>
#include <cstdint>

#include <unistd.h>

#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/keys/key_decoder.hpp"
#include "console/posix/terminal.hpp"
#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"
#include "form/form_layout.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

// Far enough apart that a lone Escape may expire between two bytes.
constexpr std::int64_t MS_PER_BYTE = 20;
constexpr std::size_t PIPE_ROOM = 60000;

bool in_field(int row, int column)
{
    return row >= FIRST_FIELD_ROW && row <= LAST_FIELD_ROW && (column == TENS_COLUMN || column == UNITS_COLUMN);
}

void require_only_fields_changed(const ScreenModel& before)
{
    const ScreenModel& now = console_state().model;
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            if (!in_field(row, column)) {
                const auto r = static_cast<std::size_t>(row);
                const auto c = static_cast<std::size_t>(column);
                require(now.cells[r][c] == before.cells[r][c], "a cell outside the pen fields changed");
            }
}

// Returns true once Enter has come.
bool act_on_keys(KeyDecoder& decoder, EditPosition& position, const ScreenModel& before)
{
    while (const auto key = decoder_next(decoder)) {
        if (*key == KEY_ENTER)
            return true;
        edit_step(position, *key);
        require(in_field(position.row, position.column), "edit position left the fields");
        require(console_state().model.row == position.row && console_state().model.column == position.column,
                "cursor is not at the edit position");
        require_only_fields_changed(before);
    }
    return false;
}

void step_by_step(const std::uint8_t* data, std::size_t size, bool utf8)
{
    posix_terminal_start(console_state(), {-1, -1, utf8, false});
    draw_pen_form();
    const ScreenModel before = console_state().model;
    KeyDecoder decoder;
    decoder_reset(decoder, utf8);
    EditPosition position;
    set_cursor(position.row, position.column);
    std::int64_t now = 0;
    for (std::size_t i = 0; i < size; ++i, now += MS_PER_BYTE) {
        if (const auto deadline = decoder_deadline(decoder); deadline && *deadline <= now) {
            decoder_expire(decoder, now);
            if (act_on_keys(decoder, position, before))
                return;
        }
        decoder_feed(decoder, data[i], now);
        if (act_on_keys(decoder, position, before))
            return;
    }
    decoder_finish(decoder);
    act_on_keys(decoder, position, before);
}

// The editor's own loop, reading the bytes from a pipe that then ends.
void whole_loop(const std::uint8_t* data, std::size_t size, bool utf8)
{
    if (size > PIPE_ROOM)
        return;
    int fds[2];
    require(pipe(fds) == 0, "pipe");
    require(write(fds[1], data, size) == static_cast<ssize_t>(size), "write to pipe");
    close(fds[1]);
    posix_terminal_start(console_state(), {fds[0], -1, utf8, false});
    draw_pen_form();
    const ScreenModel before = console_state().model;
    const EditEnd end = edit_pen_fields();
    close(fds[0]);
    require(end == EditEnd::ENTER || end == EditEnd::INPUT_ENDED, "editor ended for no reason in its input");
    require(in_field(console_state().model.row, console_state().model.column), "cursor left the fields");
    require_only_fields_changed(before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the terminal encodes characters.
    const bool utf8 = (data[0] & 1) != 0;
    step_by_step(data + 1, size - 1, utf8);
    whole_loop(data + 1, size - 1, utf8);
    return 0;
}
