#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_support.hpp"

using namespace std::chrono_literals;

namespace {

// Each colour's bar as the terminal's palette numbers it: the PC's 16 colours
// in ECMA-48 order, with black or bright white dashes.
struct Bar {
    const char* name;
    int bg;
    int fg;
};

constexpr std::array<Bar, 16> BARS{{
    {"Black", 0, 15},
    {"Blue", 4, 15},
    {"Green", 2, 0},
    {"Cyan", 6, 0},
    {"Red", 1, 15},
    {"Magenta", 5, 15},
    {"Brown", 3, 0},
    {"White", 7, 0},
    {"Dark Gray", 8, 15},
    {"Light Blue", 12, 15},
    {"Light Green", 10, 0},
    {"Light Cyan", 14, 0},
    {"Light Red", 9, 0},
    {"Light Magenta", 13, 0},
    {"Yellow", 11, 0},
    {"Bright White", 15, 0},
}};

constexpr CellColors DEFAULT_COLORS{-1, -1};

// The colours every cell on the terminal should have, the form's row 0 being
// shown on terminal row -top; with `bars` false, all in the default colours.
::testing::AssertionResult colored_as_form(const PtySession& s, bool bars = true, int top = 0)
{
    for (int row = 0; row < s.rows(); ++row) {
        const int form_row = row + top;
        const bool bar_row = bars && form_row >= 6 && form_row <= 21;
        for (int col = 0; col < s.cols(); ++col) {
            CellColors want = DEFAULT_COLORS;
            if (bar_row && col >= 8 && col <= 25) {
                const Bar& bar = BARS[static_cast<std::size_t>(form_row - 6)];
                want = {bar.fg, bar.bg};
            }
            if (s.cell_colors(row, col) != want) {
                return ::testing::AssertionFailure() << "cell (" << row << ", " << col << ") has "
                                                     << s.cell_colors(row, col) << ", not " << want << "\n"
                                                     << s.screen_dump();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

bool shows_text(const PtySession& s, const std::array<std::string, 25>& expected, int top = 0)
{
    for (int row = 0; row < s.rows(); ++row) {
        const int form_row = row + top;
        const std::string want = form_row >= 0 && form_row < 25 ? expected[static_cast<std::size_t>(form_row)] : "";
        if (s.row_text(row) != want) {
            return false;
        }
    }
    return true;
}

::testing::AssertionResult shows_form_at(PtySession& s, const Fields& fields, CursorPos cursor, bool bars = true)
{
    if (!s.wait_for([&] {
            return s.cursor() == cursor && shows_text(s, expected_screen(fields)) && colored_as_form(s, bars);
        })) {
        return ::testing::AssertionFailure() << "expected the form with the cursor at " << cursor << "\n"
                                             << colored_as_form(s, bars).message() << s.screen_dump();
    }
    return ::testing::AssertionSuccess();
}

// Death by the signal itself, not an exit with 128 + its number.
::testing::AssertionResult ended_by(const std::optional<ChildExit>& status, int sig)
{
    if (status == ChildExit{-1, sig}) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected to end by signal " << sig << ", got "
                                         << (status ? ::testing::PrintToString(*status) : "no end");
}

// Puts the terminal in a colour the program cannot know of, as a draw cut
// short would leave it, so that only a reset on the way out passes.
void color_the_pen(PtySession& s)
{
    s.paint_over("\x1b[41;93m");
    ASSERT_EQ(s.pen_colors(), (CellColors{11, 1}));
}

// --- when colours are shown ------------------------------------------------

struct Setting {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool redirect_stdout;
    bool bars;
};

void PrintTo(const Setting& c, std::ostream* out)
{
    *out << c.name;
}

class ColorSettings : public ::testing::TestWithParam<Setting> {};

TEST_P(ColorSettings, BarsOnTheColourRowsOnlyAndTheTextAsEver)
{
    const Setting& c = GetParam();
    TempDir dir;
    PtyOptions options = pensetup(dir.path());
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    if (c.redirect_stdout) {
        options.stdout_file = dir.path() / "screen.txt";
    }
    PtySession s(options);
    ASSERT_TRUE(shows_form_at(s, {}, {6, 61}, c.bars));
    // Typing into the fields and moving over the form leave the bars alone.
    s.send("03\x1b[B\x1b[A\x1b[D\x1b[C"
           "1");
    ASSERT_TRUE(shows_form_at(s, {{0, "03"}, {1, " 1"}}, {8, 61}, c.bars));
    s.send("\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_TRUE(colored_as_form(s, c.bars));
    EXPECT_EQ(s.pen_colors(), DEFAULT_COLORS);
    if (c.redirect_stdout) {
        EXPECT_EQ(read_text(dir.path() / "screen.txt"), screen_text(expected_screen({{0, "03"}, {1, " 1"}})));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ColorSettings,
    ::testing::Values(Setting{"ByDefault", {}, {}, false, true}, Setting{"Auto", {"--color=auto"}, {}, false, true},
                      Setting{"EmptyNoColor", {}, {"NO_COLOR="}, false, true},
                      Setting{"OutputRedirected", {}, {}, true, true},
                      Setting{"AlwaysDespiteNoColor", {"--color=always"}, {"NO_COLOR=1"}, false, true},
                      Setting{"Never", {"--color=never"}, {}, false, false},
                      Setting{"NeverRedirected", {"--color=never"}, {}, true, false},
                      Setting{"NoColor", {}, {"NO_COLOR=1"}, false, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Colors, AlwaysIntoAPipeWritesPlainTextOnly)
{
    TempDir dir;
    PtyOptions options = pensetup(dir.path());
    options.argv.push_back("--color=always");
    options.stdin_pipe = true;
    options.stdout_file = dir.path() / "screen.txt";
    PtySession s(options);
    s.send_stdin("0312\r");
    s.close_stdin();
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_EQ(read_text(dir.path() / "screen.txt"), screen_text(expected_screen({{0, "03"}, {1, "12"}})));
    EXPECT_TRUE(colored_as_form(s, false));
    EXPECT_EQ(s.pen_colors(), DEFAULT_COLORS);
}

// A dumb terminal takes its keys from a pipe and gets the final screen as
// plain text, in no colour even when colours are asked for.
TEST(Colors, DumbTerminalGetsNoColourEvenWhenAskedFor)
{
    for (const char* mode : {"--color=auto", "--color=always"}) {
        TempDir dir;
        PtyOptions options = pensetup(dir.path());
        options.argv.push_back(mode);
        options.env.push_back("TERM=dumb");
        options.stdin_pipe = true;
        PtySession s(options);
        s.send_stdin("0312\r");
        s.close_stdin();
        EXPECT_TRUE(ended(s.wait_exit(), 0)) << mode;
        // 25 lines of text, each ended by a line end, scroll the form up one row.
        EXPECT_EQ(s.row_text(22), PROMPT) << mode << "\n" << s.screen_dump();
        EXPECT_TRUE(colored_as_form(s, false)) << mode;
        EXPECT_EQ(s.pen_colors(), DEFAULT_COLORS) << mode;
    }
}

// The same keys with and without colours: the same screen text, the same
// text copy, the same file.
TEST(Colors, ChangeNothingButTheColours)
{
    struct Result {
        std::array<std::string, 25> rows;
        std::string text_copy;
        Bytes pens;
    };
    const auto run = [](const char* mode) {
        TempDir dir;
        PtyOptions options = pensetup(dir.path());
        options.argv.push_back(mode);
        options.stdout_file = dir.path() / "screen.txt";
        PtySession s(options);
        Result r;
        EXPECT_TRUE(shows_form_at(s, {}, {6, 61}, std::string(mode) != "--color=never")) << mode;
        s.send("0312\x1b[B\x1b[B"
               "7\x7f"
               "9\r");
        EXPECT_TRUE(ended(s.wait_exit(), 0)) << mode;
        for (int row = 0; row < 25; ++row) {
            r.rows[static_cast<std::size_t>(row)] = s.row_text(row);
        }
        r.text_copy = read_text(dir.path() / "screen.txt");
        r.pens = read_bytes(dir.path() / "config.pen");
        return r;
    };
    const Result colored = run("--color=always");
    const Result plain = run("--color=never");
    EXPECT_EQ(colored.rows, plain.rows);
    EXPECT_EQ(colored.text_copy, plain.text_copy);
    EXPECT_EQ(colored.text_copy, screen_text(expected_screen({{0, "03"}, {1, "12"}, {4, "9 "}})));
    EXPECT_EQ(colored.pens, plain.pens);
    EXPECT_EQ(colored.pens, pen_bytes({3, 12, 0, 0, 9}));
}

// --- every way out leaves the default colours ------------------------------

enum class Way { KEYS, CLOSE_STDIN, SIGNAL };

struct WayOut {
    const char* name;
    Way way;
    const char* keys;
    int sig;
    int exit_code;  // -1: ended by `sig`
};

void PrintTo(const WayOut& c, std::ostream* out)
{
    *out << c.name;
}

class ColorWaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(ColorWaysOut, LeaveTheTerminalInItsDefaultColours)
{
    const WayOut& c = GetParam();
    TempDir dir;
    PtyOptions options = pensetup(dir.path());
    options.stdin_pipe = c.way == Way::CLOSE_STDIN;
    PtySession s(options);
    ASSERT_TRUE(shows_form_at(s, {}, {6, 61}));
    color_the_pen(s);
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
    EXPECT_EQ(s.pen_colors(), DEFAULT_COLORS) << s.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Endings, ColorWaysOut,
                         ::testing::Values(WayOut{"Enter", Way::KEYS, "\r", 0, 0},
                                           WayOut{"EndOfInput", Way::CLOSE_STDIN, "", 0, 1},
                                           WayOut{"CtrlC", Way::KEYS, "\x03", SIGINT, -1},
                                           WayOut{"Sigterm", Way::SIGNAL, "", SIGTERM, -1},
                                           WayOut{"Sighup", Way::SIGNAL, "", SIGHUP, -1},
                                           WayOut{"FatalSignal", Way::SIGNAL, "", SIGSEGV, -1}),
                         [](const auto& test) { return std::string(test.param.name); });

// Under a shell with job control, so that Ctrl+Z really stops the program.
TEST(Colors, StoppedInDefaultColoursAndResumedWithTheBars)
{
    TempDir dir;
    PtyOptions options = pensetup(dir.path());
    options.argv = {"/bin/sh", "-c", "set -m; \"$0\"; read line; fg", pensetup_binary()};
    PtySession s(options);
    ASSERT_TRUE(shows_form_at(s, {}, {6, 61}));
    const pid_t program = only_child_of(s.pid());
    ASSERT_GT(program, 0);
    color_the_pen(s);
    s.send("\x1a");
    ASSERT_TRUE(s.wait_for([&] { return process_state(program) == 'T'; })) << "state " << process_state(program);
    EXPECT_TRUE(s.wait_for([&] { return s.pen_colors() == DEFAULT_COLORS; })) << s.pen_colors();

    s.paint_over("\x1b[H\x1b[2J");
    s.send("\r");
    EXPECT_TRUE(shows_form_at(s, {}, {6, 61}));
    s.send("\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_EQ(s.pen_colors(), DEFAULT_COLORS);
}

// --- redraws ----------------------------------------------------------------

// What is on the terminal is wiped first, so only a redraw brings the bars
// back.
TEST(Colors, ResizeDrawsTheBarsAgain)
{
    TempDir dir;
    PtySession s(pensetup(dir.path()));
    ASSERT_TRUE(shows_form_at(s, {}, {6, 61}));
    s.send("12");
    ASSERT_TRUE(shows_form_at(s, {{0, "12"}}, {7, 61}));
    s.paint_over("\x1b[m\x1b[H\x1b[2J");
    s.resize(30, 100);
    EXPECT_TRUE(shows_form_at(s, {{0, "12"}}, {7, 61}));
    s.send("\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
}

// The last line end scrolls the form up one row; the bars go with it and the
// new bottom row is not painted.
TEST(Colors, TwentyFourRowsScrollTheBarsUpIntact)
{
    TempDir dir;
    PtySession s(pensetup(dir.path(), 24, 80));
    ASSERT_TRUE(s.wait_for([&] {
        return s.cursor() == CursorPos{6, 61} && colored_as_form(s);
    })) << colored_as_form(s).message();
    s.send("\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_TRUE(colored_as_form(s, true, 1));
    EXPECT_EQ(s.pen_colors(), DEFAULT_COLORS);
}

// The notice is written over a terminal in an unknown colour, and must not
// take it on.
TEST(Colors, TooSmallNoticeInDefaultColoursThenTheBars)
{
    TempDir dir;
    PtySession s(pensetup(dir.path()));
    ASSERT_TRUE(shows_form_at(s, {}, {6, 61}));
    color_the_pen(s);
    s.resize(23, 80);
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(0).starts_with("Please make the window"); })) << s.screen_dump();
    EXPECT_TRUE(colored_as_form(s, false));
    EXPECT_EQ(s.pen_colors(), DEFAULT_COLORS);
    color_the_pen(s);
    s.send("\x03");
    EXPECT_TRUE(ended_by(s.wait_exit(), SIGINT));
    EXPECT_EQ(s.pen_colors(), DEFAULT_COLORS);
}

}  // namespace
