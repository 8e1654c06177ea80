#pragma once

#include <cstddef>
#include <span>

// Splits a Windows command line, given as zero-terminated UTF-8, into its
// words as the C runtime does for main(): the program's name up to a space
// or between quotes; then words apart by spaces and tabs, where quotes group
// and are dropped, "" inside quotes is one quote, and backslashes are
// literal except before a quote (2n of them give n and the quote groups;
// 2n+1 give n and a literal quote). In place: each word ends in a zero.
// Returns the count; words past `words.size()` are dropped.
std::size_t split_command_line(char* line, std::span<const char*> words);
