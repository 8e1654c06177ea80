/*
 * Runs the program from its arguments to its exit status. A command line found wrong is refused
 * first; then the directories are entered, since the pen file is looked for in the current one.
 * Actions other than the form return from the switch, and only a run of the form goes on to check
 * the terminal.
 */
#include <cstdlib>
#include <cstring>

#include "app/command_line.hpp"
#include "app/form_terminal.hpp"
#include "app/list_pens.hpp"
#include "app/message_text.hpp"
#include "app/pen_setup.hpp"
#include "app/set_pens.hpp"
#include "app/usage_text.hpp"
#include "app/write_line.hpp"
#include "console/standard_streams.hpp"
#include "pens/enter_directory.hpp"

namespace {

int print(std::string_view text)
{
    return write_text(STANDARD_OUTPUT, text) ? 0 : report_write_error(STANDARD_ERROR);
}

// The status is EXIT_USAGE even when the message itself cannot be written. An empty hint adds no
// line.
int refuse(std::string_view message, std::string_view hint)
{
    write_line(STANDARD_ERROR, message);
    if (!hint.empty())
        write_line(STANDARD_ERROR, hint);
    return EXIT_USAGE;
}

}  // namespace

// Everything but the form itself is settled before the terminal is touched.
int main(int argc, char** argv)
{
    // The result keeps pointers into argv for the directories and the --get list, which lasts as
    // long as main does.
    const CommandLine command = parse_command_line(program_arguments(argc, argv));
    if (command.action == CommandAction::USAGE_ERROR)
        return refuse(command.error.view(), "Try 'pensetup --help'.");
    // Each -C from the one before; the one that fails is named.
    for (std::size_t i = 0; i < command.directory_count; ++i) {
        const char* dir = command.directories[i];
        // This comes before the switch, so a directory that cannot be entered ends even --help
        // with status 2.
        if (const int error = enter_directory(dir); error != 0)
            return refuse(
                format_message("pensetup: cannot change to '%s': %s", quoted(dir).c_str(), std::strerror(error)).view(),
                {});
    }
    // Used only to word messages: by now the process is already in that directory.
    const MessageText where = directory_named(command);
    switch (command.action) {
    case CommandAction::HELP: return print(help_text());
    case CommandAction::VERSION: return print(version_text());
    case CommandAction::LIST: return list_pens(STANDARD_OUTPUT, STANDARD_ERROR, where.view());
    case CommandAction::GET: return get_pens(command.colors, STANDARD_OUTPUT, STANDARD_ERROR, where.view());
    case CommandAction::SET:
        // The save's own files must not take the number of a missing stream.
        open_missing_standard_streams();
        return set_pens(command.pens, STANDARD_ERROR);
    // USAGE_ERROR has returned above and is listed only to cover the whole enum.
    case CommandAction::USAGE_ERROR:
    case CommandAction::RUN_FORM: break;
    }
    open_missing_standard_streams();
    // Asked after the missing streams are opened: a missing standard input is then /dev/null, not
    // a terminal, so TERM=dumb gives PLAIN_TEXT and not UNUSABLE.
    const FormTerminal terminal = form_terminal(terminal_type(), standard_input_is_terminal());
    if (terminal == FormTerminal::UNUSABLE)
        return refuse("pensetup: this terminal (TERM=dumb) cannot show the form; run pensetup in a terminal emulator, "
                      "or give the keys on standard input (see pensetup --help)",
                      {});
    return pen_setup({terminal == FormTerminal::PLAIN_TEXT, command.color});
}
