#pragma once

#include "console/console_session.hpp"

// One run: draw the form, load the pens, let the user edit them, save them.
// Returns the exit status: 0 when the pens were saved, 1 when not.
int pen_setup(const SessionOptions& options = {});
