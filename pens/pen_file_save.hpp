#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <sys/types.h>

#include "pens/pen_file_read.hpp"
#include "pens/pen_table.hpp"

// The system calls a save makes, so that tests can make any of them fail.
struct SaveCalls {
    ssize_t (*write)(int fd, const void* bytes, std::size_t count);
    ssize_t (*pwrite)(int fd, const void* bytes, std::size_t count, off_t offset);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
};
SaveCalls& save_calls();

// A pen file being saved. The new content goes to a file of its own in the
// same directory, which replaces the old one only once it is safely on disk;
// where the directory takes no new files, the old file is rewritten in place.
// A symbolic link is followed: its target is replaced, in the target's
// directory, and the link stays as it is.
struct PenFileSave {
    int dir_fd = -1;
    int fd = -1;
    bool in_place = false;
    std::array<char, 32> temp_name{};
    std::array<char, NAME_MAX + 1> name{};
    // In place, what the file held before, to put back when the write fails.
    PenFileBytes old_bytes{};
    std::size_t old_count = 0;
    off_t old_size = 0;
};

// Makes the file to write to. Fails, changing nothing, when an existing file
// is no regular file or may not be written, or nothing can be written at all.
bool pen_file_create(PenFileSave& save, const char* name);
// Writes the table and puts the file in place. Returns 0, or the errno of the
// step that failed, after which the old file is as it was and nothing is left
// behind.
int pen_file_commit(PenFileSave& save, const PenTable& table);
