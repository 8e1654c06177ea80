#pragma once

#include "pens/pen_file_bytes.hpp"
#include "pens/windows/file_calls.hpp"

// A new file beside the pen file, written whole before it takes the pen
// file's place. Removed when it goes out of scope unless it was placed.
class TempPenFile {
public:
    TempPenFile() = default;
    ~TempPenFile() { remove(); }
    TempPenFile(const TempPenFile&) = delete;
    TempPenFile& operator=(const TempPenFile&) = delete;

    const wchar_t* name() const { return name_.data(); }
    // The name the old pen file is moved to while this one takes its place.
    const wchar_t* backup_name() const { return backup_.data(); }
    // Nothing left to remove: it is the pen file now, or it is kept on purpose.
    void placed() { name_[0] = L'\0'; }

private:
    friend int create_temp_pen_file(const wchar_t* pen_name, TempPenFile& temp);
    friend int write_temp_pen_file(TempPenFile& temp, const PenFileBytes& bytes);
    void remove();

    FileHandle file_;
    WideName name_{};
    WideName backup_{};
};

// Makes the new file (".config.pen.<pid>.<random>") in the directory of
// `pen_name`: 0, or the errno.
int create_temp_pen_file(const wchar_t* pen_name, TempPenFile& temp);
// Writes all of `bytes`, puts them on disk and closes the file: 0, or the errno.
int write_temp_pen_file(TempPenFile& temp, const PenFileBytes& bytes);
