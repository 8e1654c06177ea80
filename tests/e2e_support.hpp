#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/child_process.hpp"
#include "tests/pty_session.hpp"

using Bytes = std::vector<std::uint8_t>;
using Pens = std::array<std::int16_t, 16>;
using Fields = std::map<int, std::string>;  // colour -> what its field shows

inline constexpr const char* PROMPT = "Press the ENTER key when you have completed all your selections.";

// The form as a user sees it; a colour missing from `fields` shows a blank field.
std::array<std::string, 25> expected_screen(const Fields& fields = {}, const std::string& bar = "\u2551");
// The rows as a file or a pane holds them: each one ended by a line end.
std::string screen_text(const std::array<std::string, 25>& rows);

// The 32 bytes of a pen file, low byte first.
Bytes pen_bytes(const Pens& pens);
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

// A run whose three standard streams were pipes.
struct PipedRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
    bool hung = false;  // killed after the deadline
};

// Runs `argv` (the program first) in `dir` with exactly `environment`,
// `keys` on its standard input, which then ends, and its output and error
// read until both end or `seconds` pass. `in_child` runs in the child just
// before the program, to change its streams or its user; it may only make
// async-signal-safe calls, and returns false to end the child instead.
PipedRun run_with_pipes(std::vector<std::string> argv, std::vector<std::string> environment,
                        const std::filesystem::path& dir, const std::string& keys, int seconds = 10,
                        bool (*in_child)(const void* context) = nullptr, const void* context = nullptr);

// The program under test: the one PENSETUP_UNDER_TEST names (a static build,
// say), else the one built with the tests.
const char* pensetup_binary();
PtyOptions pensetup(const std::filesystem::path& dir, int rows = 25, int cols = 80);

// The program in a directory of its own on a pseudo-terminal. Files for the
// run go into dir() and changes into options() before start().
class FormRun {
public:
    explicit FormRun(int rows = 25, int cols = 80);
    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path pen_file() const { return dir() / "config.pen"; }
    PtyOptions& options() { return options_; }
    PtySession& start();
    // start(), then wait_ready().
    ::testing::AssertionResult ready();
    PtySession& s() { return *session_; }

private:
    TempDir dir_;
    PtyOptions options_;
    std::unique_ptr<PtySession> session_;
};

// Keys typed before the program has switched the terminal to raw mode would
// be echoed by the terminal driver, so a session waits for the drawn form and
// the cursor on the first field first.
::testing::AssertionResult wait_ready(PtySession& s);

// The notice a terminal of that size shows instead of the form, cut as the
// screen shows it.
std::string size_notice(int rows, int cols);

// On a 25-row terminal the line end after a message on the last row scrolls
// the form up by one row: the message is then on row 23 and the cursor at the
// start of the empty row below it.
::testing::AssertionResult message_then_fresh_line(const PtySession& s, const std::string& message);

::testing::AssertionResult ended(const std::optional<ChildExit>& status, int code);

// The state letter of /proc/PID/stat: 'T' while stopped.
char process_state(pid_t pid);
// The one child of `pid` (a shell's job), or -1.
pid_t only_child_of(pid_t pid);
