#pragma once

// Opens /dev/null in place of any of the three standard streams that the
// program was started without: the form's own files and pipes would otherwise
// take their numbers, and be read as the keys or written as the screen.
void open_missing_standard_streams();
