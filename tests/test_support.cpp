/*
 * Shared helpers for the tests: a console fed from a pipe, a temporary current directory, readers
 * for the screen, and two ways to run the form. PenFileTest::run goes through draw, load, edit and
 * save inside the test process, on the global console and pen table, while run_program starts the
 * built program and reads its text copy of the screen. Because the first way shares global state,
 * the fixture clears the pen table before each test and puts the save calls back after it.
 */
#include "tests/test_support.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/posix/terminal.hpp"
#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"
#include "form/form_layout.hpp"
#include "form/save_pen_table.hpp"
#include "form/show_load_error.hpp"
#include "form/show_pen_table.hpp"
#include "pens/load_pen_table.hpp"
#include "pens/pen_table.hpp"

// All the keys go into the pipe before anything reads them, so they must fit in its buffer.
// Closing the write end makes the console see end of input after the last key.
ScriptedConsole::ScriptedConsole(std::string_view keys)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("write");
    close(fds[1]);
    read_fd_ = fds[0];
    // The console gets an input descriptor but -1 for output: what is drawn is checked in the
    // model.
    posix_terminal_start(console_state(), {read_fd_, -1, false, false});
}

ScriptedConsole::~ScriptedConsole()
{
    close(read_fd_);
}

std::string screen_cells(int row, int column, int count)
{
    const auto& cells = console_screen().cells[static_cast<std::size_t>(row)];
    return std::string(cells.begin() + column, cells.begin() + column + count);
}

std::string screen_row(int row)
{
    return screen_cells(row, 0, SCREEN_COLUMNS);
}

void TempDirTest::SetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pensetup-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the XXXXXX, so it needs a string it may change, and
    // dir_ is taken only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_);
}

void TempDirTest::TearDown()
{
    // Leaves the directory before deleting it. The owner's rights are put back first because a
    // test may have taken them away, which would stop the removal; errors here do not fail the
    // test.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

// A file that cannot be opened reads as empty, so a test that must tell the two apart has to check
// that the file exists.
std::vector<std::uint8_t> TempDirTest::read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void TempDirTest::write_file(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> TempDirTest::directory_names()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    // The directory iterator promises no order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Root passes permission checks, so under root the body runs in a child that has become nobody;
// otherwise it runs right here. The result is the body's own, -1 if the fork or the switch failed,
// or -2 if the child did not exit normally. Since 255 marks a failed switch, the body must not
// return it.
int run_unprivileged(const std::function<int()>& body)
{
    if (geteuid() != 0)
        return body();
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (!become_nobody())
            _exit(255);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

std::string pen_field(int color)
{
    return screen_cells(FIRST_FIELD_ROW + color, TENS_COLUMN, 2);
}

std::string status_row()
{
    std::string row = screen_row(STATUS_ROW);
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Two bytes a colour, low byte first, and 0 for colours not named. {3, 300} puts 0x2C in byte 6
// and 0x01 in byte 7.
Bytes with_values(std::initializer_list<std::pair<int, int>> values)
{
    Bytes bytes(32, 0);
    for (auto [color, value] : values) {
        bytes[2 * color] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[2 * color + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    }
    return bytes;
}

void PenFileTest::SetUp()
{
    TempDirTest::SetUp();
    pen_table() = {};
}

void PenFileTest::TearDown()
{
    save_calls() = saved_calls_;
    TempDirTest::TearDown();
}

bool PenFileTest::run(const std::string& keys)
{
    // The Enter is added here, so callers pass only the keys before it; editing must end on it.
    ScriptedConsole console(keys + "\r");
    draw_pen_form();
    const PenLoad load = load_pen_table();
    if (load.result == PenLoadResult::LOADED)
        show_pen_table();
    show_load_error(load);
    EXPECT_EQ(edit_pen_fields(), EditEnd::ENTER);
    // What the load saw of the file is handed to the save, which can then notice a change made in
    // between.
    PenFileState seen = load.state;
    const bool saved = save_pen_table(load.name, &seen) == SaveEnd::SAVED;
    status_ = status_row();
    return saved;
}

ProgramRun run_program(const std::string& keys, const std::function<void()>& in_child, bool as_nobody)
{
    const bool drop = as_nobody && geteuid() == 0;
    std::optional<ProgramCopy> copy;
    if (drop)
        copy.emplace(PENSETUP_BINARY);
    const std::string program = copy ? copy->path() : PENSETUP_BINARY;
    std::vector<std::string> argv{"pensetup"};
    std::vector<std::string> env = child_environment({"LANG=C.UTF-8"});
    const std::vector<char*> argv_ptrs = exec_words(argv);
    const std::vector<char*> env_ptrs = exec_words(env);
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0)
        throw std::runtime_error("pipe");
    if (write(input[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("write");
    close(input[1]);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork");
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(input[0]);
        close(output[0]);
        close(output[1]);
        // Runs after the redirection but before any switch to nobody, so it still has the rights
        // of the test process.
        if (in_child)
            in_child();
        // 126 tells a failed switch from 127, a failed execve.
        if (drop && !become_nobody())
            _exit(126);
        execve(program.c_str(), argv_ptrs.data(), env_ptrs.data());
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(output[0]);
    int wait_status = 0;
    ProgramRun result;
    if (waitpid(child, &wait_status, 0) == child)
        result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    // The text copy of the screen: one line per row, trailing blanks dropped.
    for (std::size_t start = 0; start < text.size() && result.rows.size() < static_cast<std::size_t>(SCREEN_ROWS);) {
        // A last line without a line feed ends at the end of the text, where find gives npos.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string row = text.substr(start, end - start);
        result.rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
        start = end + 1;
    }
    // With too few rows, as when the program printed nothing, status_row stays empty.
    if (result.rows.size() > static_cast<std::size_t>(STATUS_ROW))
        result.status_row = result.rows[STATUS_ROW];
    return result;
}
