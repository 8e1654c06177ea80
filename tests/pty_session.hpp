#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

struct PtyOptions {
    std::vector<std::string> argv;
    std::filesystem::path cwd = ".";
    // "NAME=value" entries put over the inherited environment. The locale
    // variables and TERM are not inherited, so an absent LANG means "C".
    std::vector<std::string> env;
    int rows = 25;
    int cols = 80;
    // When set, the child's stdout goes to this file instead of the terminal.
    std::optional<std::filesystem::path> stdout_file;
    // When true, the child's stdin is a pipe fed by send_stdin().
    bool stdin_pipe = false;
    // When set (and we are root), the child runs under this uid and gid.
    std::optional<uid_t> run_as;
};

struct CursorPos {
    int row = 0;
    int col = 0;
    bool operator==(const CursorPos&) const = default;
};
std::ostream& operator<<(std::ostream& out, const CursorPos& pos);

// A cell's colours as indexes into the terminal's palette; -1 is the
// terminal's default colour and -2 a colour given as RGB.
struct CellColors {
    int fg = -1;
    int bg = -1;
    bool operator==(const CellColors&) const = default;
};
std::ostream& operator<<(std::ostream& out, const CellColors& colors);

struct ChildExit {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;      // 0 when it exited
    bool operator==(const ChildExit&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ChildExit& status);

// A child process on a fresh pseudo-terminal whose output is rendered by
// libvterm, so tests read back the screen a user would see.
class PtySession {
public:
    explicit PtySession(const PtyOptions& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    void send(std::string_view bytes);
    // Writes one byte at a time, pausing between bytes so that multi-byte
    // sequences reach the child in separate reads.
    void send_keys(std::string_view bytes, std::chrono::milliseconds per_byte_delay = std::chrono::milliseconds{0});
    void send_stdin(std::string_view bytes);
    void close_stdin();

    // Pumps output until pred() holds; false on timeout.
    bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds{5});
    bool wait_for_cursor(CursorPos pos, std::chrono::milliseconds timeout = std::chrono::seconds{5});
    // Pumps output until the child ends and its last output is rendered.
    std::optional<ChildExit> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds{5});

    std::string cell(int row, int col) const;
    char32_t cell_char(int row, int col) const;
    std::string row_text(int row) const;
    CellColors cell_colors(int row, int col) const;
    // The colours that text written to the terminal now would get.
    CellColors pen_colors() const;
    // Every row, numbered, for failure messages.
    std::string screen_dump() const;
    CursorPos cursor() const;
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    std::size_t bytes_received() const { return bytes_received_; }
    termios terminal_modes() const;
    // The modes the terminal had before the child started.
    const termios& initial_modes() const { return initial_modes_; }
    pid_t pid() const { return pid_; }

    void resize(int rows, int cols);
    // Puts bytes on the rendered screen as though the child had written them,
    // so that a test can tell a full redraw from a screen left alone.
    void paint_over(std::string_view bytes);
    void kill(int sig);
    // Closes the terminal's side of the pseudo-terminal, as closing a terminal
    // window does; the screen stays as it was last rendered.
    void hang_up();

private:
    bool pump(std::chrono::milliseconds timeout);
    void reap(int options);

    int master_ = -1;
    int slave_ = -1;
    int stdin_writer_ = -1;
    pid_t pid_ = -1;
    std::optional<ChildExit> exit_;
    int rows_;
    int cols_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    std::size_t bytes_received_ = 0;
    termios initial_modes_{};
};

bool same_modes(const termios& a, const termios& b);
std::string describe_modes(const termios& modes);

// A fresh directory under the system temporary directory, removed with
// everything in it when this goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
