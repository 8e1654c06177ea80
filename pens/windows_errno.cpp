#include "pens/windows_errno.hpp"

#include <cerrno>

namespace {

struct ErrorErrno {
    unsigned long code;
    int error;
};

// The codes by number, as winerror.h has them, so that the table builds and
// is tested on any system.
constexpr ErrorErrno ERRORS[] = {
    {1, EINVAL},          // ERROR_INVALID_FUNCTION
    {2, ENOENT},          // ERROR_FILE_NOT_FOUND
    {3, ENOENT},          // ERROR_PATH_NOT_FOUND
    {4, EMFILE},          // ERROR_TOO_MANY_OPEN_FILES
    {5, EACCES},          // ERROR_ACCESS_DENIED
    {6, EBADF},           // ERROR_INVALID_HANDLE
    {8, ENOMEM},          // ERROR_NOT_ENOUGH_MEMORY
    {14, ENOMEM},         // ERROR_OUTOFMEMORY
    {15, ENOENT},         // ERROR_INVALID_DRIVE
    {16, EACCES},         // ERROR_CURRENT_DIRECTORY
    {17, EXDEV},          // ERROR_NOT_SAME_DEVICE
    {19, EROFS},          // ERROR_WRITE_PROTECT
    {21, EIO},            // ERROR_NOT_READY
    {23, EIO},            // ERROR_CRC
    {29, EIO},            // ERROR_WRITE_FAULT
    {30, EIO},            // ERROR_READ_FAULT
    {31, EIO},            // ERROR_GEN_FAILURE
    {32, EACCES},         // ERROR_SHARING_VIOLATION
    {33, EACCES},         // ERROR_LOCK_VIOLATION
    {39, ENOSPC},         // ERROR_HANDLE_DISK_FULL
    {50, ENOSYS},         // ERROR_NOT_SUPPORTED
    {53, ENOENT},         // ERROR_BAD_NETPATH
    {65, EACCES},         // ERROR_NETWORK_ACCESS_DENIED
    {67, ENOENT},         // ERROR_BAD_NET_NAME
    {80, EEXIST},         // ERROR_FILE_EXISTS
    {82, EACCES},         // ERROR_CANNOT_MAKE
    {87, EINVAL},         // ERROR_INVALID_PARAMETER
    {112, ENOSPC},        // ERROR_DISK_FULL
    {123, ENOENT},        // ERROR_INVALID_NAME
    {145, ENOTEMPTY},     // ERROR_DIR_NOT_EMPTY
    {170, EBUSY},         // ERROR_BUSY
    {183, EEXIST},        // ERROR_ALREADY_EXISTS
    {206, ENAMETOOLONG},  // ERROR_FILENAME_EXCED_RANGE
    {223, EFBIG},         // ERROR_FILE_TOO_LARGE
    {267, ENOTDIR},       // ERROR_DIRECTORY
    {303, EACCES},        // ERROR_DELETE_PENDING
    {1117, EIO},          // ERROR_IO_DEVICE
    {1175, EACCES},       // ERROR_UNABLE_TO_REMOVE_REPLACED
    {1176, EACCES},       // ERROR_UNABLE_TO_MOVE_REPLACEMENT
    {1177, EACCES},       // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
    {1295, ENOSPC},       // ERROR_DISK_QUOTA_EXCEEDED
    {1314, EPERM},        // ERROR_PRIVILEGE_NOT_HELD
    {1392, EIO},          // ERROR_FILE_CORRUPT
    {1393, EIO},          // ERROR_DISK_CORRUPT
    {1920, EACCES},       // ERROR_CANT_ACCESS_FILE
    {6009, EACCES},       // ERROR_FILE_READ_ONLY
};

}  // namespace

int errno_from_windows_error(unsigned long code)
{
    for (const ErrorErrno& e : ERRORS)
        if (e.code == code)
            return e.error;
    return EIO;
}
