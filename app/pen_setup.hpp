#pragma once

#include "console/console_session.hpp"

// One run: draw the form, load the pens, let the user edit them, save them.
// Returns the exit status: 0 when the pens were saved, 1 when not. A run that
// a signal asked to stop (one that came during the save included, once the
// save is done) ends by that signal instead.
int pen_setup(const SessionOptions& options = {});
