#include "tests/test_support.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

#include "console/console.hpp"
#include "console/console_state.hpp"

ScriptedConsole::ScriptedConsole(std::string_view keys)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("write");
    close(fds[1]);
    read_fd_ = fds[0];
    console_attach(read_fd_, -1, false);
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
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_);
}

void TempDirTest::TearDown()
{
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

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
    std::sort(names.begin(), names.end());
    return names;
}

int run_unprivileged(const std::function<int()>& body)
{
    if (geteuid() != 0)
        return body();
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(255);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}
