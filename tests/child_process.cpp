/*
 * Prepares what a test needs to run a program in a child process, if need be as another user. The
 * environment is built as owned strings, which exec_words turns into the pointer array for exec,
 * so the strings must outlive that call. A ProgramCopy must likewise live until the program has
 * been started from its path, since its destructor removes the whole directory.
 */
#include "tests/child_process.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace {

bool is_dropped(std::string_view entry)
{
    // With its "=" a name matches only in full, so TERMINFO stays; "LC_" has none and takes
    // LC_ALL, LC_CTYPE and the like.
    for (std::string_view name : {"LANG=", "LANGUAGE=", "LC_", "TERM=", "COLUMNS=", "LINES="})
        if (entry.starts_with(name))
            return true;
    return false;
}

std::string_view name_of(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

// The system's temporary directory, or /tmp where the way to it is closed to
// other users (libpam-tmpdir gives each user one of mode 0700).
std::filesystem::path temp_directory_others_may_enter()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    // Each directory up to the root must let others pass; the canonical path makes these the real
    // ones, not those that hold a symbolic link.
    for (std::filesystem::path p = std::filesystem::canonical(dir);; p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return "/tmp";
        if (p == p.root_path())
            return dir;
    }
}

}  // namespace

bool become_nobody()
{
    // The user id goes last: once root is given up, the groups can no longer be changed.
    return ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0;
}

std::vector<std::string> child_environment(const std::vector<std::string>& additions)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (!is_dropped(*e))
            env.emplace_back(*e);
    for (const std::string& add : additions) {
        std::erase_if(env, [&](const std::string& e) { return name_of(e) == name_of(add); });
        env.push_back(add);
    }
    return env;
}

std::vector<char*> exec_words(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& w : words)
        pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

ProgramCopy::ProgramCopy(const std::filesystem::path& program)
{
    std::string pattern = (temp_directory_others_may_enter() / "pensetup-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    dir_ = pattern;
    path_ = (dir_ / program.filename()).string();
    using std::filesystem::perms;
    const perms readable_and_runnable =
        perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
    // A constructor that throws gets no destructor call, so the directory is removed here.
    try {
        std::filesystem::permissions(dir_, readable_and_runnable);
        std::filesystem::copy_file(program, path_);
        std::filesystem::permissions(path_, readable_and_runnable);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        throw;
    }
}

ProgramCopy::~ProgramCopy()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}
