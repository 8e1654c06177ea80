/*
 * Checks what the program makes of its argument words: the action, colour mode, pens, colour list,
 * directories and error text. Tables of rows go through parse(), which puts the program name in
 * front and calls parse_command_line(), and loops compare the result field by field, with
 * describe() naming the row that failed. Other tests cover the colour lookup, the cutting of long
 * messages, the choice of terminal mode for the form, and the help and version texts. Messages are
 * compared whole, so a change of wording in the program needs the same change in the rows here.
 */
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.hpp"
#include "app/form_terminal.hpp"
#include "app/usage_text.hpp"
#include "form/find_color.hpp"

namespace {

// One command line and what it must give. On a refused line the colour is the one read before the
// error: --color=never -- x expects NEVER beside USAGE_ERROR, while --color=x leaves AUTO.
struct ParseCase {
    std::vector<std::string> args;  // after the program name
    CommandAction action;
    ColorMode color;
    // Empty when the line is accepted, otherwise the whole message, starting with the program name
    // and without a newline at its end.
    std::string error;
};

// Builds argv from pointers into the caller's strings. The vector of pointers ends with this call
// but the strings do not, so args must outlive the result wherever a test reads a field that still
// points at the words.
CommandLine parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"pensetup"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    // Unlike main()'s argv, this list has no null pointer at its end; the parser has to go by its
    // length.
    return parse_command_line(argv);
}

using enum CommandAction;
// The using enum above brings in CommandAction's names alone, so the tables get their short colour
// mode names from these constants.
constexpr ColorMode AUTO = ColorMode::AUTO;
constexpr ColorMode ALWAYS = ColorMode::ALWAYS;
constexpr ColorMode NEVER = ColorMode::NEVER;

// Words are read from left to right and the first error wins: --list --help --bogus reports the
// clash, not the unknown option. Letters behind one dash are taken one by one, so -lx accepts l
// and then names '-x', and -ll is an option given twice. Long names must be spelled in full, so
// --hel is unknown. After -- each word is an argument, even --help or a second --, and a lone dash
// is an argument anywhere. A value starts after the first equals sign, which makes --color=never=x
// complain about 'never=x'.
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

// Quotes each word by itself, so an empty word or one with a blank inside can still be told apart
// in a failure message.
std::string describe(const std::vector<std::string>& args)
{
    std::string text = "pensetup";
    for (const std::string& arg : args)
        text += " '" + arg + "'";
    return text;
}

// Compares all three results for each row, whatever the action. An accepted line must therefore
// leave the error empty, and a refused one must still carry the expected colour mode.
TEST(CommandLine, ParsesEachCommandLine)
{
    for (const ParseCase& c : PARSE_CASES) {
        const CommandLine line = parse(c.args);
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(line.action, c.action) << describe(c.args);
        EXPECT_EQ(line.color, c.color) << describe(c.args);
        EXPECT_EQ(line.error.view(), c.error) << describe(c.args);
    }
}

// --set, --get and -C: what each spelling gives, beside each other option.
struct SetCase {
    std::vector<std::string> args;
    CommandAction action;
    // Keys are colour numbers 0 to 15, values are pens 0 to 99. A colour that was not named has no
    // key, which keeps it apart from one given pen 0, as black=0 does.
    std::map<int, int> pens;               // colour -> pen given
    // An empty name counts as an entry: --directory= gives one directory that is the empty string,
    // not none.
    std::vector<std::string> directories;  // in the order given
    std::string error;
};

// An option that needs an argument takes the next word whatever it looks like: -C -l enters a
// directory called -l and still runs the form, and --set -- x fails on '--'. In --set=12=2 the
// first equals sign ends the option name and the second parts colour from pen. Later pairs replace
// earlier ones, within a list and across options: 4=2, then red=7, then 5=1 leaves pen 7 for
// colour 4 and pen 1 for colour 5. Colour numbers have at most two digits, so 09 is 9 but 012 is
// refused, and a sign is refused as well.
const std::vector<SetCase> SET_CASES{
    {{"--set", "12=2"}, SET, {{12, 2}}, {}, ""},
    {{"--set=12=2"}, SET, {{12, 2}}, {}, ""},
    {{"--set", "light-red=2"}, SET, {{12, 2}}, {}, ""},
    {{"--set", "Light Red=02"}, SET, {{12, 2}}, {}, ""},
    {{"--set", "lightred=2"}, SET, {{12, 2}}, {}, ""},
    {{"--set", "LIGHT-RED=2"}, SET, {{12, 2}}, {}, ""},
    {{"--set", "lIgHt rEd=2"}, SET, {{12, 2}}, {}, ""},
    {{"--set", "black=0,bright-white=99"}, SET, {{0, 0}, {15, 99}}, {}, ""},
    {{"--set", "0=5"}, SET, {{0, 5}}, {}, ""},
    {{"--set", "00=5"}, SET, {{0, 5}}, {}, ""},
    {{"--set", "09=5"}, SET, {{9, 5}}, {}, ""},
    {{"--set", "15=5"}, SET, {{15, 5}}, {}, ""},
    {{"--set", "dark gray=1,darkgray=2,Dark-Gray=3"}, SET, {{8, 3}}, {}, ""},
    {{"--set", "dark grey=1,DARKGREY=2,Dark-Grey=3"}, SET, {{8, 3}}, {}, ""},
    {{"--set", "4=2,12=2"}, SET, {{4, 2}, {12, 2}}, {}, ""},
    {{"--set", "4=2", "--set", "red=7", "--set=5=1"}, SET, {{4, 7}, {5, 1}}, {}, ""},
    {{"--set", "--", "x"}, USAGE_ERROR, {}, {}, "pensetup: invalid argument '--' for '--set' (COLOUR=PEN)"},
    {{"--color=never", "--set", "1=1"}, SET, {{1, 1}}, {}, ""},
    {{"--set", "1=1", "-C", "d"}, SET, {{1, 1}}, {"d"}, ""},
    {{"-C", "some dir", "--set", "1=1"}, SET, {{1, 1}}, {"some dir"}, ""},
    {{"-Cd", "--set", "1=1"}, SET, {{1, 1}}, {"d"}, ""},
    {{"--directory=d", "--set=1=1"}, SET, {{1, 1}}, {"d"}, ""},
    {{"--directory", "d"}, RUN_FORM, {}, {"d"}, ""},
    {{"--directory="}, RUN_FORM, {}, {""}, ""},
    {{"-C", "-l"}, RUN_FORM, {}, {"-l"}, ""},
    {{"-lC", "d"}, LIST, {}, {"d"}, ""},
    {{"-C", "d", "--list"}, LIST, {}, {"d"}, ""},
    {{"-C", "d", "--help"}, HELP, {}, {"d"}, ""},
    {{"-C", "d", "-V"}, VERSION, {}, {"d"}, ""},
    {{"--", "-C", "d"}, USAGE_ERROR, {}, {}, "pensetup: unexpected argument '-C'"},
    // Each -C is kept, in order, to be entered from the one before.
    {{"-C", "a", "-C", "b"}, RUN_FORM, {}, {"a", "b"}, ""},
    {{"-Ca", "--directory", "b", "--list", "--directory=/c", "-C", "."}, LIST, {}, {"a", "b", "/c", "."}, ""},
    {{"-C", "a", "--set", "1=1", "-C", "a"}, SET, {{1, 1}}, {"a", "a"}, ""},

    {{"--get", "red"}, GET, {}, {}, ""},
    {{"--get=0,light-red,Dark Grey,15"}, GET, {}, {}, ""},
    {{"-C", "d", "--color=never", "--get", "1"}, GET, {}, {"d"}, ""},
    {{"--get"}, USAGE_ERROR, {}, {}, "pensetup: '--get' needs an argument"},
    {{"--get="}, USAGE_ERROR, {}, {}, "pensetup: unknown colour '' for '--get'"},
    {{"--get", "red,"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour '' for '--get'"},
    {{"--get", "red,,blue"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour '' for '--get'"},
    {{"--get", "red=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'red=1' for '--get'"},
    {{"--get", "16"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour '16' for '--get'"},
    {{"--get", "red", "--get", "blue"}, USAGE_ERROR, {}, {}, "pensetup: '--get' given twice"},
    {{"--get", "red", "--set", "red=1"}, USAGE_ERROR, {}, {}, "pensetup: '--get' and '--set' cannot be combined"},
    {{"--set", "red=1", "--get", "red"}, USAGE_ERROR, {}, {}, "pensetup: '--set' and '--get' cannot be combined"},
    {{"-l", "--get", "red"}, USAGE_ERROR, {}, {}, "pensetup: '-l' and '--get' cannot be combined"},
    {{"--get", "red", "-V"}, USAGE_ERROR, {}, {}, "pensetup: '--get' and '-V' cannot be combined"},
    {{"--get", "red", "x"}, USAGE_ERROR, {}, {}, "pensetup: unexpected argument 'x'"},

    // Each refused spelling names the bad word, and nothing is set.
    {{"--set"}, USAGE_ERROR, {}, {}, "pensetup: '--set' needs an argument"},
    {{"--set="}, USAGE_ERROR, {}, {}, "pensetup: invalid argument '' for '--set' (COLOUR=PEN)"},
    {{"--set", "red"}, USAGE_ERROR, {}, {}, "pensetup: invalid argument 'red' for '--set' (COLOUR=PEN)"},
    {{"--set", "red=1,"}, USAGE_ERROR, {}, {}, "pensetup: invalid argument '' for '--set' (COLOUR=PEN)"},
    {{"--set", "red=1,,blue=2"}, USAGE_ERROR, {}, {}, "pensetup: invalid argument '' for '--set' (COLOUR=PEN)"},
    {{"--set", "=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour '' for '--set'"},
    {{"--set", "16=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour '16' for '--set'"},
    {{"--set", "-1=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour '-1' for '--set'"},
    {{"--set", "012=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour '012' for '--set'"},
    {{"--set", "+1=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour '+1' for '--set'"},
    {{"--set", "purple=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'purple' for '--set'"},
    {{"--set", "light_red=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'light_red' for '--set'"},
    {{"--set", "light--red=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'light--red' for '--set'"},
    {{"--set", "light  red=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'light  red' for '--set'"},
    {{"--set", " red=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour ' red' for '--set'"},
    {{"--set", "light=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'light' for '--set'"},
    {{"--set", "redd=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'redd' for '--set'"},
    {{"--set", "dark gry=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'dark gry' for '--set'"},
    {{"--set", "light grey=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'light grey' for '--set'"},
    {{"--set", "greyn=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown colour 'greyn' for '--set'"},
    {{"--set", "red="}, USAGE_ERROR, {}, {}, "pensetup: invalid pen '' for '--set' (0-99)"},
    {{"--set", "red=100"}, USAGE_ERROR, {}, {}, "pensetup: invalid pen '100' for '--set' (0-99)"},
    {{"--set", "red=-1"}, USAGE_ERROR, {}, {}, "pensetup: invalid pen '-1' for '--set' (0-99)"},
    {{"--set", "red=+1"}, USAGE_ERROR, {}, {}, "pensetup: invalid pen '+1' for '--set' (0-99)"},
    {{"--set", "red= 1"}, USAGE_ERROR, {}, {}, "pensetup: invalid pen ' 1' for '--set' (0-99)"},
    {{"--set", "red=1x"}, USAGE_ERROR, {}, {}, "pensetup: invalid pen '1x' for '--set' (0-99)"},
    {{"--set", "red=1=2"}, USAGE_ERROR, {}, {}, "pensetup: invalid pen '1=2' for '--set' (0-99)"},
    {{"--set", "blue=1,red=x"}, USAGE_ERROR, {}, {}, "pensetup: invalid pen 'x' for '--set' (0-99)"},
    {{"--set", "red=1\x1b[2J"}, USAGE_ERROR, {}, {}, "pensetup: invalid pen '1?[2J' for '--set' (0-99)"},
    {{"--set", "1=1", "--list"}, USAGE_ERROR, {}, {}, "pensetup: '--set' and '--list' cannot be combined"},
    {{"-l", "--set", "1=1"}, USAGE_ERROR, {}, {}, "pensetup: '-l' and '--set' cannot be combined"},
    {{"--set", "1=1", "-h"}, USAGE_ERROR, {}, {}, "pensetup: '--set' and '-h' cannot be combined"},
    {{"--version", "--set=1=1"}, USAGE_ERROR, {}, {}, "pensetup: '--version' and '--set' cannot be combined"},
    {{"--set", "1=1", "x"}, USAGE_ERROR, {}, {}, "pensetup: unexpected argument 'x'"},
    {{"--set1=1"}, USAGE_ERROR, {}, {}, "pensetup: unknown option '--set1=1'"},
    {{"-C"}, USAGE_ERROR, {}, {}, "pensetup: '-C' needs an argument"},
    {{"--directory"}, USAGE_ERROR, {}, {}, "pensetup: '--directory' needs an argument"},
    {{"-c", "a"}, USAGE_ERROR, {}, {}, "pensetup: unknown option '-c'"},
};

// A row has no colour mode to compare, so those with --color=never check only that the option may
// stand beside --set and --get. Error and directories are compared for refused lines too, the pens
// for accepted lines only.
TEST(CommandLine, ParsesEachSetAndDirectorySpelling)
{
    for (const SetCase& c : SET_CASES) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action) << describe(c.args);
        EXPECT_EQ(line.error.view(), c.error) << describe(c.args);
        // Only the first directory_count entries of the fixed array are in use. Copying just those
        // into strings checks number, order and text in one comparison.
        const std::vector<std::string> directories(line.directories.begin(),
                                                   line.directories.begin() + line.directory_count);
        EXPECT_EQ(directories, c.directories) << describe(c.args);
        // Collects the colours that hold a pen, leaving out the unset ones, so a pen given to a
        // wrong colour shows up as an extra key.
        std::map<int, int> pens;
        for (int color = 0; color < COLOR_COUNT; ++color)
            if (const auto pen = line.pens[static_cast<std::size_t>(color)])
                pens[color] = *pen;
        // A refused command line is never run: what it had read is no matter.
        if (c.action != USAGE_ERROR) {
            EXPECT_EQ(pens, c.pens) << describe(c.args);
        }
    }
}

// The parser keeps the --get list as text, and next_listed_color() takes one colour off its front
// at each call until it returns a negative number. Order and repeats survive: light-red,Light
// Red,12,LIGHTRED gives 12 four times.
TEST(CommandLine, GetListsItsColoursInTheOrderNamed)
{
    const struct {
        const char* list;
        std::vector<int> colors;
    } cases[] = {
        {"red", {4}},
        {"15,0", {15, 0}},
        {"light-red,Light Red,12,LIGHTRED", {12, 12, 12, 12}},
        {"dark-grey,Dark Gray,white,bright-white", {8, 8, 7, 15}},
    };
    for (const auto& c : cases) {
        // The list stays inside argv.
        const std::vector<const char*> argv{"pensetup", "--get", c.list};
        const CommandLine line = parse_command_line(argv);
        // ASSERT, because the list means nothing unless the action is GET. The message adds the
        // parser's own error, which tells why a list was refused.
        ASSERT_EQ(line.action, GET) << c.list << ": " << line.error.view();
        // A copy of the view for the loop to use up; line.colors itself stays whole.
        std::string_view colors = line.colors;
        std::vector<int> got;
        // Black is colour 0, so the loop has to test for a negative number and not for zero. For
        // 15,0 the calls give 15, then 0, then the end.
        for (int color = next_listed_color(colors); color >= 0; color = next_listed_color(colors))
            got.push_back(color);
        EXPECT_EQ(got, c.colors) << c.list;
    }
}

// First the limit on -C, then the single path that directory_named() makes of several directories.
TEST(CommandLine, DirectoriesAreKeptUpToALimitAndNamedAsAPath)
{
    std::vector<std::string> args;
    // Fills the list exactly to the limit, which must still be accepted; the next word added is
    // the first one too many.
    for (std::size_t i = 0; i < MAX_DIRECTORIES; ++i)
        args.insert(args.end(), {"-C", "."});
    EXPECT_EQ(parse(args).action, RUN_FORM);
    // The option with its value attached counts like the two-word form. The message names it as
    // '-C', without the x, and expects the limit to be 32.
    args.emplace_back("-Cx");
    EXPECT_EQ(parse(args).error.view(), "pensetup: more than 32 directories given with '-C'");

    // Each directory is entered from the one before, so the names are joined with a slash, unless
    // the earlier part already ends in one: a/, b c and d give a/b c/d. An absolute name drops
    // what came before it: a, /x and .. give /x/.., where the dots stay as written. A control
    // character is shown as a question mark.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{}, ""},
        {{"-C", "plots"}, "plots"},
        {{"-C", "a", "-C", "b"}, "a/b"},
        {{"-C", "a/", "--directory=b c", "-Cd"}, "a/b c/d"},
        {{"-C", "a", "-C", "/x", "-C", ".."}, "/x/.."},
        {{"-C", "/", "-C", "x"}, "/x"},
        {{"-C", "a\x1b[2J", "-C", "b"}, "a?[2J/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directory_named(parse(c.args)).view(), c.named) << describe(c.args);
}

// Tries each colour under its name, with a hyphen for the blank, with no blank, in capitals and as
// a number, then checks that near misses give -1.
TEST(FindColor, FindsEveryNameAndNumberTheFormShows)
{
    // The position in this list is the colour number, so the order must not change: Dark Gray
    // stands at 8 and Bright White at 15.
    const std::vector<std::string> names{
        "Black",     "Blue",       "Green",       "Cyan",       "Red",       "Magenta",       "Brown",  "White",
        "Dark Gray", "Light Blue", "Light Green", "Light Cyan", "Light Red", "Light Magenta", "Yellow", "Bright White"};
    for (int color = 0; color < COLOR_COUNT; ++color) {
        std::string name = names[static_cast<std::size_t>(color)];
        EXPECT_EQ(find_color(name), color) << name;
        // For a name without a blank, such as Cyan, the hyphenated and joined forms are the name
        // itself; only the two-word names test something new here.
        std::string hyphen = name;
        std::string joined;
        std::string upper;
        for (char& c : hyphen)
            if (c == ' ')
                c = '-';
        for (const char c : name)
            if (c != ' ')
                joined += c;
        // The cast to unsigned char matters because toupper() is undefined for negative values,
        // which a plain char may hold.
        for (const char c : name)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(find_color(hyphen), color) << hyphen;
        EXPECT_EQ(find_color(joined), color) << joined;
        EXPECT_EQ(find_color(upper), color) << upper;
        EXPECT_EQ(find_color(std::to_string(color)), color);
        // One letter more or less must not match, so neither a prefix nor a longer word is enough:
        // Blackx and Blac both give -1.
        EXPECT_EQ(find_color(name + "x"), -1) << name;
        EXPECT_EQ(find_color(name.substr(0, name.size() - 1)), -1) << name;
    }
    // An empty name must not count as the start of some colour; the parser reports it as unknown,
    // as in --get red,,blue.
    EXPECT_EQ(find_color(""), -1);
    // The British spelling where the name has "Gray", and only there.
    for (const char* grey : {"dark grey", "Dark-Grey", "DARKGREY", "dark-grEy"})
        EXPECT_EQ(find_color(grey), 8) << grey;
    // No name reads Light Gray, so light grey is as unknown as grey alone. The other words differ
    // from dark grey or green by a letter or two.
    for (const char* wrong : {"grey", "dark greyy", "dark grez", "greyn", "light grey", "dark gre"})
        EXPECT_EQ(find_color(wrong), -1) << wrong;
}

// An argument is shown up to 100 bytes, and a longer one is cut and marked with three dots. The
// cut never splits a UTF-8 character: after 99 letters a, a two-byte e-acute would fill bytes 100
// and 101, so it is dropped whole and 99 letters remain. The byte counts in the rows rely on
// literals being encoded as UTF-8.
TEST(CommandLine, CutsALongArgumentBetweenCharactersAndSaysSo)
{
    const std::string a98(98, 'a');
    const struct {
        std::string arg;
        std::string shown;
    } cases[] = {
        {std::string(5000, 'a'), std::string(100, 'a') + "..."},
        {std::string(100, 'a'), std::string(100, 'a')},
        {a98 + "\u00e9", a98 + "\u00e9"},                           // 100 bytes: whole
        {a98 + "a\u00e9", a98 + "a..."},                            // 101: the letter goes whole
        {a98 + "\u20ac", a98 + "..."},                              // 3 bytes from byte 99 on
        {"a" + a98 + "\U0001F58A", "a" + a98 + "..."},              // 4 bytes from byte 100 on
        {std::string(150, '\x1b'), std::string(100, '?') + "..."},  // still hidden
        // A byte that starts no character is a character of its own.
        {a98 + "a\xe9x", a98 + "a\xe9..."},
    };
    for (const auto& c : cases) {
        // The vector made for this call is gone by the next statement, so the error has to hold
        // its own copy of the argument's text.
        const CommandLine line = parse({c.arg});
        // Prints the length on failure, since the argument itself can be 5000 bytes long.
        EXPECT_EQ(line.error.view(), "pensetup: unexpected argument '" + c.shown + "'") << c.arg.size();
    }
    // An unknown letter outside ASCII is named whole.
    EXPECT_EQ(parse({"-l\u00e9"}).error.view(), "pensetup: unknown option '-\u00e9'");
    // The three bytes of the euro sign count as one option letter. Naming only the first would put
    // a broken character on the terminal.
    EXPECT_EQ(parse({"-\u20ac"}).error.view(), "pensetup: unknown option '-\u20ac'");
}

// Checks the limit on the whole message, apart from the limit on one argument. No dots are added
// here; the text just ends after the last character that fits.
TEST(MessageText, ALineTooLongIsCutBetweenCharacters)
{
    std::string text;
    // Stops at 60 pairs, 300 bytes, which is more than a message can hold even without a lead.
    while (text.size() < 300)
        text += "\u00e9\u20ac";  // 2 and 3 bytes
    // 255 bytes fit: 51 pairs whole; after one byte more, 50 and an e-acute.
    const struct {
        // The lead shifts where byte 255 falls within a pair. With ab, 2 bytes and 50 pairs make
        // 252, an e-acute makes 254, and the three-byte euro sign no longer fits. With abc the
        // same count ends at exactly 255.
        std::string lead;
        std::size_t length;
    } cases[] = {{"", 255}, {"a", 253}, {"ab", 254}, {"abc", 255}};
    for (const auto& c : cases) {
        const MessageText message = format_message("%s%s", c.lead.c_str(), text.c_str());
        EXPECT_EQ(message.view(), (c.lead + text).substr(0, c.length)) << c.lead;
    }
}

// Calls the parser directly because parse() always adds the program name. A program can be started
// without even that, so the parser must not count on a first word.
TEST(CommandLine, AnEmptyArgvRunsTheForm)
{
    EXPECT_EQ(parse_command_line({}).action, RUN_FORM);
}

// Only the exact name dumb changes the answer: dumb-emacs, an empty name, an unknown name and no
// name at all give LIVE. For dumb it depends on the keys: from the terminal the form is UNUSABLE,
// from elsewhere it falls back to PLAIN_TEXT.
TEST(FormTerminal, OnlyDumbIsRefusedAndOnlyWithKeysFromTheTerminal)
{
    const struct {
        // Null stands for a terminal type that is not set, which is a different row from the empty
        // string.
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
    // ASSERT, because back() below is undefined on an empty string.
    ASSERT_FALSE(help.empty());
    // The loop below steps from newline to newline, so the text has to end with one for its last
    // line to be measured.
    EXPECT_EQ(help.back(), '\n');
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        // The length leaves out the newline and must be below 80, so 79 is the longest line
        // allowed. It counts bytes, which equals columns only while the text is plain ASCII.
        EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
    // The status digits are searched with the blanks around them, so that the 1 in 128+n cannot
    // pass for status 1. Each part is looked up on its own; their order in the text is not
    // checked.
    for (const char* part : {"Usage: pensetup ",
                             "-h, --help",
                             "-V, --version",
                             "-l, --list",
                             "--set COLOUR=PEN",
                             "--get COLOUR",
                             "-C, --directory=DIR",
                             "--directory DIR",
                             "--color[=WHEN]",
                             "Ctrl+C",
                             "Ctrl+Z",
                             "Enter",
                             "config.pen",
                             "CONFIG.PEN",
                             "  0 ",
                             "  1 ",
                             "  2 ",
                             "128+n",
                             "| pensetup",
                             "See pensetup(1)."})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

// The full text is compared, so a new version number has to be entered here as well.
TEST(UsageText, VersionIsTwoLinesWithTheProjectVersion)
{
    EXPECT_EQ(version_text(), "pensetup 1.3.0\nLicense MIT: free to use, change and share; there is NO WARRANTY.\n");
}

}  // namespace
