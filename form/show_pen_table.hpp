#pragma once

// Shows the pen table's values in the pen fields, as "%02d" from the tens
// cell on (a value of three characters runs over the closing bar).
void show_pen_table();
