#include "pens/load_pen_table.hpp"

#include "pens/pen_file_read.hpp"
#include "pens/pen_table.hpp"

PenLoad load_pen_table(bool for_writing)
{
    PenLoad load;
    load.name = find_pen_file_name();
    PenFilePath path{};
    // Links are followed by the save's own rule, so that one planted in a
    // shared directory is neither loaded nor replaced.
    const int error = resolve_pen_file_path(load.name.data(), path);
    const PenFileRead read =
        error != 0 ? pen_lookup_failure(error, for_writing) : read_pen_file(path.data(), pen_table(), for_writing);
    load.result = read.result;
    load.error = read.error;
    return load;
}
