#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "console/screen/screen_model.hpp"

// What a Windows console's cells hold for the screen model, and which of
// them a flush must write. No Windows header here, so that both are tested
// on any system.
struct ConsoleCell {
    char16_t character = u' ';
    std::uint16_t attribute = DEFAULT_ATTRIBUTE;
    bool operator==(const ConsoleCell&) const = default;
};
using ConsoleCells = std::array<std::array<ConsoleCell, SCREEN_COLUMNS>, SCREEN_ROWS>;

// A cell that no write can have given: what a console whose content is
// unknown is taken to hold, so that every cell differs from it.
inline constexpr ConsoleCell UNKNOWN_CELL{u'\xFFFF', 0xFFFF};

constexpr ConsoleCells unknown_cells()
{
    ConsoleCells cells{};
    for (auto& row : cells)
        row.fill(UNKNOWN_CELL);
    return cells;
}

// The console's cells for the model: each character as its Unicode glyph,
// a cell never written as a space; with `colors` the model's PC attribute,
// otherwise `plain_attribute` (the console's own) for every cell.
ConsoleCells console_cells(const ScreenModel& model, bool colors, std::uint16_t plain_attribute);

// Rows and columns of the screen, both ends included.
struct CellRect {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool operator==(const CellRect&) const = default;
};

// The smallest rectangle that holds every cell where `drawn` and `wanted`
// differ, or nothing when they agree.
std::optional<CellRect> changed_rect(const ConsoleCells& drawn, const ConsoleCells& wanted);
