#pragma once

#include <cstdint>

#include "pens/save_result.hpp"

// Pen files longer than this are not rewritten in place: their old content
// could not all be kept to put back.
inline constexpr std::int64_t MAX_IN_PLACE_BYTES = 4096;

// Why the new file a save writes its content to could not be made, or
// written (NO_ROOM).
enum class NewFileFailure {
    REFUSED,              // the directory takes no new file from this user, or is read-only
    NO_ROOM,              // the file system, or the user's quota, is full
    ATTRIBUTES_NOT_KEPT,  // made, but it could not be given the old file's attributes
    OTHER,
};

// The pen file as the save found it.
struct OldPenFile {
    bool exists = false;          // there is one, open for writing
    bool readable = false;        // open for reading too, so that its content can be kept
    bool fits_its_block = false;  // rewriting it with the new bytes takes no new space
};

// A save whose new file could not be made either rewrites the old file in
// place (`in_place`) or ends with `result`.
struct SaveFallback {
    bool in_place = false;
    SaveResult result{};
};
// In place only where the new file was refused for lack of permission or of
// room, or could not be made like the old one, and only a file whose content
// can be kept to put back: anything else ends the save with the file as it
// was. With no old file there was nothing to open.
SaveFallback save_fallback(NewFileFailure why, int error, const OldPenFile& old);
