#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/pty_session.hpp"

using namespace std::chrono_literals;

namespace {

const std::array<const char*, 16> COLOUR_NAMES{
    "Black",     "Blue",       "Green",       "Cyan",       "Red",       "Magenta",       "Brown",  "White",
    "Dark Gray", "Light Blue", "Light Green", "Light Cyan", "Light Red", "Light Magenta", "Yellow", "Bright White"};

std::string expected_pane(const std::array<std::string, 16>& fields) {
    std::vector<std::string> rows(25);
    rows[0] = "Move the cursor with the arrow keys and enter the pen number of";
    rows[1] = "your plotter that you wish to use for each IBM color.  You may";
    rows[2] = "assign one pen to several colors.  Use pen numbers 01-15.";
    rows[4] = " Color Number            Color Name                      PEN NUMBER";
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string number = std::to_string(i);
        const std::string name = COLOUR_NAMES[i];
        rows[6 + i] = std::string(7 - number.size(), ' ') + number + " " + std::string(18, '-') + "  " + name +
                      std::string(32 - name.size(), ' ') + "\u2551" + (fields[i].empty() ? "  " : fields[i]) +
                      "\u2551";
    }
    rows[23] = "Press the ENTER key when you have completed all your selections.";
    std::string out;
    for (const std::string& row : rows) {
        out += row + "\n";
    }
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// A tmux server of its own, killed at the end; its socket lives in a
// directory of its own, so no other test or user can meet it and nothing is
// left behind.
class TmuxServer {
public:
    TmuxServer() : socket_(quoted((socket_dir_.path() / "socket").string())) {}
    ~TmuxServer() { run("kill-server 2>/dev/null"); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // Output of one tmux command; `ok` tells whether it succeeded.
    std::string run(const std::string& args, bool* ok = nullptr) const {
        const std::string command = "LANG=C.UTF-8 tmux -f /dev/null -S " + socket_ + " " + args;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            if (ok != nullptr) *ok = false;
            return {};
        }
        std::string out;
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            out.append(buffer.data(), n);
        }
        const int status = ::pclose(pipe);
        if (ok != nullptr) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return out;
    }

    std::string pane() const { return run("capture-pane -p -t t"); }

    CursorPos cursor() const {
        std::istringstream in(run("display-message -p -t t '#{cursor_y} #{cursor_x}'"));
        CursorPos pos{-1, -1};
        in >> pos.row >> pos.col;
        return pos;
    }

private:
    TempDir socket_dir_;
    std::string socket_;
};

bool eventually(const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Tmux, KeysSentByTmuxEditTheFormAndEnterSaves) {
    bool have_tmux = false;
    TmuxServer tmux;
    tmux.run("-V >/dev/null 2>&1", &have_tmux);
    if (!have_tmux) {
        GTEST_SKIP() << "tmux is not installed (run-tests installs it)";
    }
    TempDir dir;
    const auto status_file = dir.path() / "status";
    // The shell stays on after the program, so the pane keeps its last screen
    // and cursor untouched.
    const std::string script = "cd " + quoted(dir.path().string()) + " && LANG=C.UTF-8 " + quoted(PENSETUP_PATH) +
                               "; echo $? > " + quoted(status_file.string()) + "; exec sleep 600";
    bool started = false;
    tmux.run("new-session -d -x 80 -y 25 -s t " + quoted(script), &started);
    ASSERT_TRUE(started);

    std::array<std::string, 16> fields{};
    const auto shows = [&](CursorPos pos) {
        return eventually([&] { return tmux.cursor() == pos && tmux.pane() == expected_pane(fields); });
    };
    ASSERT_TRUE(shows({6, 61})) << tmux.pane();

    const struct {
        const char* keys;
        CursorPos cursor;
        std::array<std::string, 16> fields;
    } steps[] = {
        {"Down Down Up", {7, 61}, {}},
        {"Right", {7, 62}, {}},
        {"Left", {7, 61}, {}},
        {"F1 F5 F12 Home End 4 2", {8, 61}, {"", "42"}},
        {"Right 7", {9, 61}, {"", "42", " 7"}},
    };
    for (const auto& step : steps) {
        tmux.run(std::string("send-keys -t t ") + step.keys);
        fields = step.fields;
        ASSERT_TRUE(shows(step.cursor)) << "after " << step.keys << ", cursor " << tmux.cursor() << "\n"
                                        << tmux.pane();
    }

    tmux.run("send-keys -t t Enter");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(status_file) && !read_bytes(status_file).empty(); }));
    EXPECT_EQ(read_bytes(status_file), (std::vector<std::uint8_t>{'0', '\n'}));
    EXPECT_EQ(tmux.pane(), expected_pane(fields));
    EXPECT_EQ(tmux.cursor(), (CursorPos{24, 0}));
    std::vector<std::uint8_t> saved(32, 0);
    saved[2] = 42;
    saved[4] = 7;
    EXPECT_EQ(read_bytes(dir.path() / "config.pen"), saved);
}

}  // namespace
