#pragma once

#include <array>
#include <climits>
#include <string_view>

#include <sys/types.h>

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
// The pen file's name in the current directory. When the directory cannot be
// listed, or the listing fails part way, it is "config.pen" and
// `listing_error` (if given) gets the errno: another spelling may be there.
PenFileName find_pen_file_name(int* listing_error = nullptr);

// The kernel's rule for links in shared directories (fs.protected_symlinks):
// in a directory that is sticky and writable by others, a link is followed
// only by its owner or when it belongs to the directory's owner, so that no
// one can plant a link there that redirects another user's write.
bool may_follow_link(uid_t follower, uid_t link_owner, mode_t dir_mode, uid_t dir_owner);

using PenFilePath = std::array<char, PATH_MAX>;
// Follows `name` through symbolic links to the file they end at, which need
// not exist. A link that may_follow_link refuses to the effective user, at
// any hop, fails with EACCES. Returns 0, or the errno of the failure.
int resolve_pen_file_path(const char* name, PenFilePath& path);
