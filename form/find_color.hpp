#pragma once

#include <string_view>

// The colour a word names: its number (0-15, one or two digits) or its name
// as the form shows it, in any letter case, with a space, a hyphen or
// nothing between the words ("12", "Light Red", "light-red", "LIGHTRED"),
// and "grey" wherever the name has "Gray" ("dark-grey"). Returns -1 for any
// other word.
int find_color(std::string_view word);
