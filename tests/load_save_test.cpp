/*
 * Runs the pen form against real files and compares what the fields show with what a save writes.
 * Loading turns each pair of bytes, low byte first, into the text of one field, and saving reads
 * that text back, so the screen lies between the two files. The first test calls the drawing,
 * loading and showing steps itself; the others go through run, some with keys typed before the
 * save.
 */
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"
#include "form/form_layout.hpp"
#include "form/save_pen_table.hpp"
#include "form/show_pen_table.hpp"
#include "pens/load_pen_table.hpp"
#include "pens/pen_table.hpp"
#include "tests/test_support.hpp"

namespace {

class LoadSaveTest : public PenFileTest {};

}  // namespace

TEST_F(LoadSaveTest, LoadShowsTheFileInTheFields)
{
    // The eight extra bytes after the 32 of the table must not show up in a field.
    Bytes forty = with_values({{0, 1}, {15, 15}});
    forty.resize(40, 0x11);
    const struct {
        const char* what;
        bool exists;
        Bytes content;
        std::vector<std::string> fields;  // colours 0, 1, 2 and 15
    } cases[] = {
        {"no file", false, {}, {"  ", "  ", "  ", "  "}},
        {"empty file", true, {}, {"00", "00", "00", "00"}},
        {"three bytes", true, {0x05, 0x00, 0x07}, {"05", "07", "00", "00"}},
        {"forty bytes", true, forty, {"01", "00", "00", "15"}},
        {"raw bytes", true, with_values({{0, 10}, {1, -5}, {2, 0x1A}}), {"10", "-5", "26", "00"}},
    };
    for (const auto& c : cases) {
        unlink(PEN_FILE_NAME);
        if (c.exists)
            write_file(PEN_FILE_NAME, c.content);
        // Clears the values of the previous case, which could otherwise pass for loaded ones.
        pen_table() = {};
        ScriptedConsole console("");
        draw_pen_form();
        const PenLoad load = load_pen_table();
        if (load.result == PenLoadResult::LOADED)
            show_pen_table();
        EXPECT_EQ((std::vector<std::string>{pen_field(0), pen_field(1), pen_field(2), pen_field(15)}), c.fields)
            << c.what;
    }
}

// A field is two characters wide, so 100 runs over its right edge. Saving reads the two field
// cells only: "10" is stored as 10 and "-1" as -1.
TEST_F(LoadSaveTest, ThreeCharacterValueOverwritesTheBarAndSavesItsFirstTwo)
{
    write_file(PEN_FILE_NAME, with_values({{0, 100}, {1, -10}}));
    ASSERT_TRUE(run());
    EXPECT_EQ(screen_cells(FIRST_FIELD_ROW, 60, 4), "\xBA"
                                                    "100");
    EXPECT_EQ(screen_cells(FIRST_FIELD_ROW + 1, 60, 4), "\xBA-10");
    EXPECT_EQ(read_file(PEN_FILE_NAME), with_values({{0, 10}, {1, -1}}));
}

TEST_F(LoadSaveTest, EnterAtOnceWritesWhatWasLoaded)
{
    // Among the values are 10, 13 and 26, the bytes for line feed, carriage return and Ctrl+Z,
    // which a text-mode read or write could alter.
    const Bytes stored = with_values({{0, 10}, {1, -5}, {3, 0x0D}, {4, 0x1A}, {15, 99}});
    write_file(PEN_FILE_NAME, stored);
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(PEN_FILE_NAME), stored);
    EXPECT_EQ(status_, "");
}

TEST_F(LoadSaveTest, WithoutAFileEnterWritesThirtyTwoZeros)
{
    ASSERT_TRUE(run());
    // Sixteen pens of two bytes each; a blank field is saved as 0.
    EXPECT_EQ(read_file(PEN_FILE_NAME), Bytes(32, 0));
}

TEST_F(LoadSaveTest, LongFileIsRewrittenAsThirtyTwoBytes)
{
    Bytes long_file = with_values({{2, 7}});
    long_file.resize(40, 0xEE);
    write_file(PEN_FILE_NAME, long_file);
    ASSERT_TRUE(run());
    EXPECT_EQ(read_file(PEN_FILE_NAME), with_values({{2, 7}}));
}

TEST_F(LoadSaveTest, SavesWhatTheFieldsShow)
{
    // "5" over a blank field is 5, "0" after Backspace before a "7" is 7.
    ASSERT_TRUE(run("5\x1b[B\x1b[D"
                    "57"
                    "\x1b[A\x1b[C\b\x1b[B"
                    "12"));
    // The blank after the 5 stays on the screen and does not count when the field is read.
    EXPECT_EQ(pen_field(0), "5 ");
    EXPECT_EQ(pen_field(1), "07");
    EXPECT_EQ(read_file(PEN_FILE_NAME), with_values({{0, 5}, {1, 7}, {2, 12}}));
}

TEST_F(LoadSaveTest, FileModeIsKeptOrFollowsTheUmask)
{
    // The umask belongs to the whole process, so the old one is put back at the end. A new file
    // gets 0666 without the bits of 022, which is 0644.
    const mode_t old_umask = umask(022);
    ASSERT_TRUE(run());
    struct stat st {};
    ASSERT_EQ(stat(PEN_FILE_NAME, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // 0640 differs from what the umask would give, so the second save shows that the mode is taken
    // from the existing file.
    ASSERT_EQ(chmod(PEN_FILE_NAME, 0640), 0);
    ASSERT_TRUE(run());
    ASSERT_EQ(stat(PEN_FILE_NAME, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    umask(old_umask);
}

TEST_F(LoadSaveTest, PenFileThatIsADirectoryIsNeitherLoadedNorReplaced)
{
    ASSERT_EQ(mkdir(PEN_FILE_NAME, 0755), 0);
    EXPECT_FALSE(run("12"));
    // The typed value stays in the field although the save failed.
    EXPECT_EQ(pen_field(0), "12");
    EXPECT_EQ(status_, "Cannot open file CONFIG.PEN");
    struct stat st {};
    ASSERT_EQ(stat(PEN_FILE_NAME, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}
