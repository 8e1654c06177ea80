#include "pens/load_pen_table.hpp"

#include "pens/pen_file_read.hpp"
#include "pens/pen_table.hpp"

PenLoad load_pen_table(bool for_writing)
{
    int listing_error = 0;
    const PenFileName name = find_pen_file_name(&listing_error);
    return load_pen_table(name, listing_error, for_writing);
}

PenLoad load_pen_table(const PenFileName& name, int listing_error, bool for_writing)
{
    PenLoad load;
    load.name = name;
    PenFileRead read = read_pen_file(load.name.data(), pen_table(), for_writing);
    // No "config.pen" does not mean no pen file when the directory could not
    // be listed for its other spellings: say so rather than show blank fields.
    if (read.result == PenLoadResult::ABSENT && listing_error != 0)
        read = {PenLoadResult::UNREADABLE, listing_error};
    else if (read.result == PenLoadResult::ABSENT)
        read.state = {.known = true};
    load.result = read.result;
    load.error = read.error;
    load.state = read.state;
    return load;
}
