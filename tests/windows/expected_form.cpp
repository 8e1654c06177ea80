/*
 * Builds the 80x25 cells the form should show and compares a captured screen with them. The form's
 * texts are laid out first, then the colour bars and the pen fields, and row 24 last, each
 * overwriting what lies beneath. The comparison stops at the first cell that differs and describes
 * it, followed by the whole screen as text.
 */
#include "tests/windows/expected_form.hpp"

#include "form/form_text.hpp"

namespace {

constexpr int BAR_FIRST_COLUMN = 8;
constexpr int BAR_LAST_COLUMN = 25;
constexpr WORD PLAIN = 0x07;
// Each colour's bar: that colour behind black or bright white dashes, as the
// Linux build shows them.
constexpr std::array<WORD, 16> BAR{0x0F, 0x1F, 0x20, 0x30, 0x4F, 0x5F, 0x60, 0x70,
                                   0x8F, 0x9F, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};

struct Cell {
    wchar_t character = L' ';
    WORD attributes = PLAIN;
};
using Cells = std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS>;

// The form's texts are code page 437; the double bar is its one byte above
// ASCII.
wchar_t unicode(char c)
{
    // Going through unsigned char keeps a byte above 0x7F from turning into a negative,
    // sign-extended value.
    return c == '\xBA' ? L'\u2551' : static_cast<wchar_t>(static_cast<unsigned char>(c));
}

Cells form_cells(const Fields& fields, std::wstring_view row24, bool bars)
{
    Cells cells{};
    int row = 0;
    int column = 0;
    // Row and column carry over from one text to the next, so a text continues where the last one
    // stopped; only a newline starts a row.
    for (std::string_view text : FORM_TEXTS) {
        for (char c : text) {
            if (c == '\n') {
                ++row;
                column = 0;
                continue;
            }
            cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column++)].character = unicode(c);
        }
    }
    for (int color = 0; color < 16; ++color) {
        auto& line = cells[static_cast<std::size_t>(FIELD_ROW + color)];
        // Without `bars` the loop body never runs and the cells stay PLAIN, but the fields below
        // are still filled in.
        for (int c = BAR_FIRST_COLUMN; c <= BAR_LAST_COLUMN && bars; ++c) {
            line[static_cast<std::size_t>(c)].attributes = BAR[static_cast<std::size_t>(color)];
        }
        line[FIELD_COLUMN].character = fields[static_cast<std::size_t>(color)][0];
        line[FIELD_COLUMN + 1].character = fields[static_cast<std::size_t>(color)][1];
    }
    // Only as many cells as the message has characters are replaced; it must not exceed 80.
    for (std::size_t c = 0; c < row24.size(); ++c) {
        cells[24][c].character = row24[c];
    }
    return cells;
}

std::wstring hex(unsigned value)
{
    wchar_t text[8];
    // Padded to two digits, so that 7 reads as 07.
    swprintf(text, 8, L"%02x", value);
    return text;
}

std::wstring dump(const Screen& screen)
{
    std::wstring text;
    for (int row = 0; row < screen.rows; ++row) {
        text += L"  |" + screen.row_text(row) + L"|\n";
    }
    return text;
}

}  // namespace

std::wstring form_difference(const Screen& screen, const Fields& fields, std::wstring_view row24, int shift, bool bars)
{
    const Cells want = form_cells(fields, row24, bars);
    const Cell blank{};
    for (int row = 0; row < screen.rows; ++row) {
        // With a shift of 1, screen row 0 is held against form row 1, and screen row 24 against
        // form row 25, which does not exist and so must be blank.
        const int form_row = row + shift;
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            const Cell& w = form_row < SCREEN_ROWS
                                ? want[static_cast<std::size_t>(form_row)][static_cast<std::size_t>(column)]
                                : blank;
            const CHAR_INFO& got = screen.at(row, column);
            if (got.Char.UnicodeChar != w.character || got.Attributes != w.attributes) {
                return L"cell (" + std::to_wstring(row) + L", " + std::to_wstring(column) + L") is '" +
                       std::wstring(1, got.Char.UnicodeChar) + L"' on " + hex(got.Attributes) + L", not '" +
                       std::wstring(1, w.character) + L"' on " + hex(w.attributes) + L"\n" + dump(screen);
            }
        }
    }
    return L"";
}
