/*
 * Moves the whole process, so relative pen file names resolve there.
 */
#include "pens/enter_directory.hpp"

#include <cerrno>

#include <unistd.h>

int enter_directory(const char* path)
{
    return ::chdir(path) == 0 ? 0 : errno;
}

bool absolute_directory(const char* path)
{
    return path[0] == '/';
}
