#pragma once

// Loads the pen file, if there is one that may be read and written, and
// shows its values in the pen fields.
void load_pen_table();
