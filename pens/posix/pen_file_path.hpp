#pragma once

#include <array>
#include <climits>

#include <sys/types.h>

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
