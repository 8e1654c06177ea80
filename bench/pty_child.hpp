#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

using Clock = std::chrono::steady_clock;

// A program running on the slave side of its own pseudo-terminal, as its
// controlling terminal and its standard streams.
struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    Clock::time_point started{};
    std::string output;                  // everything read from it so far
    Clock::time_point last_output_at{};  // when the latest bytes arrived
    bool hung_up = false;                // the slave side is closed
};

struct ChildEnd {
    int status = 0;  // as from waitpid
    rusage usage{};
};

// Forks and execs argv[0] in dir on a new rows x columns terminal. started is
// taken just before the fork, so it counts the whole start of the program. A
// traced child stops just before it exits; see peak_kib_at_exit.
PtyChild spawn_in_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
                      int rows, int columns, bool traced = false);

// Reads what is there, waiting at most wait_ms for the first byte. Returns the
// number of bytes read.
std::size_t read_some(PtyChild& child, int wait_ms);

// Reads until the output has been quiet for quiet_ms, or limit_ms have
// passed. Returns the number of bytes read.
std::size_t read_until_quiet(PtyChild& child, int quiet_ms, int limit_ms);

// Reads until at least size bytes have arrived; false on a time-out or hang-up.
bool read_until_size(PtyChild& child, std::size_t size, int limit_ms);

// Writes all of bytes while reading the output, so that neither side of the
// terminal can fill up and block the other.
void write_keys(PtyChild& child, const std::string& bytes);

// Waits for the child to end and closes the terminal.
ChildEnd finish_child(PtyChild& child);

// For a traced child: reads its output until it is about to exit, takes the
// peak resident size of its own image (VmHWM, KiB) and lets it go on to end.
// Unlike wait4's figure, that leaves out the bench's pages copied by the fork.
double peak_kib_at_exit(PtyChild& child, int limit_ms);

double ms_since(Clock::time_point start, Clock::time_point end);
