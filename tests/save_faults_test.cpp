#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"
#include "form/form_layout.hpp"
#include "form/save_pen_table.hpp"
#include "pens/pen_file_name.hpp"
#include "pens/pen_table.hpp"
#include "pens/posix/save_calls.hpp"
#include "tests/test_support.hpp"

namespace {

const Bytes STORED = with_values({{0, 4}, {7, 11}, {15, 9}});
// STORED with 12 typed over colour 0, which every run below does.
const Bytes STORED_SAVED = with_values({{0, 12}, {7, 11}, {15, 9}});
const std::string TYPED = "12";

// STORED, then filler up to `size` bytes.
Bytes stored_padded_to(std::size_t size)
{
    Bytes bytes = STORED;
    bytes.resize(size, 0xEE);
    return bytes;
}
const Bytes FORTY = stored_padded_to(40);
const Bytes THREE = {0x05, 0x00, 0x07};
const Bytes THREE_SAVED = with_values({{0, 12}, {1, 7}});
// Another user's file, whose group number differs from its user number.
constexpr uid_t OTHER_USER = 1234;
constexpr gid_t OTHER_GROUP = 5678;

// What the pen file should be after a run.
enum class After { SAVED, NOT_OPENED, UNCHANGED, NOT_SYNCED, DAMAGED };

struct Expected {
    After after = After::SAVED;
    int error = 0;
    Bytes file{};  // set only where the content is neither the old nor the new
};

std::string message_for(const Expected& e)
{
    const std::string reason = std::strerror(e.error);
    switch (e.after) {
    case After::SAVED: return "";
    case After::NOT_OPENED: return "Cannot open file CONFIG.PEN";
    case After::UNCHANGED: return "Cannot write file CONFIG.PEN: " + reason;
    case After::NOT_SYNCED: return "CONFIG.PEN replaced, but not synced to disk: " + reason;
    case After::DAMAGED: return "CONFIG.PEN may be damaged: " + reason;
    }
    return "?";
}

bool holds_new_content(After after)
{
    return after == After::SAVED || after == After::NOT_SYNCED;
}

// One way into the save: the old file (if any), its name and what stands
// around it.
struct SavePath {
    const char* what;
    const char* name;
    bool exists;
    Bytes old;
    Bytes saved;                     // the file after a save
    const char* field7;              // colour 7's field once loaded
    bool directory_refuses = false;  // no new file can be made beside it
    bool foreign_owner = false;      // owned by another user (needs root)
    bool full_sync = false;          // the system has a sync past the drive's cache
    std::string calls = "";          // every call its save must make, in order (see below)
    bool sparse = false;             // the old file has no block of its own yet
};

// The calls of each way of saving, fixed here rather than taken from a clean
// run: a fault that drops a call (the directory's sync, say) then shows as a
// clean run that differs, and the rows that fail that call are still made.
// The lock on the directory, then the old file looked at for a change since the load.
const std::string OPEN_OLD =
    "openat(dir) flock(dir) fstatat(pen) openat(pen) fstat(pen) pread(pen) getentropy openat(temp) ";
const std::string KEEP_MODE = "fstat(temp) fchmod(temp) fstat(temp) ";
const std::string REPLACE = "pwrite(temp) fsync(temp) close(temp) renameat fsync(dir) ";
const std::string IN_PLACE = "pread(pen) pread(pen) pwrite(pen) fsync(pen) close(pen) close(dir)";
const std::string BY_RENAME = OPEN_OLD + KEEP_MODE + REPLACE + "close(pen) close(dir)";
const std::string FIRST_SAVE = "openat(dir) flock(dir) fstatat(pen) getentropy openat(temp) " + REPLACE + "close(dir)";

const SavePath PATHS[] = {
    {"by rename", PEN_FILE_NAME, true, STORED, STORED_SAVED, "11", false, false, false, BY_RENAME},
    {"in place", PEN_FILE_NAME, true, STORED, STORED_SAVED, "11", true, false, false, OPEN_OLD + IN_PLACE},
    {"first save", PEN_FILE_NAME, false, {}, with_values({{0, 12}}), "  ", false, false, false, FIRST_SAVE},
    {"CONFIG.PEN", "CONFIG.PEN", true, STORED, STORED_SAVED, "11", false, false, false, BY_RENAME},
    {"40-byte file by rename", PEN_FILE_NAME, true, FORTY, STORED_SAVED, "11", false, false, false, BY_RENAME},
    {"40-byte file in place", PEN_FILE_NAME, true, FORTY, STORED_SAVED, "11", true, false, false,
     OPEN_OLD + "pread(pen) pread(pen) pwrite(pen) fsync(pen) ftruncate(pen) fsync(pen) close(pen) close(dir)"},
    {"3-byte file in place", PEN_FILE_NAME, true, THREE, THREE_SAVED, "00", true, false, false, OPEN_OLD + IN_PLACE},
    {"another user's file", PEN_FILE_NAME, true, STORED, STORED_SAVED, "11", false, true, false,
     OPEN_OLD + "fstat(temp) fchown(temp) fchmod(temp) fstat(temp) " + REPLACE + "close(pen) close(dir)"},
    {"with a full sync", PEN_FILE_NAME, true, STORED, STORED_SAVED, "11", false, false, true,
     OPEN_OLD + KEEP_MODE + "pwrite(temp) full_sync(temp) close(temp) renameat full_sync(dir) close(pen) close(dir)"},
};

// A fault: the nth call (from 1) of `call` fails with `error`, or with SHORT
// moves 10 bytes and reports just those.
constexpr int SHORT = -1;
struct Fault {
    std::string call;
    int nth;
    int error;
};

// Every call of the save goes through here, logged as "call(what it works
// on)": the pen file, the new file beside it ("temp") or the directory.
struct Recorder {
    std::vector<Fault> faults;
    std::map<std::string, int> counts;
    std::vector<Fault> trace;  // each call, with the error it was given
    bool directory_refuses = false;
    ino_t pen_inode = 0;
    std::uint64_t entropy = 0;  // given to the first `fixed_entropy` calls
    int fixed_entropy = 0;
    mode_t temp_mode = 0;                    // the new file's as it was created, before its mode is set
    const char* link_after_check = nullptr;  // swapped in for the pen file once it has been looked at
};
Recorder recorder;

int injected(const std::string& call)
{
    const int nth = ++recorder.counts[call];
    int error = 0;
    for (const Fault& f : recorder.faults)
        if (f.call == call && f.nth == nth)
            error = f.error;
    recorder.trace.push_back({call, nth, error});
    return error;
}

std::string role_of(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return "?";
    if (S_ISDIR(st.st_mode))
        return "dir";
    return recorder.pen_inode != 0 && st.st_ino == recorder.pen_inode ? "pen" : "temp";
}

bool is_temp_name(const char* name)
{
    return std::strncmp(name, ".config.pen.", 12) == 0;
}

template <typename Result>
Result fail_with(int error)
{
    errno = error;
    return -1;
}

SaveCalls recording_calls(bool full_sync)
{
    SaveCalls c = save_calls();
    c.openat = [](int dir, const char* name, int flags, mode_t mode) {
        const char* role = is_temp_name(name) ? "temp" : (flags & O_DIRECTORY) != 0 ? "dir" : "pen";
        if (const int e = injected(std::string("openat(") + role + ")"); e != 0)
            return fail_with<int>(e);
        if (recorder.directory_refuses && is_temp_name(name))
            return fail_with<int>(EACCES);
        const int fd = ::openat(dir, name, flags, mode);
        struct stat st {};
        if (fd >= 0 && is_temp_name(name) && ::fstat(fd, &st) == 0)
            recorder.temp_mode = st.st_mode & 07777;
        return fd;
    };
    c.fstatat = [](int dir, const char* name, struct stat* st, int flags) {
        if (const int e = injected("fstatat(pen)"); e != 0)
            return fail_with<int>(e);
        const int result = ::fstatat(dir, name, st, flags);
        // In one step, as a rename over the file would.
        if (recorder.link_after_check != nullptr) {
            if (::symlinkat(recorder.link_after_check, dir, "link.new") != 0 ||
                ::renameat(dir, "link.new", dir, name) != 0)
                ADD_FAILURE() << "cannot swap a link in for " << name;
            recorder.link_after_check = nullptr;
        }
        return result;
    };
    c.fstat = [](int fd, struct stat* st) {
        if (const int e = injected("fstat(" + role_of(fd) + ")"); e != 0)
            return fail_with<int>(e);
        return ::fstat(fd, st);
    };
    c.fchown = [](int fd, uid_t owner, gid_t group) {
        if (const int e = injected("fchown(" + role_of(fd) + ")"); e != 0)
            return fail_with<int>(e);
        return ::fchown(fd, owner, group);
    };
    c.fchmod = [](int fd, mode_t mode) {
        if (const int e = injected("fchmod(" + role_of(fd) + ")"); e != 0)
            return fail_with<int>(e);
        return ::fchmod(fd, mode);
    };
    c.pread = [](int fd, void* bytes, std::size_t count, off_t offset) -> ssize_t {
        const int e = injected("pread(" + role_of(fd) + ")");
        if (e == SHORT)
            return ::pread(fd, bytes, std::min<std::size_t>(count, 10), offset);
        if (e != 0)
            return fail_with<ssize_t>(e);
        return ::pread(fd, bytes, count, offset);
    };
    c.pwrite = [](int fd, const void* bytes, std::size_t count, off_t offset) -> ssize_t {
        const int e = injected("pwrite(" + role_of(fd) + ")");
        if (e == SHORT)
            return ::pwrite(fd, bytes, std::min<std::size_t>(count, 10), offset);
        if (e != 0)
            return fail_with<ssize_t>(e);
        return ::pwrite(fd, bytes, count, offset);
    };
    c.ftruncate = [](int fd, off_t size) {
        if (const int e = injected("ftruncate(" + role_of(fd) + ")"); e != 0)
            return fail_with<int>(e);
        return ::ftruncate(fd, size);
    };
    c.fsync = [](int fd) {
        if (const int e = injected("fsync(" + role_of(fd) + ")"); e != 0)
            return fail_with<int>(e);
        return ::fsync(fd);
    };
    // Linux has no sync past the drive's cache; fsync stands in for it.
    c.full_sync = nullptr;
    if (full_sync)
        c.full_sync = [](int fd) {
            if (const int e = injected("full_sync(" + role_of(fd) + ")"); e != 0)
                return fail_with<int>(e);
            return ::fsync(fd);
        };
    c.close = [](int fd) {
        const int e = injected("close(" + role_of(fd) + ")");
        const int result = ::close(fd);
        return e != 0 ? fail_with<int>(e) : result;
    };
    c.renameat = [](int from_dir, const char* from, int to_dir, const char* to) {
        if (const int e = injected("renameat"); e != 0)
            return fail_with<int>(e);
        return ::renameat(from_dir, from, to_dir, to);
    };
    c.unlinkat = [](int dir, const char* name, int flags) {
        if (const int e = injected("unlinkat(temp)"); e != 0)
            return fail_with<int>(e);
        return ::unlinkat(dir, name, flags);
    };
    c.flock = [](int fd, int operation) {
        if (const int e = injected("flock(" + role_of(fd) + ")"); e != 0)
            return fail_with<int>(e);
        return ::flock(fd, operation);
    };
    c.getentropy = [](void* bytes, std::size_t count) {
        if (const int e = injected("getentropy"); e != 0)
            return fail_with<int>(e);
        if (recorder.fixed_entropy > 0 && count == sizeof recorder.entropy) {
            --recorder.fixed_entropy;
            std::memcpy(bytes, &recorder.entropy, count);
            return 0;
        }
        return ::getentropy(bytes, count);
    };
    return c;
}

struct FileState {
    bool exists = false;
    Bytes bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

FileState file_state(const char* name)
{
    FileState state;
    struct stat st {};
    if (lstat(name, &st) != 0)
        return state;
    state.exists = true;
    state.mode = st.st_mode & 07777;
    state.owner = st.st_uid;
    state.group = st.st_gid;
    return state;
}

class SaveFaultsTest : public PenFileTest {
protected:
    void SetUp() override
    {
        PenFileTest::SetUp();
        old_umask_ = umask(022);
    }

    void TearDown() override
    {
        umask(old_umask_);
        if (mounted_) {
            std::filesystem::current_path("/");
            umount2(dir_.c_str(), MNT_DETACH);
        }
        PenFileTest::TearDown();
    }

    // An empty directory holding `path`'s old file, of mode 0640 so that a
    // new file left at its own mode shows.
    void set_up(const SavePath& path, mode_t mode = 0640)
    {
        for (const std::string& name : directory_names())
            ASSERT_EQ(unlink(name.c_str()), 0) << name;
        recorder = Recorder{};
        pen_table() = {};
        if (path.exists) {
            write_file(path.name, path.sparse ? Bytes{} : path.old);
            if (path.sparse) {
                ASSERT_EQ(truncate(path.name, static_cast<off_t>(path.old.size())), 0);
            }
            ASSERT_EQ(chmod(path.name, mode), 0);
            if (path.foreign_owner) {
                ASSERT_EQ(chown(path.name, OTHER_USER, OTHER_GROUP), 0);
            }
            struct stat st {};
            ASSERT_EQ(stat(path.name, &st), 0);
            recorder.pen_inode = st.st_ino;
        }
        recorder.directory_refuses = path.directory_refuses;
        save_calls() = recording_calls(path.full_sync);
        before_ = file_state(path.name);
        before_.bytes = path.old;
    }

    // Holds the run that just ended to `expected`: the exit, row 24, the
    // field loaded, and the file's bytes, mode, owner and name, nothing beside.
    void check(const std::string& what, const SavePath& path, bool saved, const std::string& field7,
               const std::string& status, const Expected& expected)
    {
        save_calls() = saved_calls_;
        EXPECT_EQ(saved, expected.after == After::SAVED) << what;
        EXPECT_EQ(status, message_for(expected)) << what;
        EXPECT_EQ(field7, path.field7) << what;
        check_file(what, path, expected);
    }

    // The file's bytes, mode, owner and name, and nothing beside it.
    void check_file(const std::string& what, const SavePath& path, const Expected& expected)
    {
        const bool has_file = path.exists || holds_new_content(expected.after);
        EXPECT_EQ(directory_names(), has_file ? std::vector<std::string>{path.name} : std::vector<std::string>{})
            << what;
        if (!has_file)
            return;
        FileState after = file_state(path.name);
        after.bytes = read_file(path.name);
        FileState wanted = before_;
        if (!path.exists) {
            wanted = {true, {}, 0644, geteuid(), getegid()};
        }
        wanted.bytes = !expected.file.empty()              ? expected.file
                       : holds_new_content(expected.after) ? path.saved
                                                           : path.old;
        EXPECT_EQ(after.bytes, wanted.bytes) << what;
        EXPECT_EQ(after.mode, wanted.mode) << what;
        EXPECT_EQ(after.owner, wanted.owner) << what;
        EXPECT_EQ(after.group, wanted.group) << what;
    }

    // Runs the save of `path` with `faults` and checks it.
    void run_and_check(const std::string& what, const SavePath& path, const std::vector<Fault>& faults,
                       const Expected& expected)
    {
        set_up(path);
        recorder.faults = faults;
        const bool saved = run(TYPED);
        check(what, path, saved, pen_field(7), status_, expected);
    }

    static bool path_can_run(const SavePath& path) { return !path.foreign_owner || geteuid() == 0; }

    // A file system of one page over the test directory, seen by this
    // process and its children only. False where mounts are not permitted.
    bool mount_tiny_file_system()
    {
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=4k,mode=0700") != 0)
            return false;
        mounted_ = true;
        std::filesystem::current_path(dir_);
        return true;
    }

    FileState before_;
    mode_t old_umask_ = 0;
    bool mounted_ = false;
};

// The calls of `list`, each with its count so far.
std::vector<Fault> calls_of(const std::string& list)
{
    std::vector<Fault> calls;
    std::map<std::string, int> counts;
    std::istringstream in(list);
    for (std::string call; in >> call;)
        calls.push_back({call, ++counts[call], 0});
    return calls;
}

std::string names_of(const std::vector<Fault>& calls)
{
    std::string text;
    for (const Fault& f : calls)
        text += (text.empty() ? "" : " ") + f.call;
    return text;
}

std::string describe(const SavePath& path, const std::vector<Fault>& faults)
{
    std::string text = path.what;
    for (const Fault& f : faults)
        text += ", " + f.call + " #" + std::to_string(f.nth) + " fails with " +
                (f.error == SHORT ? std::string("a short count") : std::string(strerrorname_np(f.error)));
    return text;
}

// The rule each generated row is held to, from what the save promises rather
// than from how it is built:
// - EINTR is retried, so the save succeeds.
// - A close loses nothing once the content is synced (and the directory's
//   close comes after everything); the random source has the clock behind
//   it. Both leave the save to succeed.
// - The directory, or the pen file itself, cannot be opened or looked at:
//   "Cannot open file", nothing touched.
// - The new file cannot be made: where the directory refuses it (EACCES,
//   EPERM, or ENOSPC or EDQUOT beside an old file whose block is there to
//   rewrite), the old file is rewritten in place, and the save succeeds; with
//   no old file it is "Cannot open file". Any other reason fails the save,
//   nothing touched.
// - The new file cannot be written or synced for lack of room (ENOSPC,
//   EDQUOT): the old file is rewritten in place, and the save succeeds; with
//   no old file the save fails, nothing touched.
// - The lock fails (but for EINTR, retried): no save, nothing touched.
// - The new file cannot be given the old one's mode and owner: rewritten in
//   place instead, the save succeeds.
// - The directory's sync after the rename: the new content is there, not
//   known to be on disk.
// - Anything else (a write, a sync or the rename; in place, reading the old
//   content, writing, syncing or cutting the new): nothing is changed, the
//   old content being put back where it was already overwritten.
Expected expected_for(const SavePath& path, const Fault& fault)
{
    const std::string& call = fault.call;
    const int e = fault.error;
    if (e == EINTR || call.rfind("close(", 0) == 0 || call == "getentropy")
        return {After::SAVED};
    // Refused the pen file for reading and writing, the save takes it as one
    // the user may write but not read: it can be replaced, not rewritten in
    // place with its old content kept.
    if (call == "openat(pen)" && e == EACCES)
        return path.directory_refuses ? Expected{After::UNCHANGED, EACCES} : Expected{After::SAVED};
    if (call == "openat(dir)" || call == "fstatat(pen)" || call == "openat(pen)" || call == "fstat(pen)")
        return {After::NOT_OPENED, e};
    const bool no_room = e == ENOSPC || e == EDQUOT;
    if (call == "openat(temp)") {
        const bool refused = e == EACCES || e == EPERM || (no_room && path.exists);
        if (!refused)
            return {After::UNCHANGED, e};
        return path.exists ? Expected{After::SAVED} : Expected{After::NOT_OPENED, e};
    }
    if (call == "fstat(temp)" || call == "fchown(temp)" || call == "fchmod(temp)")
        return {After::SAVED};
    if ((call == "pwrite(temp)" || call == "fsync(temp)" || call == "full_sync(temp)") && no_room)
        return path.exists ? Expected{After::SAVED} : Expected{After::UNCHANGED, e};
    if (call == "fsync(dir)" || call == "full_sync(dir)")
        return {After::NOT_SYNCED, e};
    return {After::UNCHANGED, e};
}

}  // namespace

TEST_F(SaveFaultsTest, EveryCallOfEverySaveFailingTellsTheTruth)
{
    const int errors[] = {EIO, ENOSPC, EDQUOT, EACCES, EPERM, EINTR};
    for (const SavePath& path : PATHS) {
        if (!path_can_run(path))
            continue;
        // A run without faults makes the calls of its path, which are then
        // failed one at a time.
        set_up(path);
        const bool clean_run = run(TYPED);
        const Recorder clean = recorder;
        check(std::string(path.what) + ", no fault", path, clean_run, pen_field(7), status_, {After::SAVED});
        EXPECT_EQ(names_of(clean.trace), path.calls) << path.what;
        // Nobody else may read the new content before it has the old mode;
        // a first file is made as the umask says.
        const mode_t created = path.directory_refuses ? 0 : path.exists ? 0600 : 0644;
        EXPECT_EQ(clean.temp_mode, created) << path.what;
        for (const Fault& call : calls_of(path.calls)) {
            for (const int error : errors) {
                const Fault fault{call.call, call.nth, error};
                run_and_check(describe(path, {fault}), path, {fault}, expected_for(path, fault));
            }
        }
    }
}

TEST_F(SaveFaultsTest, FaultsThatComeInPairsOrWithLimitsTellTheTruth)
{
    const SavePath& by_rename = PATHS[0];
    const SavePath& in_place = PATHS[1];
    const SavePath& forty_in_place = PATHS[5];
    const SavePath& three_in_place = PATHS[6];
    const SavePath& full_sync = PATHS[8];
    SavePath sparse = {"sparse file", PEN_FILE_NAME, true, Bytes(32, 0), with_values({{0, 12}}), "00"};
    sparse.sparse = true;
    // The largest file rewritten in place, and one byte more.
    const SavePath four_kib = {
        "4096-byte file in place", PEN_FILE_NAME, true, stored_padded_to(4096), STORED_SAVED, "11", true};
    const SavePath past_four_kib = {
        "4097-byte file in place", PEN_FILE_NAME, true, stored_padded_to(4097), STORED_SAVED, "11", true};
    Bytes mixed = STORED_SAVED;
    std::copy(STORED.begin() + 10, STORED.end(), mixed.begin() + 10);
    const struct {
        const SavePath& path;
        std::vector<Fault> faults;
        Expected expected;
        rlim_t size_limit = 0;        // RLIMIT_FSIZE, or 0 for none
        const char* also_calls = "";  // a call the run must have made
    } rows[] = {
        // A failure while the old content is read, then one of the write or
        // the sync: nothing is written, nothing needs putting back.
        {in_place, {{"pread(pen)", 2, EIO}, {"pwrite(pen)", 1, EIO}}, {After::UNCHANGED, EIO}},
        {in_place, {{"pread(pen)", 2, EIO}, {"fsync(pen)", 1, EIO}}, {After::UNCHANGED, EIO}},
        {in_place, {{"fstat(pen)", 1, EIO}, {"pwrite(pen)", 1, ENOSPC}}, {After::NOT_OPENED, EIO}},
        {forty_in_place,
         {{"pread(pen)", 2, SHORT}, {"pread(pen)", 3, EIO}, {"ftruncate(pen)", 1, EIO}},
         {After::UNCHANGED, EIO}},
        // The sync after the cut fails; the old content goes back in pieces.
        {forty_in_place, {{"fsync(pen)", 2, EIO}, {"pwrite(pen)", 2, SHORT}}, {After::UNCHANGED, EIO}},
        // A write cut short by an I/O error, for each length of old file.
        {in_place, {{"pwrite(pen)", 1, SHORT}, {"pwrite(pen)", 2, EIO}}, {After::UNCHANGED, EIO}},
        {forty_in_place, {{"pwrite(pen)", 1, SHORT}, {"pwrite(pen)", 2, EIO}}, {After::UNCHANGED, EIO}},
        {three_in_place, {{"pwrite(pen)", 1, SHORT}, {"pwrite(pen)", 2, EIO}}, {After::UNCHANGED, EIO}},
        // The old content cannot go back: what the file holds is not known.
        {in_place,
         {{"pwrite(pen)", 1, SHORT}, {"pwrite(pen)", 2, EIO}, {"pwrite(pen)", 3, EIO}},
         {After::DAMAGED, EIO, mixed}},
        {in_place, {{"fsync(pen)", 1, EIO}, {"fsync(pen)", 2, EIO}}, {After::DAMAGED, EIO, STORED}},
        // File size limits, alone and with no descriptor left for a new file.
        {by_rename, {}, {After::UNCHANGED, EFBIG}, 16},
        {by_rename, {{"openat(temp)", 1, EMFILE}}, {After::UNCHANGED, EMFILE}, 10},
        {in_place, {{"openat(temp)", 1, EMFILE}}, {After::UNCHANGED, EMFILE}, 10},
        {in_place, {}, {After::UNCHANGED, EFBIG}, 10},
        // The new content fits below the limit, the old one put back would not.
        {forty_in_place, {}, {After::UNCHANGED, EFBIG}, 36},
        // The directory's sync after the rename.
        {by_rename, {{"close(temp)", 1, EIO}, {"fsync(dir)", 1, EIO}}, {After::NOT_SYNCED, EIO}},
        {by_rename, {{"fsync(dir)", 1, EINTR}, {"fsync(dir)", 2, EIO}}, {After::NOT_SYNCED, EIO}},
        // A pen file the user may neither read nor write; one only written,
        // whose new file cannot be given its mode.
        {by_rename, {{"openat(pen)", 1, EACCES}, {"openat(pen)", 2, EACCES}}, {After::NOT_OPENED}},
        {by_rename, {{"openat(pen)", 1, EACCES}, {"fchmod(temp)", 1, EPERM}}, {After::UNCHANGED, EACCES}},
        {by_rename, {{"renameat", 1, EXDEV}}, {After::UNCHANGED, EXDEV}},
        // No room for a new file, and the old one has no block to rewrite.
        {sparse, {{"openat(temp)", 1, ENOSPC}}, {After::UNCHANGED, ENOSPC}},
        {sparse, {{"openat(temp)", 1, EACCES}}, {After::SAVED}},
        {by_rename, {{"renameat", 1, EBUSY}}, {After::UNCHANGED, EBUSY}},
        {four_kib, {}, {After::SAVED}, 0, "ftruncate(pen)"},
        {past_four_kib, {}, {After::UNCHANGED, EACCES}},
        // A file system without the full sync gets fsync instead.
        {full_sync, {{"full_sync(temp)", 1, ENOTSUP}, {"full_sync(dir)", 1, EINVAL}}, {After::SAVED}, 0, "fsync(dir)"},
        {by_rename, {{"getentropy", 1, ENOSYS}}, {After::SAVED}, 0, "renameat"},
        // A file system without locks: the save goes on without one.
        {by_rename, {{"flock(dir)", 1, ENOLCK}}, {After::SAVED}, 0, "renameat"},
        {in_place, {{"flock(dir)", 1, EOPNOTSUPP}}, {After::SAVED}, 0, "pwrite(pen)"},
        // The look for a change since the load, cut short, reads on.
        {by_rename, {{"pread(pen)", 1, SHORT}}, {After::SAVED}, 0, "renameat"},
        // No room for the new file's bytes, and none for the rewrite in place
        // either: the old bytes go back.
        {by_rename, {{"pwrite(temp)", 1, ENOSPC}, {"pwrite(pen)", 1, ENOSPC}}, {After::UNCHANGED, ENOSPC}},
        {sparse, {{"pwrite(temp)", 1, EDQUOT}}, {After::UNCHANGED, EDQUOT}},
    };
    // Beyond the file size limit a write must fail, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& row : rows) {
        const std::string what = describe(row.path, row.faults);
        set_up(row.path);
        recorder.faults = row.faults;
        rlimit old_limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        if (row.size_limit != 0) {
            const rlimit limit{row.size_limit, old_limit.rlim_max};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        const bool saved = run(TYPED);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
        const std::vector<Fault> trace = recorder.trace;
        check(what, row.path, saved, pen_field(7), status_, row.expected);
        if (*row.also_calls != '\0') {
            EXPECT_TRUE(
                std::any_of(trace.begin(), trace.end(), [&](const Fault& f) { return f.call == row.also_calls; }))
                << what << ": no " << row.also_calls;
        }
    }
}

// A pen file swapped for a link between the look at it and its open, as
// someone else sharing the directory could, is not followed: the link and its
// target are left as they are.
TEST_F(SaveFaultsTest, ALinkSwappedInAfterTheCheckIsNotFollowed)
{
    for (const SavePath* path : {&PATHS[0], &PATHS[1]}) {
        set_up(*path);
        write_file("target", FORTY);
        recorder.link_after_check = "target";
        const bool saved = run(TYPED);
        save_calls() = saved_calls_;
        EXPECT_FALSE(saved) << path->what;
        EXPECT_EQ(status_, "Cannot open file CONFIG.PEN") << path->what;
        EXPECT_EQ(read_file("target"), FORTY) << path->what;
        std::error_code error;
        EXPECT_EQ(std::filesystem::read_symlink(PEN_FILE_NAME, error), "target") << path->what;
        EXPECT_EQ(directory_names(), (std::vector<std::string>{PEN_FILE_NAME, "target"})) << path->what;
    }
}

TEST_F(SaveFaultsTest, StaleTemporaryFilesOfTheSamePidArePassedOver)
{
    // A killed run of the same pid (1, in a container) left names of every
    // kind, one of them the very name this run draws first, twice.
    const std::uint64_t drawn = 0x0123456789abcdef;
    std::vector<std::string> stale;
    char name[64];
    std::snprintf(name, sizeof name, ".config.pen.%ld.%016llx", static_cast<long>(getpid()),
                  static_cast<unsigned long long>(drawn));
    stale.emplace_back(name);
    for (unsigned n = 0; n < 100; ++n) {
        stale.push_back(".config.pen." + std::to_string(getpid()) + "." + std::to_string(n));
        std::snprintf(name, sizeof name, ".config.pen.%ld.%016x", static_cast<long>(getpid()), n);
        stale.emplace_back(name);
    }
    set_up(PATHS[0]);
    for (const std::string& s : stale)
        write_file(s, Bytes{0x55});
    recorder.entropy = drawn;
    recorder.fixed_entropy = 2;
    ASSERT_TRUE(run(TYPED));
    save_calls() = saved_calls_;
    EXPECT_EQ(status_, "");
    EXPECT_EQ(recorder.counts["openat(temp)"], 3);
    EXPECT_EQ(read_file(PEN_FILE_NAME), STORED_SAVED);
    std::vector<std::string> names = stale;
    names.emplace_back(PEN_FILE_NAME);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(directory_names(), names);
    for (const std::string& s : stale)
        EXPECT_EQ(read_file(s), Bytes{0x55}) << s;
}

namespace {

// The field is the two characters after the first bar of its row, which the
// text copy writes in UTF-8.
std::string field_of(const ProgramRun& run, int color)
{
    const std::size_t row = static_cast<std::size_t>(FIRST_FIELD_ROW + color);
    if (row >= run.rows.size())
        return "?";
    const std::string bar = "\xE2\x95\x91";
    const std::size_t at = run.rows[row].find(bar);
    return at == std::string::npos ? "?" : run.rows[row].substr(at + bar.size(), 2);
}

}  // namespace

TEST_F(SaveFaultsTest, TheProgramUnderRealLimitsAndFileSystemsTellsTheTruth)
{
    enum class Disk { AS_IT_IS, FULL, READ_ONLY };
    const SavePath& by_rename = PATHS[0];
    const struct {
        const char* what;
        Disk disk;               // the tmpfs rows come last: they stay mounted
        bool directory_refuses;  // run as an unprivileged user in a directory of mode 0555
        // RLIMIT_NOFILE (as prlimit --nofile), or 0. The program holds five
        // descriptors of its own (the standard three and its signal pipe);
        // the save needs three more at once, the load one at a time.
        rlim_t open_files;
        rlim_t size_limit;  // RLIMIT_FSIZE (as prlimit --fsize), or 0
        const char* field7;
        Expected expected;
    } rows[] = {
        {"a file size limit", Disk::AS_IT_IS, false, 0, 16, "11", {After::UNCHANGED, EFBIG}},
        {"no descriptor left", Disk::AS_IT_IS, false, 7, 0, "11", {After::UNCHANGED, EMFILE}},
        {"no descriptor left and a size limit", Disk::AS_IT_IS, false, 7, 10, "11", {After::UNCHANGED, EMFILE}},
        {"a size limit in a directory that takes no new file",
         Disk::AS_IT_IS,
         true,
         0,
         10,
         "11",
         {After::UNCHANGED, EFBIG}},
        {"no descriptor left and a size limit in a directory that takes no new file",
         Disk::AS_IT_IS,
         true,
         7,
         10,
         "11",
         {After::UNCHANGED, EMFILE}},
        {"enough descriptors and room in a directory that takes no new file",
         Disk::AS_IT_IS,
         true,
         8,
         32,
         "11",
         {After::SAVED}},
        // No room for the new file's bytes: the old file's block takes them.
        {"a full file system", Disk::FULL, false, 0, 0, "11", {After::SAVED}},
        {"a read-only file system", Disk::READ_ONLY, false, 0, 0, "  ", {After::NOT_OPENED}},
    };
    int skipped = 0;
    for (const auto& row : rows) {
        if ((row.disk != Disk::AS_IT_IS && !mounted_ && !mount_tiny_file_system()) ||
            (row.directory_refuses && geteuid() != 0)) {
            ++skipped;
            continue;
        }
        ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
        set_up(by_rename, 0666);
        save_calls() = saved_calls_;
        if (row.directory_refuses) {
            ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
        }
        if (row.disk == Disk::READ_ONLY) {
            ASSERT_EQ(mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        const ProgramRun result = run_program(
            TYPED + "\r",
            [&] {
                // Only the three standard descriptors, as a program started from a shell has.
                for (int fd = 3; fd < 1024; ++fd)
                    close(fd);
                std::signal(SIGXFSZ, SIG_DFL);
                if (row.open_files != 0) {
                    const rlimit limit{row.open_files, row.open_files};
                    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                        _exit(125);
                }
                if (row.size_limit != 0) {
                    const rlimit limit{row.size_limit, row.size_limit};
                    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                        _exit(125);
                }
            },
            row.directory_refuses);
        if (row.directory_refuses) {
            ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
        }
        EXPECT_EQ(result.status, row.expected.after == After::SAVED ? 0 : 1) << row.what;
        SavePath path = by_rename;
        path.field7 = row.field7;
        check(row.what, path, result.status == 0, field_of(result, 7), result.status_row, row.expected);
    }
    if (skipped > 0)
        GTEST_SKIP() << skipped << " rows need root (a tmpfs of our own, an unprivileged user)";
}

TEST_F(SaveFaultsTest, PermissionsDecideWhatIsLoadedAndHowItIsSaved)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the files belong to one user, the program runs as another";
    // The directory belongs to the unprivileged user, the pen file to root.
    ASSERT_EQ(chown(dir_.c_str(), NOBODY, NOBODY), 0);
    Bytes big = STORED;
    big.resize(5000, 0x33);
    const struct {
        const char* what;
        bool file;
        Bytes old;
        mode_t file_mode;
        mode_t dir_mode;
        const char* field7;
        Bytes saved;
        Expected expected;
    } rows[] = {
        {"a file the user may not write", true, STORED, 0444, 0755, "  ", {}, {After::NOT_OPENED}},
        {"read-only file, read-only directory", true, STORED, 0444, 0555, "  ", {}, {After::NOT_OPENED}},
        {"no file, read-only directory", false, {}, 0, 0555, "  ", {}, {After::NOT_OPENED}},
        {"writable file, read-only directory", true, STORED, 0666, 0555, "11", STORED_SAVED, {After::SAVED}},
        {"writable 40-byte file, read-only directory", true, FORTY, 0666, 0555, "11", STORED_SAVED, {After::SAVED}},
        {"writable 3-byte file, read-only directory", true, THREE, 0666, 0555, "00", THREE_SAVED, {After::SAVED}},
        // Too long to keep a copy of for an undo: not rewritten in place.
        {"writable 5000-byte file, read-only directory", true, big, 0666, 0555, "11", {}, {After::UNCHANGED, EACCES}},
        // The new file could not be given root as its owner: rewritten in place.
        {"another user's writable file", true, STORED, 0666, 0755, "11", STORED_SAVED, {After::SAVED}},
        {"another user's writable 5000-byte file", true, big, 0666, 0755, "11", {}, {After::UNCHANGED, EPERM}},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
        SavePath path = {row.what, PEN_FILE_NAME, row.file, row.old, row.saved, row.field7};
        set_up(path, row.file_mode);
        save_calls() = saved_calls_;
        ASSERT_EQ(chmod(dir_.c_str(), row.dir_mode), 0);
        const ProgramRun result = run_program(TYPED + "\r", {}, true);
        ASSERT_NE(result.status, 126) << "no unprivileged user";
        ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
        EXPECT_EQ(result.status, row.expected.after == After::SAVED ? 0 : 1) << row.what;
        check(row.what, path, result.status == 0, field_of(result, 7), result.status_row, row.expected);
    }
}

TEST_F(SaveFaultsTest, WriteOnlyFileIsReplacedButNeverRewrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the directory and the file to another user";
    ASSERT_EQ(chown(dir_.c_str(), NOBODY, NOBODY), 0);
    const struct {
        mode_t dir_mode;
        Expected expected;
    } rows[] = {
        {0755, {After::SAVED}},
        // No new file, and no old content to keep for an undo.
        {0555, {After::UNCHANGED, EACCES}},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
        const SavePath path = {"write-only file", PEN_FILE_NAME, true, STORED, with_values({{0, 12}}), "  "};
        set_up(path, 0222);
        save_calls() = saved_calls_;
        ASSERT_EQ(chown(PEN_FILE_NAME, NOBODY, NOBODY), 0);
        before_ = file_state(PEN_FILE_NAME);
        before_.bytes = STORED;
        ASSERT_EQ(chmod(dir_.c_str(), row.dir_mode), 0);
        // The save alone, without the load, which may tell of the file it
        // cannot read.
        const int result = run_unprivileged([&] {
            ScriptedConsole console(TYPED + "\r");
            draw_pen_form();
            if (edit_pen_fields() != EditEnd::ENTER)
                return 1;
            if ((save_pen_table(find_pen_file_name()) == SaveEnd::SAVED) != (row.expected.after == After::SAVED))
                return 2;
            return status_row() == message_for(row.expected) ? 0 : 3;
        });
        ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
        ASSERT_NE(result, -1) << "no unprivileged user";
        const std::string what = "write-only file, directory mode " + std::to_string(row.dir_mode);
        EXPECT_EQ(result, 0) << what << " (2: the exit, 3: row 24)";
        check_file(what, path, row.expected);
    }
}
