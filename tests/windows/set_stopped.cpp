// pensetup.exe, its main and all, with the flush of the new file slowed
// through the file calls' seam, for the driver's set_* cases: the flush sets
// the event that PENSETUP_SAVING names, so that the driver sends its stop,
// and waits until the stop is held; with PENSETUP_SAVE_FAILS it then fails
// as a failing disk does.

#include <windows.h>

#include <array>

#include "console/windows/terminal.hpp"
#include "pens/windows/file_calls.hpp"

namespace {

BOOL WINAPI flush_after_stop(HANDLE file)
{
    std::array<wchar_t, 64> name{};
    if (GetEnvironmentVariableW(L"PENSETUP_SAVING", name.data(), static_cast<DWORD>(name.size())) > 0) {
        if (HANDLE saving = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.data())) {
            SetEvent(saving);
            CloseHandle(saving);
        }
    }
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (windows_terminal_stop_status() == 0 && GetTickCount64() < deadline) {
        Sleep(1);
    }
    if (GetEnvironmentVariableW(L"PENSETUP_SAVE_FAILS", nullptr, 0) > 0) {
        SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    return FlushFileBuffers(file);
}

struct SlowedFlush {
    SlowedFlush() { file_calls().flush = flush_after_stop; }
} slowed_flush;

}  // namespace
