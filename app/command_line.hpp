#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/message_text.hpp"
#include "console/color_mode.hpp"
#include "pens/pen_table.hpp"

inline constexpr int EXIT_USAGE = 2;

enum class CommandAction { RUN_FORM, HELP, VERSION, LIST, GET, SET, USAGE_ERROR };

// The pen each colour is given by --set; a colour without one keeps its own.
using PenChanges = std::array<std::optional<std::int16_t>, COLOR_COUNT>;

// More -C than anyone chains; the command line is kept without allocating.
inline constexpr std::size_t MAX_DIRECTORIES = 32;

struct CommandLine {
    CommandAction action = CommandAction::RUN_FORM;
    ColorMode color = ColorMode::AUTO;
    PenChanges pens{};        // with SET
    std::string_view colors;  // with GET: the list as given, every name in it known
    // From each -C or --directory in turn, inside argv; each is entered from
    // the one before.
    std::array<const char*, MAX_DIRECTORIES> directories{};
    std::size_t directory_count = 0;
    MessageText error;  // with USAGE_ERROR: what was wrong, "pensetup: ..."
};

// Reads the whole argv, program name first. Options: -h/--help, -V/--version,
// -l/--list, --get COLOUR[,...] and --set COLOUR=PEN[,...] (repeatable), one
// of them or none, and beside any of them --color[=WHEN] and -C/--directory
// DIR (repeatable); "--" ends the options. Any operand is an error.
CommandLine parse_command_line(std::span<const char* const> argv);

// Takes the first colour off a --get list that the parse accepted, and
// returns it; -1 once the list is empty.
int next_listed_color(std::string_view& colors);

// The directory the -C options lead to, as they spell it: "a/b" for -C a
// -C b, "/x" for -C a -C /x; empty without -C.
MessageText directory_named(const CommandLine& line);
