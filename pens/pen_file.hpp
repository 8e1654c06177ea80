#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <sys/types.h>

#include "pens/pen_table.hpp"

inline constexpr std::size_t PEN_FILE_BYTES = 32;
inline constexpr const char* PEN_FILE_NAME = "config.pen";

using PenFileBytes = std::array<std::uint8_t, PEN_FILE_BYTES>;
// "config.pen" in whatever letter case the directory has it.
using PenFileName = std::array<char, 11>;

// Gathers, one directory entry at a time, the name the pen file goes by.
struct PenNameScan {
    bool exact = false;
    int variants = 0;
    PenFileName variant{};
};
void pen_name_scan_add(PenNameScan& scan, std::string_view entry);
// "config.pen" when it is there or when no single other spelling of it is
// (several are ambiguous, so none of them is used); otherwise that spelling.
PenFileName pen_name_scan_result(const PenNameScan& scan);
// The pen file's name in the current directory.
PenFileName find_pen_file_name();

using PenFilePath = std::array<char, PATH_MAX>;
// Follows `name` through symbolic links to the file they end at, which need
// not exist. Returns 0, or the errno of the failure.
int resolve_pen_file_path(const char* name, PenFilePath& path);

// Sixteen two's-complement 16-bit values, low byte first, whatever the host.
PenFileBytes encode_pen_table(const PenTable& table);
// Fills the entries the bytes cover (a short file fills only the leading
// ones) and leaves the others as they are.
void decode_pen_bytes(std::span<const std::uint8_t> bytes, PenTable& table);

// Reads the first 32 bytes of the file into the table. Returns false, and
// leaves the table alone, unless the file is a regular file that the user may
// both read and write. Nothing else is ever opened, so a FIFO or a device
// cannot block the load.
bool read_pen_file(const char* path, PenTable& table);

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
