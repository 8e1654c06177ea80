#pragma once

// For a run without a form: the user's requests to stop (signals on POSIX,
// Ctrl+C, Ctrl+Break and a closed window on Windows) are held from here on,
// so that none cuts into a save, and act at end_held_stops(). One
// implementation per system: console/posix/ and console/windows/held_stops.cpp.
void hold_stops();
// Whether such a request came since hold_stops().
bool stop_is_held();
// Ends the process as a request that came while held asks (by that signal,
// on POSIX); otherwise returns `status`.
int end_held_stops(int status);
