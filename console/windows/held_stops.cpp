#include "console/held_stops.hpp"

#include <windows.h>

#include "console/windows/terminal.hpp"

namespace {

HANDLE ended = nullptr;

BOOL WINAPI on_control(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: windows_terminal_request_stop(CTRL_C_STATUS); return TRUE;
    case CTRL_BREAK_EVENT: windows_terminal_request_stop(CTRL_BREAK_STATUS); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns, with a status of the system's:
        // let the save finish first, and the main thread end the process
        // with the run's own.
        windows_terminal_request_stop(WINDOW_CLOSED_STATUS);
        if (ended != nullptr && WaitForSingleObject(ended, CLOSE_WAIT_MS) == WAIT_OBJECT_0)
            Sleep(CLOSE_WAIT_MS);
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

void hold_stops()
{
    if (ended == nullptr)
        ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_control, TRUE);
}

bool stop_is_held()
{
    return windows_terminal_stop_status() != 0;
}

int end_held_stops(int status)
{
    const int stop = windows_terminal_stop_status();
    if (ended != nullptr)
        SetEvent(ended);
    return stop != 0 ? stop : status;
}
