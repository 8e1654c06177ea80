#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/pen_setup.hpp"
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

class HeldSignal : public TempDirTest, public ::testing::WithParamInterface<HeldSignalCase> {};

// A signal sent while the file is being saved waits for the save, which then
// stands, and only then ends the run as it asked.
TEST_P(HeldSignal, TakesEffectAfterTheSave)
{
    const HeldSignalCase& c = GetParam();
    write_file("config.pen", with_values({{0, 9}}));
    int keys[2];
    int report[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(write(keys[1], "0312\r", 5), 5);
    close(keys[1]);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(keys[0], STDIN_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(report[0]);
        signal_to_send = c.sig;
        report_fd = report[1];
        save_calls().fsync = fsync_after_signal;
        _exit(pen_setup());
    }
    close(keys[0]);
    close(report[1]);
    std::string reports;
    char byte = 0;
    while (read(report[0], &byte, 1) == 1)
        reports += byte;
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Death by the signal itself, as a shell must see it: not an exit with
    // 128 + its number.
    if (c.dies_of != 0) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.dies_of) << "wait status " << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    }
    ASSERT_FALSE(reports.empty()) << "the save never synced the file";
    EXPECT_EQ(reports.find('D'), std::string::npos) << "a signal was delivered during the save";
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 3}, {1, 12}}));
    EXPECT_EQ(directory_names(), std::vector<std::string>{"config.pen"});
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignal,
                         ::testing::Values(HeldSignalCase{"Sigterm", SIGTERM, SIGTERM},
                                           HeldSignalCase{"Sigint", SIGINT, SIGINT},
                                           HeldSignalCase{"Sighup", SIGHUP, SIGHUP},
                                           HeldSignalCase{"Resize", SIGWINCH, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
