#pragma once

#include <span>

#include "app/message_text.hpp"
#include "console/color_mode.hpp"

inline constexpr int EXIT_USAGE = 2;

enum class CommandAction { RUN_FORM, HELP, VERSION, LIST, USAGE_ERROR };

struct CommandLine {
    CommandAction action = CommandAction::RUN_FORM;
    ColorMode color = ColorMode::AUTO;
    MessageText error;  // with USAGE_ERROR: what was wrong, "pensetup: ..."
};

// Reads the whole argv, program name first. Options: -h/--help, -V/--version,
// -l/--list, each alone, and --color[=WHEN] beside any of them or none; "--"
// ends the options. Any operand is an error.
CommandLine parse_command_line(std::span<const char* const> argv);
