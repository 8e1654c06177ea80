#pragma once

#include <csignal>
#include <cstddef>

// The signals the program acts on stay blocked except while it waits for a
// key, so none of them can cut into a save: they take effect at the next
// wait, or at the end of the run.
enum class SignalEvent { NONE, INTERRUPT, RESIZE, SUSPEND, RESUMED };

void signals_install();
// What to write to `fd` should the program die of a fault, to leave the
// cursor below the form for the shell; at most 15 bytes.
void signals_set_last_words(int fd, const char* bytes, std::size_t count);
// The mask to wait with, or nullptr when signals_install() has not run.
const sigset_t* signals_wait_mask();
// The oldest event not yet taken.
SignalEvent signals_take();
// Lets any blocked signal arrive now, so that signals_take() sees it.
void signals_collect();
// The signal that asked the program to stop (SIGINT, SIGTERM, SIGHUP), or 0.
int signals_interrupt();
// Stops the process as Ctrl+Z asks, returning once it is continued.
void signals_suspend_self();
// Ends the process by `sig`, with its default action.
[[noreturn]] void signals_die_by(int sig);
