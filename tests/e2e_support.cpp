/*
 * Gives the end-to-end tests their expected screens, their pen files and two ways to run the
 * program. FormRun joins a directory of its own, the launch options and a PtySession: start() must
 * come before s(), and ready() also waits for the drawn form. Tests compare the session's rows
 * with those of expected_screen, and the checks return an AssertionResult so that a failure
 * carries the screen or the status. run_with_pipes needs no terminal: it forks, feeds the keys and
 * collects both outputs until they end or the deadline passes.
 */
#include "tests/e2e_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Does one read on a descriptor that poll reported. At the end of input or on an error it closes
// the descriptor and sets it to -1 through the reference, which is how the loop in run_with_pipes
// learns that the stream is done. EINTR leaves it open for the next round.
void drain(int& fd, std::string& into)
{
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        ::close(fd);
        fd = -1;
    }
}

const std::array<const char*, 16> COLOUR_NAMES{
    "Black",     "Blue",       "Green",       "Cyan",       "Red",       "Magenta",       "Brown",  "White",
    "Dark Gray", "Light Blue", "Light Green", "Light Cyan", "Light Red", "Light Magenta", "Yellow", "Bright White"};

}  // namespace

// Rows 3, 5, 22 and 24 stay empty.
std::array<std::string, 25> expected_screen(const Fields& fields, const std::string& bar)
{
    std::array<std::string, 25> rows;
    rows[0] = "Move the cursor with the arrow keys and enter the pen number of";
    rows[1] = "your plotter that you wish to use for each IBM color.  You may";
    rows[2] = "assign one pen to several colors.  Use pen numbers 01-15.";
    rows[4] = " Color Number            Color Name                      PEN NUMBER";
    for (int i = 0; i < 16; ++i) {
        const std::string number = std::to_string(i);
        const std::string name = COLOUR_NAMES[static_cast<std::size_t>(i)];
        const auto it = fields.find(i);
        // The number ends in column 6, the dashes fill 8 to 25 and the name is padded from 28 to
        // 59. That puts the bars in columns 60 and 63 and the field in 61 and 62, the columns the
        // tests use for the cursor. A field must be two characters wide to keep the right bar in
        // place.
        rows[static_cast<std::size_t>(6 + i)] =
            std::string(7 - number.size(), ' ') + number + " " + std::string(18, '-') + "  " + name +
            std::string(32 - name.size(), ' ') + bar + (it == fields.end() ? "  " : it->second) + bar;
    }
    rows[23] = PROMPT;
    return rows;
}

std::string screen_text(const std::array<std::string, 25>& rows)
{
    std::string out;
    for (const std::string& row : rows) {
        out += row + "\n";
    }
    return out;
}

Bytes pen_bytes(const Pens& pens)
{
    Bytes out;
    for (std::int16_t p : pens) {
        // Unsigned before the shift, so a negative pen gives its two's complement bytes: -2
        // becomes FE FF.
        const auto u = static_cast<std::uint16_t>(p);
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

void write_bytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const char* pensetup_binary()
{
    // A variable set to the empty string counts as unset.
    const char* named = std::getenv("PENSETUP_UNDER_TEST");
    return named != nullptr && *named != '\0' ? named : PENSETUP_BUILT_PATH;
}

PtyOptions pensetup(const std::filesystem::path& dir, int rows, int cols)
{
    PtyOptions options;
    options.argv = {pensetup_binary()};
    options.cwd = dir;
    options.env = {"LANG=C.UTF-8"};
    options.rows = rows;
    options.cols = cols;
    return options;
}

::testing::AssertionResult ended(const std::optional<ChildExit>& status, int code)
{
    if (!status) {
        return ::testing::AssertionFailure() << "the program did not end";
    }
    // The signal must be 0 as well, so a death by signal does not pass for an exit.
    if (*status != ChildExit{code, 0}) {
        return ::testing::AssertionFailure() << "expected exit status " << code << ", got " << *status;
    }
    return ::testing::AssertionSuccess();
}

// dir_ is declared before options_, so its path exists here. session_ is declared last and so
// destroyed first, which ends the child before its directory is removed.
FormRun::FormRun(int rows, int cols) : options_(pensetup(dir_.path(), rows, cols)) {}

PtySession& FormRun::start()
{
    session_ = std::make_unique<PtySession>(options_);
    return *session_;
}

::testing::AssertionResult FormRun::ready()
{
    return wait_ready(start());
}

::testing::AssertionResult wait_ready(PtySession& s)
{
    // Both are asked for at once, as the prompt may be on the screen before the cursor has reached
    // the first cell of colour 0.
    if (s.wait_for([&] { return s.row_text(23) == PROMPT && s.cursor() == CursorPos{6, 61}; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "form never became ready\n" << s.screen_dump();
}

std::string size_notice(int rows, int cols)
{
    // The text gives columns before rows, the reverse of the parameters: size_notice(20, 70) says
    // 70x20.
    const std::string text =
        "Please make the window at least 80x24 (it is " + std::to_string(cols) + "x" + std::to_string(rows) + ")";
    // The last column stays free, so 40 columns show 39 characters. The max keeps a width of 0
    // from turning into a huge length.
    return text.substr(0, static_cast<std::size_t>(std::max(cols - 1, 0)));
}

::testing::AssertionResult message_then_fresh_line(const PtySession& s, const std::string& message)
{
    const std::string shown = s.row_text(23);
    if (shown != message) {
        return ::testing::AssertionFailure() << "row 23 (the old row 24) shows \"" << shown << "\"\n"
                                             << s.screen_dump();
    }
    if (s.cursor() != CursorPos{24, 0} || !s.row_text(24).empty()) {
        return ::testing::AssertionFailure() << "no fresh line below the message\n" << s.screen_dump();
    }
    if (s.row_text(22) != PROMPT || s.row_text(0) != expected_screen()[1]) {
        return ::testing::AssertionFailure() << "the form is not one row up\n" << s.screen_dump();
    }
    return ::testing::AssertionSuccess();
}

char process_state(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces and parentheses, so the last closing one is
    // looked for. The state letter comes right after it and a space.
    const std::size_t end_of_name = stat.rfind(") ");
    return end_of_name == std::string::npos ? '?' : stat[end_of_name + 2];
}

pid_t only_child_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    // Stays -1 if the list is empty or cannot be read.
    pid_t child = -1;
    in >> child;
    return child;
}

// The keys are written before the fork, while nobody reads yet, so they must fit into the pipe's
// buffer or the write would block.
PipedRun run_with_pipes(std::vector<std::string> argv, std::vector<std::string> environment,
                        const std::filesystem::path& dir, const std::string& keys, int seconds,
                        bool (*in_child)(const void* context), const void* context)
{
    const std::vector<char*> argv_ptrs = exec_words(argv);
    const std::vector<char*> env_ptrs = exec_words(environment);
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec drops the child's spare pipe ends at the execve, while the copies dup2 makes
    // stay open. Otherwise the program would itself hold the write end of its input and never see
    // it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // Written while this side still holds the read end: a program that ends
    // without reading them must not leave this process a SIGPIPE.
    if (!keys.empty() && ::write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("write keys");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // The exit statuses 120, 121 and 122 tell a failed chdir, a refusal by in_child and a
        // failed execve apart.
        if (::chdir(dir.c_str()) != 0)
            ::_exit(120);
        if (in_child != nullptr && !in_child(context))
            ::_exit(121);
        ::execve(argv_ptrs[0], argv_ptrs.data(), env_ptrs.data());
        ::_exit(122);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[1]);

    PipedRun run;
    int fds[2] = {out[0], err[0]};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (fds[0] >= 0 || fds[1] >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // poll skips a negative descriptor and leaves its revents at 0, so a finished stream can
        // stay in the array.
        pollfd polls[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (::poll(polls, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        // Not just POLLIN: a closed pipe may report only POLLHUP, and drain must then read the end
        // of input to close it.
        if (polls[0].revents != 0)
            drain(fds[0], run.out);
        if (polls[1].revents != 0)
            drain(fds[1], run.err);
    }
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run killed at the deadline gives 128 + 9 = 137, with hung set.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
