/*
 * Holds the fixed texts that main prints for --help and --version. Each is one string literal
 * joined from adjacent pieces, so the returned views stay valid for the whole run and nothing has
 * to be freed.
 */
#include "app/usage_text.hpp"

std::string_view help_text()
{
    // The exit statuses are repeated here by hand: 2 is EXIT_USAGE, 1 is what list_pens and
    // pen_setup return on failure, and 130 is 128 plus SIGINT's 2. A change to those must be made
    // here too. In the example the doubled backslash prints as one, so the shell's printf turns \r
    // into the carriage return that stands for Enter; 0312 fills two fields of two digits, 03 and
    // 12.
    return "Usage: pensetup [--color[=WHEN]] [-l | -h | -V]\n"
           "Say which plotter pen draws each of the 16 PC text colours.\n"
           "\n"
           "With no option, a form in the terminal asks for a pen number for each\n"
           "colour, and Enter stores them in the pen file. When standard input is not\n"
           "a terminal, its bytes are the keys; when standard output is not a\n"
           "terminal, the final screen is written to it as text.\n"
           "\n"
           "Options:\n"
           "  -l, --list          print the pens the form would show, and exit\n"
           "      --color[=WHEN]  colour bars: WHEN is auto (the default), always\n"
           "                      (when no WHEN is given) or never\n"
           "  -h, --help          print this help, and exit\n"
           "  -V, --version       print the version and licence, and exit\n"
           "      --              end of the options\n"
           "\n"
           "Keys:\n"
           "  0-9             the digit under the cursor; the cursor moves on\n"
           "  arrow keys      another field or cell\n"
           "  Backspace       back to the first cell of the field\n"
           "  Enter           save the pens and end\n"
           "  Ctrl+C          end without saving\n"
           "  Ctrl+Z          suspend; the form is redrawn on return\n"
           "\n"
           "The pen file is config.pen in the current directory or, failing that,\n"
           "its one spelling in other letter case there (such as CONFIG.PEN).\n"
           "\n"
           "Exit status:\n"
           "  0      the pens were saved (with --list: printed)\n"
           "  1      not saved, or not known to be on disk: the bottom line says\n"
           "         why; or the input ended before Enter (with --list: no pen\n"
           "         file to read)\n"
           "  2      usage error, or a terminal that cannot show the form\n"
           "  128+n  ended by signal n (130 for Ctrl+C)\n"
           "\n"
           "Example: colour 0 to pen 3 and colour 1 to pen 12, from a script:\n"
           "  printf '0312\\r' | pensetup > /dev/null\n"
           "\n"
           "See pensetup(1).\n";
}

std::string_view version_text()
{
    // PENSETUP_VERSION must expand to a string literal, since it is joined to its neighbours at
    // compile time; a bare number would not compile.
    return "pensetup " PENSETUP_VERSION "\n"
           "License MIT: free to use, change and share; there is NO WARRANTY.\n";
}
