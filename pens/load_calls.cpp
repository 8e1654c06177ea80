/*
 * Gathers the system calls of a pen file load in one replaceable, process-wide table.
 */
#include "pens/load_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

LoadCalls& load_calls()
{
    // open is variadic, so a lambda gives it a fixed two-argument form.
    static LoadCalls calls{
        ::opendir,  ::readdir, ::lstat,
        ::readlink, ::stat,    [](const char* path, int flags) { return ::open(path, flags); },
        ::fstat,    ::read,
    };
    return calls;
}
