#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pens/pen_file_name.hpp"
#include "pens/pen_file_save.hpp"
#include "tests/test_support.hpp"

namespace {

const Bytes STORED = with_values({{0, 4}, {7, 11}, {15, 9}});

class SaveFaultsTest : public PenFileTest {
protected:
    void TearDown() override
    {
        if (mounted_) {
            std::filesystem::current_path("/");
            umount2(dir_.c_str(), MNT_DETACH);
        }
        PenFileTest::TearDown();
    }

    // A file system of one page over the test directory, seen by this
    // process and its children only. False where mounts are not permitted.
    bool mount_tiny_file_system()
    {
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=4k,mode=0700") != 0)
            return false;
        mounted_ = true;
        std::filesystem::current_path(dir_);
        return true;
    }

    // The directory as a user who is subject to permission checks sees it.
    void give_directory_away()
    {
        if (geteuid() == 0) {
            ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
        }
    }

    bool mounted_ = false;
};

// In the child: drop root, which would pass every permission check.
void as_unprivileged_user()
{
    if (geteuid() == 0 && !become_nobody())
        _exit(126);
}

}  // namespace

TEST_F(SaveFaultsTest, FullFileSystemKeepsTheOldFile)
{
    if (!mount_tiny_file_system()) {
        // Without a mount of our own the write fails through the seam instead.
        write_file(PEN_FILE_NAME, STORED);
        save_calls().write = [](int, const void*, std::size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        EXPECT_FALSE(run("1234"));
        EXPECT_EQ(status_, "Cannot write file CONFIG.PEN: No space left on device");
        EXPECT_EQ(read_file(PEN_FILE_NAME), STORED);
        EXPECT_EQ(directory_names(), std::vector<std::string>{PEN_FILE_NAME});
        GTEST_SKIP()
            << "no tmpfs could be mounted (needs root and a mount namespace); ENOSPC injected through the seam";
    }
    // The old file takes the one page there is, so the new one gets none.
    write_file(PEN_FILE_NAME, STORED);
    ProgramRun result = run_program("1234\r");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.status_row, "Cannot write file CONFIG.PEN: No space left on device");
    EXPECT_EQ(read_file(PEN_FILE_NAME), STORED);
    EXPECT_EQ(directory_names(), std::vector<std::string>{PEN_FILE_NAME});

    // Read-only, neither a new file nor the old one can be written.
    ASSERT_EQ(mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    result = run_program("1234\r");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.status_row, "Cannot open file CONFIG.PEN");
    EXPECT_EQ(read_file(PEN_FILE_NAME), STORED);
    EXPECT_EQ(directory_names(), std::vector<std::string>{PEN_FILE_NAME});
}

TEST_F(SaveFaultsTest, FileSizeLimitFailsTheSaveWithoutKillingTheProgram)
{
    write_file(PEN_FILE_NAME, STORED);
    const ProgramRun result = run_program("12\r", [] {
        // Half a pen file: the second write goes past the limit.
        const rlimit limit{16, 16};
        std::signal(SIGXFSZ, SIG_DFL);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(125);
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.status_row, "Cannot write file CONFIG.PEN: File too large");
    EXPECT_EQ(read_file(PEN_FILE_NAME), STORED);
    EXPECT_EQ(directory_names(), std::vector<std::string>{PEN_FILE_NAME});
}

TEST_F(SaveFaultsTest, PermissionsRefusingTheSaveKeepTheOldFile)
{
    give_directory_away();
    const struct {
        const char* what;
        bool file;
        mode_t file_mode;
        mode_t dir_mode;
        int status;
        const char* message;
        Bytes after;
    } cases[] = {
        {"file the user may not write", true, 0444, 0755, 1, "Cannot open file CONFIG.PEN", STORED},
        {"read-only directory, read-only file", true, 0444, 0555, 1, "Cannot open file CONFIG.PEN", STORED},
        {"read-only directory, no file", false, 0, 0555, 1, "Cannot open file CONFIG.PEN", {}},
        {"read-only directory, writable file", true, 0666, 0555, 0, "", with_values({{0, 12}, {7, 11}, {15, 9}})},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
        unlink(PEN_FILE_NAME);
        if (c.file) {
            write_file(PEN_FILE_NAME, STORED);
            ASSERT_EQ(chmod(PEN_FILE_NAME, c.file_mode), 0);
        }
        ASSERT_EQ(chmod(dir_.c_str(), c.dir_mode), 0);
        const ProgramRun result = run_program("12\r", as_unprivileged_user);
        ASSERT_NE(result.status, 126) << "no unprivileged user";
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.status_row, c.message) << c.what;
        if (c.file) {
            EXPECT_EQ(read_file(PEN_FILE_NAME), c.after) << c.what;
        }
        EXPECT_EQ(directory_names(), c.file ? std::vector<std::string>{PEN_FILE_NAME} : std::vector<std::string>{})
            << c.what;
    }
}

TEST_F(SaveFaultsTest, FailedRewriteInPlacePutsTheOldBytesBack)
{
    give_directory_away();
    Bytes long_file = STORED;
    long_file.resize(40, 0xEE);
    const Bytes short_file{0x05, 0x00, 0x07};
    const struct {
        const char* what;
        void (*inject)(SaveCalls&);
        const char* message;
    } faults[] = {
        {"write cut short by an I/O error",
         [](SaveCalls& c) {
             c.pwrite = [](int fd, const void* bytes, std::size_t, off_t offset) -> ssize_t {
                 if (offset == 0)
                     return ::pwrite(fd, bytes, 10, 0);
                 errno = EIO;
                 return -1;
             };
         },
         "Cannot write file CONFIG.PEN: Input/output error"},
        {"sync refused",
         [](SaveCalls& c) {
             c.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         "Cannot write file CONFIG.PEN: Input/output error"},
    };
    for (const auto& fault : faults) {
        for (const Bytes& old : {STORED, long_file, short_file}) {
            ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
            write_file(PEN_FILE_NAME, old);
            ASSERT_EQ(chmod(PEN_FILE_NAME, 0666), 0);
            // No new file can be made, so the old one is rewritten.
            ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
            const int result = run_unprivileged([&] {
                fault.inject(save_calls());
                if (run("9999"))
                    return 1;
                if (status_ != fault.message)
                    return 2;
                return read_file(PEN_FILE_NAME) == old ? 0 : 3;
            });
            if (result == -1)
                GTEST_SKIP() << "no unprivileged user";
            EXPECT_EQ(result, 0) << fault.what << ", old file of " << old.size() << " bytes";
            EXPECT_EQ(read_file(PEN_FILE_NAME), old) << fault.what;
            EXPECT_EQ(directory_names(), std::vector<std::string>{PEN_FILE_NAME}) << fault.what;
        }
    }
}

TEST_F(SaveFaultsTest, RenameFailuresLeaveNoTemporaryFile)
{
    const struct {
        const char* what;
        int error;
        const char* message;
    } cases[] = {
        {"I/O error", EIO, "Cannot write file CONFIG.PEN: Input/output error"},
        {"other file system", EXDEV, "Cannot write file CONFIG.PEN: Invalid cross-device link"},
        {"no space for the entry", ENOSPC, "Cannot write file CONFIG.PEN: No space left on device"},
    };
    static int injected = 0;
    save_calls().renameat = [](int, const char*, int, const char*) {
        errno = injected;
        return -1;
    };
    for (const auto& c : cases) {
        injected = c.error;
        write_file(PEN_FILE_NAME, STORED);
        EXPECT_FALSE(run("1234")) << c.what;
        EXPECT_EQ(status_, c.message) << c.what;
        EXPECT_EQ(read_file(PEN_FILE_NAME), STORED) << c.what;
        EXPECT_EQ(directory_names(), std::vector<std::string>{PEN_FILE_NAME}) << c.what;
    }
}

TEST_F(SaveFaultsTest, DirectorySyncFailureIsReportedAfterTheReplacement)
{
    // The rename has happened by then: the new file is in place but may not
    // survive a crash, so the save does not count as done.
    write_file(PEN_FILE_NAME, STORED);
    static int file_syncs = 0;
    save_calls().fsync = [](int fd) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EIO;
            return -1;
        }
        ++file_syncs;
        return ::fsync(fd);
    };
    EXPECT_FALSE(run("1234"));
    EXPECT_EQ(file_syncs, 1);
    EXPECT_EQ(status_, "Cannot write file CONFIG.PEN: Input/output error");
    EXPECT_EQ(read_file(PEN_FILE_NAME), with_values({{0, 12}, {1, 34}, {7, 11}, {15, 9}}));
    EXPECT_EQ(directory_names(), std::vector<std::string>{PEN_FILE_NAME});
}
