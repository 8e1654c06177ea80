/*
 * Turns cells of the screen model, held as code page 437 codes, into the text that shows them, one
 * cell at a time or a row joined up to its last non-blank cell.
 */
#include "console/screen/cell_text.hpp"

#include <cstring>

#include "console/screen/cp437.hpp"

std::size_t cell_glyph(std::uint8_t ch, bool utf8, std::array<char, 4>& out)
{
    // 0x7F is left out because it is a control code in ASCII, though code page 437 has a glyph for
    // it.
    if (ch >= 0x20 && ch < 0x7F) {
        out[0] = static_cast<char>(ch);
        return 1;
    }
    if (utf8 && ch != 0)
        return encode_utf8(cp437_to_unicode(ch), out);
    // Without UTF-8 only ASCII is safe; the bars are the one other character
    // the form uses.
    out[0] = ch == 0xBA ? '|' : ch == 0 ? ' ' : '?';
    return 1;
}

std::size_t row_text(const ScreenModel& model, int row, bool utf8, std::span<char> out)
{
    std::size_t length = 0;
    for (int column = 0; column < model_row_length(model, row); ++column) {
        std::array<char, 4> glyph{};
        const std::size_t n =
            cell_glyph(model.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)], utf8, glyph);
        std::memcpy(out.data() + length, glyph.data(), n);
        length += n;
    }
    return length;
}
