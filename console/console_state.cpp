/*
 * Keeps the one Console in static storage and rebuilds its parts in place, so references to it
 * stay valid.
 */
#include "console/console_state.hpp"

namespace {

Console the_console;

}  // namespace

Console& console_state()
{
    return the_console;
}

void console_reset(Console& c, KeySource keys, bool utf8)
{
    c.model = ScreenModel{};
    model_clear(c.model);
    c.input = KeyInput{};
    c.input.ended = keys == KeySource::NONE;
    c.input.from_terminal = keys == KeySource::TERMINAL;
    decoder_reset(c.input.decoder, utf8);
}
