#pragma once

#include <span>
#include <string_view>

// The standard streams and the command line as the system hands them over.
// One implementation per system: console/posix/ and
// console/windows/standard_streams.cpp.

inline constexpr int STANDARD_INPUT = 0;
inline constexpr int STANDARD_OUTPUT = 1;
inline constexpr int STANDARD_ERROR = 2;

// Opens the null device in place of any of the three standard streams that
// the program was started without: the form's own files and pipes would
// otherwise take their numbers, and be read as the keys or written as the
// screen.
void open_missing_standard_streams();
bool standard_input_is_terminal();
// The terminal's type where it decides whether the form can be drawn: $TERM
// on POSIX (nullptr when unset); none on Windows, whose console is drawn
// without control sequences whatever TERM says.
const char* terminal_type();
// Writes UTF-8 text to STANDARD_OUTPUT or STANDARD_ERROR: to a file or a pipe
// as it is, to a Windows console as its characters. False when the output
// refuses it, with errno set.
bool write_standard(int stream, std::string_view text);
// The command line as UTF-8, the program's name first; it lasts for the run.
std::span<const char* const> program_arguments(int argc, char** argv);
