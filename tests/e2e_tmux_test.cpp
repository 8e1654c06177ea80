/*
 * Runs the program in a detached tmux pane and judges it by the text, cursor and colours tmux
 * reports back. Each test skips without tmux, starts a shell in a temporary directory, and polls
 * until the whole blank form is up before going further. One test then sends keys step by step and
 * ends with the exit status and the saved bytes; the other captures the pane with its escapes and
 * looks up the colour of each bar.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_support.hpp"
#include "tests/tmux_server.hpp"

using namespace std::chrono_literals;

namespace {

// Polls because the pane changes some time after a tmux command is issued. The predicate is tried
// at least once, then about every 20 ms, and the wait gives up only when a try fails at or past
// the five second deadline.
bool eventually(const std::function<bool()>& pred)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(Tmux, KeysSentByTmuxEditTheFormAndEnterSaves)
{
    TmuxServer tmux;
    if (!tmux.installed()) {
        GTEST_SKIP() << "tmux is not installed (run-tests installs it)";
    }
    // Serves as the program's working directory, which is why config.pen is looked for here at the
    // end.
    TempDir dir;
    const auto status_file = dir.path() / "status";
    // The shell stays on after the program, so the pane keeps its last screen
    // and cursor untouched.
    const std::string script = "cd " + quoted(dir.path().string()) + " && LC_ALL=C.UTF-8 " + quoted(pensetup_binary()) +
                               "; echo $? > " + quoted(status_file.string()) + "; exec sleep 600";
    bool started = false;
    tmux.run("new-session -d -x 80 -y 25 -s t " + quoted(script), &started);
    ASSERT_TRUE(started);

    Fields fields;
    // Captures fields by reference, so assigning it in the loop below changes the screen this
    // waits for. Cursor and text must match in the same poll.
    const auto shows = [&](CursorPos pos) {
        return eventually([&] { return tmux.cursor() == pos && tmux.pane() == screen_text(expected_screen(fields)); });
    };
    ASSERT_TRUE(shows({6, 61})) << tmux.pane();

    // Steps build on each other: each starts at the cell where the previous one stopped, and its
    // fields list everything typed so far. In the fourth, the function keys, Home and End change
    // nothing, so 42 fills row 7, which is colour 1, and the cursor goes on to row 8. In the
    // fifth, Right skips the tens cell, so colour 2 holds a blank and a 7.
    const struct {
        const char* keys;
        CursorPos cursor;
        Fields fields;
    } steps[] = {
        {"Down Down Up", {7, 61}, {}},
        {"Right", {7, 62}, {}},
        {"Left", {7, 61}, {}},
        {"F1 F5 F12 Home End 4 2", {8, 61}, {{1, "42"}}},
        {"Right 7", {9, 61}, {{1, "42"}, {2, " 7"}}},
    };
    for (const auto& step : steps) {
        tmux.run(std::string("send-keys -t t ") + step.keys);
        fields = step.fields;
        ASSERT_TRUE(shows(step.cursor)) << "after " << step.keys << ", cursor " << tmux.cursor() << "\n" << tmux.pane();
    }

    tmux.run("send-keys -t t Enter");
    // The shell creates the file before echo writes to it, so existence alone could let the next
    // check read it empty.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(status_file) && !read_bytes(status_file).empty(); }));
    EXPECT_EQ(read_bytes(status_file), (std::vector<std::uint8_t>{'0', '\n'}));
    EXPECT_EQ(tmux.pane(), screen_text(expected_screen(fields)));
    EXPECT_EQ(tmux.cursor(), (CursorPos{24, 0}));
    // Two bytes per colour: colour 1 starts at byte 2 and colour 2 at byte 4. Blank fields are
    // saved as zero, and a blank before the 7 still gives 7.
    std::vector<std::uint8_t> saved(32, 0);
    saved[2] = 42;
    saved[4] = 7;
    EXPECT_EQ(read_bytes(dir.path() / "config.pen"), saved);
}

// The SGR parameters in force where each bar starts, from the escapes that
// capture-pane -e writes before it.
std::vector<std::string> sgr_before_bar(const std::string& line)
{
    std::vector<std::string> params;
    const std::size_t bar = line.find(std::string(18, '-'));
    for (std::size_t at = line.find("\x1b["); at != std::string::npos && at < bar; at = line.find("\x1b[", at + 1)) {
        // Skips the two bytes of the escape's start and stops before its m, so "\x1b[30;44m" adds
        // "30" and "44".
        std::istringstream in(line.substr(at + 2, line.find('m', at) - at - 2));
        for (std::string p; std::getline(in, p, ';');)
            params.push_back(p);
    }
    return params;
}

TEST(Tmux, CapturePaneShowsEachBarInItsBackgroundColour)
{
    TmuxServer tmux;
    if (!tmux.installed()) {
        GTEST_SKIP() << "tmux is not installed (run-tests installs it)";
    }
    TempDir dir;
    const std::string script =
        "cd " + quoted(dir.path().string()) + " && LC_ALL=C.UTF-8 " + quoted(pensetup_binary()) + "; exec sleep 600";
    bool started = false;
    tmux.run("new-session -d -x 80 -y 25 -s t " + quoted(script), &started);
    ASSERT_TRUE(started);
    ASSERT_TRUE(eventually([&] { return tmux.pane() == screen_text(expected_screen()); })) << tmux.pane();

    // Indexed by the form's colour number, where blue is 1 and red is 4, while SGR counts red as 1
    // and blue as 4. Colour 1 is therefore 44 and colour 4 is 41; the bright half repeats the
    // order from 100.
    const char* const backgrounds[] = {"40",  "44",  "42",  "46",  "41",  "45",  "43",  "47",
                                       "100", "104", "102", "106", "101", "105", "103", "107"};
    std::istringstream pane(tmux.run("capture-pane -e -p -t t"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(pane, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 22u);
    for (std::size_t color = 0; color < 16; ++color) {
        const std::vector<std::string> params = sgr_before_bar(lines[6 + color]);
        EXPECT_NE(std::find(params.begin(), params.end(), backgrounds[color]), params.end())
            << "colour " << color << ": " << lines[6 + color];
    }
    for (std::size_t row : {0u, 4u, 23u})
        EXPECT_EQ(lines[row].find('\x1b'), std::string::npos) << lines[row];
}

}  // namespace
