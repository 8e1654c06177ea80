#pragma once

#include <array>
#include <string_view>

inline constexpr const char* PEN_FILE_NAME = "config.pen";

// "config.pen" in whatever letter case the directory has it.
using PenFileName = std::array<char, 11>;

// Gathers, one directory entry at a time, the name the pen file goes by.
struct PenNameScan {
    bool exact = false;
    int variants = 0;
    PenFileName variant{};
};
void pen_name_scan_add(PenNameScan& scan, std::string_view entry);
// "config.pen" when it is there or when no single other spelling of it is
// (several are ambiguous, so none of them is used); otherwise that spelling.
PenFileName pen_name_scan_result(const PenNameScan& scan);
// What a listing of the directory found: "config.pen" when it failed
// (`listing_error` is not 0), as another spelling may be there unseen.
PenFileName pen_name_listed(const PenNameScan& scan, int listing_error);

// The pen file's name in the current directory. When the directory cannot be
// listed, or the listing fails part way, it is "config.pen" and
// `listing_error` (if given) gets the errno: another spelling may be there.
PenFileName find_pen_file_name(int* listing_error = nullptr);
