// pensetup.exe under wine against the Linux program: each case runs both
// with the same command line, environment, keys on a pipe and directory, and
// they must give the same standard output and error, the same exit status and
// the same directory afterwards, byte for byte. Only cases that need no
// POSIX terminal, and no Unix permission or file kind that Windows lacks.
// The Windows program is PENSETUP_WINDOWS_UNDER_TEST, run by the build's wine
// in its prefix.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_support.hpp"

namespace {

namespace fs = std::filesystem;

// What one program's run left behind. expect_same compares the four fields one by one, so a
// failure names the part that differs.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    std::string files;  // what the directory holds afterwards
};

// Where a run's standard output goes.
enum class Output { PIPE, CLOSED, FULL };

// An unset variable reads as an empty string, since building a std::string from a null pointer is
// undefined. run_both can so catch an unset and an empty program path with one test.
std::string env_or_empty(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// One line for each entry at any depth, a file with its whole contents in quotes. For
// plots_directory this gives `Plot Fïles: a directory`, then `Plot Fïles/config.pen: "..."`, then
// `file: ""`.
std::string listing(const fs::path& dir)
{
    // Directory iteration has no fixed order; the map sorts by name, so that two directories with
    // equal contents give equal text.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Relative to `dir`, because the two runs have different temporary directories and full
        // paths would never match.
        const std::string name = fs::relative(entry.path(), dir).string();
        // The Windows program's lock, a file of its own (the Linux one locks
        // the directory): left empty.
        if (entry.path().filename() == ".config.pen.lock" && entry.is_regular_file() && entry.file_size() == 0)
            continue;
        // A lock file that still holds bytes also gets here and is listed like any other entry.
        entries[name] = entry.is_directory() ? "a directory" : "\"" + read_text(entry.path()) + "\"";
    }
    std::string text;
    for (const auto& [name, what] : entries)
        text += name + ": " + what + "\n";
    return text;
}

// Runs `argv` in `dir` with `env` and `keys` on its standard input, which
// then ends.
Outcome run(const std::vector<std::string>& argv, const fs::path& dir, const std::vector<std::string>& env,
            const std::string& keys, Output output)
{
    // The callback captures nothing: the choice of output reaches it as an untyped pointer to
    // `output`, which lives until run returns. The cast inside must keep matching that type.
    const PipedRun piped = run_with_pipes(
        argv, env, dir, keys, 20,
        [](const void* context) {
            // PIPE leaves standard output as it is. Writes to /dev/full fail with "no space left
            // on device". If it can't be opened, dup2 gets -1 and fails too, so the callback
            // returns false.
            switch (*static_cast<const Output*>(context)) {
            case Output::PIPE: break;
            case Output::CLOSED: ::close(STDOUT_FILENO); break;
            case Output::FULL: return ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO) == STDOUT_FILENO;
            }
            return true;
        },
        &output);
    // Braces evaluate left to right and run_with_pipes has returned by now, so the listing shows
    // the directory after the run.
    return {piped.status, piped.out, piped.err, listing(dir)};
}

using Setup = void (*)(const fs::path& dir);

// The tables fill these fields by position: `{{"--"}, {}, "0312\r"}` is one argument, no extra
// environment, then the keys. Fields left out keep their defaults, so a case without keys gives
// the program an empty standard input.
struct Invocation {
    std::vector<std::string> args{};
    std::vector<std::string> env{};  // beside LANG=C.UTF-8 and PATH
    std::string keys{};
    Output output = Output::PIPE;
};

// Both programs, each in a fresh directory made by `setup`.
std::pair<Outcome, Outcome> run_both(Setup setup, const Invocation& call)
{
    // Read when the test runs, whereas WINE and WINE_PREFIX are string literals set at build time.
    // An unset variable throws and so fails the case instead of skipping it.
    const std::string windows_program = env_or_empty("PENSETUP_WINDOWS_UNDER_TEST");
    if (windows_program.empty())
        throw std::runtime_error("PENSETUP_WINDOWS_UNDER_TEST must name the Windows program");
    // The common part of both environments; a case's own entries go to both programs.
    std::vector<std::string> env{"LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    env.insert(env.end(), call.env.begin(), call.env.end());
    std::vector<std::string> wine_env = env;
    // Only the wine run gets these. WINEDEBUG=-all silences wine's own messages, which would
    // otherwise mix with the program's standard error and break the comparison. The override turns
    // two DLLs off, so that wine does not ask to install the packages behind them.
    wine_env.insert(wine_env.end(), {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",
                                     "WINEDLLOVERRIDES=mscoree,mshtml=", "HOME=" + env_or_empty("HOME")});

    // A directory for each program, so that neither sees a pen file the other has written.
    TempDir linux_dir;
    TempDir windows_dir;
    setup(linux_dir.path());
    setup(windows_dir.path());
    std::vector<std::string> linux_argv{pensetup_binary()};
    linux_argv.insert(linux_argv.end(), call.args.begin(), call.args.end());
    std::vector<std::string> wine_argv{WINE, windows_program};
    wine_argv.insert(wine_argv.end(), call.args.begin(), call.args.end());
    // The Linux run ends before the wine run starts, as braces evaluate in order.
    return {run(linux_argv, linux_dir.path(), env, call.keys, call.output),
            run(wine_argv, windows_dir.path(), wine_env, call.keys, call.output)};
}

// The same outcome from both, and the Linux one's status as expected (so
// that two programs failing alike do not pass).
void expect_same(Setup setup, const Invocation& call, int status)
{
    const auto [on_linux, under_wine] = run_both(setup, call);
    EXPECT_EQ(on_linux.status, status) << "the Linux program's own outcome\n" << on_linux.err;
    // Compared with the Linux result, not with `status`, so a wrong expectation fails just the
    // check above. EXPECT rather than ASSERT lets one run report every part that differs.
    EXPECT_EQ(under_wine.status, on_linux.status);
    EXPECT_EQ(under_wine.out, on_linux.out);
    EXPECT_EQ(under_wine.err, on_linux.err);
    EXPECT_EQ(under_wine.files, on_linux.files);
}

// Values of one and two digits, a negative one, and 100, which --set is expected to refuse (see
// SetBadPenAfterGoodOnes) but a file can still hold.
const Pens LISTED_PENS{3, 12, 100, -5};

// Leaves the directory empty. Cases without files name this function, so run_both can call `setup`
// without a null check.
void nothing(const fs::path&) {}
void pen_file(const fs::path& d)
{
    write_bytes(d / "config.pen", pen_bytes(LISTED_PENS));
}

// --- options, --set, -C and usage errors -----------------------------------

struct CommandCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    Setup setup;
    Invocation call;
    // What the Linux program must exit with: in this table 2 for usage errors and a bad -C
    // directory, 1 for a missing pen file or output that can't be written.
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.name;
}

// The name holds ï as UTF-8. The top directory has no config.pen, so DirectoryJoined can't reach
// status 0 by ignoring its option: --list without a file exits with 1. The empty `file` is the
// target for DirectoryIsAFile.
void plots_directory(const fs::path& d)
{
    fs::create_directory(d / "Plot F\xc3\xafles");
    write_bytes(d / "Plot F\xc3\xafles" / "config.pen", pen_bytes(LISTED_PENS));
    write_bytes(d / "file", {});
}

// The outer braces make the Invocation and the first inner ones its arguments. Keys are needed
// wherever the form runs, since input that ends before Enter gives status 1.
const std::vector<CommandCase> COMMAND_CASES{
    {"Help", pen_file, {{"--help"}}, 0},
    {"HelpShort", pen_file, {{"-h"}}, 0},
    {"HelpBesideColor", pen_file, {{"--color", "--help"}}, 0},
    {"Version", pen_file, {{"--version"}}, 0},
    {"VersionShort", nothing, {{"-V", "--color=never"}}, 0},
    {"List", pen_file, {{"--list"}}, 0},
    {"ListShort", pen_file, {{"-l", "--"}}, 0},
    {"ListWithoutAFile", nothing, {{"--list"}}, 1},
    {"ListBesideColor", pen_file, {{"--color=always", "-l"}}, 0},
    {"OptionAfterEndOfOptions", pen_file, {{"--", "--list"}}, 2},
    {"EndOfOptionsAloneRunsTheForm", pen_file, {{"--"}, {}, "0312\r"}, 0},
    {"UnknownLongOption", pen_file, {{"--x"}}, 2},
    {"UnknownShortOption", nothing, {{"-x"}}, 2},
    {"Operand", pen_file, {{"other/config.pen"}}, 2},
    {"TwoOptions", pen_file, {{"--list", "--help"}}, 2},
    {"ShortCluster", pen_file, {{"-lh"}}, 2},
    {"RepeatedOption", pen_file, {{"-V", "-V"}}, 2},
    {"BadColor", pen_file, {{"--color=x"}}, 2},
    {"ColorTwice", pen_file, {{"--color", "--color=never"}}, 2},
    {"ControlCharactersInAnError", pen_file, {{"--\x1b[2J\x07"}}, 2},
    {"Get", pen_file, {{"--get", "0,cyan,Green"}}, 0},
    {"GetRepeatedAndJoined", pen_file, {{"--color=never", "--get=red,1,red", "-C", "."}}, 0},
    {"GetWithoutAFile", nothing, {{"--get", "red"}}, 1},
    {"GetBesideSet", pen_file, {{"--get", "red", "--set", "red=1"}}, 2},
    {"GetUnknownColour", pen_file, {{"--get", "red,grey"}}, 2},
    {"SetOnePen", pen_file, {{"--set", "light-red=2"}}, 0},
    {"SetWithoutAFile", nothing, {{"--set", "4=2,12=2"}}, 0},
    {"SetRepeatsAndNamesInAnyCase",
     nothing,
     {{"--set", "Light Red=1", "--set=black=07,LIGHTRED=2", "--set", "bright-white=99"}},
     0},
    {"SetUnknownColour", pen_file, {{"--set", "purple=1"}}, 2},
    {"SetBadPenAfterGoodOnes", pen_file, {{"--set", "red=1", "--set", "blue=2,green=100"}}, 2},
    {"SetBesideList", pen_file, {{"--set=red=1", "-l"}}, 2},
    {"SetMissingItsArgument", pen_file, {{"--set"}}, 2},
    {"DirectoryWithANonAsciiName", plots_directory, {{"-C", "Plot F\xc3\xafles", "--set", "red=4"}}, 0},
    {"DirectoryJoined", plots_directory, {{"--directory=Plot F\xc3\xafles", "-l"}}, 0},
    {"DirectoryForTheForm", plots_directory, {{"-CPlot F\xc3\xafles"}, {}, "0312\x1b[B\x1b[B\r"}, 0},
    {"DirectoryBesideHelp", pen_file, {{"-C", ".", "--help"}}, 0},
    {"DirectoryMissing", plots_directory, {{"-C", "missing", "--set", "red=1"}}, 2},
    {"DirectoryMissingNonAscii", nothing, {{"-C", "F\xc3\xafles", "-l"}}, 2},
    {"DirectoryIsAFile", plots_directory, {{"--directory=file", "-l"}}, 2},
    {"DirectoryMissingItsArgument", pen_file, {{"--list", "-C"}}, 2},
    // The form's text copy is plain whatever the colour option or TERM says.
    {"ColorAlwaysThroughAPipe", pen_file, {{"--color=always"}, {}, "0312\r"}, 0},
    {"NoColorThroughAPipe", pen_file, {{}, {"NO_COLOR=1"}, "0312\r"}, 0},
    {"DumbTerminalThroughAPipe", nothing, {{}, {"TERM=dumb"}, "0312\x1b[B\r"}, 0},
    // Standard output closed, or a full device.
    {"FormWithOutputClosed", nothing, {{}, {}, "0312\r", Output::CLOSED}, 0},
    {"ListWithOutputClosed", pen_file, {{"--list"}, {}, "", Output::CLOSED}, 1},
    {"HelpToAFullDevice", pen_file, {{"--help"}, {}, "", Output::FULL}, 1},
    {"ListToAFullDevice", pen_file, {{"-l"}, {}, "", Output::FULL}, 1},
};

class WineCommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(WineCommandLines, AsTheLinuxProgram)
{
    const CommandCase& c = GetParam();
    expect_same(c.setup, c.call, c.status);
}

// The lambda puts the case's name in place of a running number, as in
// Options/WineCommandLines.AsTheLinuxProgram/Help.
INSTANTIATE_TEST_SUITE_P(Options, WineCommandLines, ::testing::ValuesIn(COMMAND_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// --- pen files of each size and kind, read by each action -------------------

struct PenFileKind {
    const char* name;
    Setup setup;
    // The statuses of --list, --get, --set and the form with "0312\r".
    std::array<int, 4> status;
};

void PrintTo(const PenFileKind& c, std::ostream* out)
{
    *out << c.name;
}

// Byte i is i * 7 + 1 modulo 256: 1, 8, 15 and so on, with byte 36 at 253 and byte 37 wrapping to
// 4. The pattern repeats only after 256 bytes, so a shifted or lost byte shows in the comparison.
Bytes counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// NoFile is the one kind where the actions part ways: --list and --get need a file, --set and the
// form do not. UpperCaseName expects 0 from --list, so the Linux program must find CONFIG.PEN as
// well, even where file names are case-sensitive.
const std::vector<PenFileKind> PEN_FILE_KINDS{
    {"NoFile", nothing, {1, 1, 0, 0}},
    {"Empty", [](const fs::path& d) { write_bytes(d / "config.pen", {}); }, {0, 0, 0, 0}},
    {"OneByte", [](const fs::path& d) { write_bytes(d / "config.pen", {0x05}); }, {0, 0, 0, 0}},
    {"Full", pen_file, {0, 0, 0, 0}},
    {"ThirtyThreeBytes", [](const fs::path& d) { write_bytes(d / "config.pen", counting(33)); }, {0, 0, 0, 0}},
    {"FiveThousandBytes", [](const fs::path& d) { write_bytes(d / "config.pen", counting(5000)); }, {0, 0, 0, 0}},
    {"UpperCaseName", [](const fs::path& d) { write_bytes(d / "CONFIG.PEN", pen_bytes(LISTED_PENS)); }, {0, 0, 0, 0}},
    {"Directory", [](const fs::path& d) { fs::create_directory(d / "config.pen"); }, {1, 1, 1, 1}},
    {"UpperCaseDirectory", [](const fs::path& d) { fs::create_directory(d / "CONFIG.PEN"); }, {1, 1, 1, 1}},
};

class WinePenFiles : public ::testing::TestWithParam<PenFileKind> {};

TEST_P(WinePenFiles, ListGetSetAndTheFormAsTheLinuxProgram)
{
    const PenFileKind& c = GetParam();
    // `calls`, `names` and the kind's `status` share one index, so a new action must go at the
    // same place in all three.
    const Invocation calls[] = {{{"--list"}}, {{"--get", "0,1,15"}}, {{"--set", "red=4"}}, {{}, {}, "0312\r"}};
    const char* const names[] = {"--list", "--get", "--set red=4", "the form"};
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        // Adds the action to any failure message, as all four run inside one test.
        SCOPED_TRACE(names[i]);
        // Each action gets fresh directories, so the form does not see what --set wrote before it.
        expect_same(c.setup, calls[i], c.status[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WinePenFiles, ::testing::ValuesIn(PEN_FILE_KINDS),
                         [](const auto& test) { return std::string(test.param.name); });

// --- key scripts through a pipe ---------------------------------------------

struct KeyScript {
    const char* name;
    // A std::string and not a char pointer, because NulBytes has zero bytes that would cut a C
    // string short.
    std::string keys;
    int status;
    // Last, so that scripts which start in an empty directory can leave it out.
    Setup setup = nothing;
};

void PrintTo(const KeyScript& c, std::ostream* out)
{
    *out << c.name;
}

// Keys of every kind the decoder knows, in an order fixed by the seed.
std::string random_keys(unsigned seed, int count)
{
    // Neither Enter nor a line feed is among these, as either would end the form before the rest
    // of the script was read. The lone escape and the byte 0xff run into whatever key is drawn
    // next.
    const char* const keys[] = {"0",       "1",        "2",      "5",       "9",         "\x1b[A", "\x1b[B",
                                "\x1b[C",  "\x1b[D",   "\x1bOA", "\x1bOD",  "\x7f",      "\x08",   "x",
                                " ",       "\t",       "\x1c",   "\x1d",    "\x1e",      "\x1f",   "\x1b[H",
                                "\x1b[3~", "\xc3\xa9", "\x1bOP", "\x1b[[A", "\x1b[1;5C", "\x1b",   "\xff"};
    std::string script;
    for (int i = 0; i < count; ++i) {
        // A linear congruential step; unsigned overflow wraps, so a seed gives the same script on
        // each run. The index comes from the upper bits because the low bits of such a generator
        // repeat quickly. Seed 1 becomes 1103527590, shifted 16838, modulo 28 keys 10: the first
        // key is "\x1bOD".
        seed = seed * 1103515245u + 12345u;
        script += keys[(seed >> 16) % std::size(keys)];
    }
    return script + "\r";
}

// Strings rather than literals, so that `+` can join them. They must stay above KEY_SCRIPTS, which
// uses them during static initialisation in order of definition.
const std::string UP = "\x1b[A";
const std::string DOWN = "\x1b[B";
const std::string RIGHT = "\x1b[C";
const std::string ESC = "\x1b";
// Joined with `+` because a hex escape takes every hex digit after it: "\x7f9" would be one
// escape, not delete and then 9.
const std::string DEL = "\x7f";
const std::string CTRL_H = "\x08";

// Status 1 belongs to the two scripts without Enter or a line feed. Some strings are split after a
// hex escape to keep the next digit out of it. EveryField types seventeen two-digit pairs, 01 to
// 16 and then 99.
const std::vector<KeyScript> KEY_SCRIPTS{
    {"Digits", "0312\r", 0},
    {"EnterAlone", "\r", 0},
    {"NoKeys", "", 1},
    {"NoEnter", "0312", 1},
    {"KeysAfterEnterIgnored", "07\r12\r", 0},
    {"LineFeedAsEnter", "0312\n", 0},
    {"CarriageReturnLineFeed", "0312\r\n", 0},
    {"CsiArrows", "99" + DOWN + DOWN + "15" + UP + UP + RIGHT + "7\r", 0},
    {"Ss3Arrows", "\x1bOB\x1bOB07\x1bOA\x1bOD3\r", 0},
    {"ArrowsWithModifiers", "\x1b[1;5B\x1b[1;2C4\x1b[1;3D5\r", 0},
    {"DeleteAsBackspace", "12" + UP + RIGHT + DEL + "9\r", 0},
    {"ControlHAsBackspace", "34" + UP + CTRL_H + CTRL_H + "8\r", 0},
    {"ControlMoves", "\x1c\x1c" + std::string("5\x1d\x1e") + "6\x1f\x1f" + "7\r", 0},
    {"LettersSpaceTab", "a1 b\t2Z\r", 0},
    {"EscapeThenDigit", ESC + "5\r", 0},
    {"FunctionAndEditingKeys", "\x1bOP\x1b[15~\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[[A4\r", 0},
    {"Utf8Letters", "\xc3\xa9\xc3\xa0" + std::string("1\xe2\x82\xac") + "2\r", 0},
    {"InvalidUtf8", "\xff\xfe\xc3" + std::string("3\x80") + "4\r", 0},
    {"NulBytes", std::string(1, '\0') + "1" + std::string(1, '\0') + "2\r", 0},
    {"EveryField", "0102030405060708091011121314151699\r", 0},
    {"PastTheLastField", UP + UP + "15" + DOWN + DOWN + DOWN + "2\r", 0},
    {"ControlCAsAByte", "12\x03" + std::string("34\r"), 0},
    {"LoadedFileEdited", DOWN + DOWN + "42\r", 0, pen_file},
    {"LongFileKeepsItsTail", DOWN + "77\r", 0,
     [](const fs::path& d) { write_bytes(d / "config.pen", counting(5000)); }},
    {"Random1", random_keys(1, 200), 0},
    {"Random2", random_keys(2, 400), 0},
    {"Random3", random_keys(3, 1000), 0},
};

class WineKeyScripts : public ::testing::TestWithParam<KeyScript> {};

TEST_P(WineKeyScripts, GiveTheLinuxProgramsScreenPensAndStatus)
{
    const KeyScript& c = GetParam();
    // No arguments, which runs the form, with standard output on the pipe.
    expect_same(c.setup, {{}, {}, c.keys}, c.status);
}

INSTANTIATE_TEST_SUITE_P(Scripts, WineKeyScripts, ::testing::ValuesIn(KEY_SCRIPTS),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
