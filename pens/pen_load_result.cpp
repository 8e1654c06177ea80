#include "pens/pen_load_result.hpp"

#include <cerrno>

namespace {

// ETXTBSY is a file in use, as a sharing violation is where files are locked.
bool refused(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

}  // namespace

PenFileRead pen_lookup_failure(int error, bool for_writing)
{
    if (error == ENOENT || error == ENOTDIR)
        return {PenLoadResult::ABSENT, 0};
    return {for_writing && refused(error) ? PenLoadResult::NOT_WRITABLE : PenLoadResult::UNREADABLE, error};
}

PenFileRead pen_open_failure(int error, bool for_writing, bool may_write_alone)
{
    if (for_writing && refused(error) && (error != EACCES || !may_write_alone))
        return {PenLoadResult::NOT_WRITABLE, error};
    return {PenLoadResult::UNREADABLE, error};
}
