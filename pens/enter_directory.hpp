#pragma once

// Makes `path` the current directory, where the pen file is looked up and
// saved. Returns 0, or the errno of the failure.
int enter_directory(const char* path);

// Whether `path` names its directory without starting from the current one:
// "/plots"; on Windows also "\plots" and "D:plots".
bool absolute_directory(const char* path);
