// One writer at a time: the lock itself, the form that does not write over a
// change it never showed, --set's words when its save fails or is stopped,
// and the built program waiting for a lock this process holds.
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/pen_setup.hpp"
#include "app/set_pens.hpp"
#include "form/form_layout.hpp"
#include "pens/pen_file_lock.hpp"
#include "pens/posix/save_calls.hpp"
#include "tests/child_process.hpp"
#include "tests/test_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down: 99.9 ms counts as 99. The clock is a steady one, so setting
// the system time during a test cannot change the result.
long ms_since(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Each test starts in an empty temporary directory that is also the current one, so the plain
// names used here reach only that test's files.
class SaveLockTest : public TempDirTest {};

// The lock belongs to the file reached, not to the name asked for or the process asking: this
// process already holds it and must still be refused through a second PenFileLock.
TEST_F(SaveLockTest, OneHolderForEveryNameThatReachesTheFile)
{
    write_file("CONFIG.PEN", with_values({{0, 1}}));
    std::filesystem::create_directory("other");
    std::filesystem::create_directory("plots");
    // A link's target is resolved from the link's own directory, so "../CONFIG.PEN" leads from
    // plots/ back to the file written above.
    std::filesystem::create_symlink("../CONFIG.PEN", "plots/config.pen");
    PenFileLock held;
    ASSERT_EQ(lock_pen_file(held, "CONFIG.PEN", 0).outcome, LockOutcome::HELD);
    const struct {
        const char* name;
        LockOutcome outcome;
    } rows[] = {
        {"CONFIG.PEN", LockOutcome::BUSY},
        {"config.pen", LockOutcome::BUSY},
        {"plots/config.pen", LockOutcome::BUSY},  // a link to it
        {"other/config.pen", LockOutcome::HELD},  // another file
    };
    // The directory "other" is empty, so its HELD row also shows that a lock can be taken on a pen
    // file that does not exist yet.
    for (const auto& row : rows) {
        PenFileLock lock;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(lock_pen_file(lock, row.name, 100).outcome, row.outcome) << row.name;
        if (row.outcome == LockOutcome::BUSY) {
            // Only a lower bound is checked, because a busy machine may come back later than the
            // 100 ms asked for.
            EXPECT_GE(ms_since(start), 100) << row.name << ": gave up before the wait was over";
        }
    }
    // With a wait of 0 the next lock succeeds only if the release took effect at once, and it is
    // asked for through the link.
    held.release();
    PenFileLock next;
    EXPECT_EQ(lock_pen_file(next, "plots/config.pen", 0).outcome, LockOutcome::HELD);
    // The lock leaves nothing in the directory.
    EXPECT_EQ(directory_names(), (std::vector<std::string>{"CONFIG.PEN", "other", "plots"}));
}

// --- the form ----------------------------------------------------------------

struct ChildRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;  // standard output: the form's text copy
    std::string err;
};

// Reads until end of file and closes fd. End of file comes only when no process has the write end
// open, so the caller must close its own copy first.
std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs `body` in a child process (the run's signals and its one session
// stay there), `keys` on its standard input, its output read back. Standard
// error comes back after standard output, so each must fit in a pipe.
ChildRun run_in_child(const std::string& keys, const std::function<int()>& body)
{
    int in[2];
    int out[2];
    int err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe");
    // The keys are written before the child exists to read them, so they must fit in the pipe's
    // buffer or this call would block for good.
    if (write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("write");
    // With the last write end closed, the child sees end of input after the keys. The rows that
    // expect "Input ended" depend on this.
    close(in[1]);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], out[0], out[1], err[0], err[1]})
            close(fd);
        // _exit leaves without running the exit handlers or flushing the stream buffers copied
        // from the test process, so the test runner's own output is not written twice.
        _exit(body());
    }
    close(in[0]);
    // If the parent kept these write ends open, read_all would never see end of file.
    close(out[1]);
    close(err[1]);
    ChildRun run;
    run.out = read_all(out[0]);
    run.err = read_all(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by signal 9 gives 128 + 9 = 137, which stays apart from the small exit
    // statuses the tests expect.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Rows count from 0, and trailing blanks are dropped. A row of blanks gives "", while text with
// too few rows gives "?", so a missing row cannot pass for a blank one.
std::string row_of(const std::string& text, int row)
{
    std::size_t start = 0;
    for (int i = 0; i < row && start != std::string::npos; ++i)
        start = text.find('\n', start) == std::string::npos ? std::string::npos : text.find('\n', start) + 1;
    if (start == std::string::npos)
        return "?";
    // On a last line without a line feed, find gives npos; the count is then huge and substr stops
    // at the end of the text.
    std::string line = text.substr(start, text.find('\n', start) - start);
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

// What another program does to the pen file between the form's load and its
// Enter.
enum class Change { NONE, OTHER_BYTES, SAME_BYTES_NEW_FILE, REMOVED, MADE };

const Bytes LOADED = with_values({{0, 4}, {3, 9}});
const Bytes OTHERS = with_values({{0, 4}, {3, 7}});  // --set 3=7, say
const Bytes TYPED = with_values({{0, 12}, {3, 9}});  // 12 typed over colour 0
// Set only in the forked child, so the parent's copy stays NONE from row to row.
Change change_to_make = Change::NONE;

// Writes a new file and renames it over config.pen, so the pen file becomes a different file even
// when the bytes are equal. The lock is not taken, as with a program that knows nothing of it.
void replace_pen_file(const Bytes& bytes)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rename shows it under its new name.
    std::ofstream(".other", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::rename(".other", "config.pen");
}

// Made as the save opens the directory: after the load and the keys, before
// the save looks at the file.
int openat_after_a_change(int dir, const char* name, int flags, mode_t mode)
{
    // Only opening a directory sets off the change; the save's other opens go straight through.
    if ((flags & O_DIRECTORY) != 0 && change_to_make != Change::NONE) {
        switch (change_to_make) {
        case Change::NONE: break;
        case Change::OTHER_BYTES: replace_pen_file(OTHERS); break;
        case Change::SAME_BYTES_NEW_FILE: replace_pen_file(LOADED); break;
        case Change::REMOVED: unlink("config.pen"); break;
        case Change::MADE: replace_pen_file(OTHERS); break;
        }
        // The change happens once. Otherwise the save after a second Enter would meet yet another
        // new file, and the rows that expect that Enter to succeed would fail.
        change_to_make = Change::NONE;
    }
    return ::openat(dir, name, flags, mode);
}

TEST_F(SaveLockTest, TheFormDoesNotWriteOverAChangeItNeverShowed)
{
    // In the row with keys after the warning, "12" fills field 0 and moves on to field 1, Enter
    // brings the warning, Down goes to field 2 and "55" lands there. The second Enter then saves
    // {0, 12}, {2, 55}, {3, 9}, so the other program's 7 for colour 3 is replaced by the 9 the
    // form showed.
    const struct {
        const char* what;
        Change change;
        std::string keys;
        int status;
        std::string row24;
        Bytes file;  // empty: no file
    } rows[] = {
        {"nothing changed: one Enter saves", Change::NONE, "12\r", 0, "", TYPED},
        {"other bytes, one Enter", Change::OTHER_BYTES, "12\r", 1,
         "Input ended; CONFIG.PEN not saved over the other program's change", OTHERS},
        {"other bytes, a second Enter saves the fields", Change::OTHER_BYTES, "12\r\r", 0, "", TYPED},
        {"other bytes, keys after the warning count", Change::OTHER_BYTES,
         "12\r"
         "\x1b[B"
         "55\r",
         0, "", with_values({{0, 12}, {2, 55}, {3, 9}})},
        {"another file with the same bytes", Change::SAME_BYTES_NEW_FILE, "12\r", 1,
         "Input ended; CONFIG.PEN not saved over the other program's change", LOADED},
        {"removed",
         Change::REMOVED,
         "12\r",
         1,
         "Input ended; CONFIG.PEN not saved over the other program's change",
         {}},
        {"removed, a second Enter makes it again", Change::REMOVED, "12\r\r", 0, "", TYPED},
        {"made where there was none", Change::MADE, "12\r", 1,
         "Input ended; CONFIG.PEN not saved over the other program's change", OTHERS},
    };
    for (const auto& row : rows) {
        // An earlier row may have left a file. Removing one that is not there is no error, and the
        // MADE row needs to start without any.
        std::filesystem::remove("config.pen");
        if (row.change != Change::MADE)
            write_file("config.pen", LOADED);
        const Change change = row.change;
        const ChildRun run = run_in_child(row.keys, [&] {
            change_to_make = change;
            // The replaced call and the pending change are set after the fork, so they end with
            // the child and neither the next row nor the test process sees them.
            save_calls().openat = openat_after_a_change;
            return pen_setup();
        });
        EXPECT_EQ(run.status, row.status) << row.what;
        EXPECT_EQ(row_of(run.out, STATUS_ROW), row.row24) << row.what;
        // A missing file is compared as empty bytes, which is how the table writes "no file".
        EXPECT_EQ(std::filesystem::exists("config.pen") ? read_file("config.pen") : Bytes{}, row.file) << row.what;
        // The listing also shows that neither ".other" nor a new file of the save's own is left
        // behind, whether the save went through or not.
        EXPECT_EQ(directory_names(),
                  row.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{"config.pen"})
            << row.what;
    }
}

// --- --set ------------------------------------------------------------------

// The built program with `args`, started in the current directory, its
// standard error read back by finish().
struct Started {
    pid_t pid = -1;
    // The read end of the program's standard error; finish() reads it to the end and closes it.
    int err = -1;
};

// The argument and environment lists are built before the fork, so the child only has to move
// descriptors and call execve.
Started start_built(const std::vector<std::string>& args)
{
    std::vector<std::string> words{"pensetup"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> env = child_environment({"LANG=C.UTF-8"});
    const std::vector<char*> argv = exec_words(words);
    const std::vector<char*> envp = exec_words(env);
    int err[2];
    if (pipe(err) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        close(err[1]);
        execve(PENSETUP_BINARY, argv.data(), envp.data());
        // Reached only when execve fails; 127 then shows up as the run's exit status.
        _exit(127);
    }
    close(err[1]);
    return {child, err[0]};
}

// Standard error is read to its end before the wait, so a program with much to say cannot block on
// a full pipe while this process waits for it. Standard output is not captured, and run.out stays
// empty.
ChildRun finish(const Started& started)
{
    ChildRun run;
    run.err = read_all(started.err);
    int status = 0;
    waitpid(started.pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Held by this process as another pensetup would hold it: --set waits for
// it, and gives up after the bound it documents, with nothing written.
TEST_F(SaveLockTest, SetWaitsForTheLockThenGivesUp)
{
    write_file("config.pen", LOADED);
    const struct {
        const char* what;
        bool past_the_bound;  // held until --set ends; otherwise for 300 ms
        int status;
        std::string err;
        Bytes file;
    } rows[] = {
        {"held a moment", false, 0, "", with_values({{0, 4}, {3, 9}, {5, 2}})},
        {"held past the bound", true, 1,
         "pensetup: Cannot write file CONFIG.PEN: Locked by another program for 5 seconds\n", LOADED},
    };
    for (const auto& row : rows) {
        // The row before may have saved 5=2, so each row starts again from the same bytes.
        write_file("config.pen", LOADED);
        PenFileLock held;
        // Taken before the program starts, so --set cannot get to the lock first.
        ASSERT_EQ(lock_pen_file(held, "config.pen", 0).outcome, LockOutcome::HELD);
        const Clock::time_point start = Clock::now();
        const Started set = start_built({"--set", "5=2"});
        if (!row.past_the_bound) {
            // Gives the program time to start and reach the lock. A save that ignored the lock
            // would show in the file by the next line.
            usleep(300 * 1000);
            EXPECT_EQ(read_file("config.pen"), LOADED) << row.what << ": saved while the lock was held";
            held.release();
        }
        const ChildRun run = finish(set);
        const long took = ms_since(start);
        EXPECT_EQ(run.status, row.status) << row.what;
        EXPECT_EQ(run.err, row.err) << row.what;
        EXPECT_EQ(read_file("config.pen"), row.file) << row.what;
        EXPECT_EQ(directory_names(), std::vector<std::string>{"config.pen"}) << row.what;
        if (row.status == 1) {
            // The clock started before the program did, so its start-up counts too. With the 5
            // seconds named in the message, 5000 to 5999 ms passes.
            EXPECT_GE(took, PEN_FILE_LOCK_WAIT_SECONDS * 1000) << row.what;
            EXPECT_LT(took, PEN_FILE_LOCK_WAIT_SECONDS * 1000 + 1000) << row.what;
        }
    }
}

// The form takes the lock at Enter too: its save waits for another's.
TEST_F(SaveLockTest, TheFormWaitsForAnotherSave)
{
    write_file("config.pen", LOADED);
    PenFileLock held;
    ASSERT_EQ(lock_pen_file(held, "config.pen", 0).outcome, LockOutcome::HELD);
    std::vector<std::string> words{"pensetup"};
    std::vector<std::string> env = child_environment({"LANG=C.UTF-8"});
    const std::vector<char*> argv = exec_words(words);
    const std::vector<char*> envp = exec_words(env);
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(write(keys[1], "12\r", 3), 3);
    // The form gets one Enter and then end of input, so the save must succeed on that Enter, after
    // the wait.
    close(keys[1]);
    const pid_t form = fork();
    if (form == 0) {
        dup2(keys[0], STDIN_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execve(PENSETUP_BINARY, argv.data(), envp.data());
        _exit(127);
    }
    close(keys[0]);
    usleep(300 * 1000);
    EXPECT_EQ(read_file("config.pen"), LOADED) << "saved while the lock was held";
    held.release();
    int status = 0;
    ASSERT_EQ(waitpid(form, &status, 0), form);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(read_file("config.pen"), TYPED);
}

// The write end of the report pipe, set only in the forked writer. It is a global because the
// replacement fsync takes nothing but a descriptor.
int report_fd = -1;

// The save stops in its sync, the lock held, and tells the parent so.
int fsync_then_hang(int fd)
{
    (void)!write(report_fd, "S", 1);
    // Keeps the writer here, lock in hand, until the parent's SIGKILL ends it.
    pause();
    return ::fsync(fd);
}

// A writer that dies holding the lock leaves no lock behind.
TEST_F(SaveLockTest, AWriterKilledHoldingTheLockBlocksNoOne)
{
    write_file("config.pen", LOADED);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        close(report[0]);
        report_fd = report[1];
        save_calls().fsync = fsync_then_hang;
        PenChanges changes{};
        changes[1] = 1;
        _exit(set_pens(changes, STDERR_FILENO));
    }
    // With this copy closed, a writer that exits early gives end of file, so the read below
    // returns 0 and the test fails instead of hanging.
    close(report[1]);
    char byte = 0;
    ASSERT_EQ(read(report[0], &byte, 1), 1) << "the writer never reached its sync";
    close(report[0]);
    PenFileLock probe;
    // Shows that the lock really is held during the sync; without this the rest could pass for a
    // writer that never had it.
    EXPECT_EQ(lock_pen_file(probe, "config.pen", 0).outcome, LockOutcome::BUSY);
    probe.release();
    kill(writer, SIGKILL);
    int status = 0;
    // The kernel drops a process's locks as it ends, so the test waits for the writer to be gone
    // before timing the next save.
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const Clock::time_point start = Clock::now();
    const ChildRun run = finish(start_built({"--set", "5=2"}));
    EXPECT_LT(ms_since(start), 1000) << "waited for a lock that died with its holder";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The killed writer's change, 1 for colour 1, is absent: it was stopped before its new file
    // took the place of config.pen.
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 4}, {3, 9}, {5, 2}}));
    // The killed writer's new file stays, as any killed run's; it is never read.
    for (const std::string& name : directory_names())
        EXPECT_TRUE(name == "config.pen" || name.rfind(".config.pen.", 0) == 0) << name;
}

// Fails with EIO for a directory and really syncs anything else, so the save gets past its file's
// sync and fails only at the directory's.
int fsync_failing_for_directories(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

// By the time the directory is synced the new file is already in place, so the exit status is 1
// although the file holds the new pens. The message has to say both.
TEST_F(SaveLockTest, SetTellsOfADirectoryThatCouldNotBeSynced)
{
    write_file("config.pen", LOADED);
    const ChildRun run = run_in_child("", [] {
        save_calls().fsync = fsync_failing_for_directories;
        PenChanges changes{};
        changes[5] = 2;
        return set_pens(changes, STDERR_FILENO);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pensetup: CONFIG.PEN replaced, but not synced to disk: Input/output error\n");
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 4}, {3, 9}, {5, 2}}));
}

}  // namespace
