#pragma once

#include "pens/save_result.hpp"
#include "pens/windows/temp_pen_file.hpp"

// Puts the written and closed `temp` in the place of the pen file `name`:
// with ReplaceFileW over an old file, which gives the new one the old one's
// attributes and security descriptor, or with a rename that reaches the disk
// before it returns where there was none. When the replacement fails half
// way, the old file is put back under its name if it can be; if not, the
// file may be damaged and its old content stays under the temp's backup name.
SaveResult replace_pen_file(const wchar_t* name, TempPenFile& temp);
SaveResult place_first_pen_file(const wchar_t* name, TempPenFile& temp);
