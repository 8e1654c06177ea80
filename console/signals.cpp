/*
 * Turns signals into flags that the program reads when it is ready for them. signals_install()
 * blocks the handled signals and works out wait_mask, the mask that lets them in, so their flags
 * change only while that mask or an explicit unblock is in force. signals_take() then hands the
 * flags out as events, one a call. Faults take another path: their handler writes the last words,
 * restores the terminal and raises the signal again with its default action.
 */
#include "console/signals.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <unistd.h>

#include "console/terminal_guard.hpp"

namespace {

constexpr std::array INTERRUPT_SIGNALS{SIGINT, SIGTERM, SIGHUP};
constexpr std::array FATAL_SIGNALS{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};

volatile std::sig_atomic_t interrupt_signal = 0;
volatile std::sig_atomic_t resize_pending = 0;
volatile std::sig_atomic_t suspend_pending = 0;
volatile std::sig_atomic_t resume_pending = 0;

volatile std::sig_atomic_t last_words_fd = -1;
std::array<char, 16> last_words{};
volatile std::sig_atomic_t last_words_length = 0;

bool installed = false;
sigset_t handled{};
sigset_t wait_mask{};

void on_signal(int sig)
{
    switch (sig) {
    case SIGWINCH: resize_pending = 1; break;
    case SIGTSTP: suspend_pending = 1; break;
    case SIGCONT: resume_pending = 1; break;
    default:
        // The first stop signal is kept, and later ones do not replace it.
        if (interrupt_signal == 0)
            interrupt_signal = sig;
    }
}

// The terminal must not stay raw when the program dies of a fault.
void on_fatal_signal(int sig)
{
    if (last_words_fd >= 0)
        (void)!write(last_words_fd, last_words.data(), static_cast<std::size_t>(last_words_length));
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void handle(int sig, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

}  // namespace

void signals_install()
{
    sigemptyset(&handled);
    for (int sig : INTERRUPT_SIGNALS)
        sigaddset(&handled, sig);
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT})
        sigaddset(&handled, sig);
    sigset_t previous{};
    // Blocking comes before the handlers are installed, so a signal that arrives in between stays
    // pending instead of taking its default action.
    sigprocmask(SIG_BLOCK, &handled, &previous);
    // Starting from the caller's mask keeps its other blocked signals blocked during a wait; just
    // the handled ones are taken out.
    wait_mask = previous;
    for (int sig : INTERRUPT_SIGNALS)
        sigdelset(&wait_mask, sig);
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT})
        sigdelset(&wait_mask, sig);

    for (int sig : INTERRUPT_SIGNALS)
        handle(sig, on_signal, 0);
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT})
        handle(sig, on_signal, 0);
    for (int sig : FATAL_SIGNALS)
        handle(sig, on_fatal_signal, SA_RESETHAND | SA_NODEFER);
    // A file size limit or a closed output must give an error, not death.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    installed = true;
}

void signals_set_last_words(int fd, const char* bytes, std::size_t count)
{
    // While the bytes change the descriptor is -1, so that the fault handler skips them rather
    // than writing a half-made text.
    last_words_fd = -1;
    last_words_length = static_cast<std::sig_atomic_t>(std::min(count, last_words.size()));
    std::copy_n(bytes, last_words_length, last_words.begin());
    last_words_fd = fd;
}

const sigset_t* signals_wait_mask()
{
    return installed ? &wait_mask : nullptr;
}

SignalEvent signals_take()
{
    // Events come out in this fixed order of kinds. An interrupt is not cleared and so hides the
    // others from then on; repeated signals of one kind count once until taken.
    if (interrupt_signal != 0)
        return SignalEvent::INTERRUPT;
    if (suspend_pending != 0) {
        suspend_pending = 0;
        return SignalEvent::SUSPEND;
    }
    if (resume_pending != 0) {
        resume_pending = 0;
        return SignalEvent::RESUMED;
    }
    if (resize_pending != 0) {
        resize_pending = 0;
        return SignalEvent::RESIZE;
    }
    return SignalEvent::NONE;
}

void signals_collect()
{
    if (!installed)
        return;
    sigset_t blocked{};
    // Swapping the mask for a moment is enough: a pending signal that wait_mask lets in runs its
    // handler before the call returns.
    sigprocmask(SIG_SETMASK, &wait_mask, &blocked);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

int signals_interrupt()
{
    return interrupt_signal;
}

void signals_suspend_self()
{
    // on_signal() would only set a flag; it is the default action that stops the process. The
    // handler goes back in once SIGTSTP is blocked again.
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp{};
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    std::raise(SIGTSTP);
    // Delivered, and the process stopped, only once it is unblocked here.
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    handle(SIGTSTP, on_signal, 0);
    // The SIGCONT that woke us is still pending; the caller redraws anyway.
    signals_collect();
    // Without this the caller would get a RESUMED event for the very stop it has just come back
    // from.
    resume_pending = 0;
}

void signals_die_by(int sig)
{
    std::signal(sig, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(sig);
    // Reached only if the signal did not end the process. The status follows the shell's
    // convention, such as 130 for SIGINT, which is 2.
    std::_Exit(128 + sig);
}
