#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "app/message_text.hpp"
#include "console/color_mode.hpp"
#include "pens/pen_table.hpp"

inline constexpr int EXIT_USAGE = 2;

enum class CommandAction { RUN_FORM, HELP, VERSION, LIST, SET, USAGE_ERROR };

// The pen each colour is given by --set; a colour without one keeps its own.
using PenChanges = std::array<std::optional<std::int16_t>, COLOR_COUNT>;

struct CommandLine {
    CommandAction action = CommandAction::RUN_FORM;
    ColorMode color = ColorMode::AUTO;
    PenChanges pens{};                // with SET
    const char* directory = nullptr;  // from -C or --directory, inside argv
    MessageText error;                // with USAGE_ERROR: what was wrong, "pensetup: ..."
};

// Reads the whole argv, program name first. Options: -h/--help, -V/--version,
// -l/--list and --set COLOUR=PEN[,...] (repeatable), one of them or none, and
// beside any of them --color[=WHEN] and -C/--directory DIR; "--" ends the
// options. Any operand is an error.
CommandLine parse_command_line(std::span<const char* const> argv);
