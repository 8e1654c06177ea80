// The rules every backend of pens/ shares, whatever system it runs on.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <gtest/gtest.h>

#include "pens/pen_load_result.hpp"
#include "pens/save_fallback.hpp"
#include "pens/windows_errno.hpp"

// An open for reading and writing that ends in EACCES does not tell which half was refused. If
// writing alone works, reading was refused and the result is UNREADABLE; if not, it is
// NOT_WRITABLE. EROFS stays NOT_WRITABLE even when writing alone is said to work.
TEST(PenOpenFailure, AWriteAloneThatWorksMakesARefusalUnreadable)
{
    const struct {
        int error;
        bool for_writing;
        bool may_write_alone;
        PenLoadResult result;
    } cases[] = {
        {EACCES, true, false, PenLoadResult::NOT_WRITABLE}, {EACCES, true, true, PenLoadResult::UNREADABLE},
        {EACCES, false, false, PenLoadResult::UNREADABLE},  {EROFS, true, true, PenLoadResult::NOT_WRITABLE},
        {EPERM, true, false, PenLoadResult::NOT_WRITABLE},  {EIO, true, false, PenLoadResult::UNREADABLE},
        {ENOENT, true, false, PenLoadResult::UNREADABLE},
    };
    for (const auto& c : cases) {
        const PenFileRead read = pen_open_failure(c.error, c.for_writing, c.may_write_alone);
        EXPECT_EQ(read.result, c.result) << std::strerror(c.error) << (c.for_writing ? ", for writing" : "")
                                         << (c.may_write_alone ? ", writable alone" : "");
        // The errno must come through as it was given, whatever result was chosen from it.
        EXPECT_EQ(read.error, c.error) << std::strerror(c.error);
    }
}

// An old file that cannot be read is not rewritten in place, since its content could not be put
// back after a failure. NO_ROOM also needs an old file that fits its block, and OTHER does not
// lead to a rewrite even with an old file that has everything.
TEST(SaveFallback, InPlaceOnlyWhereRefusedOrFullAndTheOldContentCanBeKept)
{
    using enum NewFileFailure;
    // No old file at all: there is nothing to rewrite, so the failure of the new file is the end
    // of the save.
    constexpr OldPenFile NONE{};
    constexpr OldPenFile KEPT{true, true, true};
    constexpr OldPenFile WRITE_ONLY{true, false, true};
    // Can be put back, but a rewrite could need room that a full disk does not have.
    constexpr OldPenFile NO_BLOCK{true, true, false};
    // In the last two rows the errno changes: EROFS or EPERM goes in for the new file and EACCES
    // comes out, because the old file that cannot be read is what rules out the rewrite.
    const struct {
        NewFileFailure why;
        int error;
        OldPenFile old;
        bool in_place;
        SaveOutcome outcome;
        int result_error;
    } cases[] = {
        {REFUSED, EACCES, KEPT, true, SaveOutcome::SAVED, 0},
        {ATTRIBUTES_NOT_KEPT, EPERM, KEPT, true, SaveOutcome::SAVED, 0},
        {NO_ROOM, ENOSPC, KEPT, true, SaveOutcome::SAVED, 0},
        {NO_ROOM, ENOSPC, NO_BLOCK, false, SaveOutcome::UNCHANGED, ENOSPC},
        {NO_ROOM, ENOSPC, NONE, false, SaveOutcome::UNCHANGED, ENOSPC},
        {OTHER, EIO, KEPT, false, SaveOutcome::UNCHANGED, EIO},
        {REFUSED, EACCES, NONE, false, SaveOutcome::NOT_OPENED, EACCES},
        {REFUSED, EROFS, WRITE_ONLY, false, SaveOutcome::UNCHANGED, EACCES},
        {ATTRIBUTES_NOT_KEPT, EPERM, WRITE_ONLY, false, SaveOutcome::UNCHANGED, EACCES},
    };
    for (const auto& c : cases) {
        const SaveFallback fallback = save_fallback(c.why, c.error, c.old);
        const auto row = testing::Message() << "failure " << static_cast<int>(c.why) << " (" << std::strerror(c.error)
                                            << "), old file " << c.old.exists << c.old.readable << c.old.fits_its_block;
        EXPECT_EQ(fallback.in_place, c.in_place) << row;
        // With in_place set the save is not over yet, so its outcome and error are not looked at;
        // SAVED and 0 in those rows only fill the columns.
        if (!c.in_place) {
            EXPECT_EQ(fallback.result.outcome, c.outcome) << row;
            EXPECT_EQ(fallback.result.error, c.result_error) << row;
        }
    }
}

// Code 0 and codes not in the table give EIO, so a failed call does not turn into errno 0, which
// would read as success.
TEST(WindowsErrno, NearestErrnoOfEachSystemError)
{
    const struct {
        unsigned long code;
        int error;
        const char* name;
    } cases[] = {
        {2, ENOENT, "ERROR_FILE_NOT_FOUND"},
        {3, ENOENT, "ERROR_PATH_NOT_FOUND"},
        {5, EACCES, "ERROR_ACCESS_DENIED"},
        {32, EACCES, "ERROR_SHARING_VIOLATION"},
        {33, EACCES, "ERROR_LOCK_VIOLATION"},
        {19, EROFS, "ERROR_WRITE_PROTECT"},
        {112, ENOSPC, "ERROR_DISK_FULL"},
        {39, ENOSPC, "ERROR_HANDLE_DISK_FULL"},
        {1295, ENOSPC, "ERROR_DISK_QUOTA_EXCEEDED"},
        {80, EEXIST, "ERROR_FILE_EXISTS"},
        {183, EEXIST, "ERROR_ALREADY_EXISTS"},
        {23, EIO, "ERROR_CRC"},
        {1117, EIO, "ERROR_IO_DEVICE"},
        {206, ENAMETOOLONG, "ERROR_FILENAME_EXCED_RANGE"},
        {1177, EACCES, "ERROR_UNABLE_TO_MOVE_REPLACEMENT_2"},
        {1314, EPERM, "ERROR_PRIVILEGE_NOT_HELD"},
        {0, EIO, "a failure with no code"},
        {999999, EIO, "a code not known"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errno_from_windows_error(c.code), c.error) << c.name;
}

// msvcrt's strerror says "Unknown error" for the POSIX errno values added
// after it (ELOOP, ENOTSUP, ETXTBSY...): none may come out of the table.
TEST(WindowsErrno, EveryCodeGivesAnErrnoThatWindowsHasWordsFor)
{
    const int classic[] = {EPERM,  ENOENT, EIO,   ENXIO,        EBADF,  ENOMEM,   EACCES, EFAULT,
                           EBUSY,  EEXIST, EXDEV, ENOTDIR,      EISDIR, EINVAL,   EMFILE, EFBIG,
                           ENOSPC, EROFS,  EPIPE, ENAMETOOLONG, ENOSYS, ENOTEMPTY};
    // The sweep goes well past 1314, the highest known code in the table above, so a newly mapped
    // code below 20000 is checked without a row of its own.
    for (unsigned long code = 0; code < 20000; ++code) {
        const int error = errno_from_windows_error(code);
        EXPECT_NE(std::find(std::begin(classic), std::end(classic), error), std::end(classic))
            << "code " << code << " gives " << std::strerror(error);
    }
}
