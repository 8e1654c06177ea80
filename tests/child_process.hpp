#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// The user that tests running as root run the program as, so that
// permissions count: nobody, by number, which needs no entry in the user
// database.
inline constexpr uid_t NOBODY = 65534;

// Switches this process to NOBODY, its group and no other; false when that
// cannot be done. Async-signal-safe, for a child between fork and exec.
bool become_nobody();

// The environment a child runs with: this process's own without the
// locale's variables, TERM, COLUMNS and LINES, then `additions`
// ("NAME=value", a later one replacing an earlier one of the same name). What
// the child does then never depends on the locale the tests were started in.
std::vector<std::string> child_environment(const std::vector<std::string>& additions);

// Pointers to `words`, ended by a null one, as execve takes them.
std::vector<char*> exec_words(std::vector<std::string>& words);

// A copy of `program` that another user may run, alone in a directory of
// mode 0755 under a temporary one that user may enter: the build folder may
// lie where only its owner may pass (a home of mode 0700). Removed at the end.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::filesystem::path& program);
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;
    const std::string& path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::string path_;
};
