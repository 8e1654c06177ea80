#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.hpp"
#include "app/form_terminal.hpp"
#include "app/usage_text.hpp"

namespace {

struct ParseCase {
    std::vector<std::string> args;  // after the program name
    CommandAction action;
    ColorMode color;
    std::string error;
};

CommandLine parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"pensetup"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return parse_command_line(argv);
}

using enum CommandAction;
constexpr ColorMode AUTO = ColorMode::AUTO;
constexpr ColorMode ALWAYS = ColorMode::ALWAYS;
constexpr ColorMode NEVER = ColorMode::NEVER;

const std::vector<ParseCase> PARSE_CASES{
    {{}, RUN_FORM, AUTO, ""},
    {{"--"}, RUN_FORM, AUTO, ""},
    {{"-h"}, HELP, AUTO, ""},
    {{"--help"}, HELP, AUTO, ""},
    {{"-V"}, VERSION, AUTO, ""},
    {{"--version"}, VERSION, AUTO, ""},
    {{"-l"}, LIST, AUTO, ""},
    {{"--list", "--"}, LIST, AUTO, ""},
    {{"--color"}, RUN_FORM, ALWAYS, ""},
    {{"--color=always"}, RUN_FORM, ALWAYS, ""},
    {{"--color=never"}, RUN_FORM, NEVER, ""},
    {{"--color=auto"}, RUN_FORM, AUTO, ""},
    {{"--color=never", "--list"}, LIST, NEVER, ""},
    {{"-V", "--color"}, VERSION, ALWAYS, ""},
    {{"--color=never", "--", "x"}, USAGE_ERROR, NEVER, "pensetup: unexpected argument 'x'"},

    {{"--x"}, USAGE_ERROR, AUTO, "pensetup: unknown option '--x'"},
    {{"-x"}, USAGE_ERROR, AUTO, "pensetup: unknown option '-x'"},
    {{"-lx"}, USAGE_ERROR, AUTO, "pensetup: unknown option '-x'"},
    {{"--hel"}, USAGE_ERROR, AUTO, "pensetup: unknown option '--hel'"},
    {{"--help=yes"}, USAGE_ERROR, AUTO, "pensetup: unknown option '--help=yes'"},
    {{"--colour"}, USAGE_ERROR, AUTO, "pensetup: unknown option '--colour'"},
    {{"---list"}, USAGE_ERROR, AUTO, "pensetup: unknown option '---list'"},
    {{"x"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument 'x'"},
    {{"-"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument '-'"},
    {{""}, USAGE_ERROR, AUTO, "pensetup: unexpected argument ''"},
    {{"other/config.pen"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument 'other/config.pen'"},
    {{"--", "--help"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument '--help'"},
    {{"--", "--"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument '--'"},
    {{"x", "--help"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument 'x'"},

    {{"--list", "--help"}, USAGE_ERROR, AUTO, "pensetup: '--list' and '--help' cannot be combined"},
    {{"-lh"}, USAGE_ERROR, AUTO, "pensetup: '-l' and '-h' cannot be combined"},
    {{"-V", "--list"}, USAGE_ERROR, AUTO, "pensetup: '-V' and '--list' cannot be combined"},
    {{"-l", "--list"}, USAGE_ERROR, AUTO, "pensetup: '--list' given twice"},
    {{"-ll"}, USAGE_ERROR, AUTO, "pensetup: '-l' given twice"},
    {{"--list", "--help", "--bogus"}, USAGE_ERROR, AUTO, "pensetup: '--list' and '--help' cannot be combined"},
    {{"--color", "--color"}, USAGE_ERROR, ALWAYS, "pensetup: '--color' given twice"},
    {{"--color=never", "--color=never"}, USAGE_ERROR, NEVER, "pensetup: '--color' given twice"},
    {{"--color=x"}, USAGE_ERROR, AUTO, "pensetup: invalid argument 'x' for '--color'"},
    {{"--color="}, USAGE_ERROR, AUTO, "pensetup: invalid argument '' for '--color'"},
    {{"--color=ALWAYS"}, USAGE_ERROR, AUTO, "pensetup: invalid argument 'ALWAYS' for '--color'"},
    {{"--color=never=x"}, USAGE_ERROR, AUTO, "pensetup: invalid argument 'never=x' for '--color'"},

    // An argument cannot move the cursor or end the line on standard error.
    {{"\x1b[2J\n"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument '?[2J?'"},
    {{"-\x07"}, USAGE_ERROR, AUTO, "pensetup: unknown option '-?'"},
    // C1 controls, as single bytes (CSI is 0x9B, octal 233) and in UTF-8.
    {{"\2332J"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument '?2J'"},
    {{"\302\2332J"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument '??2J'"},
    // DEL, the first and the last C1 control in UTF-8 (U+009F starts a
    // control string that could swallow what follows), and U+00A0, kept.
    {{"a\177b"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument 'a?b'"},
    {{"\302\200x\302\237x\302\240"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument '??x??x\302\240'"},
    {{"\303\251t\303\251\251"}, USAGE_ERROR, AUTO, "pensetup: unexpected argument '\303\251t\303\251\251'"},
};

std::string describe(const std::vector<std::string>& args)
{
    std::string text = "pensetup";
    for (const std::string& arg : args)
        text += " '" + arg + "'";
    return text;
}

TEST(CommandLine, ParsesEachCommandLine)
{
    for (const ParseCase& c : PARSE_CASES) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action) << describe(c.args);
        EXPECT_EQ(line.color, c.color) << describe(c.args);
        EXPECT_EQ(line.error.view(), c.error) << describe(c.args);
    }
}

TEST(CommandLine, CutsAVeryLongArgumentInItsMessage)
{
    const std::string long_arg(5000, 'a');
    const CommandLine line = parse({long_arg});
    EXPECT_EQ(line.action, USAGE_ERROR);
    EXPECT_EQ(line.error.view(), "pensetup: unexpected argument '" + std::string(100, 'a') + "'");
}

TEST(CommandLine, AnEmptyArgvRunsTheForm)
{
    EXPECT_EQ(parse_command_line({}).action, RUN_FORM);
}

TEST(FormTerminal, OnlyDumbIsRefusedAndOnlyWithKeysFromTheTerminal)
{
    const struct {
        const char* term;
        bool keys_from_terminal;
        FormTerminal want;
    } cases[] = {
        {"dumb", true, FormTerminal::UNUSABLE},
        {"dumb", false, FormTerminal::PLAIN_TEXT},
        {nullptr, true, FormTerminal::LIVE},
        {nullptr, false, FormTerminal::LIVE},
        {"", true, FormTerminal::LIVE},
        {"xterm-256color", true, FormTerminal::LIVE},
        {"no-such-terminal", false, FormTerminal::LIVE},
        {"dumb-emacs", true, FormTerminal::LIVE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(form_terminal(c.term, c.keys_from_terminal), c.want)
            << (c.term == nullptr ? "(unset)" : c.term) << " keys from terminal " << c.keys_from_terminal;
}

TEST(UsageText, HelpFitsEightyColumnsAndNamesEveryOptionKeyAndStatus)
{
    const std::string help(help_text());
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), '\n');
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
    for (const char* part :
         {"Usage: pensetup ", "-h, --help", "-V, --version", "-l, --list", "--color[=WHEN]", "Ctrl+C", "Ctrl+Z",
          "Enter", "config.pen", "CONFIG.PEN", "  0 ", "  1 ", "  2 ", "128+n", "| pensetup", "See pensetup(1)."})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

TEST(UsageText, VersionIsTwoLinesWithTheProjectVersion)
{
    EXPECT_EQ(version_text(), "pensetup 1.1.0\nLicense MIT: free to use, change and share; there is NO WARRANTY.\n");
}

}  // namespace
