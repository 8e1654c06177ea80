#include <cstdlib>
#include <cstring>
#include <span>

#include <unistd.h>

#include "app/command_line.hpp"
#include "app/form_terminal.hpp"
#include "app/list_pens.hpp"
#include "app/message_text.hpp"
#include "app/pen_setup.hpp"
#include "app/set_pens.hpp"
#include "app/standard_streams.hpp"
#include "app/usage_text.hpp"
#include "app/write_line.hpp"
#include "pens/enter_directory.hpp"

namespace {

int print(std::string_view text)
{
    return write_text(STDOUT_FILENO, text) ? 0 : report_write_error(STDERR_FILENO);
}

int refuse(std::string_view message, std::string_view hint)
{
    write_line(STDERR_FILENO, message);
    if (!hint.empty())
        write_line(STDERR_FILENO, hint);
    return EXIT_USAGE;
}

}  // namespace

// Everything but the form itself is settled before the terminal is touched.
int main(int argc, char** argv)
{
    const CommandLine command = parse_command_line(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
    if (command.action == CommandAction::USAGE_ERROR)
        return refuse(command.error.view(), "Try 'pensetup --help'.");
    if (command.directory != nullptr) {
        if (const int error = enter_directory(command.directory); error != 0)
            return refuse(
                format_message("pensetup: cannot change to '%.160s': %s", command.directory, std::strerror(error))
                    .view(),
                {});
    }
    switch (command.action) {
    case CommandAction::HELP: return print(help_text());
    case CommandAction::VERSION: return print(version_text());
    case CommandAction::LIST: return list_pens(STDOUT_FILENO, STDERR_FILENO);
    case CommandAction::SET:
        // The save's own files must not take the number of a missing stream.
        open_missing_standard_streams();
        return set_pens(command.pens, STDERR_FILENO);
    case CommandAction::USAGE_ERROR:
    case CommandAction::RUN_FORM: break;
    }
    open_missing_standard_streams();
    const FormTerminal terminal = form_terminal(std::getenv("TERM"), isatty(STDIN_FILENO) != 0);
    if (terminal == FormTerminal::UNUSABLE)
        return refuse("pensetup: this terminal (TERM=dumb) cannot show the form; run pensetup in a terminal emulator, "
                      "or give the keys on standard input (see pensetup --help)",
                      {});
    return pen_setup({terminal == FormTerminal::PLAIN_TEXT, command.color});
}
