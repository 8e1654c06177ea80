#include "pens/load_pen_table.hpp"

#include "pens/pen_file_read.hpp"
#include "pens/pen_table.hpp"

PenLoad load_pen_table(bool for_writing)
{
    PenLoad load;
    load.name = find_pen_file_name();
    const PenFileRead read = read_pen_file(load.name.data(), pen_table(), for_writing);
    load.result = read.result;
    load.error = read.error;
    return load;
}
