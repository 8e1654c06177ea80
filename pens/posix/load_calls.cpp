#include "pens/posix/load_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace {

// open takes a mode only to create a file, which the load never does.
int open_existing(const char* path, int flags)
{
    return ::open(path, flags);
}

}  // namespace

LoadCalls& load_calls()
{
    static LoadCalls calls{::opendir, ::readdir, ::lstat, ::readlink, ::stat, open_existing, ::fstat, ::read};
    return calls;
}
