// The Windows backend of pens/ on the system itself (under wine here): a
// plain program, as GoogleTest is not built for Windows. Each case runs in a
// fresh directory; failing calls come through the file_calls() seam.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

#include "pens/load_pen_table.hpp"
#include "pens/pen_file_lock.hpp"
#include "pens/pen_file_save.hpp"
#include "pens/pen_table.hpp"
#include "pens/windows/file_calls.hpp"

namespace {

// Running totals over all cases, which begin() does not reset; main prints them and exits with 1
// when failures is not zero.
int failures = 0;
int checks = 0;
// Only the pointer is kept, so a name given to begin() must outlive its case; the string literals
// used here do.
const char* current_case = "";

// A failed check is counted and printed, and the case goes on. A line that depends on an earlier
// check must therefore test the condition again, as the cases do with left.size() == 1 before
// left[0]. The do-while makes the macro one statement, fit for an if or a loop without braces.
#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        ++checks;                                                                                                      \
        if (!(condition)) {                                                                                            \
            ++failures;                                                                                                \
            std::printf("FAILED %s: %s (line %d)\n", current_case, #condition, __LINE__);                              \
        }                                                                                                              \
    } while (0)

using Bytes = std::vector<unsigned char>;

// Not in mingw's headers.
constexpr long ERROR_QUOTA_FULL = 1295L;  // ERROR_DISK_QUOTA_EXCEEDED

// Encodes a table whose pens count up from first: pens_bytes(3) gives pen 0 the value 3 and pen 15
// the value 18. Each case gives its old and new content different first values, so the bytes found
// afterwards tell which of the two survived.
Bytes pens_bytes(int first)
{
    PenTable table{};
    for (int i = 0; i < COLOR_COUNT; ++i)
        table[i] = static_cast<std::int16_t>(first + i);
    const PenFileBytes bytes = encode_pen_table(table);
    return Bytes(bytes.begin(), bytes.end());
}

// Copies out.size() bytes without looking at the length, so the argument must hold at least that
// many. What pens_bytes() returns does, as it was made from the same type.
PenFileBytes as_pen_bytes(const Bytes& bytes)
{
    PenFileBytes out{};
    std::memcpy(out.data(), bytes.data(), out.size());
    return out;
}

// Widens char by char with no code page conversion, which suits plain ASCII names like those the
// cases use.
std::wstring wide(const char* name)
{
    return std::wstring(name, name + std::strlen(name));
}

// Calls the system directly and not through file_calls(), so a failure installed by a case does
// not touch its own preparations. CREATE_ALWAYS empties a file that exists, so the bytes given are
// its whole content afterwards and no longer tail remains.
void write_file(const char* name, const Bytes& bytes)
{
    const HANDLE file =
        CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    if (file == INVALID_HANDLE_VALUE ||
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) == 0 || done != bytes.size())
        std::printf("cannot write %s\n", name);
    CloseHandle(file);
}

// The file's bytes; "absent" as a single 'X' with no file.
Bytes read_file(const char* name)
{
    // Only reading is shared, so this open also fails while a handle with write access is still
    // open on the file. A save that left such a handle behind would then show up as 'X' instead of
    // the expected bytes.
    const HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Bytes{'X'};
    // More than the longest file a case writes, 5000 bytes, so one read takes the whole of it. The
    // resize below cuts the buffer to what was read, which is nothing for an empty file.
    Bytes bytes(8192);
    DWORD done = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(file);
    bytes.resize(done);
    return bytes;
}

// The names in the current directory, without "." and "..", in listing order.
std::vector<std::string> names()
{
    std::vector<std::string> found;
    WIN32_FIND_DATAW entry{};
    // Hidden files are listed as well, so the lock file and whatever a save leaves behind are
    // seen.
    const HANDLE search = FindFirstFileW(L"*", &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    // FindFirstFileW has already filled entry with the first name, so the body must run once
    // before the next is asked for.
    do {
        std::string name;
        // Keeps the low byte of each character, enough for the ASCII names that are expected here.
        for (const wchar_t* c = entry.cFileName; *c != L'\0'; ++c)
            name += static_cast<char>(*c);
        if (name != "." && name != "..")
            found.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// Compares sorted copies, since the order of a listing is the file system's own. The comparison
// heeds case, so CONFIG.PEN is not taken for config.pen, and one name too many fails as much as
// one missing. What was found is printed to explain the CHECK that fails next.
bool only_names(const std::vector<std::string>& expected)
{
    std::vector<std::string> got = names();
    std::vector<std::string> want = expected;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    if (got == want)
        return true;
    std::printf("  %s: the directory holds:", current_case);
    for (const auto& name : got)
        std::printf(" %s", name.c_str());
    std::printf("\n");
    return false;
}

// names() has finished its listing before the first deletion, so nothing is removed under an open
// search. The read-only attribute has to go first, as DeleteFileW refuses a file that has it. A
// name DeleteFileW cannot remove is tried as a directory, which must be empty to go.
void remove_all()
{
    for (const auto& name : names()) {
        SetFileAttributesW(wide(name.c_str()).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(wide(name.c_str()).c_str()) == 0)
            RemoveDirectoryW(wide(name.c_str()).c_str());
    }
}

// --- Calls that fail, through the seam.

int writes_before_failure = -1;  // -1: every write works
int failing_writes = 1;          // how many fail, one after the other
// What GetLastError gives after a failed counted_write. The code matters: with an old file
// present, a full disk leads to a rewrite in place, while ERROR_WRITE_FAULT ends the save.
DWORD write_failure = ERROR_DISK_FULL;

// Lets writes_before_failure writes through, fails the next failing_writes ones, then works again.
// With 0 and 2, the first call lowers failing_writes to 1 and fails, the second lowers it to 0,
// sets the counter to -1 and fails, and the third reaches WriteFile. This is how a case lets the
// write that puts the old bytes back succeed after the failed ones.
BOOL WINAPI counted_write(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at)
{
    if (writes_before_failure == 0) {
        if (--failing_writes <= 0)
            writes_before_failure = -1;
        SetLastError(write_failure);
        return FALSE;
    }
    if (writes_before_failure > 0)
        --writes_before_failure;
    return WriteFile(file, bytes, count, done, at);
}

// Writes have succeeded as far as the caller knows; a save must still not take the new file as
// good when this fails.
BOOL WINAPI failing_flush(HANDLE)
{
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
}

// Why CREATE_NEW is refused: ERROR_ACCESS_DENIED plays a directory that takes no new file,
// ERROR_DISK_FULL a disk without room for one.
DWORD new_file_failure = ERROR_ACCESS_DENIED;

// Refuses CREATE_NEW alone. Files that exist can still be opened, which leaves the save the way of
// a rewrite in place.
HANDLE WINAPI refusing_new_files(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model)
{
    if (disposition == CREATE_NEW) {
        SetLastError(new_file_failure);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, model);
}

// Fails without touching either file, so the old one is still under its own name and only the new
// one has to be cleared away.
BOOL WINAPI replace_refused(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID)
{
    SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
    return FALSE;
}

// As the system leaves things with ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the
// old file moved to the backup name, the new one still under its own.
BOOL WINAPI replace_half_way(LPCWSTR replaced, LPCWSTR, LPCWSTR backup, DWORD, LPVOID, LPVOID)
{
    // The old file is really moved, and by MoveFileExW itself, not through the seam. A case that
    // also installs move_refused therefore blocks only the attempt to put it back.
    MoveFileExW(replaced, backup, 0);
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    return FALSE;
}

// Stands in both for the rename of a first save and for the move that repairs a failed
// replacement.
BOOL WINAPI move_refused(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Lets the open succeed and fails only afterwards; the load should report ERROR_CRC as EIO.
BOOL WINAPI failing_read(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    SetLastError(ERROR_CRC);
    return FALSE;
}

// The buffer is left as it was, so a save cannot count on random bytes being in it.
BOOLEAN WINAPI no_randomness(PVOID, ULONG)
{
    return FALSE;
}

// As Windows leaves things when ReplaceFileW has removed the old file and
// could neither keep it as the backup nor move the new one in.
BOOL WINAPI replace_losing_the_old(LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID)
{
    // After this the new file, still under its own name, holds the only content there is; a save
    // that tidied it away would lose everything.
    DeleteFileW(replaced);
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
}

// No move passes all bits set, so this value still being there means that move_recording_flags was
// not called.
DWORD move_flags = 0xFFFFFFFF;

BOOL WINAPI move_recording_flags(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    move_flags = flags;
    return MoveFileExW(from, to, flags);
}

// Another program makes config.pen just before the first save's rename.
BOOL WINAPI move_after_another_program(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    // The file appears after the save has found none and before its rename. A move without
    // MOVEFILE_REPLACE_EXISTING must then fail and leave this content alone.
    write_file("config.pen", pens_bytes(70));
    return MoveFileExW(from, to, flags);
}

// Handles open on the pen file itself, so that ReplaceFileW can refuse to
// replace a file still open, as Windows does where wine does not.
std::vector<HANDLE> pen_file_handles;

// Ignores case, as Windows does for file names, so every spelling of the pen file counts. Only the
// bare name matches, not one with a directory before it; -1 tells that the strings end at their
// zero.
bool is_pen_file(LPCWSTR name)
{
    return CompareStringOrdinal(name, -1, L"config.pen", -1, TRUE) == CSTR_EQUAL;
}

HANDLE WINAPI create_tracking_the_pen_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                           DWORD disposition, DWORD flags, HANDLE model)
{
    // Only an open that worked is recorded; a failed one gives no handle that
    // close_tracking_the_pen_file could take out again.
    const HANDLE file = CreateFileW(name, access, share, security, disposition, flags, model);
    if (file != INVALID_HANDLE_VALUE && is_pen_file(name))
        pen_file_handles.push_back(file);
    return file;
}

BOOL WINAPI close_tracking_the_pen_file(HANDLE file)
{
    // Taken off the list before the close, since the system may give the same handle value to
    // another file afterwards. A handle that is not on the list changes nothing and is simply
    // closed.
    pen_file_handles.erase(std::remove(pen_file_handles.begin(), pen_file_handles.end(), file), pen_file_handles.end());
    return CloseHandle(file);
}

BOOL WINAPI replace_as_windows_does(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID a,
                                    LPVOID b)
{
    // One pen file handle still open is enough to refuse, whatever sharing it was opened with.
    if (!pen_file_handles.empty()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return ReplaceFileW(replaced, replacement, backup, flags, a, b);
}

// A file that may be opened for writing alone, not for reading too, in a
// directory that takes no new file.
HANDLE WINAPI write_only_in_a_refusing_directory(LPCWSTR name, DWORD access, DWORD share,
                                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                                 HANDLE model)
{
    // CREATE_NEW and OPEN_ALWAYS can both make a file, so both are refused, and that also covers a
    // lock file that has yet to be made. The pen file is refused as soon as GENERIC_READ is among
    // the rights asked for; GENERIC_WRITE alone goes through to the system.
    if (disposition == CREATE_NEW || disposition == OPEN_ALWAYS || (is_pen_file(name) && (access & GENERIC_READ))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, model);
}

// The code decides what a refused lock means: ERROR_LOCK_VIOLATION says another holds it and is
// worth waiting for, others say that there is no lock to be had or that the call failed.
DWORD lock_failure = ERROR_LOCK_VIOLATION;

// Does not give in however often it is tried, so with a lock violation only the time limit ends
// the wait.
BOOL WINAPI failing_lock(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED)
{
    SetLastError(lock_failure);
    return FALSE;
}

// Compared exactly, unlike the pen file's name: the lock file has this one lower-case name even
// when CONFIG.PEN is locked, which is what makes two spellings meet at the same lock.
bool is_lock_file(LPCWSTR name)
{
    return std::wcscmp(name, L".config.pen.lock") == 0;
}

// How many more opens of the lock file are refused; at 0 all go through to the system.
int lock_file_sharing_violations = 0;

// Another program has the lock file open without sharing it, for a while.
HANDLE WINAPI lock_file_not_shared(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE model)
{
    // Each try uses up one refusal. A count of 3 is got over by trying again, while 1000000 is
    // meant to outlast the 100 ms that lock_failures() waits.
    if (is_lock_file(name) && lock_file_sharing_violations > 0) {
        --lock_file_sharing_violations;
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, model);
}

// A copy made before main runs, and so before any case puts a failing call into the table; begin()
// restores the whole table from it.
const FileCalls SYSTEM_CALLS = file_calls();

// Gives each case the system's calls, the default failures and an empty directory. It must come
// before the case writes files or installs calls, as it would undo both. It empties whatever
// directory is current, so main enters a directory of its own before the first call.
void begin(const char* name)
{
    current_case = name;
    file_calls() = SYSTEM_CALLS;
    writes_before_failure = -1;
    failing_writes = 1;
    write_failure = ERROR_DISK_FULL;
    new_file_failure = ERROR_ACCESS_DENIED;
    move_flags = 0xFFFFFFFF;
    lock_failure = ERROR_LOCK_VIOLATION;
    lock_file_sharing_violations = 0;
    pen_file_handles.clear();
    remove_all();
    // Pen 0 at 0 is how the cases see that a refused load changed nothing, since their files hold
    // other values there.
    pen_table() = {};
}

// Searching backwards from position 0 can only match at the very start, and a text shorter than
// the prefix gives false.
bool starts_with(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// --- The cases.

void round_trip_through_a_first_save()
{
    begin("round trip");
    // The directory is empty, so this save has nothing to replace and goes by way of the rename;
    // the second one below finds a file and replaces it.
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(3))).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(3));
    CHECK(only_names({"config.pen"}));
    const PenLoad load = load_pen_table();
    CHECK(load.result == PenLoadResult::LOADED);
    CHECK(std::strcmp(load.name.data(), "config.pen") == 0);
    // The file was made with first value 3, so pen 15 is 3 + 15 = 18.
    CHECK(pen_table()[0] == 3 && pen_table()[15] == 18);
    // A second save replaces the first.
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(40))).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(40));
    CHECK(only_names({"config.pen"}));
}

void capitals_are_found_and_kept()
{
    begin("CONFIG.PEN in capitals");
    // Filler after the encoded table: the load takes the pens from the front and accepts the rest,
    // and the save leaves a file of just the encoded size.
    Bytes longer = pens_bytes(7);
    longer.resize(100, 0xEE);
    write_file("CONFIG.PEN", longer);
    const PenLoad load = load_pen_table();
    CHECK(load.result == PenLoadResult::LOADED);
    CHECK(std::strcmp(load.name.data(), "CONFIG.PEN") == 0);
    CHECK(pen_table()[1] == 8);
    // Saving under the name the load reported is what keeps the capitals; the listing below would
    // show a config.pen made instead.
    CHECK(save_pen_file(load.name.data(), as_pen_bytes(pens_bytes(1))).outcome == SaveOutcome::SAVED);
    CHECK(only_names({"CONFIG.PEN"}));
    CHECK(read_file("CONFIG.PEN") == pens_bytes(1));
}

// A file system of Windows holds one spelling of a name at most; one under
// wine may hold several, made beforehand outside wine in `dir`.
void several_spellings_are_none_of_them(const char* dir)
{
    // begin() is not called, since it would delete the files made beforehand. What the case needs
    // of it is set here by hand.
    current_case = "several spellings";
    file_calls() = SYSTEM_CALLS;
    if (SetCurrentDirectoryW(wide(dir).c_str()) == 0) {
        std::printf("cannot enter %s\n", dir);
        ++failures;
        return;
    }
    const Bytes capitals = read_file("CONFIG.PEN");
    const Bytes mixed = read_file("Config.Pen");
    // Different contents show that the two names reach two files. It also fails when both are
    // missing, as read_file() then gives 'X' twice.
    CHECK(capitals != mixed);
    pen_table() = {};
    // A mark that neither a load nor a clearing of the table would leave in place: with no single
    // file to choose, the table must stay untouched.
    pen_table()[0] = 99;
    const PenLoad load = load_pen_table();
    CHECK(load.result == PenLoadResult::ABSENT);
    CHECK(std::strcmp(load.name.data(), "config.pen") == 0);
    CHECK(pen_table()[0] == 99);
    // Whether the save may make config.pen beside them is the file system's
    // affair (under wine it finds one of them by that name and fails); it
    // touches neither and leaves no file of its own.
    (void)save_pen_file(load.name.data(), as_pen_bytes(pens_bytes(5)));
    CHECK(read_file("CONFIG.PEN") == capitals);
    CHECK(read_file("Config.Pen") == mixed);
    for (const auto& name : names())
        CHECK(name == "CONFIG.PEN" || name == "Config.Pen" || name == "config.pen");
    // One level up, so that a directory given as a plain name is left again before main makes its
    // own.
    SetCurrentDirectoryW(L"..");
}

void read_only_file_is_neither_loaded_nor_replaced()
{
    begin("read-only file");
    write_file("CONFIG.PEN", pens_bytes(9));
    SetFileAttributesW(L"CONFIG.PEN", FILE_ATTRIBUTE_READONLY);
    // A load without an argument wants a file that can be saved later as well, so a read-only one
    // is refused before its pens are taken. Passing false asks for reading alone.
    const PenLoad load = load_pen_table();
    CHECK(load.result == PenLoadResult::NOT_WRITABLE);
    CHECK(pen_table()[0] == 0);
    // --list reads it all the same.
    CHECK(load_pen_table(false).result == PenLoadResult::LOADED);
    CHECK(pen_table()[0] == 9);
    // ReplaceFileW or a rename might get round the attribute, so the save has to refuse by itself.
    // The checks after it show that content, attribute and listing are all as before.
    const SaveResult saved = save_pen_file("CONFIG.PEN", as_pen_bytes(pens_bytes(1)));
    CHECK(saved.outcome == SaveOutcome::NOT_OPENED);
    CHECK(saved.error == EACCES);
    CHECK(read_file("CONFIG.PEN") == pens_bytes(9));
    CHECK((GetFileAttributesW(L"CONFIG.PEN") & FILE_ATTRIBUTE_READONLY) != 0);
    CHECK(only_names({"CONFIG.PEN"}));
}

void directory_of_that_name_is_left_alone()
{
    begin("a directory named config.pen");
    // An empty directory, so that remove_all() can take it away when the next case begins.
    CreateDirectoryW(L"config.pen", nullptr);
    CHECK(load_pen_table().result == PenLoadResult::NOT_REGULAR);
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1))).outcome == SaveOutcome::NOT_OPENED);
    CHECK((GetFileAttributesW(L"config.pen") & FILE_ATTRIBUTE_DIRECTORY) != 0);
    CHECK(only_names({"config.pen"}));
}

void unreadable_file_is_told_with_its_reason()
{
    begin("a read that fails");
    write_file("config.pen", pens_bytes(4));
    // Installed after the file is written; the open still works, so this tests the read and not
    // the open. The reason comes out as EIO and the table stays zero.
    file_calls().read = failing_read;
    const PenLoad load = load_pen_table();
    CHECK(load.result == PenLoadResult::UNREADABLE);
    CHECK(load.error == EIO);
    CHECK(pen_table()[0] == 0);
}

// A save that fails before the new file takes the old one's place leaves the
// old one as it was and no file of its own behind.
void failed_saves_leave_the_old_file_and_no_new_one()
{
    // had_old chooses the way through the save: with an old file it ends in a replacement, without
    // one in a rename. The failing write with an old file uses ERROR_WRITE_FAULT, because a full
    // disk would send the save on to a rewrite in place. The lambdas capture nothing, which lets
    // them be plain function pointers.
    const struct {
        const char* name;
        void (*install)();
        bool had_old;
        SaveOutcome outcome;
        int error;
    } cases[] = {
        {"the new file's write fails",
         [] {
             file_calls().write = counted_write;
             writes_before_failure = 0;
             write_failure = ERROR_WRITE_FAULT;
         },
         true, SaveOutcome::UNCHANGED, EIO},
        {"the disk is full for a first save's new file",
         [] {
             file_calls().write = counted_write;
             writes_before_failure = 0;
         },
         false, SaveOutcome::UNCHANGED, ENOSPC},
        {"the new file's flush fails", [] { file_calls().flush = failing_flush; }, true, SaveOutcome::UNCHANGED, EIO},
        {"ReplaceFileW fails", [] { file_calls().replace = replace_refused; }, true, SaveOutcome::UNCHANGED, EACCES},
        {"ReplaceFileW fails half way, the old file is put back", [] { file_calls().replace = replace_half_way; }, true,
         SaveOutcome::UNCHANGED, EACCES},
        {"the first save's rename fails", [] { file_calls().move = move_refused; }, false, SaveOutcome::UNCHANGED,
         EACCES},
        {"a directory that takes no new file, and no old file", [] { file_calls().create = refusing_new_files; }, false,
         SaveOutcome::NOT_OPENED, EACCES},
    };
    for (const auto& c : cases) {
        begin(c.name);
        if (c.had_old)
            write_file("config.pen", pens_bytes(6));
        // After begin(), which would take the failing call out again.
        c.install();
        const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
        CHECK(saved.outcome == c.outcome);
        CHECK(saved.error == c.error);
        // For a first save the single 'X' of read_file() stands for a file that must still not
        // exist.
        CHECK(read_file("config.pen") == (c.had_old ? pens_bytes(6) : Bytes{'X'}));
        CHECK(only_names(c.had_old ? std::vector<std::string>{"config.pen"} : std::vector<std::string>{}));
    }
}

// The old file has gone to the backup name and the move back is refused too. DAMAGED says that
// config.pen itself is gone; the one file left must be the old content, so the new file is cleared
// away and the backup kept.
void replacement_stuck_half_way_keeps_the_old_content()
{
    begin("ReplaceFileW fails half way, nothing can be put back");
    write_file("config.pen", pens_bytes(6));
    file_calls().replace = replace_half_way;
    file_calls().move = move_refused;
    const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
    CHECK(saved.outcome == SaveOutcome::DAMAGED);
    const std::vector<std::string> left = names();
    CHECK(left.size() == 1);
    CHECK(left.size() == 1 && starts_with(left[0], ".config.pen."));
    if (left.size() == 1)
        CHECK(read_file(left[0].c_str()) == pens_bytes(6));
}

void directory_refusing_new_files_gets_a_rewrite_in_place()
{
    begin("rewrite in place");
    // 300 bytes, so a rewrite that did not cut the file to its new length would leave 0xAB bytes
    // at the end and fail the comparison.
    Bytes longer = pens_bytes(2);
    longer.resize(300, 0xAB);
    write_file("config.pen", longer);
    file_calls().create = refusing_new_files;
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1))).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(1));
    CHECK(only_names({"config.pen"}));

    begin("rewrite in place that fails is undone");
    write_file("config.pen", longer);
    file_calls().create = refusing_new_files;
    file_calls().write = counted_write;
    // No new file can be made, so the first write is the rewrite itself. It fails, and as
    // failing_writes is 1 the next write, which puts the old bytes back, works. The error told is
    // the full disk's, not that of the refused new file.
    writes_before_failure = 0;
    const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
    CHECK(saved.outcome == SaveOutcome::UNCHANGED);
    CHECK(saved.error == ENOSPC);
    CHECK(read_file("config.pen") == longer);

    // A file with room for the new bytes takes no more of a full disk.
    begin("rewrite in place on a full disk");
    write_file("config.pen", pens_bytes(2));
    file_calls().create = refusing_new_files;
    // Now the new file is refused for want of room instead of rights. The old file is as long as
    // the new content, so the rewrite needs no more space.
    new_file_failure = ERROR_DISK_FULL;
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1))).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(1));

    begin("too long to rewrite in place");
    // Past the 4096 bytes that in_place_up_to_four_kib() shows to be the limit, so the file must
    // not be touched, and the refusal of the new file is what gets reported.
    Bytes too_long(5000, 0x11);
    write_file("config.pen", too_long);
    file_calls().create = refusing_new_files;
    const SaveResult refused = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
    CHECK(refused.outcome == SaveOutcome::UNCHANGED);
    CHECK(refused.error == EACCES);
    CHECK(read_file("config.pen") == too_long);
}

// The counterpart of the case where the backup survives: here the old content is gone, so clearing
// the new file away after the failure would leave nothing.
void replacement_that_lost_the_old_file_keeps_the_new_one()
{
    begin("ReplaceFileW lost the old file, the new one cannot be moved in");
    write_file("config.pen", pens_bytes(6));
    file_calls().replace = replace_losing_the_old;
    file_calls().move = move_refused;
    const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
    CHECK(saved.outcome == SaveOutcome::DAMAGED);
    CHECK(saved.error == EACCES);
    // The new content is all there is: kept under its own name.
    const std::vector<std::string> left = names();
    // A name with .old in it would be a backup's; its absence, with the content checked below,
    // shows that the file left is the new one.
    CHECK(left.size() == 1 && starts_with(left[0], ".config.pen.") && left[0].find(".old") == std::string::npos);
    if (left.size() == 1)
        CHECK(read_file(left[0].c_str()) == pens_bytes(1));
}

void first_save_is_renamed_through_to_the_disk()
{
    begin("a first save's rename");
    file_calls().move = move_recording_flags;
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(3))).outcome == SaveOutcome::SAVED);
    // On disk before it returns, and never over a file made meanwhile.
    CHECK(move_flags == MOVEFILE_WRITE_THROUGH);
    CHECK(read_file("config.pen") == pens_bytes(3));

    begin("a first save's rename, another program's file made meanwhile");
    file_calls().move = move_after_another_program;
    const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(3)));
    CHECK(saved.outcome == SaveOutcome::UNCHANGED);
    // The rename met the other program's file. The save reports it as EEXIST, leaves that file
    // alone and removes its own.
    CHECK(saved.error == EEXIST);
    CHECK(read_file("config.pen") == pens_bytes(70));
    CHECK(only_names({"config.pen"}));
}

void old_file_is_closed_before_it_is_replaced()
{
    begin("ReplaceFileW refuses a file still open");
    write_file("config.pen", pens_bytes(6));
    // The three calls work only together: create adds handles, close removes them, and replace
    // refuses while one is left. Without the tracking close, the list would stay filled and every
    // replacement would fail.
    file_calls().create = create_tracking_the_pen_file;
    file_calls().close = close_tracking_the_pen_file;
    file_calls().replace = replace_as_windows_does;
    const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
    CHECK(saved.outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(1));
    // Nothing may stay open after the save either, not only at the moment of the replacement.
    CHECK(pen_file_handles.empty());
    CHECK(only_names({"config.pen"}));
}

void write_only_file_in_a_refusing_directory_is_left_alone()
{
    begin("a write-only file in a directory that takes no new file");
    write_file("config.pen", pens_bytes(6));
    file_calls().create = write_only_in_a_refusing_directory;
    const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
    // Without its old content to put back, it is not rewritten in place.
    CHECK(saved.outcome == SaveOutcome::UNCHANGED);
    // Compares the words a user would see and not the errno value.
    CHECK(std::strcmp(std::strerror(saved.error), "Permission denied") == 0);
    CHECK(read_file("config.pen") == pens_bytes(6));
    CHECK(only_names({"config.pen"}));
}

// Pins the limit from both sides: 4096 bytes are still rewritten in place and one more is not. The
// old content is filled up with 0x5A, so a cut or a half-done rewrite would show in the
// comparison.
void in_place_up_to_four_kib()
{
    const struct {
        const char* name;
        std::size_t size;
        bool saved;
    } cases[] = {
        {"a 4096-byte file in a directory that takes no new file", 4096, true},
        {"a 4097-byte file in a directory that takes no new file", 4097, false},
    };
    for (const auto& c : cases) {
        begin(c.name);
        Bytes old = pens_bytes(2);
        old.resize(c.size, 0x5A);
        write_file("config.pen", old);
        file_calls().create = refusing_new_files;
        const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
        // Only saved or not saved is compared here; the exact outcome for a file too long is
        // checked with the 5000-byte one.
        CHECK((saved.outcome == SaveOutcome::SAVED) == c.saved);
        CHECK(read_file("config.pen") == (c.saved ? pens_bytes(1) : old));
        CHECK(only_names({"config.pen"}));
    }
}

// No room for the new file's bytes: the old file's own room takes them.
void full_disk_while_writing_the_new_file_rewrites_in_place()
{
    // All three codes mean ENOSPC and must lead the same way. Unlike the cases with
    // refusing_new_files, the new file can be made here and only its write fails, so the save also
    // has to remove it before or after the rewrite.
    for (const DWORD code : {DWORD{ERROR_DISK_FULL}, DWORD{ERROR_HANDLE_DISK_FULL}, DWORD{ERROR_QUOTA_FULL}}) {
        begin(code == ERROR_DISK_FULL          ? "ERROR_DISK_FULL writing the new file"
              : code == ERROR_HANDLE_DISK_FULL ? "ERROR_HANDLE_DISK_FULL writing the new file"
                                               : "ERROR_DISK_QUOTA_EXCEEDED writing the new file");
        Bytes old = pens_bytes(2);
        old.resize(100, 0xAB);
        write_file("config.pen", old);
        file_calls().write = counted_write;
        // One failure, for the new file's write; the rewrite that follows goes through.
        writes_before_failure = 0;
        write_failure = code;
        CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1))).outcome == SaveOutcome::SAVED);
        CHECK(read_file("config.pen") == pens_bytes(1));
        CHECK(only_names({"config.pen"}));
    }
    // The old bytes, put back, take no more room than they had.
    begin("a full disk for the new file and for the rewrite in place");
    write_file("config.pen", pens_bytes(2));
    file_calls().write = counted_write;
    writes_before_failure = 0;
    // The write to the new file and the rewrite in place both fail; the third write puts the old
    // bytes back and works.
    failing_writes = 2;
    const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
    CHECK(saved.outcome == SaveOutcome::UNCHANGED);
    CHECK(saved.error == ENOSPC);
    CHECK(read_file("config.pen") == pens_bytes(2));
    CHECK(only_names({"config.pen"}));
}

// The words row 24 shows after "Cannot write file CONFIG.PEN: ", as this
// system's C library has them, for each error a save can meet.
void each_error_of_a_save_has_its_words()
{
    begin("the words of each error");
    // errno_from_windows_error() picks the errno and strerror() gives the words, so a row fails
    // when either is not as expected. Most rows leave wine_words null, which means that a single
    // wording is accepted.
    const struct {
        DWORD code;
        const char* name;
        const char* words;
        const char* wine_words = nullptr;  // where wine's C library words it as glibc does
    } rows[] = {
        {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", "No such file or directory"},
        {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND", "No such file or directory"},
        {ERROR_INVALID_NAME, "ERROR_INVALID_NAME", "No such file or directory"},
        {ERROR_TOO_MANY_OPEN_FILES, "ERROR_TOO_MANY_OPEN_FILES", "Too many open files"},
        {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED", "Permission denied"},
        {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION", "Permission denied"},
        {ERROR_LOCK_VIOLATION, "ERROR_LOCK_VIOLATION", "Permission denied"},
        {ERROR_DELETE_PENDING, "ERROR_DELETE_PENDING", "Permission denied"},
        {ERROR_FILE_READ_ONLY, "ERROR_FILE_READ_ONLY", "Permission denied"},
        {ERROR_CANT_ACCESS_FILE, "ERROR_CANT_ACCESS_FILE", "Permission denied"},
        {ERROR_UNABLE_TO_REMOVE_REPLACED, "ERROR_UNABLE_TO_REMOVE_REPLACED", "Permission denied"},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, "ERROR_UNABLE_TO_MOVE_REPLACEMENT", "Permission denied"},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, "ERROR_UNABLE_TO_MOVE_REPLACEMENT_2", "Permission denied"},
        {ERROR_PRIVILEGE_NOT_HELD, "ERROR_PRIVILEGE_NOT_HELD", "Operation not permitted"},
        {ERROR_WRITE_PROTECT, "ERROR_WRITE_PROTECT", "Read-only file system"},
        {ERROR_DISK_FULL, "ERROR_DISK_FULL", "No space left on device"},
        {ERROR_HANDLE_DISK_FULL, "ERROR_HANDLE_DISK_FULL", "No space left on device"},
        {ERROR_QUOTA_FULL, "ERROR_DISK_QUOTA_EXCEEDED", "No space left on device"},
        {ERROR_FILE_EXISTS, "ERROR_FILE_EXISTS", "File exists"},
        {ERROR_ALREADY_EXISTS, "ERROR_ALREADY_EXISTS", "File exists"},
        {ERROR_FILENAME_EXCED_RANGE, "ERROR_FILENAME_EXCED_RANGE", "Filename too long", "File name too long"},
        {ERROR_NOT_READY, "ERROR_NOT_READY", "Input/output error"},
        {ERROR_CRC, "ERROR_CRC", "Input/output error"},
        {ERROR_WRITE_FAULT, "ERROR_WRITE_FAULT", "Input/output error"},
        {ERROR_READ_FAULT, "ERROR_READ_FAULT", "Input/output error"},
        {ERROR_GEN_FAILURE, "ERROR_GEN_FAILURE", "Input/output error"},
        {ERROR_IO_DEVICE, "ERROR_IO_DEVICE", "Input/output error"},
        {ERROR_FILE_CORRUPT, "ERROR_FILE_CORRUPT", "Input/output error"},
        {ERROR_NOT_SAME_DEVICE, "ERROR_NOT_SAME_DEVICE", "Improper link", "Invalid cross-device link"},
        {ERROR_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED", "Function not implemented"},
        {ERROR_INVALID_FUNCTION, "ERROR_INVALID_FUNCTION", "Invalid argument"},
    };
    for (const auto& row : rows) {
        const char* words = std::strerror(errno_from_windows_error(row.code));
        // Two accepted wordings let the same program pass on Windows and under wine.
        if (std::strcmp(words, row.words) != 0 &&
            (row.wine_words == nullptr || std::strcmp(words, row.wine_words) != 0)) {
            ++failures;
            std::printf("FAILED %s: %s gives \"%s\", not \"%s\"\n", current_case, row.name, words, row.words);
        }
        // Counted by hand, as CHECK would print only its condition and not the row's name and
        // words.
        ++checks;
    }
}

// Two handles, as two programs would have them: the second waits, whatever
// spelling of the name it has, until the first lets go.
void one_writer_at_a_time()
{
    begin("the lock, held by another");
    // Locks of LockFileEx belong to the handle, so two handles within one process shut each other
    // out and no second program is needed.
    PenFileLock first;
    CHECK(lock_pen_file(first, "config.pen", 0).outcome == LockOutcome::HELD);
    PenFileLock second;
    // The second lock is given 200 ms. The lower bound is 190 because the tick count moves in
    // coarse steps; the upper one is wide, to let a busy machine pass while still catching a wait
    // that does not end.
    const ULONGLONG start = GetTickCount64();
    CHECK(lock_pen_file(second, "CONFIG.PEN", 200).outcome == LockOutcome::BUSY);
    const ULONGLONG waited = GetTickCount64() - start;
    CHECK(waited >= 190 && waited < 2000);
    first.release();
    // A wait of 0 is enough once the first has let go, which shows that release() frees the lock
    // at once and that the BUSY try left nothing in the way.
    CHECK(lock_pen_file(second, "CONFIG.PEN", 0).outcome == LockOutcome::HELD);
    second.release();
    // What stays is an empty hidden file, which blocks no one.
    CHECK(only_names({".config.pen.lock"}));
    CHECK(read_file(".config.pen.lock").empty());
    CHECK((GetFileAttributesW(L".config.pen.lock") & FILE_ATTRIBUTE_HIDDEN) != 0);
    PenFileLock third;
    CHECK(lock_pen_file(third, "config.pen", 0).outcome == LockOutcome::HELD);
    // The save is handed the lock that is already held, and must neither wait for it nor remove
    // the lock file.
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)), &third).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(1));
    CHECK(only_names({".config.pen.lock", "config.pen"}));
}

// Where no lock can be had the save goes on without one; a lock that fails
// otherwise keeps it from starting; one held all the wait is BUSY.
void lock_failures()
{
    // The error column is 0 where the lock was got or is only busy, and tells the reason for
    // NO_LOCK and FAILED. ERROR_NOT_SUPPORTED and ERROR_INVALID_FUNCTION count as a file system
    // without locks, while ERROR_IO_DEVICE is a real failure.
    const struct {
        const char* name;
        void (*install)();
        LockOutcome outcome;
        int error;
    } cases[] = {
        {"LockFileEx never granted", [] { file_calls().lock = failing_lock; }, LockOutcome::BUSY, 0},
        {"LockFileEx not supported",
         [] {
             file_calls().lock = failing_lock;
             lock_failure = ERROR_NOT_SUPPORTED;
         },
         LockOutcome::NO_LOCK, ENOSYS},
        {"LockFileEx not a function of the file system",
         [] {
             file_calls().lock = failing_lock;
             lock_failure = ERROR_INVALID_FUNCTION;
         },
         LockOutcome::NO_LOCK, EINVAL},
        {"LockFileEx fails",
         [] {
             file_calls().lock = failing_lock;
             lock_failure = ERROR_IO_DEVICE;
         },
         LockOutcome::FAILED, EIO},
        {"no lock file in a directory that takes no new file",
         [] { file_calls().create = write_only_in_a_refusing_directory; }, LockOutcome::NO_LOCK, EACCES},
        {"the lock file open elsewhere without sharing, for a while",
         [] {
             file_calls().create = lock_file_not_shared;
             lock_file_sharing_violations = 3;
         },
         LockOutcome::HELD, 0},
        {"the lock file open elsewhere without sharing, all the wait",
         [] {
             file_calls().create = lock_file_not_shared;
             lock_file_sharing_violations = 1000000;
         },
         LockOutcome::BUSY, 0},
        {"a directory where the lock file goes", [] { CreateDirectoryW(L".config.pen.lock", nullptr); },
         LockOutcome::NO_LOCK, EACCES},
    };
    for (const auto& c : cases) {
        begin(c.name);
        write_file("config.pen", pens_bytes(6));
        c.install();
        PenFileLock lock;
        const LockResult locked = lock_pen_file(lock, "config.pen", 100);
        CHECK(locked.outcome == c.outcome);
        CHECK(locked.error == c.error);
        // BUSY and FAILED are left out because a caller does not start a save after them.
        if (locked.outcome == LockOutcome::NO_LOCK || locked.outcome == LockOutcome::HELD) {
            // Opens work again, so the save can make its new file; the case is about saving
            // without the lock, not about a directory that refuses files. A failing lock call
            // stays installed.
            file_calls().create = SYSTEM_CALLS.create;
            CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)), &lock).outcome == SaveOutcome::SAVED);
        }
        lock.release();
        // Only the calls are restored. The files stay, so the next lock meets whatever this one
        // left behind.
        file_calls() = SYSTEM_CALLS;
        // Whatever happened, the next run's lock is there to be had.
        PenFileLock next;
        // A directory in the lock file's place is still there and still means NO_LOCK; after the
        // other cases a single try must succeed.
        CHECK(lock_pen_file(next, "config.pen", 0).outcome ==
              ((GetFileAttributesW(L".config.pen.lock") & FILE_ATTRIBUTE_DIRECTORY) != 0 ? LockOutcome::NO_LOCK
                                                                                         : LockOutcome::HELD));
    }
}

// The form's save is told what it loaded: a file changed since is not
// written over until the save is told of it.
void changed_file_is_not_written_over()
{
    begin("a file changed since the load");
    write_file("config.pen", pens_bytes(6));
    const PenLoad load = load_pen_table();
    // A copy, because the save may change it. The first save finds other content, writes nothing
    // and brings seen up to date, so the same call made again goes through. Both contents have the
    // same length, so size alone could not tell them apart.
    PenFileState seen = load.state;
    write_file("config.pen", pens_bytes(7));
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)), nullptr, &seen).outcome == SaveOutcome::CHANGED);
    CHECK(read_file("config.pen") == pens_bytes(7));
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)), nullptr, &seen).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(1));

    begin("a file unchanged since the load");
    write_file("config.pen", pens_bytes(6));
    PenFileState same = load_pen_table().state;
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)), nullptr, &same).outcome == SaveOutcome::SAVED);

    begin("a file made since the load");
    // Loaded from an empty directory, so the state says that there was no file; one that has
    // turned up since counts as a change.
    PenFileState none = load_pen_table().state;
    write_file("config.pen", pens_bytes(7));
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)), nullptr, &none).outcome == SaveOutcome::CHANGED);
    CHECK(read_file("config.pen") == pens_bytes(7));

    begin("a file removed since the load");
    write_file("config.pen", pens_bytes(6));
    PenFileState gone = load_pen_table().state;
    DeleteFileW(L"config.pen");
    // A file that has gone is a change as well: the save must not quietly make it anew, and leaves
    // the directory empty.
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)), nullptr, &gone).outcome == SaveOutcome::CHANGED);
    CHECK(only_names({}));
}

void save_without_randomness_still_works()
{
    begin("no randomness");
    write_file("config.pen", pens_bytes(6));
    // Random bytes are a help to the save and not a condition: without them it must still make its
    // new file, replace the old one and leave nothing else.
    file_calls().random = no_randomness;
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1))).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(1));
    CHECK(only_names({"config.pen"}));
}

}  // namespace

// With an argument, the directory that holds two spellings of the name.
int main(int argc, char** argv)
{
    // Runs first, in the directory the program was started from, so that a relative argument still
    // leads to the right place.
    if (argc > 1)
        several_spellings_are_none_of_them(argv[1]);
    char dir[64];
    // The process id keeps two runs in the same place apart. The fixed part has 18 characters and
    // the id at most 10 digits, so 64 bytes are plenty.
    std::snprintf(dir, sizeof dir, "pens_windows_test.%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    CreateDirectoryW(wide(dir).c_str(), nullptr);
    // The run has to stop here: begin() would otherwise empty the directory the program was
    // started in. Status 2 sets this apart from failed checks, which give 1.
    if (SetCurrentDirectoryW(wide(dir).c_str()) == 0) {
        std::printf("cannot enter %s\n", dir);
        return 2;
    }
    // Each case starts with begin(), so none relies on files or calls left by the one before.
    round_trip_through_a_first_save();
    capitals_are_found_and_kept();
    read_only_file_is_neither_loaded_nor_replaced();
    directory_of_that_name_is_left_alone();
    unreadable_file_is_told_with_its_reason();
    failed_saves_leave_the_old_file_and_no_new_one();
    replacement_stuck_half_way_keeps_the_old_content();
    directory_refusing_new_files_gets_a_rewrite_in_place();
    save_without_randomness_still_works();
    replacement_that_lost_the_old_file_keeps_the_new_one();
    first_save_is_renamed_through_to_the_disk();
    old_file_is_closed_before_it_is_replaced();
    write_only_file_in_a_refusing_directory_is_left_alone();
    in_place_up_to_four_kib();
    full_disk_while_writing_the_new_file_rewrites_in_place();
    each_error_of_a_save_has_its_words();
    one_writer_at_a_time();
    lock_failures();
    changed_file_is_not_written_over();
    // Used here only to empty the directory, since RemoveDirectoryW takes no other. The program
    // also has to step out first, as a process's current directory cannot be removed.
    begin("cleaning up");
    SetCurrentDirectoryW(L"..");
    RemoveDirectoryW(wide(dir).c_str());
    std::printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
