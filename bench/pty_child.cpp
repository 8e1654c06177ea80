/*
 * Runs a program on a pseudo-terminal of its own so that the bench can time it, send it keys and
 * collect its end. The PtyChild filled by spawn_in_pty carries the shared state: reading goes
 * through drain, which appends to output, stamps last_output_at and sets hung_up once the slave
 * side is closed. finish_child comes last, because it reaps the process and closes the master. A
 * traced child has to pass through peak_kib_at_exit before that.
 */
#include "pty_child.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The pointers borrow from strings, which must outlive the result and stay unchanged. The closing
// null is the end mark execve looks for.
std::vector<char*> c_strings(const std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Returns false when the slave side has closed.
bool drain(PtyChild& child, std::size_t& got)
{
    // Reads until nothing is left, which relies on the master being non-blocking: EAGAIN is what
    // ends the loop while the child lives.
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(child.master, buffer.data(), buffer.size());
        if (n > 0) {
            child.output.append(buffer.data(), static_cast<std::size_t>(n));
            child.last_output_at = Clock::now();
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        // EIO: every slave descriptor is closed, the child has gone.
        child.hung_up = true;
        return false;
    }
}

// Clamped at 0 because poll takes a negative time-out as no limit. Fractions are cut, so 0.6 ms
// left gives 0 and the callers' loops poll without waiting until the deadline has passed.
int ms_left(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtyChild spawn_in_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
                      int rows, int columns, bool traced)
{
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        fail("openpty");
    // Built before the fork, since the child may not allocate memory.
    const std::vector<char*> args = c_strings(argv);
    const std::vector<char*> environment = c_strings(env);

    PtyChild child;
    child.started = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        setsid();
        // Works only for a session leader without a controlling terminal, hence setsid first.
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        // A slave numbered 0 to 2 is itself one of the standard streams and has to stay open.
        if (slave > STDERR_FILENO)
            close(slave);
        close(master);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(126);
        execve(args[0], args.data(), environment.data());
        _exit(127);
    }
    // While the bench held a slave descriptor, the master would not report the hang-up when the
    // child ends.
    close(slave);
    if (traced) {
        // The exec stops a traced child; from there on it also stops at its exit.
        int status = 0;
        // A child that fails before or in execve exits with 126 or 127 instead of stopping, and so
        // ends up here as a failure.
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
            fail("waitpid for the traced exec");
        // Set while the child is still stopped, so that its exit cannot slip past. EXITKILL ends
        // the child if the bench goes away first.
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.master = master;
    // Lets read_until_quiet count silence from the start when nothing has been printed yet.
    child.last_output_at = child.started;
    return child;
}

std::size_t read_some(PtyChild& child, int wait_ms)
{
    std::size_t got = 0;
    if (child.hung_up)
        return 0;
    pollfd ready{child.master, POLLIN, 0};
    const int n = poll(&ready, 1, wait_ms);
    // poll reports a hang-up even though only POLLIN was asked for; drain then meets the failing
    // read and sets hung_up.
    if (n > 0)
        drain(child, got);
    return got;
}

std::size_t read_until_quiet(PtyChild& child, int quiet_ms, int limit_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    std::size_t got = 0;
    while (!child.hung_up && Clock::now() < deadline) {
        const std::size_t n = read_some(child, std::min(quiet_ms, ms_left(deadline)));
        // An empty read alone does not prove silence, as the wait may have been cut short; the
        // time since the last bytes decides.
        if (n == 0 && ms_since(child.last_output_at, Clock::now()) >= quiet_ms)
            break;
        got += n;
    }
    return got;
}

bool read_until_size(PtyChild& child, std::size_t size, int limit_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    // Counts the whole output, including bytes read before this call, and may end with more than
    // size, since drain takes all there is.
    while (child.output.size() < size && !child.hung_up && Clock::now() < deadline)
        read_some(child, ms_left(deadline));
    return child.output.size() >= size;
}

void write_keys(PtyChild& child, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size() && !child.hung_up) {
        // The 5 seconds below limit each wait, not the whole transfer. A hang-up ends the loop
        // quietly with the remaining bytes unsent.
        std::array<pollfd, 1> ready{pollfd{child.master, POLLIN | POLLOUT, 0}};
        if (poll(ready.data(), 1, 5000) <= 0)
            throw std::runtime_error("the program stopped reading its input");
        if (ready[0].revents & POLLOUT) {
            // The terminal may take only part of the bytes; done moves by what it took and the
            // next round goes on from there.
            const ssize_t n = ::write(child.master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                fail("write to the terminal");
        }
        if (ready[0].revents & (POLLIN | POLLHUP)) {
            std::size_t got = 0;
            drain(child, got);
        }
    }
}

ChildEnd finish_child(PtyChild& child)
{
    ChildEnd end;
    // Keep reading while waiting: a child blocked on a full terminal never ends.
    for (;;) {
        // WNOHANG lets waiting and reading take turns. Any status change counts as the end here,
        // so a traced child must already be detached, or its exit stop would be mistaken for it.
        const pid_t done = wait4(child.pid, &end.status, WNOHANG, &end.usage);
        if (done == child.pid)
            break;
        if (done < 0 && errno != EINTR)
            fail("wait4");
        // After a hang-up read_some returns at once, and the short sleep keeps the loop from
        // spinning.
        if (read_some(child, 10) == 0 && child.hung_up)
            usleep(1000);
    }
    close(child.master);
    child.master = -1;
    return end;
}

double peak_kib_at_exit(PtyChild& child, int limit_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done < 0 && errno != EINTR)
            fail("waitpid");
        if (done == child.pid && WIFSTOPPED(status)) {
            // For a ptrace event the status above its low byte holds SIGTRAP plus the event number
            // shifted by 8: 5 | (6 << 8) = 1541 for the exit stop.
            if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
                // A signal on its way to the child: hand it on.
                ptrace(PTRACE_CONT, child.pid, nullptr, reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
                continue;
            }
            // In the exit stop the process still has its memory, so its status file still lists
            // VmHWM. The label is 6 characters long, and strtod skips the blanks after it.
            double kib = 0;
            std::ifstream proc_status("/proc/" + std::to_string(child.pid) + "/status");
            for (std::string line; std::getline(proc_status, line);)
                if (line.rfind("VmHWM:", 0) == 0)
                    kib = std::strtod(line.c_str() + 6, nullptr);
            // Detaching lets the child finish exiting; it is not reaped here but in finish_child.
            ptrace(PTRACE_DETACH, child.pid, nullptr, nullptr);
            return kib;
        }
        if (done == child.pid)
            throw std::runtime_error("the traced program ended without an exit stop");
        if (Clock::now() > deadline)
            throw std::runtime_error("the traced program did not exit");
        if (read_some(child, 10) == 0 && child.hung_up)
            usleep(1000);
    }
}

double ms_since(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}
