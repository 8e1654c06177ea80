#include <cerrno>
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
bool sync_fails = false;

// Sends the signal in the middle of the save and reports whether it stayed
// pending, that is, whether the program held it back.
int fsync_after_signal(int fd)
{
    kill(getpid(), signal_to_send);
    sigset_t pending{};
    sigpending(&pending);
    const char held = sigismember(&pending, signal_to_send) == 1 ? 'H' : 'D';
    (void)!write(report_fd, &held, 1);
    if (sync_fails) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

struct HeldSignalCase {
    const char* name;
    int sig;
    int dies_of;  // the signal that ends the run after the save, or 0 for an exit with status 0
};

constexpr const char* SAVED_BEFORE_THE_STOP = "pensetup: Interrupted after the save; CONFIG.PEN holds the new pens\n";

void PrintTo(const HeldSignalCase& c, std::ostream* out)
{
    *out << c.name;
}

class HeldSignal : public TempDirTest, public ::testing::WithParamInterface<HeldSignalCase> {
protected:
    struct Ended {
        int status;           // as waitpid gives it
        std::string reports;  // one letter for each fsync of the save
        std::string err;      // standard error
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
    Ended run_in_child(int (*run)(), bool failing = false)
    {
        int keys[2];
        int report[2];
        int err[2];
        EXPECT_EQ(pipe(keys), 0);
        EXPECT_EQ(pipe(report), 0);
        EXPECT_EQ(pipe(err), 0);
        EXPECT_EQ(write(keys[1], "0312\r", 5), 5);
        close(keys[1]);
        const pid_t child = fork();
        if (child == 0) {
            dup2(keys[0], STDIN_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(report[0]);
            close(err[0]);
            signal_to_send = GetParam().sig;
            report_fd = report[1];
            sync_fails = failing;
            save_calls().fsync = fsync_after_signal;
            _exit(run());
        }
        close(keys[0]);
        close(report[1]);
        close(err[1]);
        Ended ended{0, "", ""};
        char byte = 0;
        while (read(report[0], &byte, 1) == 1)
            ended.reports += byte;
        close(report[0]);
        while (read(err[0], &byte, 1) == 1)
            ended.err += byte;
        close(err[0]);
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

int set_pen_4()
{
    PenChanges changes{};
    changes[4] = 2;
    return set_pens(changes, STDERR_FILENO);
}

// The same for --set, which has no form (its keys are not read): standard
// error says what the file holds, which the status does not.
TEST_P(HeldSignal, TakesEffectAfterTheSaveOfSet)
{
    write_file("config.pen", with_values({{0, 9}}));
    const Ended ended = run_in_child(set_pen_4);
    expect_end(ended.status, GetParam().dies_of);
    ASSERT_FALSE(ended.reports.empty()) << "the save never synced the file";
    EXPECT_EQ(ended.reports.find('D'), std::string::npos) << "a signal was delivered during the save";
    EXPECT_EQ(ended.err, GetParam().dies_of != 0 ? SAVED_BEFORE_THE_STOP : "");
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 9}, {4, 2}}));
    EXPECT_EQ(directory_names(), std::vector<std::string>{"config.pen"});
}

// A save that fails says so, once, and the stop still ends the run.
TEST_P(HeldSignal, AFailedSaveOfSetSaysSoAndStillStops)
{
    write_file("config.pen", with_values({{0, 9}}));
    const Ended ended = run_in_child(set_pen_4, true);
    if (GetParam().dies_of != 0) {
        expect_end(ended.status, GetParam().dies_of);
    } else {
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 1) << "wait status " << ended.status;
    }
    EXPECT_EQ(ended.err, "pensetup: Cannot write file CONFIG.PEN: Input/output error\n");
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 9}}));
    EXPECT_EQ(directory_names(), std::vector<std::string>{"config.pen"});
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignal,
                         ::testing::Values(HeldSignalCase{"Sigterm", SIGTERM, SIGTERM},
                                           HeldSignalCase{"Sigint", SIGINT, SIGINT},
                                           HeldSignalCase{"Sighup", SIGHUP, SIGHUP},
                                           HeldSignalCase{"Resize", SIGWINCH, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
