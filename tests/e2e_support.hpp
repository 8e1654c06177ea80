#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/pty_session.hpp"

using Bytes = std::vector<std::uint8_t>;
using Pens = std::array<std::int16_t, 16>;
using Fields = std::map<int, std::string>;  // colour -> what its field shows

inline constexpr const char* PROMPT = "Press the ENTER key when you have completed all your selections.";

// The form as a user sees it; a colour missing from `fields` shows a blank field.
std::array<std::string, 25> expected_screen(const Fields& fields = {}, const std::string& bar = "\u2551");
// The rows as a file or a pane holds them: each one ended by a line end.
std::string screen_text(const std::array<std::string, 25>& rows);

// The 32 bytes of a pen file, low byte first.
Bytes pen_bytes(const Pens& pens);
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

// The program under test: the one PENSETUP_UNDER_TEST names (a static build,
// say), else the one built with the tests.
const char* pensetup_binary();
PtyOptions pensetup(const std::filesystem::path& dir, int rows = 25, int cols = 80);

::testing::AssertionResult ended(const std::optional<ChildExit>& status, int code);
