/*
 * These tests run the pen setup program on a pseudo-terminal, send it keys and compare the
 * emulated screen, the exit status and the bytes of the pen file with what is expected. Each test
 * builds its own FormRun, so no state passes from one test to the next. Options and an existing
 * pen file have to be in place before the run is started. Tests that type at the terminal wait for
 * a cursor position or screen state before they send the key that ends the run. Parameterised
 * suites cover locales, key handling, file loading and terminal modes, and single tests cover
 * failures and piped input.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e_support.hpp"

using namespace std::chrono_literals;

namespace {

// Arrow keys as sent in normal cursor mode (ESC [ letter). The application-mode form, ESC O
// letter, is spelled out in the case that needs it.
constexpr const char* UP = "\x1b[A";
constexpr const char* DOWN = "\x1b[B";
constexpr const char* RIGHT = "\x1b[C";
constexpr const char* LEFT = "\x1b[D";

// Rows and columns count from 0: colour 0 is on row 6 and colour 15 on row 21. Column 61 is the
// tens cell and 62 the units cell, so an untouched field reads as two spaces.
std::string field(const PtySession& s, int colour)
{
    return s.cell(6 + colour, 61) + s.cell(6 + colour, 62);
}

// --- the form ---------------------------------------------------------------

struct LocaleCase {
    const char* name;
    const char* lang;
    // Expected in columns 60 and 63, on both sides of each two-cell field.
    const char* bar;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the struct's bytes.
void PrintTo(const LocaleCase& c, std::ostream* out)
{
    *out << c.name;
}

class FormLayout : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(FormLayout, DrawsEveryRowWithBlankFields)
{
    FormRun run;
    run.options().env = {std::string("LANG=") + GetParam().lang};
    PtySession& s = run.start();
    ASSERT_TRUE(wait_ready(s));
    const auto expected = expected_screen({}, GetParam().bar);
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(s.row_text(row), expected[static_cast<std::size_t>(row)]) << "row " << row;
    }
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(s.cell(6 + colour, 60), GetParam().bar) << "colour " << colour;
        EXPECT_EQ(s.cell(6 + colour, 63), GetParam().bar) << "colour " << colour;
    }
}

// The name becomes the test's suffix, so it must be unique within the suite and a valid GoogleTest
// name without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Locales, FormLayout,
                         ::testing::Values(LocaleCase{"Utf8", "C.UTF-8", "\u2551"}, LocaleCase{"Ascii", "C", "|"}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- typing, moving, saving -------------------------------------------------

TEST(Editing, ShortSessionMovesTheCursorAndSavesTheFields)
{
    FormRun run;
    ASSERT_TRUE(run.ready());
    PtySession& s = run.s();
    // The second digit of a field moves the cursor on by itself: 0 and 3 fill colour 0 and lead to
    // row 7. Two DOWN presses then skip colours 1 and 2, so 1 and 2 land in colour 3.
    const std::vector<std::pair<std::string, CursorPos>> steps{
        {"0", {6, 62}}, {"3", {7, 61}}, {DOWN, {8, 61}}, {DOWN, {9, 61}}, {"1", {9, 62}}, {"2", {10, 61}},
    };
    for (const auto& [keys, pos] : steps) {
        s.send(keys);
        // No two steps share a position, so the wait cannot be satisfied by the screen as it stood
        // before this key.
        ASSERT_TRUE(s.wait_for_cursor(pos)) << "after " << ::testing::PrintToString(keys) << "\n" << s.screen_dump();
    }
    EXPECT_EQ(field(s, 0), "03");
    EXPECT_EQ(field(s, 1), "  ");
    EXPECT_EQ(field(s, 3), "12");

    s.send("\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    // The skipped colours 1 and 2 are blank on screen but stored as 0.
    EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({3, 0, 0, 12}));
    EXPECT_EQ(s.cursor(), (CursorPos{24, 0})) << s.screen_dump();
    EXPECT_EQ(s.row_text(24), "");
    EXPECT_EQ(s.row_text(0), expected_screen()[0]) << "the screen scrolled";
}

struct KeyCase {
    const char* name;
    std::string keys;
    // With a delay, an escape sequence can reach the program in pieces, so its parser has to keep
    // state between reads.
    std::chrono::milliseconds per_byte_delay;
    CursorPos cursor;
    // A colour missing from this map must show two blanks, so a digit that lands in the wrong
    // field fails the case.
    std::map<int, std::string> fields;  // colour -> what its field shows
    // A colour missing from this map must be stored as 0. Blank cells don't count as digits: both
    // "4 " and " 4" are stored as 4.
    std::map<int, std::int16_t> saved;  // colour -> value stored
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class EditingKeys : public ::testing::TestWithParam<KeyCase> {};

// Each case's final state differs from every state before its last key, so
// it cannot be reached before all of its keys have been handled.
TEST_P(EditingKeys, ShowAndSaveWhatTheKeysDid)
{
    const KeyCase& c = GetParam();
    FormRun run;
    ASSERT_TRUE(run.ready());
    PtySession& s = run.s();
    s.send_keys(c.keys, c.per_byte_delay);
    // Cursor and all 16 fields must match in the same poll, since the screen may be seen halfway
    // through an update.
    const auto matches = [&] {
        if (s.cursor() != c.cursor) {
            return false;
        }
        for (int colour = 0; colour < 16; ++colour) {
            const auto it = c.fields.find(colour);
            if (field(s, colour) != (it == c.fields.end() ? "  " : it->second)) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(s.wait_for(matches)) << "expected cursor " << c.cursor << "\n" << s.screen_dump();

    s.send("\r");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    Pens pens{};
    for (const auto& [colour, value] : c.saved) {
        pens[static_cast<std::size_t>(colour)] = value;
    }
    EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes(pens));
}

// From colour 0, fifteen presses reach colour 15; the sixteenth checks that DOWN stops there.
const std::string REPEAT_DOWN_16 = [] {
    std::string keys;
    for (int i = 0; i < 16; ++i) {
        keys += DOWN;
    }
    return keys;
}();

// In DeleteFromAUnitsCell, 57 advances to row 7, UP and RIGHT return to the units cell of colour
// 0, and delete puts 0 in the tens cell to its left, giving 07. In ControlKeyAlternatives, 0x1f,
// 0x1e, 0x1c and 0x1d act as down, up, right and left. Its literal is split because a hex escape
// takes every hex digit after it: "\x1c" directly followed by 6 would be read as one number. The
// function key cases contain digits, as in ESC [15~, which must not be typed into a field.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeys,
    ::testing::Values(
        KeyCase{"TwoDigitsFillAFieldAndAdvance", "12", 0ms, {7, 61}, {{0, "12"}}, {{0, 12}}},
        KeyCase{"BackspaceWritesZeroInTheTensCell", "1\x08", 0ms, {6, 61}, {{0, "0 "}}, {}},
        KeyCase{"DeleteFromAUnitsCellReachedByRight",
                std::string("57") + UP + RIGHT + "\x7f",
                0ms,
                {6, 61},
                {{0, "07"}},
                {{0, 7}}},
        KeyCase{"BackspaceFromATensCellDoesNothing", std::string("\x08") + "4", 0ms, {6, 62}, {{0, "4 "}}, {{0, 4}}},
        KeyCase{"UpAndLeftStopAtTheFirstField", std::string(UP) + LEFT + "4", 0ms, {6, 62}, {{0, "4 "}}, {{0, 4}}},
        KeyCase{"RightStopsAtTheUnitsCell", std::string(RIGHT) + RIGHT + "4", 0ms, {7, 61}, {{0, " 4"}}, {{0, 4}}},
        KeyCase{"LastFieldKeepsTheCursor", REPEAT_DOWN_16 + "03", 0ms, {21, 61}, {{15, "03"}}, {{15, 3}}},
        KeyCase{
            "ApplicationModeArrowsSplitOverReads", "\x1bOB\x1bOB\x1bOA\x1b[C9", 20ms, {8, 61}, {{1, " 9"}}, {{1, 9}}},
        KeyCase{"ControlKeyAlternatives",
                "\x1f\x1f\x1e\x1c"
                "6\x1c\x1d"
                "7",
                0ms,
                {8, 62},
                {{1, " 6"}, {2, "7 "}},
                {{1, 6}, {2, 7}}},
        KeyCase{"FunctionAndOtherKeysDoNothing", "\x1b[15~\x1bOP\x1b[3~\tx8", 0ms, {6, 62}, {{0, "8 "}}, {{0, 8}}},
        KeyCase{"FunctionKeySplitOverReadsTypesNoDigits", "\x1b[15~8", 20ms, {6, 62}, {{0, "8 "}}, {{0, 8}}}),
    [](const auto& test) { return std::string(test.param.name); });

// --- loading an existing file -----------------------------------------------

struct LoadCase {
    const char* name;
    Bytes file;
    std::array<std::string, 16> shown;  // from column 61; a third character replaces the bar
    // Can differ from the input file, because Enter writes back what the fields hold.
    Bytes saved;
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoadFile : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFile, ShowsTheValuesAndEnterSavesThemBack)
{
    const LoadCase& c = GetParam();
    FormRun run;
    // Written before the program starts, because the values are expected on screen without any key
    // being sent.
    write_bytes(run.pen_file(), c.file);
    ASSERT_TRUE(run.ready());
    PtySession& s = run.s();
    for (int colour = 0; colour < 16; ++colour) {
        std::string shown = c.shown[static_cast<std::size_t>(colour)];
        // A two-character value must leave the bar in column 63 intact, so the bar is added to the
        // expected text.
        if (shown.size() == 2) {
            shown += "\u2551";
        }
        ASSERT_TRUE(s.wait_for([&] {
            return s.cell(6 + colour, 61) + s.cell(6 + colour, 62) + s.cell(6 + colour, 63) == shown;
        })) << "colour "
            << colour << " should show " << shown << "\n"
            << s.screen_dump();
    }
    // Line feed must work as Enter too; other tests send a carriage return.
    s.send("\n");
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_EQ(read_bytes(run.pen_file()), c.saved);
}

Bytes with_tail(Bytes bytes, const Bytes& tail)
{
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

std::array<std::string, 16> all(const std::string& text)
{
    std::array<std::string, 16> out;
    out.fill(text);
    return out;
}

// The head may hold at most 16 entries, as the copy into the array is unchecked. The default rest
// is "00" because a loaded zero is shown as digits, unlike the blanks of a form without a file.
std::array<std::string, 16> starting_with(std::vector<std::string> head, const std::string& rest = "00")
{
    std::array<std::string, 16> out = all(rest);
    std::copy(head.begin(), head.end(), out.begin());
    return out;
}

// Values are 16-bit, low byte first. In the short file, 05 00 gives 5 and the lone 07 gives 7,
// with its missing high byte taken as 0. Sixteen values make 32 bytes, so the 8 extra bytes are
// dropped on saving. 100 spills over the bar, but only its first two characters are read back, so
// 10 is saved.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadFile,
    ::testing::Values(
        LoadCase{"TenAndMinusFiveUnchanged", pen_bytes({10, -5}), starting_with({"10", "-5"}), pen_bytes({10, -5})},
        LoadCase{"LongerFileCutTo32Bytes",
                 with_tail(pen_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 99}), Bytes(8, 0x63)),
                 starting_with({"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14",
                                "15", "99"}),
                 pen_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 99})},
        LoadCase{"ShortFileFillsTheLeadingValues", Bytes{0x05, 0x00, 0x07}, starting_with({"05", "07"}),
                 pen_bytes({5, 7})},
        LoadCase{"ThreeCharacterValueOverwritesTheBar", pen_bytes({100}), starting_with({"100"}), pen_bytes({10})}),
    [](const auto& test) { return std::string(test.param.name); });

// --- failures and the end of the run ----------------------------------------

TEST(SaveFailure, UnwritableFileIsNeitherLoadedNorReplaced)
{
    // Declared before the run so that it is destroyed after it.
    const ProgramCopy copy(pensetup_binary());
    FormRun run;
    const Bytes old = pen_bytes({10, 11, 12});
    const auto file = run.pen_file();
    write_bytes(file, old);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    if (::geteuid() == 0) {
        // Root may write anything, so the program runs as nobody, in a
        // directory of its own where nothing else stops it from replacing
        // the file.
        ASSERT_EQ(::chown(run.dir().c_str(), NOBODY, NOBODY), 0);
        run.options().argv = {copy.path()};
        run.options().run_as = NOBODY;
    }
    // Skips where mode 0444 doesn't stop writing. Root is left out of the check because access()
    // would report this process's own rights, not those of the user the program runs as.
    if (::access(file.c_str(), W_OK) == 0 && ::geteuid() != 0) {
        GTEST_SKIP() << "cannot make a file this user may not write";
    }
    ASSERT_TRUE(run.ready());
    PtySession& s = run.s();
    // Blank fields, not 10, 11 and 12, show that the values were not loaded.
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(field(s, colour), "  ") << "colour " << colour;
    }
    s.send("03");
    ASSERT_TRUE(s.wait_for_cursor({7, 61})) << s.screen_dump();
    s.send("\r");
    EXPECT_TRUE(ended(s.wait_exit(), 1));
    EXPECT_TRUE(message_then_fresh_line(s, "Cannot open file CONFIG.PEN"));
    EXPECT_EQ(read_bytes(file), old);
    // The mode is compared as well as the bytes, since a file deleted and created again could come
    // back with other permissions.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                  std::filesystem::perms::others_read);
}

TEST(InputEnd, EndOfInputBeforeEnterSavesNothing)
{
    FormRun run;
    const Bytes old = pen_bytes({1, 2});
    write_bytes(run.pen_file(), old);
    run.options().stdin_pipe = true;
    PtySession& s = run.start();
    // This completes colour 0, so there is an unsaved edit when the input ends.
    s.send_stdin("03");
    s.close_stdin();
    EXPECT_TRUE(ended(s.wait_exit(), 1));
    EXPECT_TRUE(message_then_fresh_line(s, "Input ended before ENTER; CONFIG.PEN not changed"));
    EXPECT_EQ(read_bytes(run.pen_file()), old);
}

// --- the terminal's modes ---------------------------------------------------

struct EndCase {
    const char* name;
    const char* keys;
    // Also selects the expected ending: exit code 0 with a pen file, or death by SIGINT without
    // one.
    bool saves;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class TerminalModes : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalModes, RawDuringTheRunAndRestoredAfterwards)
{
    FormRun run;
    PtySession& s = run.start();
    const termios before = s.initial_modes();
    ASSERT_TRUE(wait_ready(s));
    const termios during = s.terminal_modes();
    EXPECT_EQ(during.c_lflag & ECHO, 0u);
    EXPECT_EQ(during.c_lflag & ICANON, 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl+C must still interrupt";
    // With ISIG on, the terminal would turn 0x1c into SIGQUIT, yet the form uses that byte as a
    // right key.
    EXPECT_EQ(during.c_cc[VQUIT], _POSIX_VDISABLE) << "Ctrl+\\ must reach the program as a key";

    s.send(GetParam().keys);
    const auto status = s.wait_exit();
    // Must stop the test here on a timeout, because the status is dereferenced below.
    ASSERT_TRUE(status.has_value()) << s.screen_dump();
    if (GetParam().saves) {
        EXPECT_EQ(*status, (ChildExit{0, 0}));
        EXPECT_TRUE(std::filesystem::exists(run.pen_file()));
    } else {
        // The program has to die from the signal itself, not exit with a code of its own, and the
        // modes compared below must be restored even so.
        EXPECT_EQ(*status, (ChildExit{-1, SIGINT})) << "expected death by SIGINT";
        EXPECT_FALSE(std::filesystem::exists(run.pen_file()));
    }
    const termios after = s.terminal_modes();
    EXPECT_TRUE(same_modes(before, after))
        << "before: " << describe_modes(before) << "\nafter:  " << describe_modes(after);
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalModes,
                         ::testing::Values(EndCase{"Enter", "\r", true}, EndCase{"CtrlC", "\x03", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- scripted use -----------------------------------------------------------

TEST(Scripted, PipedKeysSaveAndTheFinalScreenGoesToStdout)
{
    FormRun run;
    run.options().stdin_pipe = true;
    run.options().stdout_file = run.dir() / "screen.txt";
    PtySession& s = run.start();
    // Digits advance by themselves, so 03 fills colour 0 and 12 fills colour 1 without any arrow
    // keys.
    s.send_stdin("0312\r");
    s.close_stdin();
    EXPECT_TRUE(ended(s.wait_exit(), 0));
    EXPECT_EQ(read_bytes(run.pen_file()), pen_bytes({3, 12}));

    // The whole file is compared, so any output besides the final screen fails the test.
    EXPECT_EQ(read_text(run.dir() / "screen.txt"), screen_text(expected_screen({{0, "03"}, {1, "12"}})));
}

}  // namespace
