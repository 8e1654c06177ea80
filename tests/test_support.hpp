#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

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
