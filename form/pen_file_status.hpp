#pragma once

#include <string_view>

#include "pens/load_pen_table.hpp"
#include "pens/pen_file_lock.hpp"
#include "pens/save_result.hpp"

// What row 24 says about the pen file: a message and the reason after it
// (strerror, or empty). Standard error gets the same words after
// "pensetup: ".
struct PenFileStatus {
    std::string_view message;  // empty when there is nothing to say
    std::string_view reason;
};

// How a save ended; nothing for SAVED.
PenFileStatus save_status(const SaveResult& result);
// Why the lock kept the save from starting; nothing for a lock that lets it.
PenFileStatus lock_status(const LockResult& result);
// A pen file that is there but could not be read; nothing for any other load.
PenFileStatus load_status(const PenLoad& load);
