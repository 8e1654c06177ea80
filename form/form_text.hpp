#pragma once

#include <array>
#include <string_view>

// The form, in code page 437 ("\xBA" is the double bar), written one text
// after another from the top left. Each text starts with the line ends that
// separate it from the one before.
inline constexpr std::array<std::string_view, 21> FORM_TEXTS{
    "Move the cursor with the arrow keys and enter the pen number of",
    "\nyour plotter that you wish to use for each IBM color.  You may",
    "\nassign one pen to several colors.  Use pen numbers 01-15.",
    "\n\n Color Number            Color Name                      PEN NUMBER",
    "\n\n      0 ------------------  Black                           \xBA  \xBA",
    "\n      1 ------------------  Blue                            \xBA  \xBA",
    "\n      2 ------------------  Green                           \xBA  \xBA",
    "\n      3 ------------------  Cyan                            \xBA  \xBA",
    "\n      4 ------------------  Red                             \xBA  \xBA",
    "\n      5 ------------------  Magenta                         \xBA  \xBA",
    "\n      6 ------------------  Brown                           \xBA  \xBA",
    "\n      7 ------------------  White                           \xBA  \xBA",
    "\n      8 ------------------  Dark Gray                       \xBA  \xBA",
    "\n      9 ------------------  Light Blue                      \xBA  \xBA",
    "\n     10 ------------------  Light Green                     \xBA  \xBA",
    "\n     11 ------------------  Light Cyan                      \xBA  \xBA",
    "\n     12 ------------------  Light Red                       \xBA  \xBA",
    "\n     13 ------------------  Light Magenta                   \xBA  \xBA",
    "\n     14 ------------------  Yellow                          \xBA  \xBA",
    "\n     15 ------------------  Bright White                    \xBA  \xBA",
    "\n\nPress the ENTER key when you have completed all your selections.",
};
