// Two saves at once lose no pen: many --set runs on one file, by one name
// and by several, and the form with a --set between its load and its Enter.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/child_process.hpp"
#include "tests/e2e_support.hpp"

namespace {

namespace fs = std::filesystem;

struct SetRun {
    pid_t pid = -1;
    int err = -1;  // its standard error, read by wait_set
};

// Starts `pensetup ARGS` in `dir`, not waiting for it.
SetRun start_set(const fs::path& dir, const std::vector<std::string>& args)
{
    int err[2];
    if (::pipe(err) != 0)
        throw std::runtime_error("pipe");
    std::vector<std::string> words{pensetup_binary()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> env = child_environment({"LANG=C.UTF-8"});
    const std::vector<char*> argv = exec_words(words);
    const std::vector<char*> envp = exec_words(env);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(err[1]);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(120);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(err[1]);
    return {pid, err[0]};
}

struct SetEnd {
    int status = -1;  // the exit status, or 128 + the signal
    std::string err;
};

SetEnd wait_set(const SetRun& run)
{
    SetEnd end;
    char buffer[512];
    for (ssize_t n; (n = ::read(run.err, buffer, sizeof buffer)) > 0;)
        end.err.append(buffer, static_cast<std::size_t>(n));
    ::close(run.err);
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return end;
}

constexpr const char* GAVE_UP = "pensetup: Cannot write file CONFIG.PEN: Locked by another program for 5 seconds\n";

// Sixteen runs at once, colour i to pen `round * 16 + i`, run i in the i-th
// of `dirs` (which all reach one pen file), for several rounds: each change
// is in the file, or its run said it gave up.
void sixteen_at_once(const fs::path& file, const std::vector<fs::path>& dirs)
{
    for (int round = 1; round <= 3; ++round) {
        std::vector<SetRun> runs;
        for (int colour = 0; colour < 16; ++colour) {
            const fs::path& dir = dirs[static_cast<std::size_t>(colour) % dirs.size()];
            runs.push_back(
                start_set(dir, {"--set", std::to_string(colour) + "=" + std::to_string(round * 16 + colour - 16)}));
        }
        std::vector<SetEnd> ends;
        for (const SetRun& run : runs)
            ends.push_back(wait_set(run));
        const Bytes bytes = read_bytes(file);
        ASSERT_EQ(bytes.size(), 32u) << "round " << round;
        for (int colour = 0; colour < 16; ++colour) {
            const SetEnd& end = ends[static_cast<std::size_t>(colour)];
            const int value = bytes[2 * colour] | (bytes[2 * colour + 1] << 8);
            const int wanted = round * 16 + colour - 16;
            if (end.status == 0) {
                EXPECT_EQ(value, wanted) << "round " << round << ", colour " << colour << ": its change was lost";
                EXPECT_EQ(end.err, "") << "round " << round << ", colour " << colour;
            } else {
                EXPECT_EQ(end.status, 1) << "round " << round << ", colour " << colour;
                EXPECT_EQ(end.err, GAVE_UP) << "round " << round << ", colour " << colour;
                EXPECT_NE(value, wanted) << "round " << round << ", colour " << colour << ": failed, yet saved";
            }
        }
    }
}

TEST(OneWriterAtATime, ManySetRunsAtOnceLoseNoChange)
{
    TempDir dir;
    sixteen_at_once(dir.path() / "config.pen", {dir.path()});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"config.pen"}) << "the lock left a file behind";
}

// CONFIG.PEN as copied from a DOS disk, found by that spelling in its own
// directory and by "config.pen" through a link elsewhere, and its directory
// named two ways by -C.
TEST(OneWriterAtATime, ManySetRunsByTwoNamesAndALinkLoseNoChange)
{
    TempDir root;
    const fs::path plots = root.path() / "plots";
    const fs::path elsewhere = root.path() / "elsewhere";
    fs::create_directory(plots);
    fs::create_directory(elsewhere);
    write_bytes(plots / "CONFIG.PEN", Bytes(32, 0));
    fs::create_symlink("../plots/CONFIG.PEN", elsewhere / "config.pen");
    sixteen_at_once(plots / "CONFIG.PEN", {plots, elsewhere, plots / ".." / "plots"});
    EXPECT_TRUE(fs::is_symlink(elsewhere / "config.pen"));
}

std::string field(const PtySession& s, int colour)
{
    return s.cell(6 + colour, 61) + s.cell(6 + colour, 62);
}

constexpr const char* CHANGED = "CONFIG.PEN was changed by another program; ENTER saves over it";

// The form loaded pens 4 and 9; a --set from another shell changes colour 3;
// Enter then tells of it and saves nothing, and a second Enter saves what the
// fields show.
TEST(OneWriterAtATime, TheFormTellsOfAChangeItNeverShowedAndSavesAtASecondEnter)
{
    for (const bool other_run : {false, true}) {
        FormRun run;
        write_bytes(run.pen_file(), pen_bytes({4, 0, 0, 9}));
        ASSERT_TRUE(run.ready());
        PtySession& s = run.s();
        s.send("12");
        ASSERT_TRUE(s.wait_for([&] { return field(s, 0) == "12"; })) << s.screen_dump();
        if (other_run) {
            const SetEnd set = wait_set(start_set(run.dir(), {"--set", "3=7"}));
            ASSERT_EQ(set.status, 0) << set.err;
        }
        s.send("\r");
        if (!other_run) {
            EXPECT_TRUE(ended(s.wait_exit(), 0)) << s.screen_dump();
            EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({12, 0, 0, 9}));
            continue;
        }
        ASSERT_TRUE(s.wait_for([&] { return s.row_text(24) == CHANGED; })) << s.screen_dump();
        EXPECT_FALSE(s.wait_exit(std::chrono::milliseconds(200))) << "the form ended at the first Enter";
        EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({4, 0, 0, 7})) << "saved over the other run's change";
        // The cursor is back in the fields, where the keys left it.
        EXPECT_EQ(s.cursor(), (CursorPos{7, 61}));
        s.send("\r");
        EXPECT_TRUE(ended(s.wait_exit(), 0)) << s.screen_dump();
        EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({12, 0, 0, 9}));
        EXPECT_EQ(s.row_text(24), "") << "the warning outlived the save";
    }
}

}  // namespace
