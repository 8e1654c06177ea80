#pragma once

#include <csignal>
#include <cstddef>

// The signals the program acts on stay blocked except where they are let in
// to be taken (signals_wait(), signals_collect() and the stop in
// signals_suspend_self()), so none of them can cut into a save: they take
// effect at the next wait, or at the end of the run.
enum class SignalEvent { NONE, INTERRUPT, RESIZE, SUSPEND, RESUMED };

void signals_install();
// What to write to `fd` should the program die of a fault, to leave the
// cursor below the form for the shell; at most 16 bytes.
void signals_set_last_words(int fd, const char* bytes, std::size_t count);

enum class WaitEnd { INPUT, TIMEOUT, SIGNAL };
// Waits, with the program's signals let in, until `fd` is readable, a signal
// arrives or `timeout_ms` passes (-1: no limit).
WaitEnd signals_wait(int fd, int timeout_ms);
// The oldest event not yet taken.
SignalEvent signals_take();
// Lets any blocked signal arrive now, so that signals_take() sees it.
void signals_collect();
// The signal that asked the program to stop (SIGINT, SIGTERM, SIGHUP), or 0.
int signals_interrupt();
// Whether such a signal came, taken or still blocked.
bool signals_interrupt_pending();
// Stops the process as Ctrl+Z asks, returning once it is continued.
void signals_suspend_self();
// Ends the process by `sig`, with its default action.
[[noreturn]] void signals_die_by(int sig);
