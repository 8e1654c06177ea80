#include "console/posix/signals.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "console/posix/terminal_guard.hpp"

namespace {

constexpr std::array INTERRUPT_SIGNALS{SIGINT, SIGTERM, SIGHUP};
// Faults, and the other signals whose default is to end the process: after
// any of them the terminal must not be left raw.
constexpr std::array FATAL_SIGNALS{SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGQUIT, SIGTRAP,
                                   SIGSYS,  SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPROF, SIGVTALRM};

volatile std::sig_atomic_t interrupt_signal = 0;
volatile std::sig_atomic_t resize_pending = 0;
volatile std::sig_atomic_t suspend_pending = 0;
volatile std::sig_atomic_t resume_pending = 0;

volatile std::sig_atomic_t last_words_fd = -1;
std::array<char, 16> last_words{};
volatile std::sig_atomic_t last_words_length = 0;

bool installed = false;
sigset_t wait_mask{};
// The handlers write a byte here, so a poll that starts after the signal
// came still wakes: unblocking and polling in two calls leaves no gap.
int wake_read = -1;
volatile std::sig_atomic_t wake_write = -1;

void on_signal(int sig)
{
    const int saved_errno = errno;
    if (wake_write >= 0) {
        const char byte = 0;
        (void)!write(wake_write, &byte, 1);
    }
    errno = saved_errno;
    switch (sig) {
    case SIGWINCH: resize_pending = 1; break;
    case SIGTSTP: suspend_pending = 1; break;
    case SIGCONT: resume_pending = 1; break;
    default:
        if (interrupt_signal == 0)
            interrupt_signal = sig;
    }
}

// The terminal must not stay raw when the program dies of a signal.
void on_fatal_signal(int sig)
{
    if (last_words_fd >= 0)
        (void)!write(last_words_fd, last_words.data(), static_cast<std::size_t>(last_words_length));
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

bool set_fd_flags(int fd)
{
    const int status = fcntl(fd, F_GETFL);
    return status >= 0 && fcntl(fd, F_SETFL, status | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Made with pipe() and fcntl(), not pipe2(), which not every system has.
void open_wake_pipe()
{
    std::array<int, 2> ends{-1, -1};
    if (pipe(ends.data()) != 0)
        return;
    if (!set_fd_flags(ends[0]) || !set_fd_flags(ends[1])) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    wake_read = ends[0];
    wake_write = ends[1];
}

void drain_wake_pipe()
{
    std::array<char, 64> bytes{};
    while (wake_read >= 0 && read(wake_read, bytes.data(), bytes.size()) > 0) {
    }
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
    if (installed)
        return;
    open_wake_pipe();
    sigset_t handled{};
    sigemptyset(&handled);
    for (int sig : INTERRUPT_SIGNALS)
        sigaddset(&handled, sig);
    for (int sig : {SIGWINCH, SIGTSTP, SIGCONT})
        sigaddset(&handled, sig);
    sigset_t previous{};
    sigprocmask(SIG_BLOCK, &handled, &previous);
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
    last_words_fd = -1;
    last_words_length = static_cast<std::sig_atomic_t>(std::min(count, last_words.size()));
    std::copy_n(bytes, last_words_length, last_words.begin());
    last_words_fd = fd;
}

WaitEnd signals_wait(int fd, int timeout_ms)
{
    // Without the pipe (no descriptor was left for it), a signal that came
    // just before poll() would wait for the next key: a short poll bounds it.
    constexpr int WITHOUT_PIPE_MS = 100;
    if (wake_read < 0 && (timeout_ms < 0 || timeout_ms > WITHOUT_PIPE_MS))
        timeout_ms = WITHOUT_PIPE_MS;
    std::array<pollfd, 2> ready{pollfd{fd, POLLIN, 0}, pollfd{wake_read, POLLIN, 0}};
    sigset_t blocked{};
    if (installed)
        sigprocmask(SIG_SETMASK, &wait_mask, &blocked);
    const int n = poll(ready.data(), wake_read >= 0 ? 2 : 1, timeout_ms);
    const int poll_errno = errno;
    if (installed)
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
    drain_wake_pipe();
    // The flags also catch a signal that came after poll() returned; a wake
    // without input is never reported as input, or the read would block.
    const bool pending = interrupt_signal != 0 || resize_pending != 0 || suspend_pending != 0 || resume_pending != 0;
    const bool woken = n > 0 && wake_read >= 0 && ready[1].revents != 0;
    if (pending || woken || (n < 0 && poll_errno == EINTR))
        return WaitEnd::SIGNAL;
    return n == 0 ? WaitEnd::TIMEOUT : WaitEnd::INPUT;
}

SignalEvent signals_take()
{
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
    sigprocmask(SIG_SETMASK, &wait_mask, &blocked);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    drain_wake_pipe();
}

int signals_interrupt()
{
    return interrupt_signal;
}

bool signals_interrupt_pending()
{
    if (interrupt_signal != 0)
        return true;
    sigset_t pending{};
    if (sigpending(&pending) != 0)
        return false;
    return std::any_of(INTERRUPT_SIGNALS.begin(), INTERRUPT_SIGNALS.end(),
                       [&](int sig) { return sigismember(&pending, sig) == 1; });
}

void signals_suspend_self()
{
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
    std::_Exit(128 + sig);
}
