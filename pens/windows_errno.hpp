#pragma once

// The errno nearest to a Windows system error code (GetLastError), for the
// load's and the save's results, which form/ puts into words with strerror.
// Only the C library's classic errno values are used: the one Windows
// programs get (msvcrt) has no words for the later POSIX ones. A code not
// known here, and 0 (a call that failed without saying why), is EIO.
int errno_from_windows_error(unsigned long code);
