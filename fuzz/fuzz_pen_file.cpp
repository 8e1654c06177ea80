// Random pen files of up to 64 bytes through load, harvest and save, once by
// a new file renamed over the old one and once rewritten in place: every
// value that fits a field comes back unchanged, a wider one as its first two
// characters read back, and the saved file is exactly 32 bytes.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/posix/terminal.hpp"
#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"
#include "form/save_pen_table.hpp"
#include "form/show_pen_table.hpp"
#include "fuzz/fuzz_check.hpp"
#include "pens/load_pen_table.hpp"
#include "pens/pen_file_save.hpp"
#include "pens/pen_table.hpp"
#include "pens/posix/save_calls.hpp"

namespace {

constexpr std::size_t MAX_FILE = 64;

std::string work_dir;
// libFuzzer names its corpus and artifacts relative to where it started.
int start_dir = -1;

void remove_work_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(work_dir, ignored);
}

// What a field showing `value` in "%02d" reads back as: its first two
// characters, a digit pair or a minus and a digit.
int expected_back(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    if (text[0] == '-')
        return -(text[1] - '0');
    return (text[0] - '0') * 10 + (text[1] - '0');
}

int entries_in_directory()
{
    DIR* dir = opendir(".");
    require(dir != nullptr, "opendir");
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
            ++count;
    closedir(dir);
    return count;
}

// A directory that takes no new file: the save rewrites the old one in place.
int refuse_new_files(int dir_fd, const char* name, int flags, mode_t mode)
{
    if ((flags & O_CREAT) != 0) {
        errno = EACCES;
        return -1;
    }
    return ::openat(dir_fd, name, flags, mode);
}

void save_once(const std::uint8_t* data, std::size_t size, bool in_place)
{
    const int out = open(PEN_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    require(out >= 0, "create pen file");
    require(write(out, data, size) == static_cast<ssize_t>(size), "write pen file");
    close(out);

    int keys[2];
    require(pipe(keys) == 0, "pipe");
    require(write(keys[1], "\r", 1) == 1, "write key");
    close(keys[1]);
    posix_terminal_start(console_state(), {keys[0], -1, false, false});
    pen_table() = {};
    draw_pen_form();
    const PenLoad load = load_pen_table();
    if (load.result == PenLoadResult::LOADED)
        show_pen_table();
    require(edit_pen_fields() == EditEnd::ENTER, "Enter not seen");
    const SaveCalls calls = save_calls();
    if (in_place)
        save_calls().openat = refuse_new_files;
    PenFileState seen = load.state;
    const bool saved_ok = save_pen_table(load.name, &seen) == SaveEnd::SAVED;
    save_calls() = calls;
    require(saved_ok, in_place ? "save in place failed" : "save failed");
    close(keys[0]);

    std::array<std::uint8_t, MAX_FILE + 1> saved{};
    const int in = open(PEN_FILE_NAME, O_RDONLY);
    require(in >= 0, "open saved file");
    const ssize_t got = read(in, saved.data(), saved.size());
    close(in);
    require(got == 32, "saved file is not 32 bytes");
    require(entries_in_directory() == 1, "a file was left beside the pen file");

    for (std::size_t i = 0; i < 16; ++i) {
        const int low = 2 * i < size ? data[2 * i] : 0;
        const int high = 2 * i + 1 < size ? data[2 * i + 1] : 0;
        const auto stored = static_cast<std::int16_t>(low | (high << 8));
        const auto back = static_cast<std::int16_t>(saved[2 * i] | (saved[2 * i + 1] << 8));
        if (stored >= -9 && stored <= 99)
            require(back == stored, "a value that fits two characters changed");
        else
            require(back == expected_back(stored), "a wide value was not cut to its first two characters");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory-backed where possible: every save syncs.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "pensetup-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    work_dir = pattern;
    start_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(start_dir >= 0, "open the starting directory");
    std::atexit(remove_work_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MAX_FILE)
        return 0;
    require(chdir(work_dir.c_str()) == 0, "chdir to the work directory");
    save_once(data, size, false);
    save_once(data, size, true);
    require(fchdir(start_dir) == 0, "chdir back");
    return 0;
}
