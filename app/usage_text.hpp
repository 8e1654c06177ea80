#pragma once

#include <string_view>

// What --help and --version print, line ends included.
std::string_view help_text();
std::string_view version_text();
