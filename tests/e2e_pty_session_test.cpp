/*
 * Tries out the pseudo-terminal harness on small shell scripts and checks that its emulated
 * screen, exit reports, window size and terminal modes say what really happened. Most tests put a
 * script into PtyOptions through shell(), and the PtySession constructor starts the child from
 * them. Output arrives from another process, so the screen is looked at after wait_exit or inside
 * wait_for. Scripts with several stages stop at a read until the test sends a newline, which keeps
 * both sides in step.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/pty_session.hpp"

using namespace std::chrono_literals;

namespace {

PtyOptions shell(const std::string& script)
{
    PtyOptions options;
    options.argv = {"/bin/sh", "-c", script};
    return options;
}

// A file that cannot be opened gives an empty string and no error, so a missing output file shows
// as a failed comparison.
std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

TEST(PtySession, RendersOutputAndTracksCursor)
{
    // ESC[3;5H counts from 1, the session from 0: the c lands in cell (2, 4) and leaves the cursor
    // at (2, 5).
    PtySession s(shell("printf 'ab\\033[3;5Hc'"));
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ChildExit{0, 0}));
    EXPECT_EQ(s.row_text(0), "ab");
    EXPECT_EQ(s.row_text(1), "");
    EXPECT_EQ(s.cell(2, 4), "c");
    EXPECT_EQ(s.cell_char(2, 3), U' ');
    EXPECT_EQ(s.cursor(), (CursorPos{2, 5}));
    // Two bytes for ab, six for the cursor sequence and one for c.
    EXPECT_EQ(s.bytes_received(), 9u);
}

TEST(PtySession, DecodesUtf8OnlyInAUtf8Locale)
{
    // The octal bytes are E2 95 91, the UTF-8 form of U+2551. The x in column 1 shows that the
    // three bytes took up one cell.
    PtyOptions utf8 = shell("printf '\\342\\225\\221x'");
    utf8.env = {"LANG=C.UTF-8"};
    PtySession a(utf8);
    ASSERT_TRUE(a.wait_exit().has_value());
    EXPECT_EQ(a.cell(0, 0), "\u2551");
    EXPECT_EQ(a.cell_char(0, 0), U'\u2551');
    EXPECT_EQ(a.cell(0, 1), "x");

    PtyOptions c = utf8;
    c.env = {"LANG=C"};
    PtySession b(c);
    ASSERT_TRUE(b.wait_exit().has_value());
    EXPECT_NE(b.cell(0, 0), "\u2551");
}

TEST(PtySession, PassesEnvironmentAndWorkingDirectory)
{
    TempDir dir;
    PtyOptions options = shell("printf '%s|%s|%s|' \"$LANG\" \"$TERM\" \"$(pwd)\"");
    options.env = {"LANG=C.UTF-8"};
    options.cwd = dir.path();
    PtySession s(options);
    ASSERT_TRUE(s.wait_exit().has_value());
    EXPECT_EQ(s.row_text(0), "C.UTF-8|xterm|" + dir.path().string() + "|");
}

// Whatever locale and terminal the tests were started with, the child gets
// only those its test names.
TEST(PtySession, LeavesOutTheCallersLocaleAndTerminal)
{
    std::vector<std::pair<std::string, std::optional<std::string>>> callers;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "TERM"}) {
        const char* value = std::getenv(name);
        // Copied at once, because the setenv below may invalidate what getenv returned. An empty
        // optional keeps an unset variable apart from one set to nothing.
        callers.emplace_back(name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
        ::setenv(name, "POSIX", 1);
    }
    PtyOptions options = shell("printf '%s|%s|%s|%s|' \"$LC_ALL\" \"$LC_CTYPE\" \"$LANG\" \"$TERM\"");
    options.env = {"LC_CTYPE=C.UTF-8"};
    PtySession s(options);
    // Put back before the first ASSERT: a failing one returns from the test and would leave this
    // process, and the tests after it, with the changed values.
    for (const auto& [name, value] : callers) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ASSERT_TRUE(s.wait_exit().has_value());
    EXPECT_EQ(s.row_text(0), "|C.UTF-8||xterm|");
}

TEST(PtySession, SetsWindowSizeAndResizes)
{
    PtySession s(shell("stty size; read line; stty size"));
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(0) == "25 80"; })) << s.screen_dump();
    s.resize(30, 100);
    s.send("\n");
    // Row 2, because the terminal echoes the newline: the first size is on row 0 and the echo uses
    // up row 1.
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(2) == "30 100"; })) << s.screen_dump();
    EXPECT_EQ(s.rows(), 30);
    EXPECT_EQ(s.cell(29, 99), " ");
}

TEST(PtySession, RedirectsStdinAndStdout)
{
    TempDir dir;
    PtyOptions options = shell("cat; [ -t 0 ] || [ -t 1 ] || echo both-redirected >&2");
    options.stdin_pipe = true;
    options.stdout_file = dir.path() / "out.txt";
    PtySession s(options);
    s.send_stdin("piped\n");
    // cat reads until its input ends, so without this the child would not exit.
    s.close_stdin();
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ChildExit{0, 0}));
    EXPECT_EQ(slurp(dir.path() / "out.txt"), "piped\n");
    EXPECT_EQ(s.row_text(0), "both-redirected");
}

TEST(PtySession, RunsAsAnotherUser)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing the user needs root";
    }
    PtyOptions options = shell("id -u; id -g");
    options.run_as = 65534;
    PtySession s(options);
    ASSERT_TRUE(s.wait_exit().has_value());
    EXPECT_EQ(s.row_text(0), "65534");
    EXPECT_EQ(s.row_text(1), "65534");
}

TEST(PtySession, SendsKeysOneByteAtATime)
{
    PtySession s(shell("read line; echo \"got $line\""));
    const auto start = std::chrono::steady_clock::now();
    s.send_keys("abc\n", 30ms);
    // Four bytes at 30 ms each: the pause follows the last byte too, as three gaps would make only
    // 90 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(1) == "got abc"; })) << s.screen_dump();
    EXPECT_EQ(s.row_text(0), "abc");
}

// Raw, then only Ctrl+\ turned off (as the program does), then all put back.
TEST(PtySession, SeesTheChildsTerminalModes)
{
    PtySession s(shell("saved=$(stty -g); stty -echo -icanon; echo raw; read line; "
                       "stty \"$saved\" quit undef; echo quit; read line; stty \"$saved\"; echo back; sleep 30"));
    const auto shows = [&](int row, const char* text) { return s.wait_for([&] { return s.row_text(row) == text; }); };
    // Read before the fork: the child may have run stty by now.
    const termios before = s.initial_modes();
    EXPECT_NE(before.c_lflag & ICANON, 0u);
    ASSERT_TRUE(shows(0, "raw")) << s.screen_dump();
    const termios during = s.terminal_modes();
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_FALSE(same_modes(before, during));

    s.send("\n");
    ASSERT_TRUE(shows(1, "quit")) << s.screen_dump();
    const termios no_quit = s.terminal_modes();
    // The quit character is kept in c_cc, not in the flags, so the flags agree here and same_modes
    // has to notice the difference elsewhere.
    EXPECT_EQ(no_quit.c_lflag, before.c_lflag);
    EXPECT_FALSE(same_modes(before, no_quit)) << describe_modes(no_quit);

    s.send("\n");
    // Echo is on again for this newline, so it takes up row 2. The first was sent with echo off
    // and took none.
    ASSERT_TRUE(shows(3, "back")) << s.screen_dump();
    EXPECT_TRUE(same_modes(before, s.terminal_modes())) << describe_modes(s.terminal_modes());
}

TEST(PtySession, ReportsExitCodesSignalsAndTimeouts)
{
    PtySession exits(shell("exit 3"));
    EXPECT_EQ(exits.wait_exit(), (ChildExit{3, 0}));

    PtySession hangs(shell("exec sleep 30"));
    // A wait that runs out leaves the child running, so it can still be signalled and waited for.
    EXPECT_FALSE(hangs.wait_exit(100ms).has_value());
    hangs.kill(SIGTERM);
    EXPECT_EQ(hangs.wait_exit(), (ChildExit{-1, SIGTERM}));

    pid_t orphan = -1;
    {
        PtySession dropped(shell("exec sleep 30"));
        orphan = dropped.pid();
    }
    errno = 0;
    // Signal 0 only asks whether the process exists. A killed child that nobody waited for would
    // still be found, so ESRCH shows the destructor reaped it as well.
    EXPECT_EQ(::kill(orphan, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(PtySession, FailsLoudlyWhenTheProgramCannotStart)
{
    PtyOptions options;
    options.argv = {"/nonexistent/program"};
    EXPECT_THROW(PtySession{options}, std::runtime_error);
}

TEST(TempDir, IsFreshAndRemovedAfterwards)
{
    std::filesystem::path kept;
    {
        TempDir a;
        TempDir b;
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(std::filesystem::is_empty(a.path()));
        // With a file inside, removing the directory has to be recursive.
        std::ofstream(a.path() / "file") << "x";
        kept = a.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
