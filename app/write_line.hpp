#pragma once

#include <string_view>

// `stream` is STANDARD_OUTPUT or STANDARD_ERROR (console/standard_streams.hpp).

// Writes `text` and then a line end; false when the output refuses it.
bool write_line(int stream, std::string_view text);
// Writes `text` as it is; false when the output refuses it.
bool write_text(int stream, std::string_view text);
// Says on `err_stream` that standard output could not be written, after a
// failed write whose errno is still set, and returns the exit status 1.
int report_write_error(int err_stream);
