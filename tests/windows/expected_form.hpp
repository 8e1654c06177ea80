#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include "tests/windows/console_driver.hpp"

// The two cells of each colour's field, as the form shows them: "  " blank.
using Fields = std::array<std::wstring, 16>;
inline const Fields BLANK_FIELDS{L"  ", L"  ", L"  ", L"  ", L"  ", L"  ", L"  ", L"  ",
                                 L"  ", L"  ", L"  ", L"  ", L"  ", L"  ", L"  ", L"  "};

// Where the first field starts; each colour has its own row.
inline constexpr int FIELD_ROW = 6;
inline constexpr int FIELD_COLUMN = 61;

// How `screen` differs from the form with these fields and this row 24, cell
// by cell, characters and attributes (empty when it does not), with the
// screen shown. With a `shift` the form has scrolled up by that many rows,
// and the rows below it are blank; without `bars` every cell is light grey
// on black.
std::wstring form_difference(const Screen& screen, const Fields& fields, std::wstring_view row24, int shift = 0,
                             bool bars = true);
