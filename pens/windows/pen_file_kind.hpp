#pragma once

#include <windows.h>

// What the pen file's name stands for, looked at without opening it.
struct PenFileKind {
    int error = 0;  // the errno when it could not be looked at
    bool exists = false;
    bool regular = false;    // a file: not a directory, a symbolic link or a junction
    bool read_only = false;  // FILE_ATTRIBUTE_READONLY
};

// Only an entry spelled exactly like `name` counts: the system's own lookup
// ignores letter case (and matches short names), so that with several
// spellings of the name and none exact, as a file system under wine may
// hold, none of them is taken for it.
PenFileKind pen_file_kind(const wchar_t* name);
