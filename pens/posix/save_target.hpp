#pragma once

#include <array>
#include <climits>

#include <sys/stat.h>

#include "pens/posix/save_calls.hpp"

// The directory a pen file is saved in and, when there is one, the pen file.
// A symbolic link is followed to the file it ends at, once, here: the save
// then works only on these descriptors and this name.
struct SaveTarget {
    SaveFd dir;
    SaveFd file;  // open for writing, and reading where allowed; not open when there is none
    bool readable = false;
    struct stat old {};  // the file's, while it is open
    std::array<char, NAME_MAX + 1> name{};
};

// 0, or the errno for which the pen file cannot be opened: its name cannot be
// followed, it is no regular file, or the user may not write it.
int open_save_target(SaveTarget& target, const char* name);
