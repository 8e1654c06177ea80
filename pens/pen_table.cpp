/*
 * Creates the zeroed table on first call, then returns that same one.
 */
#include "pens/pen_table.hpp"

PenTable& pen_table()
{
    static PenTable table{};
    return table;
}
