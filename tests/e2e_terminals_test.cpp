/*
 * Drives the program's form on an emulated terminal and checks its screen, cursor, terminal modes,
 * exit status and pen file for keys, timing, endings, signals, suspension, window sizes and
 * redirected output. A test prepares a FormRun, starts it, sends bytes through its PtySession and
 * waits with shows_form_at or wait_for until the program has caught up, because the two run in
 * separate processes. After the end, ended or ended_by judges the status, while screen and modes
 * can still be read from the session. Colour n has its field on row 6 + n, tens in column 61 and
 * units in 62. Most cases are rows of tables that feed parameterized tests.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/e2e_support.hpp"

using namespace std::chrono_literals;

namespace {

// The screen rows shown from terminal row `top` on, and everything else on
// the terminal blank.
bool shows_screen(const PtySession& s, const std::array<std::string, 25>& expected, int top = 0)
{
    // Goes by the terminal's rows, not the form's: a 24-row terminal leaves form row 24 unchecked,
    // and a 30-row one must be blank from row 25 on. With top = 1, terminal row 0 is compared with
    // form row 1, as after scrolling by one line.
    for (int row = 0; row < s.rows(); ++row) {
        const int form_row = row + top;
        const std::string want = form_row >= 0 && form_row < 25 ? expected[static_cast<std::size_t>(form_row)] : "";
        if (s.row_text(row) != want) {
            return false;
        }
    }
    return true;
}

bool shows_form(const PtySession& s, const Fields& fields, int top = 0)
{
    return shows_screen(s, expected_screen(fields), top);
}

::testing::AssertionResult shows_form_at(PtySession& s, const Fields& fields, CursorPos cursor)
{
    // Cursor and rows must match in the same look, since the text can be complete before the
    // cursor has reached its place.
    if (s.wait_for([&] { return s.cursor() == cursor && shows_form(s, fields); })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected the form with the cursor at " << cursor << "\n"
                                         << s.screen_dump();
}

// Death by the signal itself, not an exit with 128 + its number: only then
// does a shell that called the program know it was interrupted.
::testing::AssertionResult ended_by(const std::optional<ChildExit>& status, int sig)
{
    if (!status) {
        return ::testing::AssertionFailure() << "the program did not end";
    }
    // A death by SIGINT is {-1, 2}, while an exit with status 130 would be {130, 0} and fails
    // here.
    if (*status != ChildExit{-1, sig}) {
        return ::testing::AssertionFailure() << "expected the end by " << strsignal(sig) << ", got " << *status;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult modes_restored(const PtySession& s)
{
    // Read from the session's terminal, so this works after the program has ended and also while
    // it is stopped.
    const termios after = s.terminal_modes();
    if (same_modes(s.initial_modes(), after)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "before: " << describe_modes(s.initial_modes())
                                         << "\nafter:  " << describe_modes(after);
}

// --- the keys of each terminal family --------------------------------------

struct TerminalKey {
    const char* name;
    std::string bytes;
    bool from_units;  // start on the units cell of colour 1 instead of its tens cell
    CursorPos at;     // where the key leaves the cursor
    // What the key itself types, before the test's own 7. Only the keypad digits fill this in.
    Fields typed = {};
};

// googletest finds this by the argument's type and prints the name, where it would otherwise print
// the raw contents of the struct.
void PrintTo(const TerminalKey& c, std::ostream* out)
{
    *out << c.name;
}

// The keys start on colour 1, on row 7, which has a field above and one below, so a move either
// way shows.
constexpr CursorPos TENS{7, 61};
constexpr CursorPos UNITS{7, 62};
constexpr CursorPos ABOVE{6, 61};
constexpr CursorPos ABOVE_UNITS{6, 62};
constexpr CursorPos BELOW{8, 61};
constexpr CursorPos BELOW_UNITS{8, 62};

class TerminalKeys : public ::testing::TestWithParam<std::tuple<TerminalKey, bool>> {};

// After the key a "7" is typed where the key left the cursor: a key that
// moved wrongly, typed something or was taken apart shows in the fields.
TEST_P(TerminalKeys, DoWhatTheirKeyDoesAndNothingElse)
{
    const auto& [c, split] = GetParam();
    FormRun run;
    ASSERT_TRUE(run.ready());
    PtySession& s = run.s();
    const CursorPos start = c.from_units ? UNITS : TENS;
    // The program takes 0x1f as Down and 0x1c as Right, so the start is reached without using an
    // escape sequence.
    s.send(c.from_units ? "\x1f\x1c" : "\x1f");
    ASSERT_TRUE(s.wait_for_cursor(start)) << s.screen_dump();

    // Byte by byte, 5 ms follow each byte; the program must still take them as one key.
    s.send_keys(c.bytes + "7", split ? 5ms : 0ms);
    Fields fields = c.typed;
    // A colour not yet in the map starts as an empty string and is padded to two blanks. XtermUp
    // ends on {6, 61}, so colour 0 becomes "7 "; KeypadZero has typed "0 " and ends on the units
    // cell, so colour 1 becomes "07".
    std::string& marked = fields[c.at.row - 6];
    marked.resize(2, ' ');
    marked[static_cast<std::size_t>(c.at.col - 61)] = '7';
    // A digit in the tens cell moves on to the units cell, and one in the units cell to the tens
    // cell of the next row: {7, 62} leads to {8, 61}.
    const CursorPos after = c.at.col == 61 ? CursorPos{c.at.row, 62} : CursorPos{c.at.row + 1, 61};
    EXPECT_TRUE(shows_form_at(s, fields, after));
}

// Where the last position equals the starting cell, the key must do nothing, as for arrows with
// Shift, Alt or Ctrl and for function keys. A control byte inside an unfinished sequence still
// counts: after ESC [ 1, the byte 0x1f moves down. One literal is split before its A because a hex
// escape takes in all hex digits that follow it.
const TerminalKey TERMINAL_KEYS[] = {
    {"XtermUp", "\x1b[A", false, ABOVE},
    {"XtermDown", "\x1b[B", false, BELOW},
    {"XtermRight", "\x1b[C", false, UNITS},
    {"XtermLeft", "\x1b[D", true, TENS},
    {"XtermApplicationUp", "\x1bOA", true, ABOVE_UNITS},
    {"XtermApplicationDown", "\x1bOB", true, BELOW_UNITS},
    {"XtermApplicationRight", "\x1bOC", false, UNITS},
    {"XtermApplicationLeft", "\x1bOD", true, TENS},
    {"XtermUpWithModifierOne", "\x1b[1;1A", false, ABOVE},
    {"XtermDownWithParameterOne", "\x1b[1B", false, BELOW},
    {"XtermShiftUp", "\x1b[1;2A", false, TENS},
    {"XtermAltDown", "\x1b[1;3B", false, TENS},
    {"XtermCtrlRight", "\x1b[1;5C", false, TENS},
    {"XtermCtrlShiftLeft", "\x1b[1;6D", true, UNITS},
    {"XtermHome", "\x1b[H", true, UNITS},
    {"XtermEnd", "\x1b[F", false, TENS},
    {"XtermApplicationHome", "\x1bOH", true, UNITS},
    {"XtermF1", "\x1bOP", false, TENS},
    {"XtermF5", "\x1b[15~", false, TENS},
    {"XtermF12", "\x1b[24~", false, TENS},
    {"XtermShiftF5", "\x1b[15;2~", false, TENS},
    {"XtermInsert", "\x1b[2~", false, TENS},
    {"XtermDelete", "\x1b[3~", true, UNITS},
    {"XtermPageUp", "\x1b[5~", false, TENS},
    {"XtermPageDown", "\x1b[6~", false, TENS},
    {"XtermShiftTab", "\x1b[Z", true, UNITS},
    {"VteCtrlPageUp", "\x1b[5;5~", false, TENS},
    {"KonsoleShiftF1", "\x1bO2P", false, TENS},
    {"KonsoleShiftHome", "\x1b[1;2H", false, TENS},
    {"RxvtHome", "\x1b[7~", true, UNITS},
    {"RxvtF1", "\x1b[11~", false, TENS},
    {"RxvtShiftUp", "\x1b[a", false, TENS},
    {"RxvtCtrlUp", "\x1bOa", false, TENS},
    {"RxvtShiftHome", "\x1b[7$", false, TENS},
    {"RxvtCtrlHome", "\x1b[7^", false, TENS},
    {"RxvtCtrlShiftHome", "\x1b[7@", false, TENS},
    {"RxvtAltUp", "\x1b\x1b[A", false, TENS},
    {"LinuxF1", "\x1b[[A", false, TENS},
    {"LinuxF5", "\x1b[[E", false, TENS},
    {"LinuxHome", "\x1b[1~", true, UNITS},
    {"LinuxEnd", "\x1b[4~", false, TENS},
    {"KeypadZero", "\x1bOp", false, UNITS, {{1, "0 "}}},
    {"KeypadNine", "\x1bOy", true, BELOW, {{1, " 9"}}},
    {"KittyDigitOne", "\x1b[49u", false, TENS},
    {"KittyCtrlA", "\x1b[97;5u", false, TENS},
    {"KittyEscape", "\x1b[27u", false, TENS},
    {"KittyEnter", "\x1b[13u", false, TENS},
    {"KittyCtrlUpPress", "\x1b[1;5:1A", false, TENS},
    {"WindowsTerminalWin32InputDigit", "\x1b[49;2;49;1;0;1_", false, TENS},
    {"WindowsTerminalCtrlUp", "\x1b[1;5A", false, TENS},
    {"ITermAltLeft", "\x1b\x1b[D", true, UNITS},
    {"EAcuteIsUp", "\xc3\xa9", false, ABOVE},
    {"CtrlBackslashIsRight", "\x1c", false, UNITS},
    {"CtrlCaretIsUp", "\x1e", false, ABOVE},
    {"CtrlBracketIsLeft", "\x1d", true, TENS},
    {"CtrlSIsAKey", "\x13", false, TENS},
    {"CtrlQIsAKey", "\x11", false, TENS},
    {"ControlByteEndsASequence", "\x1b[1\x1f", false, BELOW},
    {"C1ControlIsNoSequence",
     "\xc2\x9b"
     "A",
     false, TENS},
    {"NoteGlyphIsNoControlKey", "\xe2\x99\xaa", false, TENS},
};

// Each key runs twice, under names such as XtermUpWhole and XtermUpByteByByte. googletest needs
// the names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Families, TerminalKeys,
                         ::testing::Combine(::testing::ValuesIn(TERMINAL_KEYS), ::testing::Bool()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) ? "ByteByByte" : "Whole");
                         });

// --- Escape and timing ------------------------------------------------------

struct Step {
    std::string bytes;
    std::chrono::milliseconds pause_after = 0ms;
};

struct EscapeCase {
    const char* name;
    std::vector<Step> steps;
    CursorPos cursor;
    Fields fields;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.name;
}

class EscapeTiming : public ::testing::TestWithParam<EscapeCase> {};

// A digit sent together with the Escape belongs to it and types nothing; after 150 ms of silence
// the Escape stands alone and the digit is typed. The rest of a sequence must still be recognised
// after such a pause.
TEST_P(EscapeTiming, TellsEscapeFromSequencesByTime)
{
    const EscapeCase& c = GetParam();
    FormRun run;
    ASSERT_TRUE(run.ready());
    PtySession& s = run.s();
    for (const Step& step : c.steps) {
        s.send(step.bytes);
        if (step.pause_after > 0ms) {
            // A real sleep, because the pause is itself part of the input and a lone Escape
            // changes nothing on the screen that could be waited for.
            std::this_thread::sleep_for(step.pause_after);
        }
    }
    EXPECT_TRUE(shows_form_at(s, c.fields, c.cursor));
}

// A 7 as the last step shows what came of the bytes before it. In LateArrowStillMoves it lands in
// colour 1, so [B moved the cursor down although it came 150 ms after its Escape.
INSTANTIATE_TEST_SUITE_P(
    Keys, EscapeTiming,
    ::testing::Values(EscapeCase{"LoneEscapeThenDigitTypesIt", {{"\x1b", 150ms}, {"5"}}, {6, 62}, {{0, "5 "}}},
                      EscapeCase{"AltDigitTypesNothing",
                                 {{"\x1b"
                                   "1"},
                                  {"7"}},
                                 {6, 62},
                                 {{0, "7 "}}},
                      EscapeCase{
                          "LateFunctionKeyTypesNothing", {{"\x1b", 150ms}, {"[15~"}, {"7"}}, {6, 62}, {{0, "7 "}}},
                      EscapeCase{"SlowlyArrivingFunctionKeyTypesNothing",
                                 {{"\x1b", 150ms}, {"[", 100ms}, {"1", 100ms}, {"5", 100ms}, {"~"}, {"7"}},
                                 {6, 62},
                                 {{0, "7 "}}},
                      EscapeCase{"LateArrowStillMoves", {{"\x1b", 150ms}, {"[B"}, {"7"}}, {7, 62}, {{1, "7 "}}}),
    [](const auto& test) { return std::string(test.param.name); });

// Outside UTF-8 a byte is a character of its own: 0x85 is Right (à in the
// PC's character set), and 0x9B is no 8-bit CSI that would turn "A" into Up.
TEST(SingleByteLocale, HighBytesAreTakenAsTheyCome)
{
    FormRun run;
    run.options().env = {"LANG=C"};
    PtySession& s = run.start();
    const auto form = [&](const Fields& fields, CursorPos cursor) {
        // In this locale the form draws its bars as "|", so shows_form, which expects the double
        // line, cannot be used.
        return s.wait_for([&] { return s.cursor() == cursor && shows_screen(s, expected_screen(fields, "|")); });
    };
    ASSERT_TRUE(form({}, {6, 61})) << s.screen_dump();
    s.send("\x1f");
    ASSERT_TRUE(form({}, {7, 61})) << s.screen_dump();
    // 0x9B and A do nothing, 0x85 moves from {7, 61} to {7, 62}, and the 7 goes into the units
    // cell and takes the cursor to {8, 61}. Had the first two been Up, the 7 would be in colour 0.
    s.send("\x9b"
           "A"
           "\x85"
           "7");
    EXPECT_TRUE(form({{1, " 7"}}, {8, 61})) << s.screen_dump();
}

// --- every way out ----------------------------------------------------------

enum class Way { KEYS, CLOSE_STDIN, SIGNAL };

struct WayOut {
    const char* name;
    Way way;
    std::string keys;
    int sig;        // the signal sent, or that ends the program
    // Negative when a signal ends the program; sig is then checked instead.
    int exit_code;  // when it is not ended by a signal
    bool saves;
    // Null when the program leaves without a message, and the form is then not scrolled.
    const char* message;
};

void PrintTo(const WayOut& c, std::ostream* out)
{
    *out << c.name;
}

constexpr const char* INTERRUPTED = "Interrupted; CONFIG.PEN not changed";

class WaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, RestoreTheTerminalAndSaveOnlyOnEnter)
{
    const WayOut& c = GetParam();
    FormRun run;
    const Bytes old = pen_bytes({1, 2});
    write_bytes(run.pen_file(), old);

    // Must be set before start(). The keys then go through the pipe as well, and closing it gives
    // the program its end of input.
    run.options().stdin_pipe = c.way == Way::CLOSE_STDIN;
    PtySession& s = run.start();
    // A pen file fills all sixteen fields, and a pen of 0 shows as 00. Without a file the fields
    // are blank.
    const Fields loaded{{0, "01"}, {1, "02"}, {2, "00"},  {3, "00"},  {4, "00"},  {5, "00"},  {6, "00"},  {7, "00"},
                        {8, "00"}, {9, "00"}, {10, "00"}, {11, "00"}, {12, "00"}, {13, "00"}, {14, "00"}, {15, "00"}};
    ASSERT_TRUE(shows_form_at(s, loaded, {6, 61}));
    Fields typed = loaded;
    typed[0] = "03";
    if (c.way == Way::CLOSE_STDIN) {
        s.send_stdin("03");
    } else {
        s.send("03");
    }
    // Waits until the 03 has been handled, so the ending cannot overtake it and the file check
    // below means something.
    ASSERT_TRUE(shows_form_at(s, typed, {7, 61}));

    switch (c.way) {
    case Way::KEYS: s.send(c.keys); break;
    case Way::CLOSE_STDIN: s.close_stdin(); break;
    case Way::SIGNAL: s.kill(c.sig); break;
    }
    const auto status = s.wait_exit();
    if (c.exit_code >= 0) {
        EXPECT_TRUE(ended(status, c.exit_code));
    } else {
        EXPECT_TRUE(ended_by(status, c.sig));
    }
    EXPECT_TRUE(modes_restored(s));
    EXPECT_EQ(read_bytes(run.pen_file()), c.saves ? pen_bytes({3, 2}) : old);

    // Without a message the cursor moves to row 24 and nothing scrolls. The line end after a
    // message on that last row pushes the form up by one.
    if (c.message == nullptr) {
        EXPECT_EQ(s.cursor(), (CursorPos{24, 0})) << s.screen_dump();
        EXPECT_TRUE(shows_form(s, typed)) << s.screen_dump();
    } else {
        EXPECT_TRUE(message_then_fresh_line(s, c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, WaysOut,
                         ::testing::Values(WayOut{"Enter", Way::KEYS, "\r", 0, 0, true, nullptr},
                                           WayOut{"KeypadEnter", Way::KEYS, "\x1bOM", 0, 0, true, nullptr},
                                           WayOut{"EndOfInput", Way::CLOSE_STDIN, "", 0, 1, false,
                                                  "Input ended before ENTER; CONFIG.PEN not changed"},
                                           WayOut{"CtrlC", Way::KEYS, "\x03", SIGINT, -1, false, INTERRUPTED},
                                           WayOut{"Sigterm", Way::SIGNAL, "", SIGTERM, -1, false, INTERRUPTED},
                                           WayOut{"Sighup", Way::SIGNAL, "", SIGHUP, -1, false, nullptr}),
                         [](const auto& test) { return std::string(test.param.name); });

// Closing the terminal window: the kernel sends SIGHUP, and reads and writes
// on the terminal fail from then on.
TEST(HangUp, EndsTheRunAsSighupWithoutSaving)
{
    FormRun run;
    ASSERT_TRUE(run.ready());
    PtySession& s = run.s();
    s.send("03");
    ASSERT_TRUE(shows_form_at(s, {{0, "03"}}, {7, 61}));
    s.hang_up();
    EXPECT_TRUE(ended_by(s.wait_exit(), SIGHUP));
    // There was no pen file at the start, so its absence shows that nothing was saved. The modes
    // are not checked, as the terminal is gone.
    EXPECT_FALSE(std::filesystem::exists(run.pen_file()));
}

// A fault, and every signal whose default is to end the process: each must
// give the terminal back as it was before the process dies of it.
struct DeadlySignal {
    const char* name;
    int sig;
};

void PrintTo(const DeadlySignal& c, std::ostream* out)
{
    *out << c.name;
}

// SetUp plays the whole scene, from the drawn form to the death by the signal, and the test bodies
// only judge what is left. googletest makes a new fixture for each test, so each has a run and a
// directory of its own.
class FatalSignal : public ::testing::TestWithParam<DeadlySignal> {
protected:
    void SetUp() override
    {
        // Most of these dump core by default: none is wanted in the run's
        // directory, which must stay empty.
        ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core_limit_), 0);
        // Only the soft limit goes to 0. Without privileges a lowered hard limit could not be
        // raised again, and TearDown has to put the old one back. The child inherits its limits at
        // the fork, so this comes before ready().
        const rlimit no_core{0, core_limit_.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
        ASSERT_TRUE(run_.ready());
        s().send("03");
        ASSERT_TRUE(shows_form_at(s(), {{0, "03"}}, {7, 61}));
        s().kill(GetParam().sig);
        status_ = s().wait_exit();
    }
    // Also runs when an ASSERT in SetUp fails, so the lowered limit does not reach later tests.
    void TearDown() override { ::setrlimit(RLIMIT_CORE, &core_limit_); }
    PtySession& s() { return run_.s(); }

    rlimit core_limit_{};
    FormRun run_;
    std::optional<ChildExit> status_;
};

TEST_P(FatalSignal, RestoresTheModesAndDiesOfTheSignal)
{
    EXPECT_TRUE(ended_by(status_, GetParam().sig)) << s().screen_dump();
    EXPECT_TRUE(modes_restored(s()));
    EXPECT_TRUE(std::filesystem::is_empty(run_.dir())) << "no pen file, no core";
}

TEST_P(FatalSignal, LeavesTheCursorOnAFreshLineBelowTheForm)
{
    ASSERT_TRUE(status_.has_value());
    EXPECT_EQ(s().cursor(), (CursorPos{24, 0})) << s().screen_dump();
    EXPECT_TRUE(shows_form(s(), {{0, "03"}})) << s().screen_dump();
}

// SIGINT, SIGTERM and SIGHUP have their cases in WaysOut. SIGKILL cannot be caught, so no program
// could restore anything after it.
INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Values(DeadlySignal{"Segv", SIGSEGV}, DeadlySignal{"Bus", SIGBUS},
                                           DeadlySignal{"Fpe", SIGFPE}, DeadlySignal{"Ill", SIGILL},
                                           DeadlySignal{"Abrt", SIGABRT}, DeadlySignal{"Quit", SIGQUIT},
                                           DeadlySignal{"Trap", SIGTRAP}, DeadlySignal{"Sys", SIGSYS},
                                           DeadlySignal{"Usr1", SIGUSR1}, DeadlySignal{"Usr2", SIGUSR2},
                                           DeadlySignal{"Alrm", SIGALRM}, DeadlySignal{"Xcpu", SIGXCPU},
                                           DeadlySignal{"Prof", SIGPROF}, DeadlySignal{"Vtalrm", SIGVTALRM}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- suspend and resume ----------------------------------------------------

// What the process has read so far, from any descriptor.
std::uint64_t bytes_read_by(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    std::uint64_t count = 0;
    // A line holds a name with its colon and then a number, so each round takes one line. If the
    // file cannot be read the loop does not run and the result is 0.
    while (in >> name >> count) {
        if (name == "rchar:") {
            return count;
        }
    }
    return 0;
}

bool raw(const termios& modes)
{
    return (modes.c_lflag & (ECHO | ICANON)) == 0;
}

// The harness makes the program a session leader, whose process group the
// kernel treats as orphaned: a stop by Ctrl+Z is thrown away there, as it
// would be under any supervisor without job control. The form must then
// simply go on.
TEST(Suspend, RefusedStopLeavesTheFormWorking)
{
    FormRun run;
    ASSERT_TRUE(run.ready());
    PtySession& s = run.s();
    s.send("4");
    ASSERT_TRUE(shows_form_at(s, {{0, "4 "}}, {6, 62}));
    s.send("\x1a");
    // A stop that is thrown away leaves nothing to wait for, so a wrong one gets this long to show
    // itself.
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(process_state(s.pid()), 'T');
    EXPECT_TRUE(raw(s.terminal_modes()));
    s.send("2");
    EXPECT_TRUE(shows_form_at(s, {{0, "42"}}, {7, 61}));
    s.send("\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    // 42 is saved as typed, although the form's text asks for 01 to 15.
    EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({42}));
}

struct SuspendCase {
    const char* name;
    int rows;  // when resumed
    int cols;
    // Only the shell, then in the foreground, hears of a resize while the
    // program is stopped.
    bool resize_while_stopped;
};

void PrintTo(const SuspendCase& c, std::ostream* out)
{
    *out << c.name;
}

class SuspendUnderAShell : public ::testing::TestWithParam<SuspendCase> {};

// A shell with job control runs the program as its own foreground job, so
// Ctrl+Z really stops it; "fg" resumes it once the test sends a line.
TEST_P(SuspendUnderAShell, StopsWithTheTerminalRestoredAndResumesIntact)
{
    const SuspendCase& c = GetParam();
    FormRun run;
    // The program's path arrives as $0, which spares the script any quoting of it. With set -m the
    // job gets its own process group, whose parent shell is in the same session, so the kernel
    // does not treat it as orphaned. The shell ends with the status of fg, so the exit check below
    // sees the program's own.
    run.options().argv = {"/bin/sh", "-c", "set -m; \"$0\"; read line; fg", pensetup_binary()};
    PtySession& s = run.start();
    ASSERT_TRUE(wait_ready(s));
    s.send("3\x1b[B");
    ASSERT_TRUE(shows_form_at(s, {{0, "3 "}}, {7, 62}));
    const bool too_small = c.rows < 24 || c.cols < 80;
    const std::string notice = size_notice(c.rows, c.cols);
    // Here the program sees the small size while running and is stopped with the notice on its
    // screen. In the other small case it finds out when it resumes.
    if (too_small && !c.resize_while_stopped) {
        s.resize(c.rows, c.cols);
        ASSERT_TRUE(s.wait_for([&] { return s.row_text(0) == notice; })) << s.screen_dump();
    }
    // The session's own child is the shell, so the program has to be looked up below it.
    const pid_t program = only_child_of(s.pid());
    ASSERT_GT(program, 0);

    s.send("\x1a");
    ASSERT_TRUE(s.wait_for([&] { return process_state(program) == 'T'; })) << "state " << process_state(program);
    EXPECT_TRUE(modes_restored(s));
    // Holds only if the form was showing at the stop; the 20-row terminal has no row 24.
    if (!too_small || c.resize_while_stopped) {
        EXPECT_TRUE(s.wait_for_cursor({24, 0})) << s.screen_dump();
    }
    if (c.resize_while_stopped) {
        s.resize(c.rows, c.cols);
    }

    // Stands for what other programs print meanwhile: the cursor goes home, the screen is cleared
    // and a text is left, so the resumed program must draw all of it again.
    s.paint_over("\x1b[H\x1b[2Jleft over");
    // The restored modes turn this carriage return into a newline, which ends the shell's read and
    // lets fg run.
    s.send("\r");
    if (too_small) {
        // Row 1 must be empty too, so neither the painted text nor the shell's own output may
        // remain next to the notice.
        ASSERT_TRUE(s.wait_for([&] { return s.row_text(0) == notice && s.row_text(1).empty(); })) << s.screen_dump();
        s.resize(25, 80);
    }
    EXPECT_TRUE(shows_form_at(s, {{0, "3 "}}, {7, 62}));
    EXPECT_TRUE(raw(s.terminal_modes()));
    // Goes into the units cell of colour 1. A blank in the other cell does no harm: "3 " is saved
    // as 3 and " 5" as 5.
    s.send("5\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({3, 5}));
    EXPECT_TRUE(modes_restored(s));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SuspendUnderAShell,
                         ::testing::Values(SuspendCase{"FullSize", 25, 80, false},
                                           SuspendCase{"TooSmall", 20, 70, false},
                                           SuspendCase{"MadeTooSmallWhileStopped", 23, 80, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- terminal size ---------------------------------------------------------

bool shows_only_notice(const PtySession& s)
{
    // Uses the session's present size, so after a resize the notice must name the new numbers.
    if (s.row_text(0) != size_notice(s.rows(), s.cols())) {
        return false;
    }
    for (int row = 1; row < s.rows(); ++row) {
        if (!s.row_text(row).empty()) {
            return false;
        }
    }
    return true;
}

struct SizeCase {
    const char* name;
    int rows;
    int cols;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class Resize : public ::testing::TestWithParam<SizeCase> {};

// What is on the terminal is wiped first, so only a redraw from the program's
// own copy of the screen brings the form back.
TEST_P(Resize, RedrawsTheFormAtTheTopLeft)
{
    FormRun run;
    ASSERT_TRUE(run.ready());
    PtySession& s = run.s();
    s.send("12"
           "\x1b[C");
    // The two digits lead to {7, 61} and Right to {7, 62}, away from where a fresh form starts, so
    // a redraw that lost the cursor's place would show.
    ASSERT_TRUE(shows_form_at(s, {{0, "12"}}, {7, 62}));
    s.paint_over("\x1b[H\x1b[2Jleft over");
    s.resize(GetParam().rows, GetParam().cols);
    EXPECT_TRUE(shows_form_at(s, {{0, "12"}}, {7, 62}));
    s.send("4\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({12, 4}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resize,
                         ::testing::Values(SizeCase{"Larger", 30, 100}, SizeCase{"Wider", 25, 132},
                                           SizeCase{"EightyByTwentyFour", 24, 80}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LargerTerminal, ShowsTheFormAtTheTopLeftAndEndsBelowIt)
{
    FormRun run(30, 100);
    PtySession& s = run.start();
    ASSERT_TRUE(wait_ready(s));
    s.send("07\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    // Row 24 exists on this terminal, so the line end moves down without scrolling and the form
    // stays at the top.
    EXPECT_EQ(s.cursor(), (CursorPos{24, 0})) << s.screen_dump();
    EXPECT_TRUE(shows_form(s, {{0, "07"}})) << s.screen_dump();
    EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({7}));
}

struct SmallEnd {
    const char* name;
    bool stdin_pipe;
    const char* message;  // on row 24 at the end
};

void PrintTo(const SmallEnd& c, std::ostream* out)
{
    *out << c.name;
}

class EightyByTwentyFour : public ::testing::TestWithParam<SmallEnd> {};

// Row 24 does not fit, so the end scrolls it into view: by one line, and by
// one more for the line end after a message.
TEST_P(EightyByTwentyFour, UsesRowsZeroToTwentyThreeAndScrollsForRowTwentyFour)
{
    const SmallEnd& c = GetParam();
    FormRun run(24, 80);
    run.options().stdin_pipe = c.stdin_pipe;
    PtySession& s = run.start();
    ASSERT_TRUE(wait_ready(s));
    if (c.stdin_pipe) {
        s.send_stdin("03");
    } else {
        s.send("03");
    }
    ASSERT_TRUE(shows_form_at(s, {{0, "03"}}, {7, 61}));
    if (c.stdin_pipe) {
        s.close_stdin();
    } else {
        s.send("\r");
    }
    EXPECT_TRUE(ended(s.wait_exit(), c.message == nullptr ? 0 : 1));
    EXPECT_TRUE(modes_restored(s));
    auto expected = expected_screen({{0, "03"}});
    if (c.message != nullptr) {
        expected[24] = c.message;
    }
    EXPECT_EQ(s.cursor(), (CursorPos{23, 0})) << s.screen_dump();
    // Without a message the form has moved up by one line and its empty row 24 is terminal row 23.
    // With one it has moved by two: the message is on row 22 and the cursor on the blank row 23
    // below it.
    EXPECT_TRUE(shows_screen(s, expected, c.message == nullptr ? 1 : 2)) << s.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Endings, EightyByTwentyFour,
                         ::testing::Values(SmallEnd{"Enter", false, nullptr},
                                           SmallEnd{"EndOfInput", true,
                                                    "Input ended before ENTER; CONFIG.PEN not changed"}),
                         [](const auto& test) { return std::string(test.param.name); });

struct TooSmallCase {
    const char* name;
    int start_rows;
    int start_cols;
    int small_rows;
    int small_cols;
};

void PrintTo(const TooSmallCase& c, std::ostream* out)
{
    *out << c.name;
}

class TooSmall : public ::testing::TestWithParam<TooSmallCase> {};

TEST_P(TooSmall, ShowsTheNoticeIgnoresKeysAndBringsTheFormBack)
{
    const TooSmallCase& c = GetParam();
    FormRun run(c.start_rows, c.start_cols);
    PtySession& s = run.start();
    Fields fields;
    CursorPos cursor{6, 61};
    // A terminal that is too small from the start shows no form to wait for. Its fields stay blank
    // and the cursor is expected on the first one once the form appears.
    if (c.start_rows >= 24 && c.start_cols >= 80) {
        ASSERT_TRUE(wait_ready(s));
        s.send("12"
               "\x1b[C");
        fields = {{0, "12"}};
        cursor = {7, 62};
        ASSERT_TRUE(shows_form_at(s, fields, cursor));
        s.resize(c.small_rows, c.small_cols);
    }
    ASSERT_TRUE(s.wait_for([&] { return shows_only_notice(s); })) << s.screen_dump();

    // Digits, Up, Left, 0x7f and both kinds of Enter, 14 bytes in all: taken as usual they would
    // change the fields, move the cursor or end the run.
    const std::string keys = "345"
                             "\x1b[A"
                             "\x1b[D"
                             "\x7f"
                             "\r"
                             "\x1bOM";
    // Ignored keys leave no mark on the screen, so the count of bytes read tells when they have
    // arrived. It is taken before the send, or bytes read quickly would be missed.
    const std::uint64_t read_before = bytes_read_by(s.pid());
    s.send(keys);
    // Once the program has read every key it handles them all before it
    // takes the resize below.
    EXPECT_TRUE(s.wait_for([&] { return bytes_read_by(s.pid()) >= read_before + keys.size(); }));
    EXPECT_TRUE(shows_only_notice(s)) << s.screen_dump();
    s.resize(25, 80);
    EXPECT_TRUE(shows_form_at(s, fields, cursor));
    s.send("6\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    // The 6 goes where the cursor was before the terminal shrank: into {7, 62} as " 6", or into
    // {6, 61} as "6 " in the run that began too small.
    fields[cursor.row - 6].resize(2, ' ');
    fields[cursor.row - 6][static_cast<std::size_t>(cursor.col - 61)] = '6';
    EXPECT_TRUE(modes_restored(s));
    EXPECT_TRUE(shows_form(s, fields)) << s.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TooSmall,
                         ::testing::Values(TooSmallCase{"OneColumnShort", 25, 80, 25, 79},
                                           TooSmallCase{"TwoRowsShort", 25, 80, 23, 80},
                                           TooSmallCase{"SmallFromTheStart", 10, 40, 10, 40}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TooSmall, CtrlCStillEndsTheRun)
{
    FormRun run(20, 70);
    PtySession& s = run.start();
    ASSERT_TRUE(s.wait_for([&] { return shows_only_notice(s); })) << s.screen_dump();
    s.send("\x03");
    EXPECT_TRUE(ended_by(s.wait_exit(), SIGINT));
    EXPECT_TRUE(modes_restored(s));
    EXPECT_EQ(s.row_text(0), size_notice(20, 70)) << s.screen_dump();
    // The cursor ends right below the one-line notice, not below where the form would have been.
    EXPECT_EQ(s.cursor(), (CursorPos{1, 0})) << s.screen_dump();
    EXPECT_FALSE(std::filesystem::exists(run.pen_file()));
}

// --- standard output redirected ---------------------------------------------

TEST(RedirectedOutput, LiveFormOnTheTerminalAndFinalScreenToTheFile)
{
    FormRun run;
    run.options().stdout_file = run.dir() / "screen.txt";
    PtySession& s = run.start();
    ASSERT_TRUE(wait_ready(s));
    s.send("0312"
           "\x1b[B");
    // 03 fills colour 0 and 12 colour 1, which leads to {8, 61}; Down then goes on to {9, 61}.
    ASSERT_TRUE(shows_form_at(s, {{0, "03"}, {1, "12"}}, {9, 61}));
    s.send("\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_TRUE(modes_restored(s));
    EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({3, 12}));
    EXPECT_EQ(s.cursor(), (CursorPos{24, 0})) << s.screen_dump();

    // Compared whole, so the file must hold 25 plain lines, without cursor sequences and without
    // blanks at the line ends.
    EXPECT_EQ(read_text(run.dir() / "screen.txt"), screen_text(expected_screen({{0, "03"}, {1, "12"}})));
}

}  // namespace
