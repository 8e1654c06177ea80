#pragma once

#include <cstddef>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

// The system calls that find and read the pen file, so that tests can make
// any of them fail. The save goes through them too when it looks the file up.
struct LoadCalls {
    DIR* (*opendir)(const char* path);
    dirent* (*readdir)(DIR* dir);
    int (*lstat)(const char* path, struct stat* st);
    ssize_t (*readlink)(const char* path, char* target, std::size_t size);
    int (*stat)(const char* path, struct stat* st);
    int (*open)(const char* path, int flags);
    int (*fstat)(int fd, struct stat* st);
    ssize_t (*read)(int fd, void* bytes, std::size_t count);
};
LoadCalls& load_calls();
