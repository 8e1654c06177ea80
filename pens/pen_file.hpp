#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>

#include "pens/pen_table.hpp"

inline constexpr std::size_t PEN_FILE_BYTES = 32;
inline constexpr const char* PEN_FILE_NAME = "config.pen";

using PenFileBytes = std::array<std::uint8_t, PEN_FILE_BYTES>;

// Sixteen two's-complement 16-bit values, low byte first, whatever the host.
PenFileBytes encode_pen_table(const PenTable& table);
// Fills the entries the bytes cover (a short file fills only the leading
// ones) and leaves the others as they are.
void decode_pen_bytes(std::span<const std::uint8_t> bytes, PenTable& table);

// Reads the first 32 bytes of the file into the table. Returns false, and
// leaves the table alone, unless the file is a regular file that the user may
// both read and write.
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
struct PenFileSave {
    int dir_fd = -1;
    int fd = -1;
    bool in_place = false;
    std::array<char, 32> temp_name{};
    const char* name = nullptr;
};

// Makes the file to write to. Fails, changing nothing, when an existing file
// may not be written or nothing can be written at all.
bool pen_file_create(PenFileSave& save, const char* name);
// Writes the table and puts the file in place. Returns 0, or the errno of the
// step that failed, after which the old file is as it was and nothing is left
// behind.
int pen_file_commit(PenFileSave& save, const PenTable& table);
