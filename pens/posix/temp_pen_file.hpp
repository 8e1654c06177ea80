#pragma once

#include <array>

#include "pens/posix/save_calls.hpp"
#include "pens/posix/save_target.hpp"

// A new file beside the pen file, to be renamed over it. Removed when it goes
// out of scope unless it was renamed.
class TempPenFile {
public:
    TempPenFile() = default;
    ~TempPenFile() { remove(); }
    TempPenFile(const TempPenFile&) = delete;
    TempPenFile& operator=(const TempPenFile&) = delete;

    SaveFd fd;
    const char* name() const { return name_.data(); }
    // After the rename there is nothing left to remove.
    void renamed() { name_[0] = '\0'; }

private:
    friend struct TempCreate create_temp_pen_file(const SaveTarget& target, TempPenFile& temp);
    void remove();

    int dir_fd_ = -1;
    std::array<char, 64> name_{};
};

struct TempCreate {
    int error = 0;                     // 0 once the file is made
    bool attributes_not_kept = false;  // made, but it could not be given the old file's mode, owner or group
};
// Makes the new file. When the pen file exists the new one gets its mode,
// owner and group, or it is removed again.
TempCreate create_temp_pen_file(const SaveTarget& target, TempPenFile& temp);
