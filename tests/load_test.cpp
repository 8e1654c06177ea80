/*
 * Makes the system calls of the pen file load fail on demand and checks what the load returns,
 * what the form shows and what a following save leaves on disk. An injected test puts one row of
 * FAULTY_CALLS into the table behind load_calls() and then sets fault_errno; the wrapper uses that
 * error up on one call and passes the later ones to the real function. The order is therefore
 * restore, install, arm, run. A fault_errno that is still set afterwards means the wrapped call
 * was not reached. Other tests get real errors from file modes or from a file the kernel will not
 * read.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "form/draw_pen_form.hpp"
#include "form/show_load_error.hpp"
#include "form/show_pen_table.hpp"
#include "pens/load_pen_table.hpp"
#include "pens/pen_file_save.hpp"
#include "pens/pen_table.hpp"
#include "pens/posix/load_calls.hpp"
#include "tests/test_support.hpp"

namespace {

// The errno the next faulty call fails with; 0 once it has failed.
int fault_errno = 0;

// Uses up the armed error. With fault_errno at EIO, the first call sets errno to EIO, clears
// fault_errno and returns true; the second returns false and leaves errno alone, so a retry
// reaches the real function.
bool take_fault()
{
    if (fault_errno == 0)
        return false;
    errno = fault_errno;
    fault_errno = 0;
    return true;
}

// install is a plain function pointer, so neither it nor the wrapper it sets can capture anything;
// what they share has to be static or at namespace scope.
struct FaultyCall {
    const char* call;
    void (*install)();
};

// Each of the load's calls, failing once with fault_errno and then working.
const FaultyCall FAULTY_CALLS[] = {
    {"opendir", [] { load_calls().opendir = [](const char* p) { return take_fault() ? nullptr : ::opendir(p); }; }},
    {"readdir", [] { load_calls().readdir = [](DIR* d) { return take_fault() ? nullptr : ::readdir(d); }; }},
    {"lstat",
     [] { load_calls().lstat = [](const char* p, struct stat* st) { return take_fault() ? -1 : ::lstat(p, st); }; }},
    {"readlink",
     [] {
         load_calls().readlink = [](const char* p, char* t, std::size_t n) {
             return take_fault() ? ssize_t{-1} : ::readlink(p, t, n);
         };
     }},
    {"stat",
     [] { load_calls().stat = [](const char* p, struct stat* st) { return take_fault() ? -1 : ::stat(p, st); }; }},
    {"open", [] { load_calls().open = [](const char* p, int flags) { return take_fault() ? -1 : ::open(p, flags); }; }},
    {"fstat", [] { load_calls().fstat = [](int fd, struct stat* st) { return take_fault() ? -1 : ::fstat(fd, st); }; }},
    {"read",
     [] {
         load_calls().read = [](int fd, void* b, std::size_t n) {
             return take_fault() ? ssize_t{-1} : ::read(fd, b, n);
         };
     }},
    {"read after 4 bytes",
     [] {
         static bool first = true;
         // The initializer above runs once in the process. Without this assignment a second
         // install would find the short read already spent, and the error would hit the very first
         // read.
         first = true;
         load_calls().read = [](int fd, void* b, std::size_t n) {
             if (first) {
                 first = false;
                 // Returns at most 4 bytes and does not ask take_fault(), so the error stays armed
                 // for the next read, when part of the file is already in the caller's hands.
                 return ::read(fd, b, std::min<std::size_t>(n, 4));
             }
             return take_fault() ? ssize_t{-1} : ::read(fd, b, n);
         };
     }},
};

// The name has to be one in the table, since the result of the search is dereferenced without a
// check for the end. Comparing with a string_view compares the characters, not the pointers.
const FaultyCall& faulty(std::string_view call)
{
    return *std::find_if(std::begin(FAULTY_CALLS), std::end(FAULTY_CALLS),
                         [&](const FaultyCall& c) { return c.call == call; });
}

// Colour 0 holds pen 5, so a good load shows "05" in that field. After a failed load the 5 must be
// missing from both the form and the saved file.
const Bytes STORED = with_values({{0, 5}});

class LoadTest : public PenFileTest {
protected:
    void SetUp() override
    {
        PenFileTest::SetUp();
        // An error may still be armed when a test ends, as when the wrapped call was not needed;
        // it would otherwise hit the next test that installs a wrapper.
        fault_errno = 0;
        // So that the unprivileged user may make the save's new file here.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(dir_.c_str(), NOBODY, NOBODY), 0);
        }
    }
    void TearDown() override
    {
        // load_calls() refers to one table for the whole process, so a wrapper left in it would
        // reach the tests that follow.
        load_calls() = saved_load_calls_;
        PenFileTest::TearDown();
    }

    struct Start {
        PenLoad load;
        std::string status;
        std::string black;  // the field of colour 0
    };
    // Draws the form and loads the pens, as the program starts.
    static Start start()
    {
        ScriptedConsole console("");
        // The table outlives a start. Without clearing it, a pen loaded by an earlier start in the
        // same test could pass for one loaded now.
        pen_table() = {};
        draw_pen_form();
        Start s;
        s.load = load_pen_table();
        // For any other result the fields stay as draw_pen_form() left them, which the tests see
        // as two blanks. The error display is called for every result and shows nothing for LOADED
        // or NOT_WRITABLE.
        if (s.load.result == PenLoadResult::LOADED)
            show_pen_table();
        show_load_error(s.load);
        s.status = status_row();
        s.black = pen_field(0);
        return s;
    }

    // Copied while the fixture is constructed, before SetUp or a test body can replace an entry.
    LoadCalls saved_load_calls_ = load_calls();
};

// Gives the permission bits with set-id and sticky bits, without the file type. It follows links,
// and 0 means either mode 0000 or a failed stat.
mode_t mode_of(const std::string& name)
{
    struct stat st {};
    return stat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(PenLookupFailure, MissingIsAbsentRefusedIsNotWritableTheRestUnreadable)
{
    // The purpose of the load matters for EACCES: for writing it gives NOT_WRITABLE, for reading
    // only UNREADABLE. ELOOP and EIO are UNREADABLE even for writing.
    const struct {
        int error;
        bool for_writing;
        PenLoadResult result;
    } cases[] = {
        {ENOENT, true, PenLoadResult::ABSENT},       {ENOTDIR, false, PenLoadResult::ABSENT},
        {EACCES, true, PenLoadResult::NOT_WRITABLE}, {EROFS, true, PenLoadResult::NOT_WRITABLE},
        {EACCES, false, PenLoadResult::UNREADABLE},  {ELOOP, true, PenLoadResult::UNREADABLE},
        {EIO, true, PenLoadResult::UNREADABLE},      {ENAMETOOLONG, false, PenLoadResult::UNREADABLE},
    };
    for (const auto& c : cases) {
        const PenFileRead read = pen_lookup_failure(c.error, c.for_writing);
        EXPECT_EQ(read.result, c.result) << std::strerror(c.error) << (c.for_writing ? ", for writing" : "");
        // An absent file is no error to report, so its errno is dropped; the other results keep
        // theirs for the message.
        EXPECT_EQ(read.error, c.result == PenLoadResult::ABSENT ? 0 : c.error) << std::strerror(c.error);
    }
}

TEST_F(LoadTest, FileThatFailsToReadIsToldOnRowTwentyFourThroughTheSave)
{
    // EOVERFLOW has a text of its own, which shows that the message is made from the errno of the
    // failed call.
    const struct {
        const char* call;
        int error;
        const char* message;
    } cases[] = {
        {"lstat", EIO, "Cannot read file CONFIG.PEN: Input/output error"},
        {"stat", EIO, "Cannot read file CONFIG.PEN: Input/output error"},
        {"open", EIO, "Cannot read file CONFIG.PEN: Input/output error"},
        {"fstat", EOVERFLOW, "Cannot read file CONFIG.PEN: Value too large for defined data type"},
        {"read", EIO, "Cannot read file CONFIG.PEN: Input/output error"},
        // What was read before the failure is not shown either.
        {"read after 4 bytes", EIO, "Cannot read file CONFIG.PEN: Input/output error"},
    };
    for (const auto& c : cases) {
        unlink("CONFIG.PEN");
        write_file("CONFIG.PEN", STORED);
        load_calls() = saved_load_calls_;
        faulty(c.call).install();
        fault_errno = c.error;
        // The keys are the down arrow and then 12, so the pen goes to colour 1 and colour 0 stays
        // as the failed load left it.
        EXPECT_TRUE(run("\x1b[B"
                        "12"))
            << c.call;
        EXPECT_EQ(fault_errno, 0) << c.call << ": never called";
        EXPECT_EQ(pen_field(0), "  ") << c.call;
        EXPECT_EQ(status_, c.message) << c.call;
        // The save writes the table, not a merge with the old file: the stored 5 was never loaded
        // and is gone, and only the typed 12 remains.
        EXPECT_EQ(read_file("CONFIG.PEN"), with_values({{1, 12}})) << c.call;
        EXPECT_EQ(directory_names(), std::vector<std::string>{"CONFIG.PEN"}) << c.call;
    }
}

// Only another spelling is there, and the listing that would find it fails:
// the fields are blank, but not as for an absent file.
TEST_F(LoadTest, ListingThatFailsIsToldAsAFileThatCannotBeRead)
{
    write_file("CONFIG.PEN", STORED);
    for (const char* call : {"opendir", "readdir"}) {
        load_calls() = saved_load_calls_;
        faulty(call).install();
        fault_errno = EIO;
        const Start s = start();
        EXPECT_EQ(fault_errno, 0) << call << ": never called";
        EXPECT_EQ(s.load.result, PenLoadResult::UNREADABLE) << call;
        EXPECT_EQ(s.load.error, EIO) << call;
        EXPECT_EQ(s.black, "  ") << call;
        EXPECT_EQ(s.status, "Cannot read file CONFIG.PEN: Input/output error") << call;
    }
    // With config.pen itself there, the listing is not needed.
    write_file(PEN_FILE_NAME, STORED);
    load_calls() = saved_load_calls_;
    faulty("readdir").install();
    fault_errno = EIO;
    EXPECT_EQ(start().load.result, PenLoadResult::LOADED);
}

TEST_F(LoadTest, InterruptedCallsAreMadeAgain)
{
    // A link under the other spelling, so that every call of the load is made
    // and a listing cut short would miss the file.
    ASSERT_EQ(mkdir("pens", 0755), 0);
    write_file("pens/real.pen", STORED);
    ASSERT_EQ(symlink("pens/real.pen", "CONFIG.PEN"), 0);
    // The last row interrupts a read after 4 bytes have arrived. The retry has to go on from
    // there, keeping those bytes, or "05" would not come out.
    for (const auto& c : FAULTY_CALLS) {
        write_file("pens/real.pen", STORED);
        load_calls() = saved_load_calls_;
        c.install();
        fault_errno = EINTR;
        const Start s = start();
        EXPECT_EQ(fault_errno, 0) << c.call << ": never called";
        EXPECT_EQ(s.load.result, PenLoadResult::LOADED) << c.call;
        EXPECT_EQ(s.black, "05") << c.call;
        EXPECT_EQ(s.status, "") << c.call;
        // The name reported is the directory entry that was found, not the real.pen its link leads
        // to.
        EXPECT_EQ(std::string(s.load.name.data()), "CONFIG.PEN") << c.call;
    }
}

TEST_F(LoadTest, LinkToAnUnreadableRegularFileIsTold)
{
    // The kernel's view of this process's memory stats as an empty regular
    // file and fails to read at address 0.
    ASSERT_EQ(symlink("/proc/self/mem", PEN_FILE_NAME), 0);
    const Start s = start();
    EXPECT_EQ(s.load.result, PenLoadResult::UNREADABLE);
    EXPECT_EQ(s.load.error, EIO);
    EXPECT_EQ(s.black, "  ");
    EXPECT_EQ(s.status, "Cannot read file CONFIG.PEN: Input/output error");
    EXPECT_EQ(load_pen_table(false).result, PenLoadResult::UNREADABLE);
}

TEST_F(LoadTest, PermissionsDecideBetweenCannotReadAndNotLoaded)
{
    // With 0222 the file opens for writing, so the start tells of the failed read and the save
    // goes through. With 0444 the start is silent and only the save reports, though a load for
    // reading only succeeds.
    const struct {
        const char* what;
        mode_t mode;
        PenLoadResult result;
        PenLoadResult listed;  // loaded for reading only
        const char* at_start;
        bool saved;
        const char* at_end;
    } cases[] = {
        {"write-only", 0222, PenLoadResult::UNREADABLE, PenLoadResult::UNREADABLE,
         "Cannot read file CONFIG.PEN: Permission denied", true, "Cannot read file CONFIG.PEN: Permission denied"},
        {"read-only", 0444, PenLoadResult::NOT_WRITABLE, PenLoadResult::LOADED, "", false,
         "Cannot open file CONFIG.PEN"},
        {"no access", 0000, PenLoadResult::NOT_WRITABLE, PenLoadResult::UNREADABLE, "", false,
         "Cannot open file CONFIG.PEN"},
    };
    for (const auto& c : cases) {
        unlink(PEN_FILE_NAME);
        write_file(PEN_FILE_NAME, STORED);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(PEN_FILE_NAME, NOBODY, NOBODY), 0);
        }
        ASSERT_EQ(chmod(PEN_FILE_NAME, c.mode), 0);
        // The checks come back as a number: 0 when all hold, 1 to 5 for the first that fails, and
        // -1 when there is no user to run them as.
        const int result = run_unprivileged([&] {
            const Start s = start();
            if (s.load.result != c.result || s.status != c.at_start || s.black != "  ")
                return 1;
            const PenLoad listed = load_pen_table(false);
            if (listed.result != c.listed)
                return 2;
            if (listed.result == PenLoadResult::UNREADABLE && listed.error != EACCES)
                return 3;
            if (run("\x1b[B"
                    "12") != c.saved)
                return 4;
            return status_ == c.at_end ? 0 : 5;
        });
        if (result == -1)
            GTEST_SKIP() << "no unprivileged user";
        EXPECT_EQ(result, 0) << c.what;
        // A save over the write-only file loses the 5 that could not be read; a refused save
        // leaves the old bytes.
        EXPECT_EQ(read_file(PEN_FILE_NAME), c.saved ? with_values({{1, 12}}) : STORED) << c.what;
        EXPECT_EQ(mode_of(PEN_FILE_NAME), c.mode) << c.what;
        EXPECT_EQ(directory_names(), std::vector<std::string>{PEN_FILE_NAME}) << c.what;
    }
}

TEST_F(LoadTest, SaveFailureReplacesTheLoadMessageWhole)
{
    write_file(PEN_FILE_NAME, STORED);
    faulty("read").install();
    // This error's text is longer than that of the save's EIO, so a load message not fully erased
    // would leave its tail on the row.
    fault_errno = EOVERFLOW;
    save_calls().fsync = [](int) {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(run("12"));
    EXPECT_EQ(status_, "Cannot write file CONFIG.PEN: Input/output error");
    EXPECT_EQ(read_file(PEN_FILE_NAME), STORED);
}

TEST_F(LoadTest, ProgramTellsOfAWriteOnlyFileAndSavesIt)
{
    write_file(PEN_FILE_NAME, STORED);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(PEN_FILE_NAME, NOBODY, NOBODY), 0);
    }
    ASSERT_EQ(chmod(PEN_FILE_NAME, 0222), 0);
    // The write-only case again, through the whole program: it exits with 0 because the save
    // succeeded, while the load's message still stands on the status row.
    const ProgramRun result = run_program("\x1b[B"
                                          "12\r",
                                          {}, true);
    ASSERT_NE(result.status, 126) << "no unprivileged user";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.status_row, "Cannot read file CONFIG.PEN: Permission denied");
    EXPECT_EQ(read_file(PEN_FILE_NAME), with_values({{1, 12}}));
    EXPECT_EQ(mode_of(PEN_FILE_NAME), 0222u);
}
