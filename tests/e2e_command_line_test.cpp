/*
 * Runs the built program end to end with various arguments and checks its exit status, both output
 * streams and what it leaves on disk. Tests of plain output go through run_piped, and those where
 * the terminal matters use a PtySession. Most expectations sit in tables, whose rows become named
 * tests through a name generator. The usual order is to fill a temporary directory, take a
 * snapshot, run, then compare: with a second snapshot where nothing may change, or with the
 * expected pen bytes where a save is due. Anything the setup does must therefore come before the
 * first snapshot.
 */
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_support.hpp"

namespace {

// Runs the program with its three standard streams on pipes, `keys` on its
// input, in `dir`, with LANG=C.UTF-8 and `env` and no TERM unless given.
// With `as_nobody`, and when run as root, it runs as NOBODY. A `closed`
// standard stream (0 or 1) is not opened for it at all.
PipedRun run_piped(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const std::vector<std::string>& env = {}, const std::string& keys = "", bool as_nobody = false,
                   int closed = -1)
{
    // Permission bits do not bind root, so a test about an unreadable or read-only file needs an
    // ordinary user. When the tests already run as an ordinary user nothing is dropped and the run
    // keeps that user.
    const bool drop = as_nobody && ::geteuid() == 0;
    // Declared outside the `if` so that the copy lives until the run is over: its path becomes
    // argv[0] below.
    std::optional<ProgramCopy> copy;
    if (drop)
        copy.emplace(pensetup_binary());
    std::vector<std::string> argv{copy ? copy->path() : pensetup_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment{"LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    environment.insert(environment.end(), env.begin(), env.end());
    // The hook below is a lambda without captures that takes a bare pointer, so what it needs
    // travels in this struct. It lives in this frame, which lasts until run_with_pipes returns.
    struct Child {
        int closed;
        bool drop;
    } child{closed, drop};
    return run_with_pipes(
        argv, environment, dir, keys, 10,
        [](const void* context) {
            // With the default of -1 no stream is closed. become_nobody() is called only when
            // `drop` is set, and then its result is the hook's result; otherwise the hook reports
            // success.
            const Child& c = *static_cast<const Child*>(context);
            if (c.closed >= 0)
                ::close(c.closed);
            return !c.drop || become_nobody();
        },
        &child);
}

// Everything about the directory's entries that a run could change.
std::string snapshot(const std::filesystem::path& dir)
{
    // A directory is iterated in no particular order. The map sorts the entries by name, so that
    // two snapshots of an unchanged directory are equal as strings.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // lstat describes a symbolic link itself, not its target, so a link replaced by a regular
        // file shows as a change of mode and inode.
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::ostringstream line;
        // The inode tells a file replaced by another with the same bytes, and the modification
        // time in nanoseconds tells one rewritten in place with the same bytes. Owner and access
        // time are left out, so merely reading a file does not count as a change.
        line << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_ino << " " << st.st_mtim.tv_sec
             << "." << st.st_mtim.tv_nsec;
        // Contents are added only for regular files whose owner may read them. Opening a FIFO for
        // reading would block for want of a writer. For a file of mode 0200 a change has to show
        // in the size, the inode or the time instead.
        if (S_ISREG(st.st_mode) && (st.st_mode & S_IRUSR) != 0)
            line << " " << read_text(entry.path());
        entries[entry.path().filename().string()] = line.str();
    }
    std::string text;
    for (const auto& [name, line] : entries)
        text += name + ": " + line + "\n";
    return text;
}

// Follows the first line of a usage error, and of nothing else: a pen file that is absent or
// unreadable gives its own message alone.
const char* const TRY = "Try 'pensetup --help'.\n";
// The help is compared only by this start and by HELP_END, so its middle may be reworded without
// touching the tests. The version text, in contrast, is compared whole.
const char* const HELP_START = "Usage: pensetup [-C DIR]... [--color[=WHEN]] [-l | -h | -V]\n";
const char* const HELP_END = "\nSee pensetup(1).\n";
const char* const VERSION_TEXT = "pensetup 1.3.0\nLicense MIT: free to use, change and share; there is NO WARRANTY.\n";
// The wording when no -C was given. With -C the message names the directory instead, as in "in
// 'plots'", and the rows concerned carry that text themselves.
const char* const NO_PEN_FILE = "pensetup: no pen file (config.pen) in this directory\n";

// The list for a file holding 3, 12, 100 and -5 for colours 0 to 3.
const Pens LISTED_PENS{3, 12, 100, -5};
// Pens below 10 are padded to two digits, while 100 and -5 stand as they are. Colours 4 to 15 are
// not named in LISTED_PENS and so are zero. The pen starts at offset 19 in every line (4 for the
// number, 15 for the padded name), which list_of() relies on.
const char* const LISTED = " 0  Black          03\n"
                           " 1  Blue           12\n"
                           " 2  Green          100\n"
                           " 3  Cyan           -5\n"
                           " 4  Red            00\n"
                           " 5  Magenta        00\n"
                           " 6  Brown          00\n"
                           " 7  White          00\n"
                           " 8  Dark Gray      00\n"
                           " 9  Light Blue     00\n"
                           "10  Light Green    00\n"
                           "11  Light Cyan     00\n"
                           "12  Light Red      00\n"
                           "13  Light Magenta  00\n"
                           "14  Yellow         00\n"
                           "15  Bright White   00\n";

// What standard output should hold. NOTHING goes with the usage errors, which write to standard
// error only.
enum class Out { NOTHING, HELP, VERSION, LIST, GET };

struct CommandCase {
    // Becomes part of the test's name, so it must be unique within its table and made of letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args;
    Out out;
    int status;       // with a config.pen; without one, --list and --get fail
    // Written without its line end, which expected() adds together with the Try line; an empty
    // string means that standard error stays empty.
    std::string err;  // the first line; a usage error adds the Try line
    // What --list and --get say without a config.pen.
    std::string no_file = NO_PEN_FILE;
};

void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.name;
}

// Every row is run both without and with a config.pen, so a row must hold for both. The usage
// errors give status 2 either way, which shows that arguments are judged before any file is looked
// for. Rows that name a directory replace `no_file`, because the message then quotes the
// directory.
const std::vector<CommandCase> COMMAND_CASES{
    {"Help", {"--help"}, Out::HELP, 0, ""},
    {"HelpShort", {"-h"}, Out::HELP, 0, ""},
    {"HelpBesideColor", {"--color", "--help"}, Out::HELP, 0, ""},
    {"Version", {"--version"}, Out::VERSION, 0, ""},
    {"VersionShort", {"-V"}, Out::VERSION, 0, ""},
    {"VersionBesideColor", {"-V", "--color=never"}, Out::VERSION, 0, ""},
    {"List", {"--list"}, Out::LIST, 0, ""},
    {"ListShort", {"-l"}, Out::LIST, 0, ""},
    {"ListBesideColor", {"--color=always", "-l"}, Out::LIST, 0, ""},
    {"ListThenEndOfOptions", {"-l", "--"}, Out::LIST, 0, ""},
    {"Get", {"--get", "0,cyan,Green"}, Out::GET, 0, ""},
    {"GetBesideColorAndDirectory",
     {"--color=never", "--get=0,cyan,Green", "-C", "."},
     Out::GET,
     0,
     "",
     "pensetup: no pen file (config.pen) in '.'\n"},
    {"GetBesideSet",
     {"--get", "red", "--set", "red=1"},
     Out::NOTHING,
     2,
     "pensetup: '--get' and '--set' cannot be combined"},
    {"GetBesideList", {"-l", "--get", "red"}, Out::NOTHING, 2, "pensetup: '-l' and '--get' cannot be combined"},
    {"GetUnknownColour", {"--get", "red,grey"}, Out::NOTHING, 2, "pensetup: unknown colour 'grey' for '--get'"},
    {"OptionAfterEndOfOptions", {"--", "--list"}, Out::NOTHING, 2, "pensetup: unexpected argument '--list'"},
    {"UnknownLongOption", {"--x"}, Out::NOTHING, 2, "pensetup: unknown option '--x'"},
    {"UnknownShortOption", {"-x"}, Out::NOTHING, 2, "pensetup: unknown option '-x'"},
    {"Operand", {"other/config.pen"}, Out::NOTHING, 2, "pensetup: unexpected argument 'other/config.pen'"},
    {"TwoOptions", {"--list", "--help"}, Out::NOTHING, 2, "pensetup: '--list' and '--help' cannot be combined"},
    {"ShortCluster", {"-lh"}, Out::NOTHING, 2, "pensetup: '-l' and '-h' cannot be combined"},
    {"RepeatedOption", {"-V", "-V"}, Out::NOTHING, 2, "pensetup: '-V' given twice"},
    {"BadColor", {"--color=x"}, Out::NOTHING, 2, "pensetup: invalid argument 'x' for '--color'"},
    {"ColorTwice", {"--color", "--color=never"}, Out::NOTHING, 2, "pensetup: '--color' given twice"},
    {"SetUnknownColour", {"--set", "purple=1"}, Out::NOTHING, 2, "pensetup: unknown colour 'purple' for '--set'"},
    {"SetBadPenAfterGoodOnes",
     {"--set", "red=1", "--set", "blue=2,green=100"},
     Out::NOTHING,
     2,
     "pensetup: invalid pen '100' for '--set' (0-99)"},
    {"SetBesideList", {"--set=red=1", "-l"}, Out::NOTHING, 2, "pensetup: '--set' and '-l' cannot be combined"},
    {"DirectoryBesideHelp", {"-C", ".", "--help"}, Out::HELP, 0, ""},
    {"DirectoryBesideList",
     {"--directory=.", "--list"},
     Out::LIST,
     0,
     "",
     "pensetup: no pen file (config.pen) in '.'\n"},
    {"DirectoryMissingItsArgument", {"--list", "-C"}, Out::NOTHING, 2, "pensetup: '-C' needs an argument"},
};

struct Expected {
    int status;
    std::string out;  // for the help, only its start and end are compared
    std::string err;
};

// Turns a table row into the exact outcome for one of the two directories, for use by both the
// pipe and the terminal test.
Expected expected(const CommandCase& c, bool with_file)
{
    // Without a pen file the row's own status and error give way to status 1 and `no_file`. The
    // command line itself was fine, so no Try line is added.
    if ((c.out == Out::LIST || c.out == Out::GET) && !with_file)
        return {1, "", c.no_file};
    // A usage error becomes two lines: for "--x", "pensetup: unknown option '--x'" and then the
    // Try line.
    Expected e{c.status, "", c.err.empty() ? "" : c.err + "\n" + TRY};
    switch (c.out) {
    case Out::NOTHING: break;
    case Out::HELP: e.out = HELP_START; break;
    case Out::VERSION: e.out = VERSION_TEXT; break;
    case Out::LIST: e.out = LISTED; break;
    // The rows ask for "0,cyan,Green", that is colours 0, 3 and 2 in that order. LISTED_PENS holds
    // 3, -5 and 100 there. The order is that of the request, not of the file.
    case Out::GET: e.out = "3\n-5\n100\n"; break;
    }
    return e;
}

::testing::AssertionResult output_is(const std::string& got, const CommandCase& c, const std::string& want)
{
    // For the help `want` is only the start of the text, so the end is checked separately; any
    // other output must match to the last byte.
    const bool ok = c.out == Out::HELP ? got.starts_with(want) && got.ends_with(HELP_END) : got == want;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "standard output:\n" << got;
}

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

// Runs `body` in a fresh directory without and then with a config.pen, and
// checks that the directory is byte for byte as it was afterwards.
void in_each_directory(const std::function<void(const std::filesystem::path& dir, bool with_file)>& body)
{
    // Each round has its own temporary directory, so nothing the first run might leave can reach
    // the second.
    for (const bool with_file : {false, true}) {
        // Adds the kind of directory to any failure inside `body`, which could not otherwise be
        // told from the test's name.
        SCOPED_TRACE(with_file ? "with a config.pen" : "without a config.pen");
        TempDir dir;
        if (with_file)
            write_bytes(dir.path() / "config.pen", pen_bytes(LISTED_PENS));
        // Taken after config.pen is written and before `body`, so that only the doings of the run
        // can make a difference.
        const std::string before = snapshot(dir.path());
        body(dir.path(), with_file);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

TEST_P(CommandLines, PrintWhatTheyAskAndTouchNothingThroughPipes)
{
    const CommandCase& c = GetParam();
    in_each_directory([&](const std::filesystem::path& dir, bool with_file) {
        // The keys are bait: a run that opened the form by mistake would read them, save pens 3
        // and 12 and so change the snapshot.
        const PipedRun run = run_piped(c.args, dir, {"TERM=xterm"}, "0312\r");
        const Expected want = expected(c, with_file);
        EXPECT_EQ(run.status, want.status);
        EXPECT_TRUE(output_is(run.out, c, want.out));
        EXPECT_EQ(run.err, want.err);
    });
}

// Standard output and error both reach the terminal, which shows them and
// nothing else, its modes as they were.
TEST_P(CommandLines, PrintWhatTheyAskAndTouchNothingOnATerminal)
{
    const CommandCase& c = GetParam();
    in_each_directory([&](const std::filesystem::path& dir, bool with_file) {
        // The output is read back from row 0 down, so it must fit without scrolling; the terminal
        // is given 60 rows for that.
        PtyOptions options = pensetup(dir, 60, 80);
        options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
        PtySession s(options);
        const auto status = s.wait_exit();
        const Expected want = expected(c, with_file);
        EXPECT_TRUE(ended(status, want.status));
        EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes())) << describe_modes(s.terminal_modes());
        // The text ends with a line end, so the cursor stands below it.
        std::string shown;
        // Rebuilds the printed text from the screen, one line for each row above the cursor. A
        // line wider than the 80 columns would come back as two.
        for (int row = 0; row < s.cursor().row; ++row)
            shown += s.row_text(row) + "\n";
        EXPECT_EQ(s.cursor().col, 0) << s.screen_dump();
        // From the cursor's row down the screen must be blank, so a form drawn and left behind
        // would be noticed.
        for (int row = s.cursor().row; row < s.rows(); ++row)
            EXPECT_EQ(s.row_text(row), "") << s.screen_dump();
        // The same cases as in expected() that print to standard error only. In the remaining ones
        // `want.err` is empty, so whatever is on the screen must be the standard output.
        if (c.out == Out::NOTHING || ((c.out == Out::LIST || c.out == Out::GET) && !with_file)) {
            EXPECT_EQ(shown, want.err) << s.screen_dump();
        } else {
            EXPECT_TRUE(output_is(shown, c, want.out)) << s.screen_dump();
        }
    });
}

// Each row gives two tests, one for each TEST_P above, with names such as
// Options/CommandLines.PrintWhatTheyAskAndTouchNothingThroughPipes/Help.
INSTANTIATE_TEST_SUITE_P(Options, CommandLines, ::testing::ValuesIn(COMMAND_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// A plain TEST, so it is not repeated for the table's rows. Its full name lacks the "Options/"
// prefix that theirs have, which matters when filtering.
TEST(CommandLines, EndOfOptionsAloneRunsTheForm)
{
    TempDir dir;
    // The keys put 03 in colour 0 and 12 in colour 1, then ENTER saves. The 14 pens not typed are
    // saved as zero.
    const PipedRun run = run_piped({"--"}, dir.path(), {}, "0312\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, screen_text(expected_screen({{0, "03"}, {1, "12"}})));
    EXPECT_EQ(read_bytes(dir.path() / "config.pen"), pen_bytes({3, 12}));
}

// Started without a standard stream, as `pensetup <&-` or `>&-` does: the
// streams the run opens itself must not take its place and be read as the
// keys (the run would wait for ever) or written with the screen.
TEST(ClosedStreams, ActAsTheNullDevice)
{
    TempDir dir;
    // A newly opened file gets the lowest free descriptor number. With 0 closed, the first file
    // the run opens would become its standard input unless the run guards against it.
    const PipedRun no_input = run_piped({}, dir.path(), {}, "", false, STDIN_FILENO);
    EXPECT_FALSE(no_input.hung);
    EXPECT_EQ(no_input.status, 1);
    std::array<std::string, 25> rows = expected_screen();
    // Row 24 is the last of the form's 25 rows. The rest of the screen is the untouched form,
    // since no key was read.
    rows[24] = "Input ended before ENTER; CONFIG.PEN not changed";
    EXPECT_EQ(no_input.out, screen_text(rows));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.pen"));

    // The half above left no config.pen, so this one also starts without a file. Had the saved
    // file been given descriptor 1, the screen text would be in it and the comparison of its bytes
    // below would fail.
    const PipedRun no_output = run_piped({}, dir.path(), {}, "0312\r", false, STDOUT_FILENO);
    EXPECT_FALSE(no_output.hung);
    EXPECT_EQ(no_output.status, 0);
    EXPECT_EQ(no_output.out, "");
    EXPECT_EQ(no_output.err, "");
    EXPECT_EQ(read_bytes(dir.path() / "config.pen"), pen_bytes({3, 12}));
}

// What was asked for cannot be printed: a full device (`> /dev/full`), or a
// standard output closed (`>&-`). The status must say so, and a line on
// standard error why.
TEST(UnwritableOutput, FailsWithStatusOneAndAMessage)
{
    // The harness would create a missing one as a plain file.
    ASSERT_TRUE(std::filesystem::is_character_file("/dev/full"));
    for (const char* option : {"--list", "--help", "--version"}) {
        SCOPED_TRACE(option);
        TempDir dir;
        // A valid pen file is present so that --list can fail only in writing its output, not in
        // reading the pens.
        write_bytes(dir.path() / "config.pen", pen_bytes(LISTED_PENS));
        PtyOptions options = pensetup(dir.path());
        options.argv.emplace_back(option);
        // Every write to /dev/full fails for lack of space. Standard error still goes to the
        // terminal, where the message is read from row 0.
        options.stdout_file = "/dev/full";
        PtySession full(options);
        EXPECT_TRUE(ended(full.wait_exit(), 1));
        EXPECT_EQ(full.row_text(0), "pensetup: write error: No space left on device") << full.screen_dump();
        // The cursor at the start of row 1 means that exactly one line was printed, with its line
        // end.
        EXPECT_EQ(full.cursor(), (CursorPos{1, 0})) << full.screen_dump();

        // Here there is no descriptor 1 at all, so the same failure carries the text for a bad
        // descriptor instead of a full device.
        const PipedRun closed = run_piped({option}, dir.path(), {}, "", false, STDOUT_FILENO);
        EXPECT_EQ(closed.status, 1);
        EXPECT_EQ(closed.err, "pensetup: write error: Bad file descriptor\n");
    }
}

// --- the pen list -------------------------------------------------------------

std::string list_of(const std::array<const char*, 16>& fields)
{
    // Each line of LISTED up to its field: the number and the name, padded.
    std::istringstream lines(LISTED);
    // Builds a whole expected list from 16 fields by taking the numbers and names from LISTED, so
    // that the layout is written down once only.
    std::string text;
    std::string line;
    for (const char* field : fields) {
        // Both the array and LISTED have 16 entries, so one line is read for each field and none
        // is left over.
        std::getline(lines, line);
        // From " 1  Blue           12" the first 19 characters are kept and the 12 is replaced by
        // the given field.
        text += line.substr(0, 19) + field + "\n";
    }
    return text;
}

// One state of the pen file and what --list makes of it. Unlike the errors in CommandCase, `err`
// here is the complete text with its line end.
struct ListCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the directory
    // reaches them as their argument.
    void (*setup)(const std::filesystem::path& dir);
    // Set on the rows that depend on permission bits, which would have no effect on a run as root.
    bool as_nobody;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

void write_mode(const std::filesystem::path& path, const Bytes& bytes, mode_t mode)
{
    // The mode is set after the bytes are written, because 0444 or 0 would stop an ordinary user
    // from opening the file again for writing. An explicit chmod is also not reduced by the umask.
    write_bytes(path, bytes);
    ::chmod(path.c_str(), mode);
}

// An empty pen file is valid and means pen 0 for every colour, unlike no file at all, which is an
// error for --list.
const std::array<const char*, 16> ALL_ZERO{"00", "00", "00", "00", "00", "00", "00", "00",
                                           "00", "00", "00", "00", "00", "00", "00", "00"};

// Besides the exact name config.pen another spelling is accepted, and messages about the file then
// use the spelling found. The FIFO and directory rows check that something of the right name but
// the wrong type is reported as such, not as absent.
const std::vector<ListCase> LIST_CASES{
    {"NoFile", [](const std::filesystem::path&) {}, false, 1, "", NO_PEN_FILE},
    {"FullFile", [](const std::filesystem::path& d) { write_bytes(d / "config.pen", pen_bytes(LISTED_PENS)); }, false,
     0, LISTED, ""},
    {"EmptyFile", [](const std::filesystem::path& d) { write_bytes(d / "config.pen", {}); }, false, 0,
     list_of(ALL_ZERO), ""},
    // A short file fills the leading colours, as the form shows it.
    {"ShortFile",
     [](const std::filesystem::path& d) {
         // A pen takes two bytes, the low one first: 05 00 is pen 5 for colour 0. The lone 07 is
         // the low byte for colour 1, whose high byte counts as zero, giving pen 7. The other
         // colours are zero.
         write_bytes(d / "config.pen", {0x05, 0x00, 0x07});
     },
     false, 0,
     list_of({"05", "07", "00", "00", "00", "00", "00", "00", "00", "00", "00", "00", "00", "00", "00", "00"}), ""},
    {"ReadOnlyFile", [](const std::filesystem::path& d) { write_mode(d / "config.pen", pen_bytes(LISTED_PENS), 0444); },
     true, 0, LISTED, ""},
    {"UnreadableFile",
     [](const std::filesystem::path& d) { write_mode(d / "config.pen", pen_bytes(LISTED_PENS), 0200); }, true, 1, "",
     "pensetup: cannot read config.pen: Permission denied\n"},
    {"UpperCaseName", [](const std::filesystem::path& d) { write_bytes(d / "CONFIG.PEN", pen_bytes(LISTED_PENS)); },
     false, 0, LISTED, ""},
    {"UnreadableUpperCaseName",
     [](const std::filesystem::path& d) { write_mode(d / "CONFIG.PEN", pen_bytes(LISTED_PENS), 0); }, true, 1, "",
     "pensetup: cannot read CONFIG.PEN: Permission denied\n"},
    {"TwoOtherSpellings",
     [](const std::filesystem::path& d) {
         // Neither spelling is exactly config.pen, so there is no ground for preferring one. The
         // run takes neither and answers as if there were no file.
         write_bytes(d / "CONFIG.PEN", pen_bytes(LISTED_PENS));
         write_bytes(d / "Config.Pen", pen_bytes(LISTED_PENS));
     },
     false, 1, "", NO_PEN_FILE},
    {"Fifo", [](const std::filesystem::path& d) { ::mkfifo((d / "config.pen").c_str(), 0644); }, false, 1, "",
     "pensetup: config.pen is not a regular file\n"},
    {"Directory", [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "CONFIG.PEN"); }, false, 1,
     "", "pensetup: CONFIG.PEN is not a regular file\n"},
    {"LinkToAFile",
     [](const std::filesystem::path& d) {
         // The link's target is relative, so it is resolved within the temporary directory. The
         // snapshot holds an entry for the link and one for the target, so a change to either is
         // noticed.
         write_bytes(d / "pens.bin", pen_bytes(LISTED_PENS));
         std::filesystem::create_symlink("pens.bin", d / "config.pen");
     },
     false, 0, LISTED, ""},
};

class PenList : public ::testing::TestWithParam<ListCase> {};

// Runs `args` in a fresh directory that `setup` filled: the outcome, and the
// directory as it was.
void expect_printed(void (*setup)(const std::filesystem::path& dir), const std::vector<std::string>& args,
                    bool as_nobody, int status, const std::string& out, const std::string& err)
{
    TempDir dir;
    // So that the user nobody may look into it.
    ::chmod(dir.path().c_str(), 0755);
    // Setup runs as the user of the tests, and the snapshot is taken only afterwards. Files made
    // here are not handed over to nobody, so for a run that was dropped from root the mode bits
    // for others decide.
    setup(dir.path());
    const std::string before = snapshot(dir.path());
    const PipedRun run = run_piped(args, dir.path(), {}, "", as_nobody);
    // Checked for the FIFO row above all: a run that simply opened the FIFO for reading would wait
    // for a writer that never comes.
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_P(PenList, ShowsWhatTheFormWouldOrSaysWhyNot)
{
    const ListCase& c = GetParam();
    expect_printed(c.setup, {"--list"}, c.as_nobody, c.status, c.out, c.err);
}

INSTANTIATE_TEST_SUITE_P(Files, PenList, ::testing::ValuesIn(LIST_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// --- --get ---------------------------------------------------------------------

// A pen for each colour, 16 different ones, the extremes of the file among them.
const Pens EVERY_PEN{3, 12, 100, -5, -1, 32767, -32768, 7, 8, 9, 10, 11, 0, 13, 14, 99};

// Like ListCase, but with arguments of its own, since which colours are asked for, and in what
// order, is part of what is tested.
struct GetCase {
    const char* name;
    void (*setup)(const std::filesystem::path& dir);
    std::vector<std::string> args;
    bool as_nobody;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const GetCase& c, std::ostream* out)
{
    *out << c.name;
}

// A named function where several rows share the setup; it converts to the same pointer type as the
// lambdas beside it.
void write_every_pen(const std::filesystem::path& d)
{
    write_bytes(d / "config.pen", pen_bytes(EVERY_PEN));
}

// Pens come out one to a line without padding, in the order asked for and as often as asked:
// "red,1,red" gives the pens of colours 4, 1 and 4, which are -1, 12 and -1. The row by names goes
// from colour 15 down to 0 and mixes case, spaces, hyphens and "grey", so each spelling has to
// reach the right index.
const std::vector<GetCase> GET_CASES{
    {"EachColourByNumber",
     write_every_pen,
     {"--get", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"},
     false,
     0,
     "3\n12\n100\n-5\n-1\n32767\n-32768\n7\n8\n9\n10\n11\n0\n13\n14\n99\n",
     ""},
    {"EachColourByNameInTheOrderNamed",
     write_every_pen,
     {"--get",
      "Bright White,yellow,light-magenta,LIGHTRED,light cyan,Light-Green,lightblue,dark-grey,white,brown,magenta,"
      "red,cyan,green,blue,black"},
     false,
     0,
     "99\n14\n13\n0\n11\n10\n9\n8\n7\n-32768\n32767\n-1\n-5\n100\n12\n3\n",
     ""},
    {"SeveralAndOneTwice", write_every_pen, {"--get=red,1,red"}, false, 0, "-1\n12\n-1\n", ""},
    {"ReadOnlyFile",
     [](const std::filesystem::path& d) { write_mode(d / "config.pen", pen_bytes(EVERY_PEN), 0444); },
     {"--get", "2,3"},
     true,
     0,
     "100\n-5\n",
     ""},
    {"NoFile", [](const std::filesystem::path&) {}, {"--get", "red"}, false, 1, "", NO_PEN_FILE},
    {"OneByte",
     [](const std::filesystem::path& d) { write_bytes(d / "config.pen", {0x07}); },
     {"--get", "0,1,15"},
     false,
     0,
     "7\n0\n0\n",
     ""},
    {"UnreadableFile",
     [](const std::filesystem::path& d) { write_mode(d / "config.pen", pen_bytes(EVERY_PEN), 0200); },
     {"--get", "red"},
     true,
     1,
     "",
     "pensetup: cannot read config.pen: Permission denied\n"},
    {"UpperCaseName",
     [](const std::filesystem::path& d) { write_bytes(d / "CONFIG.PEN", pen_bytes(EVERY_PEN)); },
     {"--get", "15"},
     false,
     0,
     "99\n",
     ""},
    // The directory that -C named, where there is no pen file.
    {"NoFileInTheDirectoryNamed",
     [](const std::filesystem::path& d) {
         // The starting directory does have a pen file. A run that fell back to it would print -1
         // for red instead of failing. The message joins the two options into one path,
         // plots/site.
         std::filesystem::create_directories(d / "plots" / "site");
         write_every_pen(d);
     },
     {"-C", "plots", "--get", "red", "--directory", "site"},
     false,
     1,
     "",
     "pensetup: no pen file (config.pen) in 'plots/site'\n"},
    {"ListSaysTheSame",
     [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "plots"); },
     {"--list", "-Cplots"},
     false,
     1,
     "",
     "pensetup: no pen file (config.pen) in 'plots'\n"},
};

class GetPens : public ::testing::TestWithParam<GetCase> {};

TEST_P(GetPens, PrintPlainNumbersOrSayWhyNot)
{
    const GetCase& c = GetParam();
    expect_printed(c.setup, c.args, c.as_nobody, c.status, c.out, c.err);
}

INSTANTIATE_TEST_SUITE_P(Files, GetPens, ::testing::ValuesIn(GET_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// --- --set and -C ------------------------------------------------------------

bool root()
{
    // The same condition by which run_piped() gives up root when asked to, so the files handed
    // over belong to the user that the run will have.
    return ::geteuid() == 0;
}

// As root the run is the user nobody's, so that permissions count; the files
// of the run are nobody's too.
void own_for_run(const std::filesystem::path& path)
{
    // lchown changes the owner of a symbolic link itself and does not follow it. The ASSERT leaves
    // only this function when it fails; the calling test goes on.
    if (root()) {
        ASSERT_EQ(::lchown(path.c_str(), NOBODY, NOBODY), 0) << path;
    }
}

// The pens LISTED_PENS with colour 12 (Light Red) at pen 2.
const Pens LIGHT_RED_2{3, 12, 100, -5, 0, 0, 0, 0, 0, 0, 0, 0, 2};

// One --set run. The members after `err` matter only with status 0; for a failing row they stay
// empty and the snapshot decides.
struct SetCase {
    const char* name;
    void (*setup)(const std::filesystem::path& dir);
    std::vector<std::string> args;
    int status;
    std::string err;
    // With status 0, the file that holds the new pens and the pens it holds;
    // otherwise the directory is left as it was.
    std::string file;
    Pens pens;
};

void PrintTo(const SetCase& c, std::ostream* out)
{
    *out << c.name;
}

// Several settings for one colour are taken in order and the last wins: "Light Red=1" followed by
// "LIGHTRED=2" leaves 2 at index 12. "black=07" is the number 7. The failing rows check that the
// save refuses instead of replacing the file, which the owner of a writable directory could do
// whatever the file's own mode.
const std::vector<SetCase> SET_CASES{
    {"OnlyTheNamedPenChanges",
     [](const std::filesystem::path& d) { write_bytes(d / "config.pen", pen_bytes(LISTED_PENS)); },
     {"--set", "light-red=2"},
     0,
     "",
     "config.pen",
     LIGHT_RED_2},
    {"NoFileGivesZerosElsewhere",
     [](const std::filesystem::path&) {},
     {"--set", "4=2,12=2"},
     0,
     "",
     "config.pen",
     Pens{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2}},
    {"RepeatsAndNamesInAnyCase",
     [](const std::filesystem::path&) {},
     {"--set", "Light Red=1", "--set=black=07,LIGHTRED=2", "--set", "bright-white=99"},
     0,
     "",
     "config.pen",
     Pens{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 99}},
    {"UpperCaseNameIsWrittenBackUnderIt",
     [](const std::filesystem::path& d) { write_bytes(d / "CONFIG.PEN", pen_bytes(LISTED_PENS)); },
     {"--set", "12=2"},
     0,
     "",
     "CONFIG.PEN",
     LIGHT_RED_2},
    {"ThroughALink",
     [](const std::filesystem::path& d) {
         // The new pens must arrive in pens.bin while config.pen stays a link to it; the list of
         // names at the end of the test depends on both.
         write_bytes(d / "pens.bin", pen_bytes(LISTED_PENS));
         std::filesystem::create_symlink("pens.bin", d / "config.pen");
     },
     {"--set", "lightred=2"},
     0,
     "",
     "pens.bin",
     LIGHT_RED_2},
    {"ReadOnlyFileIsLeftAlone",
     [](const std::filesystem::path& d) {
         // The file is filled before its mode is changed, since an ordinary user could not open it
         // for writing afterwards.
         write_bytes(d / "config.pen", pen_bytes(LISTED_PENS));
         ::chmod((d / "config.pen").c_str(), 0444);
     },
     {"--set", "light-red=2"},
     1,
     "pensetup: Cannot write file CONFIG.PEN: Permission denied\n",
     "",
     {}},
    // Writable but not readable: zeros are not written over pens unseen.
    {"UnreadableFileIsLeftAlone",
     [](const std::filesystem::path& d) {
         // With the owner's read bit off, snapshot() leaves out the contents, so that this file
         // was left alone is judged by its mode, size, inode and modification time.
         write_bytes(d / "config.pen", pen_bytes(LISTED_PENS));
         ::chmod((d / "config.pen").c_str(), 0200);
     },
     {"--set", "light-red=2"},
     1,
     "pensetup: Cannot read file CONFIG.PEN: Permission denied\n",
     "",
     {}},
    // The save's own outcome: a FIFO is neither opened nor replaced.
    {"FifoIsTheSavesCannotOpen",
     [](const std::filesystem::path& d) { ::mkfifo((d / "config.pen").c_str(), 0666); },
     {"--set", "light-red=2"},
     1,
     "pensetup: Cannot open file CONFIG.PEN\n",
     "",
     {}},
};

class SetPens : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetPens, ChangeOnlyTheNamedPensByTheFormsSave)
{
    const SetCase& c = GetParam();
    TempDir dir;
    // The run needs to own the directory to create a file in it, both for a first save and for a
    // replacement.
    own_for_run(dir.path());
    c.setup(dir.path());
    // What setup made belongs to the user of the tests and is handed over entry by entry. The
    // iterator does not descend into subdirectories, which is enough because no row of SET_CASES
    // makes one.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        own_for_run(entry.path());
    const std::string before = snapshot(dir.path());
    // The keys would set colours 0 and 1: none is read.
    const PipedRun run = run_piped(c.args, dir.path(), {"TERM=xterm"}, "4545\r", true);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // A refused change must leave everything as it was. The checks below are for a save that
    // succeeded, and `file` is empty in a failing row.
    if (c.status != 0) {
        EXPECT_EQ(snapshot(dir.path()), before);
        return;
    }
    EXPECT_EQ(read_bytes(dir.path() / c.file), pen_bytes(c.pens));
    // The list of names shows that the save left no temporary file behind and did not create a
    // second spelling of the name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> want{c.file};
    // With the link intact two names are expected, already in sorted order. Had the save replaced
    // the link by a regular file, `want` would hold only pens.bin while two names are found, and
    // the comparison would fail.
    if (std::filesystem::is_symlink(dir.path() / "config.pen"))
        want = {"config.pen", c.file};
    EXPECT_EQ(names, want);
}

INSTANTIATE_TEST_SUITE_P(Files, SetPens, ::testing::ValuesIn(SET_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// A directory that takes no new file for this user: the file is rewritten in
// place, as the form's save does.
TEST(SetPens, InAReadOnlyDirectoryRewritesInPlace)
{
    TempDir dir;
    const auto file = dir.path() / "config.pen";
    write_bytes(file, pen_bytes(LISTED_PENS));
    // Only the file is handed over. The directory keeps its owner and loses its write bits, so the
    // run may write to the file but can neither create another beside it nor rename one over it.
    own_for_run(file);
    ::chmod(file.c_str(), 0644);
    ::chmod(dir.path().c_str(), 0555);
    // Recorded after both chmod calls, so that the mode compared at the end is the one the run
    // met.
    struct stat old_st {};
    ::stat(file.c_str(), &old_st);
    // The directory is made writable again straight after the run and before any check, so that
    // its contents can be removed whatever the checks find.
    const PipedRun run = run_piped({"--set", "light-red=2"}, dir.path(), {}, "", true);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_bytes(file), pen_bytes(LIGHT_RED_2));
    struct stat new_st {};
    ::stat(file.c_str(), &new_st);
    // The same inode means that the bytes were written into the existing file; a replacement by
    // renaming would have brought a new one.
    EXPECT_EQ(new_st.st_ino, old_st.st_ino);
    EXPECT_EQ(new_st.st_mode, old_st.st_mode);
    // The empty braces stand for the default iterator, which marks the end, so this counts the
    // entries: config.pen and nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// No form and no change to the terminal: --set with a terminal on all three
// streams prints nothing at all.
TEST(SetPens, OnATerminalShowNothing)
{
    TempDir dir;
    PtyOptions options = pensetup(dir.path(), 25, 80);
    options.argv.insert(options.argv.end(), {"--set", "red=4"});
    // No key is sent. If the form came up, it would wait for input instead of ending with status
    // 0.
    PtySession s(options);
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes())) << describe_modes(s.terminal_modes());
    for (int row = 0; row < s.rows(); ++row)
        EXPECT_EQ(s.row_text(row), "") << s.screen_dump();
    EXPECT_EQ(read_bytes(dir.path() / "config.pen"), pen_bytes({0, 0, 0, 0, 4}));
}

// Started in one directory, working in another: each way in.
TEST(Directory, EverythingHappensInTheDirectoryNamed)
{
    TempDir here;
    const auto there = here.path() / "plots";
    std::filesystem::create_directory(there);
    // The relative name is taken from the directory the run starts in. The file saved here is the
    // starting point for the form and the list below.
    const PipedRun set = run_piped({"-C", "plots", "--set", "red=4"}, here.path());
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(read_bytes(there / "config.pen"), pen_bytes({0, 0, 0, 0, 4}));

    // Started from the root directory with an absolute name, so the result cannot depend on where
    // the run began. After 0312 the cursor is on colour 2, and three times Down takes it to colour
    // 5, past colour 4 without changing its pen.
    const PipedRun form = run_piped({"--directory=" + there.string()}, "/", {}, "0312\x1b[B\x1b[B\x1b[B\r");
    EXPECT_EQ(form.status, 0);
    // All 16 fields are filled because a pen file exists, and the 04 is the pen that --set saved
    // above. Without a file the fields not typed in stay blank, as in the tests that start from an
    // empty directory.
    EXPECT_EQ(form.out, screen_text(expected_screen({{0, "03"},
                                                     {1, "12"},
                                                     {2, "00"},
                                                     {3, "00"},
                                                     {4, "04"},
                                                     {5, "00"},
                                                     {6, "00"},
                                                     {7, "00"},
                                                     {8, "00"},
                                                     {9, "00"},
                                                     {10, "00"},
                                                     {11, "00"},
                                                     {12, "00"},
                                                     {13, "00"},
                                                     {14, "00"},
                                                     {15, "00"}})));
    EXPECT_EQ(read_bytes(there / "config.pen"), pen_bytes({3, 12, 0, 0, 4}));

    const PipedRun list = run_piped({"-Cplots", "-l"}, here.path());
    EXPECT_EQ(list.status, 0);
    // A line with a two-digit pen is 22 bytes long with its line end (19 + 2 + 1), so 44 bytes are
    // the first two lines: the pens just saved by the form.
    EXPECT_EQ(list.out.substr(0, 44), " 0  Black          03\n 1  Blue           12\n");
    // Only the directory named was touched.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(here.path()), {}), 1);
}

// Each -C from the one before, as git, make and tar take them.
TEST(Directory, EachOneIsEnteredFromTheOneBefore)
{
    TempDir here;
    std::filesystem::create_directories(here.path() / "a" / "b");
    TempDir elsewhere;
    // The second row goes into a, then b, then back up, and so saves in a. In the third an
    // absolute name discards the a before it. `saved` is where config.pen has to appear.
    const struct {
        std::vector<std::string> args;
        std::filesystem::path saved;
    } cases[] = {
        {{"-C", "a", "-C", "b", "--set", "red=4"}, here.path() / "a" / "b"},
        {{"-Ca", "--directory", "b", "--directory=..", "--set", "red=4"}, here.path() / "a"},
        {{"-C", "a", "-C", elsewhere.path().string(), "--set", "red=4"}, elsewhere.path()},
    };
    for (const auto& c : cases) {
        // Makes sure that the file read below comes from this run; removing a file that is not
        // there is no error.
        std::filesystem::remove(c.saved / "config.pen");
        const PipedRun run = run_piped(c.args, here.path());
        EXPECT_EQ(run.status, 0) << c.saved;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_bytes(c.saved / "config.pen"), pen_bytes({0, 0, 0, 0, 4})) << c.saved;
    }
    // Nothing anywhere else.
    EXPECT_FALSE(std::filesystem::exists(here.path() / "config.pen"));
    EXPECT_FALSE(std::filesystem::exists(here.path() / "a" / "b" / "b"));
}

TEST(Directory, OneThatCannotBeEnteredIsAnErrorAndNothingIsTouched)
{
    TempDir dir;
    write_bytes(dir.path() / "file", {});
    std::filesystem::create_directory(dir.path() / "a");
    // This directory lies beside a, not in it. Entering a and then sub must fail, while a run that
    // looked for both from the start would find it.
    std::filesystem::create_directory(dir.path() / "sub");
    // Each row stops at the first directory that cannot be entered, even when "." follows. Control
    // characters in a name are printed as '?': the escape and the newline in "\x1b[2Jx\n" give
    // '?[2Jx?', so the message stays on one line and cannot act on the terminal.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-C", "missing", "--set", "red=1"}, "pensetup: cannot change to 'missing': No such file or directory\n"},
        {{"--directory=file", "-l"}, "pensetup: cannot change to 'file': Not a directory\n"},
        {{"-C", "\x1b[2Jx\n"}, "pensetup: cannot change to '?[2Jx?': No such file or directory\n"},
        // The second of a chain is looked for in the first, and named as given.
        {{"-C", "a", "-C", "sub", "--set", "red=1"}, "pensetup: cannot change to 'sub': No such file or directory\n"},
        {{"-C", "file", "-C", "."}, "pensetup: cannot change to 'file': Not a directory\n"},
    };
    const std::string before = snapshot(dir.path());
    for (const auto& c : cases) {
        const PipedRun run = run_piped(c.args, dir.path(), {}, "0312\r");
        // The status is that of a usage error, but the message comes without the Try line. The
        // keys on the input would have produced a file had the run gone on to the form.
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(snapshot(dir.path()), before);
}

// glibc's decoder, which takes only well-formed UTF-8.
bool decodes_as_utf8(std::string text)
{
    // The text is taken by value because iconv wants a pointer to characters that are not const.
    // If no converter can be had the answer is false, so the test fails instead of passing
    // unchecked.
    const iconv_t cd = ::iconv_open("UTF-32LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // A UTF-8 character takes at least one byte and becomes four in UTF-32, so four times the
    // length is always enough. The call therefore cannot fail for lack of room, and a failure
    // means bad input.
    std::string out(4 * text.size() + 4, '\0');
    char* in = text.data();
    std::size_t in_left = text.size();
    char* to = out.data();
    std::size_t out_left = out.size();
    const std::size_t n = ::iconv(cd, &in, &in_left, &to, &out_left);
    ::iconv_close(cd);
    // iconv returns -1 for an invalid sequence and also for one broken off at the end, which is
    // what a cut inside a character would leave.
    return n != static_cast<std::size_t>(-1) && in_left == 0;
}

// A long argument is quoted cut between two characters, never inside one:
// arguments of 300 bytes or so, all multi-byte characters after a few
// letters, so that wherever the cut falls it falls in one of them.
TEST(Messages, ALongArgumentOfMultiByteCharactersStaysUtf8)
{
    TempDir dir;
    // Characters of two, three and four bytes. With 0 up to size - 1 letters in front, the
    // character boundaries shift by one byte at a time, so a cut at a fixed offset meets every
    // position within a character. With one letter and the three-byte one, the argument is 1 + 100
    // * 3 = 301 bytes long.
    for (const std::string_view character : {"\u00e9", "\u20ac", "\U0001F58A"}) {
        for (std::size_t letters = 0; letters < character.size(); ++letters) {
            std::string arg(letters, 'a');
            while (arg.size() < 300)
                arg += character;
            // One command line for each message that quotes an argument: a stray operand, a
            // directory alone and after another, a colour for --set and for --get, and a value for
            // --color.
            for (const std::vector<std::string>& args : {std::vector<std::string>{arg},
                                                         {"-C", arg},
                                                         {"-C", ".", "-C", arg + "/x"},
                                                         {"--set", arg + "=1"},
                                                         {"--get", arg},
                                                         {"--color=" + arg}}) {
                const PipedRun run = run_piped(args, dir.path());
                EXPECT_EQ(run.status, 2);
                EXPECT_TRUE(decodes_as_utf8(run.err)) << run.err;
                // Three dots before the closing quote show that the argument really was cut.
                // Without this check the test would pass on a message that quoted it whole.
                EXPECT_NE(run.err.find("...'"), std::string::npos) << run.err;
            }
        }
    }
}

// --- TERM=dumb ----------------------------------------------------------------

const char* const DUMB =
    "pensetup: this terminal (TERM=dumb) cannot show the form; run pensetup in a terminal emulator, or give the keys "
    "on standard input (see pensetup --help)";

TEST(DumbTerminal, KeysFromTheTerminalAreRefusedWithTheTerminalUntouched)
{
    for (const bool output_to_file : {false, true}) {
        SCOPED_TRACE(output_to_file ? "standard output to a file" : "standard output on the terminal");
        TempDir dir;
        // The output file goes to a directory of its own, since creating it in `dir` would change
        // the snapshot.
        TempDir elsewhere;
        write_bytes(dir.path() / "config.pen", pen_bytes({1, 2}));
        PtyOptions options = pensetup(dir.path());
        options.env.push_back("TERM=dumb");
        if (output_to_file)
            options.stdout_file = elsewhere.path() / "out.txt";
        const std::string before = snapshot(dir.path());
        PtySession s(options);
        EXPECT_TRUE(ended(s.wait_exit(), 2));
        EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes())) << describe_modes(s.terminal_modes());
        // The message is longer than the 80 columns, so it wraps: 80 characters on row 0 and the
        // rest on row 1. With its line end the cursor then stands at the start of row 2.
        const std::string message = DUMB;
        EXPECT_EQ(s.row_text(0), message.substr(0, 80)) << s.screen_dump();
        EXPECT_EQ(s.row_text(1), message.substr(80)) << s.screen_dump();
        EXPECT_EQ(s.cursor(), (CursorPos{2, 0})) << s.screen_dump();
        EXPECT_EQ(snapshot(dir.path()), before);
        if (output_to_file) {
            // Standard output stays empty even when it is a file: the refusal goes to standard
            // error alone.
            EXPECT_EQ(read_text(elsewhere.path() / "out.txt"), "");
        }
    }
}

TEST(DumbTerminal, KeysFromAPipeGiveTheFinalScreenAsTextAlone)
{
    TempDir dir;
    const PipedRun run = run_piped({}, dir.path(), {"TERM=dumb"}, "0312\x1b[B\r");
    EXPECT_EQ(run.status, 0);
    // The keys include an escape sequence, the one for Down, so this also shows that input is not
    // echoed into the output.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out, screen_text(expected_screen({{0, "03"}, {1, "12"}})));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_bytes(dir.path() / "config.pen"), pen_bytes({3, 12}));
}

// On a terminal the live form would clear the screen first; as plain text the
// final screen follows what the terminal already showed.
TEST(DumbTerminal, KeysFromAPipeGiveOnlyTextEvenToATerminal)
{
    TempDir dir;
    // One line already shown and 25 of the form need 26 rows and one more for the cursor; with 30
    // nothing scrolls and the rows can be compared in place.
    PtyOptions options = pensetup(dir.path(), 30, 80);
    options.env.push_back("TERM=dumb");
    options.stdin_pipe = true;
    PtySession s(options);
    s.paint_over("left over\r\n");
    s.send_stdin("0312\r");
    s.close_stdin();
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes())) << describe_modes(s.terminal_modes());
    const auto rows = expected_screen({{0, "03"}, {1, "12"}});
    EXPECT_EQ(s.row_text(0), "left over") << s.screen_dump();
    // Row 0 still holds the old line, so each form row is found one row further down.
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(s.row_text(row + 1), rows[static_cast<std::size_t>(row)]) << s.screen_dump();
    EXPECT_EQ(s.cursor(), (CursorPos{26, 0})) << s.screen_dump();
    EXPECT_EQ(read_bytes(dir.path() / "config.pen"), pen_bytes({3, 12}));
}

}  // namespace
