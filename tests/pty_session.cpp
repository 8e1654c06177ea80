/*
 * Runs a program on a new pseudo-terminal and feeds what it writes to libvterm, so that the screen
 * can be read back cell by cell. The constructor forks, waits until exec has succeeded or failed,
 * and then builds the emulator. After that, output moves only when pump() runs, which the wait
 * functions and a delayed send_keys() do; the reading functions show the screen as of the last
 * pump. The exit status is collected once, by reap(), and the functions that signal the child
 * check it first. Also here are helpers to compare terminal modes and a temporary directory that
 * deletes itself.
 */
#include "tests/pty_session.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/child_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno itself, so nothing that may change errno should come between the failed call and
// this one.
[[noreturn]] void fail_errno(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// An entry without "=" comes back whole, since substr() takes npos as "to the end".
std::string name_of(std::string_view entry)
{
    return std::string(entry.substr(0, entry.find('=')));
}

// The character set the child will use, as it works it out: LC_ALL, then
// LC_CTYPE, then LANG.
bool locale_is_utf8(const std::vector<std::string>& env)
{
    // The names are the outer loop so that their order decides, not the order of the environment.
    // An empty value counts as unset: "LANG=" has 5 characters, not more than 4 + 1, and is passed
    // over.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        for (const std::string& e : env) {
            if (name_of(e) == name && e.size() > std::strlen(name) + 1) {
                std::string value = e.substr(std::strlen(name) + 1);
                std::transform(value.begin(), value.end(), value.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // The first variable with a value settles it, even when it names no UTF-8:
                // LC_ALL=C gives false whatever LANG says.
                return value.find("utf-8") != std::string::npos || value.find("utf8") != std::string::npos;
            }
        }
    }
    return false;
}

// Leading byte first, then six bits to a byte. U+2551 takes the three-byte branch: 0xE0 | 2, 0x80
// | 0x15, 0x80 | 0x11, which is E2 95 91.
void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void write_all(int fd, std::string_view bytes)
{
    // write() may take fewer bytes than it is given, so the rest is offered again until none is
    // left.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail_errno("write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Only async-signal-safe calls from here on: this runs between fork and exec.
[[noreturn]] void child_fail(int report_fd, int stage)
{
    // errno is copied before write() can change it. The stage is an index into STAGES in the
    // constructor, which reads this pair back as one block.
    const std::array<int, 2> report{stage, errno};
    [[maybe_unused]] const ssize_t n = ::write(report_fd, report.data(), sizeof report);
    ::_exit(127);
}

int color_index(const VTermColor& color, bool is_default)
{
    // Asked first, because a default colour in libvterm also carries an ordinary colour value,
    // which would otherwise be reported as if the child had chosen it.
    if (is_default) {
        return -1;
    }
    return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -2;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const CellColors& colors)
{
    return out << "fg " << colors.fg << " bg " << colors.bg;
}

std::ostream& operator<<(std::ostream& out, const CursorPos& pos)
{
    return out << "(" << pos.row << ", " << pos.col << ")";
}

std::ostream& operator<<(std::ostream& out, const ChildExit& status)
{
    if (status.signal != 0) {
        return out << "killed by signal " << status.signal << " (" << strsignal(status.signal) << ")";
    }
    return out << "exit status " << status.exit_code;
}

PtySession::PtySession(const PtyOptions& options) : rows_(options.rows), cols_(options.cols)
{
    if (options.argv.empty()) {
        throw std::invalid_argument("PtySession needs a program to run");
    }
    std::vector<std::string> additions{"TERM=xterm"};
    additions.insert(additions.end(), options.env.begin(), options.env.end());
    std::vector<std::string> env = child_environment(additions);
    std::vector<std::string> argv = options.argv;
    // Everything the child needs is built before the fork, since allocating memory between fork
    // and exec is not async-signal-safe.
    const std::vector<char*> argv_ptrs = exec_words(argv);
    const std::vector<char*> env_ptrs = exec_words(env);
    const std::string cwd = options.cwd.string();

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        fail_errno("openpty");
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Taken before the fork, so that the child cannot have changed the modes yet.
    initial_modes_ = terminal_modes();
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);

    int stdout_fd = -1;
    if (options.stdout_file) {
        // Opened by the parent, so a relative path is resolved against the test's directory and
        // not the child's cwd, and the file is opened before any change of user.
        stdout_fd = ::open(options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (stdout_fd < 0) {
            fail_errno("open " + options.stdout_file->string());
        }
    }
    std::array<int, 2> stdin_pipe{-1, -1};
    if (options.stdin_pipe && ::pipe2(stdin_pipe.data(), O_CLOEXEC) != 0) {
        fail_errno("pipe");
    }
    // Tells the parent how exec went. A successful exec closes the writing end, so the parent
    // reads end of file; a failed step writes its stage and errno first.
    std::array<int, 2> report{-1, -1};
    if (::pipe2(report.data(), O_CLOEXEC) != 0) {
        fail_errno("pipe");
    }
    // Without root the requested user is ignored and the child runs as the current one.
    const bool drop = options.run_as.has_value() && ::geteuid() == 0;
    const uid_t run_as = options.run_as.value_or(0);

    pid_ = ::fork();
    if (pid_ < 0) {
        fail_errno("fork");
    }
    if (pid_ == 0) {
        // Despite its name the set is emptied, so this unblocks every signal. A blocked or ignored
        // signal would stay so across exec, hence the loop below as well.
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGWINCH, SIGCHLD}) {
            ::signal(sig, SIG_DFL);
        }
        // Has to come before TIOCSCTTY: only a session leader can take a controlling terminal.
        if (::setsid() < 0)
            child_fail(report[1], 1);
        if (::ioctl(slave_, TIOCSCTTY, 0) != 0)
            child_fail(report[1], 2);
        const int in = options.stdin_pipe ? stdin_pipe[0] : slave_;
        const int out = stdout_fd >= 0 ? stdout_fd : slave_;
        // The copies made by dup2() lack the close-on-exec flag, so 0, 1 and 2 survive exec while
        // the originals go.
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(slave_, 2) < 0)
            child_fail(report[1], 3);
        if (::chdir(cwd.c_str()) != 0)
            child_fail(report[1], 4);
        // The user comes last, since setuid() gives up the right to change groups. The uid's
        // number also serves as the gid.
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(run_as) != 0 || ::setuid(run_as) != 0)) {
            child_fail(report[1], 5);
        }
        ::execvpe(argv_ptrs[0], argv_ptrs.data(), env_ptrs.data());
        child_fail(report[1], 6);
    }

    ::close(report[1]);
    if (stdout_fd >= 0) {
        ::close(stdout_fd);
    }
    if (options.stdin_pipe) {
        ::close(stdin_pipe[0]);
        // The child's own copy closes at exec, leaving this as the one writing end; closing it
        // gives the child end of file.
        stdin_writer_ = stdin_pipe[1];
    }
    std::array<int, 2> failure{};
    // Blocks until exec or a failure. It depends on the parent having closed its own writing end
    // above, or end of file would never come. A missing program gives stage 6 with ENOENT,
    // reported as "child exec".
    const ssize_t got = ::read(report[0], failure.data(), sizeof failure);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        static constexpr std::array<const char*, 7> STAGES{"",      "setsid", "TIOCSCTTY", "dup2",
                                                           "chdir", "setuid", "exec"};
        reap(0);
        // Set after reap(), whose waitpid() may overwrite errno.
        errno = failure[1];
        fail_errno(std::string("child ") + STAGES.at(static_cast<std::size_t>(failure[0])) + " " + options.argv[0]);
    }

    vt_ = vterm_new(rows_, cols_);
    // The emulator must decode bytes in the character set the child writes, so both take it from
    // the same environment.
    vterm_set_utf8(vt_, locale_is_utf8(env) ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    state_ = vterm_obtain_state(vt_);
}

PtySession::~PtySession()
{
    if (pid_ > 0 && !exit_) {
        // The child leads its own session, so this also ends anything it
        // started.
        ::kill(-pid_, SIGKILL);
        reap(0);
    }
    if (stdin_writer_ >= 0)
        ::close(stdin_writer_);
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    // This frees the screen and state as well, which belong to the VTerm.
    if (vt_ != nullptr)
        vterm_free(vt_);
}

// Options of 0 wait for the child to end; WNOHANG only looks. Once exit_ is set the pid may be
// reused by the system, so it is not waited for again.
void PtySession::reap(int options)
{
    if (exit_ || pid_ <= 0) {
        return;
    }
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(pid_, &status, options);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means still running, and exit_ stays empty. Exit status 3 becomes {3, 0};
    // SIGKILL becomes {-1, 9}.
    if (r == pid_) {
        exit_ = WIFSIGNALED(status) ? ChildExit{-1, WTERMSIG(status)} : ChildExit{WEXITSTATUS(status), 0};
    }
}

// True only when output was read and rendered. After hang_up() master_ is -1, which poll()
// ignores, so the call just waits out its timeout.
bool PtySession::pump(std::chrono::milliseconds timeout)
{
    pollfd pfd{master_, POLLIN, 0};
    // A deadline that passed while it was being worked out is no wait at all;
    // to poll, a negative timeout would mean waiting for ever.
    const int ready = ::poll(&pfd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0)));
    if (ready <= 0 || (pfd.revents & POLLIN) == 0) {
        return false;
    }
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n <= 0) {
        return false;
    }
    bytes_received_ += static_cast<std::size_t>(n);
    vterm_input_write(vt_, buffer.data(), static_cast<std::size_t>(n));
    // Answer whatever the child asked the terminal (a cursor position report,
    // for example), as a real terminal would.
    std::array<char, 256> answer{};
    std::size_t len = 0;
    // An answer longer than the buffer comes out in pieces.
    while ((len = vterm_output_read(vt_, answer.data(), answer.size())) > 0) {
        write_all(master_, std::string_view(answer.data(), len));
    }
    return true;
}

void PtySession::send(std::string_view bytes)
{
    write_all(master_, bytes);
}

void PtySession::send_keys(std::string_view bytes, std::chrono::milliseconds per_byte_delay)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        write_all(master_, bytes.substr(i, 1));
        if (per_byte_delay.count() > 0) {
            const auto until = Clock::now() + per_byte_delay;
            // The pause is spent pumping, so a child that writes a lot between keys does not block
            // on a full terminal buffer.
            while (Clock::now() < until) {
                pump(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
            }
        }
    }
}

void PtySession::send_stdin(std::string_view bytes)
{
    if (stdin_writer_ < 0) {
        throw std::logic_error("send_stdin: stdin is not a pipe or is closed");
    }
    write_all(stdin_writer_, bytes);
}

void PtySession::close_stdin()
{
    if (stdin_writer_ >= 0) {
        ::close(stdin_writer_);
        stdin_writer_ = -1;
    }
}

bool PtySession::wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    auto quiet_since = Clock::now();
    // The predicate is tried before the clock, so a condition that already holds succeeds even
    // with a zero timeout.
    while (!pred()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        // Once the child is gone and its output has been drained, nothing
        // more can change.
        reap(WNOHANG);
        // Quiet is counted from the last output, or from the start of this call. A dead child thus
        // ends the wait early instead of using up the whole timeout.
        if (exit_ && now - quiet_since > std::chrono::milliseconds{200}) {
            return pred();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Short slices, so that the child's exit is noticed while no output comes.
        if (pump(std::min(left, std::chrono::milliseconds{20}))) {
            quiet_since = Clock::now();
        }
    }
    return true;
}

bool PtySession::wait_for_cursor(CursorPos pos, std::chrono::milliseconds timeout)
{
    return wait_for([&] { return cursor() == pos; }, timeout);
}

std::optional<ChildExit> PtySession::wait_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Output is read while waiting, because a child blocked on a full terminal would never exit.
    while (!exit_) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        pump(std::min(left, std::chrono::milliseconds{10}));
        reap(WNOHANG);
    }
    // The terminal driver may pass the child's last writes on a moment after
    // it has exited.
    while (pump(std::chrono::milliseconds{100})) {
    }
    // The drain above is not bound by the timeout; it ends at the first 100 ms without output.
    return exit_;
}

std::string PtySession::cell(int row, int col) const
{
    VTermScreenCell c{};
    if (vterm_screen_get_cell(screen_, VTermPos{row, col}, &c) == 0) {
        throw std::out_of_range("cell outside the screen");
    }
    std::string out;
    // A cell with nothing in it reads as a space, so that row_text() keeps its columns aligned.
    if (c.chars[0] == 0) {
        return " ";
    }
    // A cell holds a base character and any combining marks, ended by 0 unless the array is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
        append_utf8(out, c.chars[i]);
    }
    return out;
}

char32_t PtySession::cell_char(int row, int col) const
{
    VTermScreenCell c{};
    if (vterm_screen_get_cell(screen_, VTermPos{row, col}, &c) == 0) {
        throw std::out_of_range("cell outside the screen");
    }
    // Gives the first code point alone, without combining marks.
    return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
}

CellColors PtySession::cell_colors(int row, int col) const
{
    VTermScreenCell c{};
    if (vterm_screen_get_cell(screen_, VTermPos{row, col}, &c) == 0) {
        throw std::out_of_range("cell outside the screen");
    }
    return CellColors{color_index(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg)),
                      color_index(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg))};
}

CellColors PtySession::pen_colors() const
{
    VTermValue fg{};
    VTermValue bg{};
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &bg);
    return CellColors{color_index(fg.color, VTERM_COLOR_IS_DEFAULT_FG(&fg.color)),
                      color_index(bg.color, VTERM_COLOR_IS_DEFAULT_BG(&bg.color))};
}

std::string PtySession::row_text(int row) const
{
    std::string out;
    for (int col = 0; col < cols_; ++col) {
        out += cell(row, col);
    }
    // For a blank row find_last_not_of() gives npos, and npos + 1 is 0, so the whole row is
    // erased.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

std::string PtySession::screen_dump() const
{
    std::ostringstream out;
    out << "screen (cursor at " << cursor() << "):\n";
    for (int row = 0; row < rows_; ++row) {
        out << (row < 10 ? " " : "") << row << "|" << row_text(row) << "\n";
    }
    return out.str();
}

CursorPos PtySession::cursor() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return CursorPos{pos.row, pos.col};
}

termios PtySession::terminal_modes() const
{
    termios modes{};
    if (::tcgetattr(slave_, &modes) != 0) {
        fail_errno("tcgetattr");
    }
    return modes;
}

void PtySession::resize(int rows, int cols)
{
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // A changed size makes the kernel send SIGWINCH to the foreground process group. Any redraw
    // waits unread until the next pump, by when the emulator has the new size too.
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) {
        fail_errno("TIOCSWINSZ");
    }
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
}

void PtySession::paint_over(std::string_view bytes)
{
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

void PtySession::hang_up()
{
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

void PtySession::kill(int sig)
{
    // Signals the child alone, unlike the destructor, which signals its whole process group.
    if (pid_ > 0 && !exit_) {
        ::kill(pid_, sig);
    }
}

bool same_modes(const termios& a, const termios& b)
{
    // Compared member by member, since padding in the structure could differ between equal modes.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_line == b.c_line && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe_modes(const termios& modes)
{
    std::ostringstream out;
    out << std::hex << "iflag=" << modes.c_iflag << " oflag=" << modes.c_oflag << " cflag=" << modes.c_cflag
        << " lflag=" << modes.c_lflag << " cc=";
    for (cc_t c : modes.c_cc) {
        // cc_t is a character type and would otherwise print as a raw character.
        out << static_cast<unsigned>(c) << ",";
    }
    return out.str();
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pensetup-e2e-XXXXXX").string();
    // mkdtemp() overwrites the X's in place, so the string must be writable and then holds the
    // real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail_errno("mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code is used so that a failed removal does not throw from a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
