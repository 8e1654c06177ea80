// pensetup.exe in wine's console in a terminal, as `wine pensetup.exe` in a
// Unix terminal gives it: a tmux pane of 25 rows and of 24, keys sent by
// tmux, Enter, the bytes saved, and the pane and cursor at the end, which a
// terminal of that size shows as on Linux.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/e2e_support.hpp"
#include "tests/tmux_server.hpp"

using namespace std::chrono_literals;

namespace {

bool eventually(const std::function<bool()>& pred)
{
    // Wine's console takes a while to start.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Whether the pane's terminal is out of line mode. Wine's console draws the
// screen before it switches, and keys typed before are echoed and held.
bool keys_go_through(const TmuxServer& tmux)
{
    std::string tty = tmux.run("display-message -p -t t '#{pane_tty}'");
    tty.erase(tty.find_last_not_of('\n') + 1);
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY);
    termios modes{};
    const bool got = fd >= 0 && ::tcgetattr(fd, &modes) == 0;
    if (fd >= 0)
        ::close(fd);
    return got && (modes.c_lflag & (ICANON | ECHO)) == 0;
}

// What a pane of `rows` rows shows of the form scrolled up by `shift` rows.
std::string pane_of(const std::array<std::string, 25>& form, int rows, int shift)
{
    std::string text;
    for (int row = 0; row < rows; ++row) {
        const int form_row = row + shift;
        text += (form_row < 25 ? form[static_cast<std::size_t>(form_row)] : "") + "\n";
    }
    return text;
}

struct PaneCase {
    const char* name;
    int rows;
    bool read_only;  // a read-only config.pen, which the save refuses
};

void PrintTo(const PaneCase& c, std::ostream* out)
{
    *out << c.name;
}

class WineTerminal : public ::testing::TestWithParam<PaneCase> {};

TEST_P(WineTerminal, EditsSavesAndEndsBelowTheForm)
{
    const PaneCase& c = GetParam();
    TmuxServer tmux;
    if (!tmux.installed())
        GTEST_SKIP() << "tmux is not installed (run-tests installs it)";
    TempDir dir;
    const auto status_file = dir.path() / "status";
    const Bytes old_pens = pen_bytes({1, 2});
    if (c.read_only) {
        write_bytes(dir.path() / "config.pen", old_pens);
        ::chmod((dir.path() / "config.pen").c_str(), 0444);
    }
    const std::string script = "cd " + quoted(dir.path().string()) + " && WINEPREFIX=" + quoted(WINE_PREFIX) +
                               " WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LANG=C.UTF-8 " + quoted(WINE) + " " +
                               quoted(std::getenv("PENSETUP_WINDOWS_UNDER_TEST")) + "; echo $? > " +
                               quoted(status_file.string()) + "; exec sleep 600";
    bool started = false;
    tmux.run("new-session -d -x 80 -y " + std::to_string(c.rows) + " -s t " + quoted("unset DISPLAY; " + script),
             &started);
    ASSERT_TRUE(started);

    Fields fields;
    const auto shows = [&](CursorPos pos) {
        return eventually(
            [&] { return tmux.cursor() == pos && tmux.pane() == pane_of(expected_screen(fields), c.rows, 0); });
    };
    // A read-only file is not loaded: the form starts blank either way.
    ASSERT_TRUE(shows({6, 61})) << tmux.pane();
    ASSERT_TRUE(eventually([&] { return keys_go_through(tmux); }));
    tmux.run("send-keys -t t 0 3 Down Down Up Right");
    fields = {{0, "03"}};
    ASSERT_TRUE(shows({8, 62})) << tmux.cursor() << "\n" << tmux.pane();
    tmux.run("send-keys -t t 7 Up 4");
    fields = {{0, "03"}, {2, "47"}};
    ASSERT_TRUE(shows({8, 62})) << tmux.cursor() << "\n" << tmux.pane();

    tmux.run("send-keys -t t Enter");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(status_file) && !read_bytes(status_file).empty(); }));
    EXPECT_EQ(read_text(status_file), c.read_only ? "1\n" : "0\n");
    auto form = expected_screen(fields);
    if (c.read_only)
        form[24] = "Cannot open file CONFIG.PEN";
    // The cursor on the line after the form's last, the form scrolled up as
    // far as that line needs.
    const int line_after = c.read_only ? 25 : 24;
    const int shift = std::max(0, line_after - (c.rows - 1));
    EXPECT_TRUE(eventually([&] { return tmux.pane() == pane_of(form, c.rows, shift); })) << tmux.pane();
    EXPECT_EQ(tmux.cursor(), (CursorPos{line_after - shift, 0}));
    EXPECT_EQ(read_bytes(dir.path() / "config.pen"), c.read_only ? old_pens : pen_bytes({3, 0, 47}));
}

INSTANTIATE_TEST_SUITE_P(Panes, WineTerminal,
                         ::testing::Values(PaneCase{"EightyByTwentyFive", 25, false},
                                           PaneCase{"EightyByTwentyFour", 24, false},
                                           PaneCase{"EightyByTwentyFiveSaveRefused", 25, true},
                                           PaneCase{"EightyByTwentyFourSaveRefused", 24, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
