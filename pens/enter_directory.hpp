#pragma once

// Makes `path` the current directory, where the pen file is looked up and
// saved. Returns 0, or the errno of the failure.
int enter_directory(const char* path);
