/*
 * Checks which file the load takes as the pen file and how the save puts it back: the spelling
 * chosen among the directory's entries, the links followed or refused, and the mode, owner and
 * inode afterwards. The name scan and the link rule are also tested by direct calls, without
 * files. The other tests lay out real files, drive the form with run() and then compare fields,
 * status row, bytes and directory listing. A run both loads and saves, so a file holding the old
 * pen beside the typed one proves both halves. The pen table is global, so loops over cases clear
 * it before each run.
 */
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pens/load_pen_table.hpp"
#include "pens/pen_file_name.hpp"
#include "pens/pen_file_save.hpp"
#include "pens/posix/pen_file_path.hpp"
#include "tests/test_support.hpp"

namespace {

class PenFileLookupTest : public PenFileTest {
protected:
    // Reads the text of the link itself without following it. A missing file or one that is no
    // link gives "(no link)", which differs from every target used here, so a link replaced by a
    // file is noticed.
    static std::string link_target(const std::string& link)
    {
        char buffer[4096];
        const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
        // readlink writes no terminating zero, so the string is built from the returned length.
        return n < 0 ? std::string("(no link)") : std::string(buffer, static_cast<std::size_t>(n));
    }
};

// Entries go into the scan in the order given, as a directory may list them in any order; the
// cases use this to put the exact name both first and last.
std::string name_for(const std::vector<std::string>& entries)
{
    PenNameScan scan;
    for (const auto& entry : entries)
        pen_name_scan_add(scan, entry);
    // The characters are copied into the returned string before this statement ends, so the caller
    // holds nothing that points into the scan's result.
    return pen_name_scan_result(scan).data();
}

}  // namespace

TEST(PenFileName, ExactNameOrTheOneOtherSpelling)
{
    // The exact name wins wherever it stands in the list. One other spelling is taken as it is,
    // but two or three are ambiguous and give config.pen again. Near misses, such as a name one
    // letter short or long, or a temporary file's name, do not count as spellings.
    const struct {
        std::vector<std::string> entries;
        const char* name;
    } cases[] = {
        {{}, "config.pen"},
        {{".", "..", "plot.dat"}, "config.pen"},
        {{"CONFIG.PEN"}, "CONFIG.PEN"},
        {{"Config.Pen", "notes"}, "Config.Pen"},
        {{"CONFIG.PEN", "config.pen"}, "config.pen"},
        {{"config.pen", "CONFIG.PEN"}, "config.pen"},
        {{"CONFIG.PEN", "Config.pen"}, "config.pen"},
        {{"CONFIG.PEN", "Config.pen", "config.PEN"}, "config.pen"},
        {{"CONFIG.PE", "CONFIG.PENS", "xCONFIG.PEN", ".config.pen.12.0", "CONFIG_PEN"}, "config.pen"},
        {{"CONFIG.PEN", "CONFIG.PEN.BAK"}, "CONFIG.PEN"},
    };
    for (const auto& c : cases) {
        std::string listed;
        for (const auto& entry : c.entries)
            listed += entry + " ";
        EXPECT_EQ(name_for(c.entries), c.name) << listed;
    }
}

TEST_F(PenFileLookupTest, AnotherSpellingIsLoadedAndWrittenBackUnderItsName)
{
    const Bytes first = with_values({{0, 3}});
    const Bytes second = with_values({{0, 8}});
    // With two other spellings neither is loaded, so the field stays blank. The save then makes a
    // third file, config.pen, holding only the typed 12, and both old files keep their bytes.
    const struct {
        const char* what;
        std::map<std::string, Bytes> files;
        const char* black;  // the field of colour 0 after the load
        std::map<std::string, Bytes> after;
    } cases[] = {
        {"one other spelling", {{"CONFIG.PEN", first}}, "03", {{"CONFIG.PEN", with_values({{0, 3}, {1, 12}})}}},
        {"exact name wins",
         {{"config.pen", first}, {"CONFIG.PEN", second}},
         "03",
         {{"config.pen", with_values({{0, 3}, {1, 12}})}, {"CONFIG.PEN", second}}},
        {"two other spellings",
         {{"CONFIG.PEN", first}, {"Config.Pen", second}},
         "  ",
         {{"CONFIG.PEN", first}, {"Config.Pen", second}, {"config.pen", with_values({{1, 12}})}}},
    };
    for (const auto& c : cases) {
        for (const auto& name : directory_names())
            unlink(name.c_str());
        for (const auto& [name, bytes] : c.files)
            write_file(name, bytes);
        // Without this the 3 loaded by an earlier case could still be in the table and show in the
        // last case, where the field must be blank.
        pen_table() = {};
        EXPECT_TRUE(run("\x1b[B"
                        "12"))
            << c.what;
        EXPECT_EQ(pen_field(0), c.black) << c.what;
        std::vector<std::string> names;
        for (const auto& [name, bytes] : c.after) {
            names.push_back(name);
            EXPECT_EQ(read_file(name), bytes) << c.what << ": " << name;
        }
        std::sort(names.begin(), names.end());
        // Comparing the whole listing also catches what the loop above cannot: a temporary file
        // left behind or a file made under another spelling.
        EXPECT_EQ(directory_names(), names) << c.what;
    }
}

TEST_F(PenFileLookupTest, LinkedFileIsReplacedInItsOwnDirectoryAndTheLinkStays)
{
    ASSERT_EQ(mkdir("pens", 0755), 0);
    write_file("pens/real.pen", with_values({{0, 5}}));
    const std::string absolute = dir_ + "/pens/real.pen";
    ASSERT_EQ(symlink(absolute.c_str(), "middle"), 0);
    // A chain: a relative link, then an absolute one.
    ASSERT_EQ(symlink("middle", "config.pen"), 0);

    struct stat pens_dir {};
    ASSERT_EQ(stat("pens", &pens_dir), 0);
    // Static because the wrapper below has to convert to a plain function pointer and so cannot
    // capture a local.
    static ino_t renamed_in = 0;
    // Notes the inode of the directory the file is renamed into, then does the real rename. A
    // failed fstat gives 0, which does not match the inode of pens.
    save_calls().renameat = [](int from_dir, const char* from, int to_dir, const char* to) {
        struct stat st {};
        renamed_in = fstat(to_dir, &st) == 0 ? st.st_ino : 0;
        return ::renameat(from_dir, from, to_dir, to);
    };

    ASSERT_TRUE(run("\x1b[B"
                    "12"));
    EXPECT_EQ(pen_field(0), "05");
    // The new file has to be renamed inside the directory of the real file, not the one holding
    // the link: a rename cannot cross file systems, and renaming over config.pen would destroy the
    // link.
    EXPECT_EQ(renamed_in, pens_dir.st_ino);
    EXPECT_EQ(read_file("pens/real.pen"), with_values({{0, 5}, {1, 12}}));
    EXPECT_EQ(link_target("config.pen"), "middle");
    EXPECT_EQ(link_target("middle"), absolute);
    EXPECT_EQ(directory_names(), (std::vector<std::string>{"config.pen", "middle", "pens"}));
    // directory_names() lists the current directory, so the test steps into pens to see that no
    // temporary file stayed there.
    std::filesystem::current_path("pens");
    EXPECT_EQ(directory_names(), std::vector<std::string>{"real.pen"});
}

TEST_F(PenFileLookupTest, RelativeLinkInASubdirectoryIsReadFromThatDirectory)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    write_file("sub/real.pen", with_values({{0, 5}}));
    // The link's text is relative to sub. Followed from config.pen, the path goes to sub/link and
    // then to sub/real.pen; taken from the working directory, real.pen would not exist.
    ASSERT_EQ(symlink("real.pen", "sub/link"), 0);
    ASSERT_EQ(symlink("sub/link", "config.pen"), 0);

    ASSERT_TRUE(run("\x1b[B"
                    "12"));
    EXPECT_EQ(pen_field(0), "05");
    EXPECT_EQ(read_file("sub/real.pen"), with_values({{0, 5}, {1, 12}}));
    EXPECT_EQ(link_target("config.pen"), "sub/link");
    EXPECT_EQ(link_target("sub/link"), "real.pen");
    EXPECT_EQ(directory_names(), (std::vector<std::string>{"config.pen", "sub"}));
    std::filesystem::current_path("sub");
    EXPECT_EQ(directory_names(), (std::vector<std::string>{"link", "real.pen"}));
}

TEST(LinkRule, SharedStickyDirectoryLetsOnlyTheUserOrItsOwnerPlantLinks)
{
    constexpr uid_t ME = 1000;
    constexpr uid_t OTHER = 2000;
    constexpr uid_t OWNER = 3000;
    // A link is refused only if three things hold together: the directory is sticky, others may
    // write to it, and the link belongs neither to the user nor to the directory's owner. In 01703
    // the last digit, 3, gives others write permission, so the link is refused; in 01775 the 5
    // does not, and group write alone changes nothing.
    const struct {
        const char* what;
        mode_t dir_mode;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        {"another user's link, shared sticky", 01777, OTHER, false},
        {"another user's, sticky, writable by others only", 01703, OTHER, false},
        {"own link", 01777, ME, true},
        {"the directory owner's link", 01777, OWNER, true},
        {"not sticky", 00777, OTHER, true},
        {"sticky, writable by the group only", 01775, OTHER, true},
        {"sticky, not writable", 01755, OTHER, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(may_follow_link(ME, c.link_owner, S_IFDIR | c.dir_mode, OWNER), c.followed) << c.what;
}

TEST_F(PenFileLookupTest, LinkInASharedStickyDirectoryIsFollowedOnlyWhereTheKernelWould)
{
    const uid_t me = geteuid();
    const Bytes stored = with_values({{0, 5}});
    ASSERT_EQ(mkdir("shared", 0755), 0);
    // The mode given to mkdir is cut by the umask, so write permission for others has to be set by
    // chmod.
    ASSERT_EQ(chmod("shared", 01777), 0);
    ASSERT_EQ(mkdir("work", 0755), 0);
    // Where the planted link stands: config.pen itself in "shared"; or, with
    // config.pen in "work" the user's own link into "shared", a link to the
    // file there, or a link there for a directory on the way to it.
    enum class Hop { FIRST, LATER, DIRECTORY };
    const struct {
        const char* what;
        Hop hop;
        uid_t dir_owner;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        {"another user's link", Hop::FIRST, me, NOBODY, false},
        {"own link", Hop::FIRST, me, me, true},
        {"the directory owner's link", Hop::FIRST, NOBODY, NOBODY, true},
        {"another user's link at the second hop", Hop::LATER, me, NOBODY, false},
        {"own link at the second hop", Hop::LATER, me, me, true},
        {"another user's link for a directory on the way", Hop::DIRECTORY, me, NOBODY, false},
        {"own link for a directory on the way", Hop::DIRECTORY, me, me, true},
    };
    for (const auto& c : cases) {
        if ((c.dir_owner != me || c.link_owner != me) && me != 0)
            continue;  // only root may give a link to another user
        const char* link = c.hop == Hop::FIRST   ? "shared/config.pen"
                           : c.hop == Hop::LATER ? "shared/middle"
                                                 : "shared/up";
        // For DIRECTORY, shared/up leads to the parent directory, so ../shared/up/real.pen, seen
        // from work, ends at the same real.pen as the other cases.
        const char* target = c.hop == Hop::DIRECTORY ? ".." : "../real.pen";
        // Clears the links of all three layouts, since the case before may have used another one.
        // Names that are not there just fail to unlink, which does no harm.
        for (const char* old : {"shared/config.pen", "shared/middle", "shared/up", "work/config.pen"})
            unlink(old);
        write_file("real.pen", stored);
        ASSERT_EQ(symlink(target, link), 0);
        // lchown changes the link itself, where chown would follow it and change real.pen. A group
        // of -1 leaves the group as it is.
        ASSERT_EQ(lchown(link, c.link_owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chown("shared", c.dir_owner, static_cast<gid_t>(-1)), 0);
        if (c.hop == Hop::LATER) {
            ASSERT_EQ(symlink("../shared/middle", "work/config.pen"), 0);
        } else if (c.hop == Hop::DIRECTORY) {
            ASSERT_EQ(symlink("../shared/up/real.pen", "work/config.pen"), 0);
        }
        std::filesystem::current_path(c.hop == Hop::FIRST ? "shared" : "work");
        pen_table() = {};
        const bool saved = run("\x1b[B"
                               "12");
        // Loads again for reading only, from the same directory as the run, because a refused link
        // is reported differently there.
        const PenLoad listed = load_pen_table(false);
        // Back to the test's directory before the checks, whose paths are relative to it.
        std::filesystem::current_path("..");

        EXPECT_EQ(saved, c.followed) << c.what;
        EXPECT_EQ(pen_field(0), c.followed ? "05" : "  ") << c.what;
        EXPECT_EQ(status_, c.followed ? "" : "Cannot open file CONFIG.PEN") << c.what;
        EXPECT_EQ(read_file("real.pen"), c.followed ? with_values({{0, 5}, {1, 12}}) : stored) << c.what;
        // One refusal, two reports: the form, which wants to write, says that it cannot open the
        // file, while the load for reading only gives UNREADABLE with EACCES.
        EXPECT_EQ(listed.result, c.followed ? PenLoadResult::LOADED : PenLoadResult::UNREADABLE) << c.what;
        EXPECT_EQ(listed.error, c.followed ? 0 : EACCES) << c.what;
        EXPECT_EQ(link_target(link), target) << c.what;
        EXPECT_EQ(directory_names(), (std::vector<std::string>{"real.pen", "shared", "work"})) << c.what;
    }
}

TEST_F(PenFileLookupTest, DanglingLinkLoadsNothingAndTheSaveMakesItsFile)
{
    ASSERT_EQ(mkdir("pens", 0755), 0);
    // Only the first target can be created. The others lack their directory, lead back to the link
    // itself or name a directory, and each of these fails the save with the same message.
    const struct {
        const char* what;
        const char* target;
        bool saved;
    } cases[] = {
        {"directory exists", "pens/new.pen", true},
        {"directory missing", "nowhere/new.pen", false},
        {"link to itself", "config.pen", false},
        {"link to a directory name", "pens/", false},
    };
    for (const auto& c : cases) {
        unlink("config.pen");
        ASSERT_EQ(symlink(c.target, "config.pen"), 0);
        pen_table() = {};
        EXPECT_EQ(run("42"), c.saved) << c.what;
        // The 42 goes to colour 0, the first field; colour 1 stays blank because there was nothing
        // to load.
        EXPECT_EQ(pen_field(1), "  ") << c.what;
        EXPECT_EQ(status_, c.saved ? "" : "Cannot open file CONFIG.PEN") << c.what;
        // The save makes the file the link names and must not put a regular file in the link's
        // place.
        EXPECT_EQ(link_target("config.pen"), c.target) << c.what;
        if (c.saved) {
            EXPECT_EQ(read_file(c.target), with_values({{0, 42}})) << c.what;
        }
        EXPECT_EQ(directory_names(), (std::vector<std::string>{"config.pen", "pens"})) << c.what;
    }
}

TEST_F(PenFileLookupTest, WhatIsNoRegularFileIsNeitherLoadedNorReplaced)
{
    const struct {
        const char* what;
        // ASSERT_EQ returns from the function it stands in and needs that function to return void,
        // as these do.
        void (*make)();
        mode_t type;
    } cases[] = {
        {"directory", [] { ASSERT_EQ(mkdir("config.pen", 0755), 0); }, S_IFDIR},
        // Opening a FIFO for writing with no reader would wait forever.
        {"FIFO", [] { ASSERT_EQ(mkfifo("config.pen", 0666), 0); }, S_IFIFO},
        {"socket",
         [] {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, "config.pen");
             // bind creates the socket's file, and closing the descriptor does not remove it, so
             // it is still there for the run.
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
         },
         S_IFSOCK},
        {"link to a device", [] { ASSERT_EQ(symlink("/dev/null", "config.pen"), 0); }, S_IFCHR},
    };
    for (const auto& c : cases) {
        // Removes a directory as well as a file, and of a link only the link, so /dev/null is not
        // touched.
        std::filesystem::remove_all("config.pen");
        c.make();
        pen_table() = {};
        EXPECT_FALSE(run("12")) << c.what;
        // The typed pen stays in its field although the save was refused.
        EXPECT_EQ(pen_field(0), "12") << c.what;
        EXPECT_EQ(pen_field(1), "  ") << c.what;
        EXPECT_EQ(status_, "Cannot open file CONFIG.PEN") << c.what;
        struct stat st {};
        // stat follows the link, so the last case sees the type of the device behind it.
        ASSERT_EQ(stat("config.pen", &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.what;
        EXPECT_EQ(directory_names(), std::vector<std::string>{"config.pen"}) << c.what;
    }
}

TEST_F(PenFileLookupTest, ReplacementKeepsTheModeButNotHardLinks)
{
    const Bytes stored = with_values({{0, 6}});
    write_file("config.pen", stored);
    // Both names now share one inode. A rewrite in place would change backup.pen too; a
    // replacement leaves it with the old bytes.
    ASSERT_EQ(link("config.pen", "backup.pen"), 0);
    // The set-group-ID bit is included to show that more than the nine permission bits is carried
    // over to the new file.
    ASSERT_EQ(chmod("config.pen", 02640), 0);
    struct stat before {};
    ASSERT_EQ(stat("config.pen", &before), 0);

    ASSERT_TRUE(run("\x1b[B"
                    "07"));
    struct stat after {};
    ASSERT_EQ(stat("config.pen", &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 02640u);
    // A different inode proves that a new file took the name, and its link count of 1 that
    // backup.pen was left with the old one.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 6}, {1, 7}}));
    EXPECT_EQ(read_file("backup.pen"), stored);
}

TEST_F(PenFileLookupTest, ReplacementKeepsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, the only user who may give a file to another";
    write_file("config.pen", with_values({{0, 6}}));
    ASSERT_EQ(chown("config.pen", NOBODY, NOBODY), 0);
    ASSERT_EQ(chmod("config.pen", 0640), 0);
    ASSERT_TRUE(run("\x1b[B"
                    "07"));
    struct stat after {};
    ASSERT_EQ(stat("config.pen", &after), 0);
    // The save runs as root here, so a new file would belong to root unless its owner and group
    // were set to those of the old one.
    EXPECT_EQ(after.st_uid, NOBODY);
    EXPECT_EQ(after.st_gid, NOBODY);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 6}, {1, 7}}));
}

// A mode the system does not give the new file although asked to (a kernel
// may drop a bit it will not grant): the old file is rewritten in place
// instead of being replaced by one with another mode.
TEST_F(PenFileLookupTest, ModeTheNewFileDidNotGetIsKeptByARewriteInPlace)
{
    write_file("config.pen", with_values({{0, 6}}));
    ASSERT_EQ(chmod("config.pen", 0660), 0);
    struct stat before {};
    ASSERT_EQ(stat("config.pen", &before), 0);
    // The new file, alone among the files, reports its group's write bit gone.
    save_calls().fstat = [](int fd, struct stat* st) {
        // The real call comes first, and only its answer is altered: for the new file, a mode of
        // 0660 is reported as 0640.
        const int result = ::fstat(fd, st);
        std::array<char, PATH_MAX> path{};
        // fstat gets only a descriptor number. On Linux this link gives the path of the open file,
        // which tells the new file from the others.
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        // One byte is held back, so the zero-filled array stays terminated. The text searched for
        // has a dot after the slash, so the path of config.pen itself does not match.
        if (result == 0 && readlink(link.c_str(), path.data(), path.size() - 1) > 0 &&
            std::string_view(path.data()).find("/.config.pen.") != std::string_view::npos)
            st->st_mode &= ~mode_t{S_IWGRP};
        return result;
    };
    ASSERT_TRUE(run("\x1b[B"
                    "07"));
    // Falling back to a rewrite counts as a successful save and leaves no message.
    EXPECT_EQ(status_, "");
    struct stat after {};
    ASSERT_EQ(stat("config.pen", &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 6}, {1, 7}}));
    EXPECT_EQ(directory_names(), std::vector<std::string>{"config.pen"});
}

TEST_F(PenFileLookupTest, TempFileLeftByAKilledRunIsPassedOver)
{
    // A temporary file a killed run left: it is neither read nor removed.
    const std::string stale = ".config.pen." + std::to_string(getpid()) + ".0";
    // The 77 is used nowhere else in this test, so it would stand out if the leftover were loaded
    // or copied.
    const Bytes leftover = with_values({{0, 77}});
    write_file(stale, leftover);

    ASSERT_TRUE(run("15"));
    EXPECT_EQ(pen_field(1), "  ");
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 15}}));
    EXPECT_EQ(read_file(stale), leftover);
    // The leftover's name carries this process's own number, so it may clash with the save's own
    // temporary name; the save must still succeed and add no other file.
    EXPECT_EQ(directory_names(), (std::vector<std::string>{stale, "config.pen"}));

    ASSERT_TRUE(run("\x1b[B"
                    "09"));
    EXPECT_EQ(pen_field(0), "15");
    EXPECT_EQ(read_file("config.pen"), with_values({{0, 15}, {1, 9}}));
    EXPECT_EQ(read_file(stale), leftover);
}
