#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/pen_setup.hpp"
#include "app/set_pens.hpp"
#include "pens/pen_file_save.hpp"
#include "tests/test_support.hpp"

namespace {

int signal_to_send = 0;
int report_fd = -1;

// Sends the signal in the middle of the save and reports whether it stayed
// pending, that is, whether the program held it back.
int fsync_after_signal(int fd)
{
    kill(getpid(), signal_to_send);
    sigset_t pending{};
    sigpending(&pending);
    const char held = sigismember(&pending, signal_to_send) == 1 ? 'H' : 'D';
    (void)!write(report_fd, &held, 1);
    return ::fsync(fd);
}

struct HeldSignalCase {
    const char* name;
    int sig;
    int dies_of;  // the signal that ends the run after the save, or 0 for an exit with status 0
};

void PrintTo(const HeldSignalCase& c, std::ostream* out)
{
    *out << c.name;
}

class HeldSignal : public TempDirTest, public ::testing::WithParamInterface<HeldSignalCase> {
protected:
    struct Ended {
        int status;           // as waitpid gives it
        std::string reports;  // one letter for each fsync of the save
    };

    // Death by the signal itself, as a shell must see it: not an exit with
    // 128 + its number.
    static void expect_end(int status, int dies_of)
    {
        if (dies_of != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == dies_of) << "wait status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        }
    }

    // Runs `run` in a child, with "0312\r" as its keys, the signal sent in
    // the middle of its save.
    Ended run_in_child(int (*run)())
    {
        int keys[2];
        int report[2];
        EXPECT_EQ(pipe(keys), 0);
        EXPECT_EQ(pipe(report), 0);
        EXPECT_EQ(write(keys[1], "0312\r", 5), 5);
        close(keys[1]);
        const pid_t child = fork();
        if (child == 0) {
            dup2(keys[0], STDIN_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            close(report[0]);
            signal_to_send = GetParam().sig;
            report_fd = report[1];
            save_calls().fsync = fsync_after_signal;
            _exit(run());
        }
        close(keys[0]);
        close(report[1]);
        Ended ended{0, ""};
        char byte = 0;
        while (read(report[0], &byte, 1) == 1)
            ended.reports += byte;
        close(report[0]);
        EXPECT_EQ(waitpid(child, &ended.status, 0), child);
        return ended;
    }
};

// A signal sent while the file is being saved waits for the save, which then
// stands, and only then ends the run as it asked.
TEST_P(HeldSignal, TakesEffectAfterTheSave)
{
    write_file("config.pen", with_values({{0, 9}}));
    const Ended ended = run_in_child([] { return pen_setup(); });
    expect_end(ended.status, GetParam().dies_of);
    ASSERT_FALSE(ended.reports.empty()) << "the save never synced the file";
    EXPECT_EQ(ended.reports.find('D'), std::string::npos) << "a signal was delivered during the save";
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 3}, {1, 12}}));
    EXPECT_EQ(directory_names(), std::vector<std::string>{"config.pen"});
}

// The same for --set, which has no form: its keys are not read.
TEST_P(HeldSignal, TakesEffectAfterTheSaveOfSet)
{
    write_file("config.pen", with_values({{0, 9}}));
    const Ended ended = run_in_child([] {
        PenChanges changes{};
        changes[4] = 2;
        return set_pens(changes, STDOUT_FILENO);
    });
    expect_end(ended.status, GetParam().dies_of);
    ASSERT_FALSE(ended.reports.empty()) << "the save never synced the file";
    EXPECT_EQ(ended.reports.find('D'), std::string::npos) << "a signal was delivered during the save";
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 9}, {4, 2}}));
    EXPECT_EQ(directory_names(), std::vector<std::string>{"config.pen"});
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignal,
                         ::testing::Values(HeldSignalCase{"Sigterm", SIGTERM, SIGTERM},
                                           HeldSignalCase{"Sigint", SIGINT, SIGINT},
                                           HeldSignalCase{"Sighup", SIGHUP, SIGHUP},
                                           HeldSignalCase{"Resize", SIGWINCH, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
