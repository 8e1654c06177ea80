#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/console_state.hpp"
#include "pens/pen_file_name.hpp"
#include "pens/posix/save_calls.hpp"
#include "tests/child_process.hpp"

// The screen model the console operations act on.
inline const ScreenModel& console_screen()
{
    return console_state().model;
}

// Runs the console on the screen model alone, its keys read from a pipe that
// holds `keys` and then ends.
class ScriptedConsole {
public:
    explicit ScriptedConsole(std::string_view keys);
    ~ScriptedConsole();
    ScriptedConsole(const ScriptedConsole&) = delete;
    ScriptedConsole& operator=(const ScriptedConsole&) = delete;

private:
    int read_fd_ = -1;
};

// Row `row` of the screen model as code page 437 text, trailing blanks kept.
std::string screen_row(int row);
std::string screen_cells(int row, int column, int count);

// Each test in a directory of its own, which is the current one meanwhile.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::vector<std::uint8_t> read_file(const std::string& name);
    static void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // Names in the directory, sorted, without "." and "..".
    static std::vector<std::string> directory_names();

    std::string dir_;

private:
    std::string previous_;
};

// Runs `body` as an unprivileged user (nobody, when the tests run as root,
// which passes every permission check) in a child process, and returns its
// result: 0 for success, otherwise a number naming the check that failed.
// Returns -1 when no unprivileged user can be had.
int run_unprivileged(const std::function<int()>& body);

using Bytes = std::vector<std::uint8_t>;

// The pen field of a colour as the screen model shows it.
std::string pen_field(int color);
// Row 24 without its trailing blanks.
std::string status_row();
// A 32-byte pen file holding the given (colour, value) pairs, zeros elsewhere.
Bytes with_values(std::initializer_list<std::pair<int, int>> values);

// A temporary directory in which the phases run in this process.
class PenFileTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The whole run: draw, load, edit with `keys` (then Enter), save.
    bool run(const std::string& keys = "");

    std::string status_;
    SaveCalls saved_calls_ = save_calls();
};

struct ProgramRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string status_row;
    std::vector<std::string> rows;  // the text copy of the screen, trailing blanks dropped
};

// Runs the built program in the current directory with `keys` as its input,
// in the C.UTF-8 locale. `in_child` runs in the child just before the
// program starts; with `as_nobody` and as root, the program then runs as
// NOBODY (exit status 126 when that cannot be done).
ProgramRun run_program(const std::string& keys, const std::function<void()>& in_child = {}, bool as_nobody = false);
