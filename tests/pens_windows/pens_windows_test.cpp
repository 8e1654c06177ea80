// The Windows backend of pens/ on the system itself (under wine here): a
// plain program, as GoogleTest is not built for Windows. Each case runs in a
// fresh directory; failing calls come through the file_calls() seam.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "pens/load_pen_table.hpp"
#include "pens/pen_file_save.hpp"
#include "pens/pen_table.hpp"
#include "pens/windows/file_calls.hpp"

namespace {

int failures = 0;
int checks = 0;
const char* current_case = "";

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        ++checks;                                                                                                      \
        if (!(condition)) {                                                                                            \
            ++failures;                                                                                                \
            std::printf("FAILED %s: %s (line %d)\n", current_case, #condition, __LINE__);                              \
        }                                                                                                              \
    } while (0)

using Bytes = std::vector<unsigned char>;

Bytes pens_bytes(int first)
{
    PenTable table{};
    for (int i = 0; i < COLOR_COUNT; ++i)
        table[i] = static_cast<std::int16_t>(first + i);
    const PenFileBytes bytes = encode_pen_table(table);
    return Bytes(bytes.begin(), bytes.end());
}

PenFileBytes as_pen_bytes(const Bytes& bytes)
{
    PenFileBytes out{};
    std::memcpy(out.data(), bytes.data(), out.size());
    return out;
}

std::wstring wide(const char* name)
{
    return std::wstring(name, name + std::strlen(name));
}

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
    const HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Bytes{'X'};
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
    const HANDLE search = FindFirstFileW(L"*", &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        std::string name;
        for (const wchar_t* c = entry.cFileName; *c != L'\0'; ++c)
            name += static_cast<char>(*c);
        if (name != "." && name != "..")
            found.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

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
DWORD write_failure = ERROR_DISK_FULL;

BOOL WINAPI counted_write(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED at)
{
    if (writes_before_failure == 0) {
        writes_before_failure = -1;
        SetLastError(write_failure);
        return FALSE;
    }
    if (writes_before_failure > 0)
        --writes_before_failure;
    return WriteFile(file, bytes, count, done, at);
}

BOOL WINAPI failing_flush(HANDLE)
{
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
}

DWORD new_file_failure = ERROR_ACCESS_DENIED;

HANDLE WINAPI refusing_new_files(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model)
{
    if (disposition == CREATE_NEW) {
        SetLastError(new_file_failure);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI replace_refused(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID)
{
    SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
    return FALSE;
}

// As the system leaves things with ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the
// old file moved to the backup name, the new one still under its own.
BOOL WINAPI replace_half_way(LPCWSTR replaced, LPCWSTR, LPCWSTR backup, DWORD, LPVOID, LPVOID)
{
    MoveFileExW(replaced, backup, 0);
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    return FALSE;
}

BOOL WINAPI move_refused(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

BOOL WINAPI failing_read(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    SetLastError(ERROR_CRC);
    return FALSE;
}

BOOLEAN WINAPI no_randomness(PVOID, ULONG)
{
    return FALSE;
}

const FileCalls SYSTEM_CALLS = file_calls();

void begin(const char* name)
{
    current_case = name;
    file_calls() = SYSTEM_CALLS;
    writes_before_failure = -1;
    write_failure = ERROR_DISK_FULL;
    new_file_failure = ERROR_ACCESS_DENIED;
    remove_all();
    pen_table() = {};
}

bool starts_with(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// --- The cases.

void round_trip_through_a_first_save()
{
    begin("round trip");
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(3))).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(3));
    CHECK(only_names({"config.pen"}));
    const PenLoad load = load_pen_table();
    CHECK(load.result == PenLoadResult::LOADED);
    CHECK(std::strcmp(load.name.data(), "config.pen") == 0);
    CHECK(pen_table()[0] == 3 && pen_table()[15] == 18);
    // A second save replaces the first.
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(40))).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(40));
    CHECK(only_names({"config.pen"}));
}

void capitals_are_found_and_kept()
{
    begin("CONFIG.PEN in capitals");
    Bytes longer = pens_bytes(7);
    longer.resize(100, 0xEE);
    write_file("CONFIG.PEN", longer);
    const PenLoad load = load_pen_table();
    CHECK(load.result == PenLoadResult::LOADED);
    CHECK(std::strcmp(load.name.data(), "CONFIG.PEN") == 0);
    CHECK(pen_table()[1] == 8);
    CHECK(save_pen_file(load.name.data(), as_pen_bytes(pens_bytes(1))).outcome == SaveOutcome::SAVED);
    CHECK(only_names({"CONFIG.PEN"}));
    CHECK(read_file("CONFIG.PEN") == pens_bytes(1));
}

// A file system of Windows holds one spelling of a name at most; one under
// wine may hold several, made beforehand outside wine in `dir`.
void several_spellings_are_none_of_them(const char* dir)
{
    current_case = "several spellings";
    file_calls() = SYSTEM_CALLS;
    if (SetCurrentDirectoryW(wide(dir).c_str()) == 0) {
        std::printf("cannot enter %s\n", dir);
        ++failures;
        return;
    }
    const Bytes capitals = read_file("CONFIG.PEN");
    const Bytes mixed = read_file("Config.Pen");
    CHECK(capitals != mixed);
    pen_table() = {};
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
    SetCurrentDirectoryW(L"..");
}

void read_only_file_is_neither_loaded_nor_replaced()
{
    begin("read-only file");
    write_file("CONFIG.PEN", pens_bytes(9));
    SetFileAttributesW(L"CONFIG.PEN", FILE_ATTRIBUTE_READONLY);
    const PenLoad load = load_pen_table();
    CHECK(load.result == PenLoadResult::NOT_WRITABLE);
    CHECK(pen_table()[0] == 0);
    // --list reads it all the same.
    CHECK(load_pen_table(false).result == PenLoadResult::LOADED);
    CHECK(pen_table()[0] == 9);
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
         },
         true, SaveOutcome::UNCHANGED, ENOSPC},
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
        c.install();
        const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
        CHECK(saved.outcome == c.outcome);
        CHECK(saved.error == c.error);
        CHECK(read_file("config.pen") == (c.had_old ? pens_bytes(6) : Bytes{'X'}));
        CHECK(only_names(c.had_old ? std::vector<std::string>{"config.pen"} : std::vector<std::string>{}));
    }
}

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
    writes_before_failure = 0;
    const SaveResult saved = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
    CHECK(saved.outcome == SaveOutcome::UNCHANGED);
    CHECK(saved.error == ENOSPC);
    CHECK(read_file("config.pen") == longer);

    // A file with room for the new bytes takes no more of a full disk.
    begin("rewrite in place on a full disk");
    write_file("config.pen", pens_bytes(2));
    file_calls().create = refusing_new_files;
    new_file_failure = ERROR_DISK_FULL;
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1))).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(1));

    begin("too long to rewrite in place");
    Bytes too_long(5000, 0x11);
    write_file("config.pen", too_long);
    file_calls().create = refusing_new_files;
    const SaveResult refused = save_pen_file("config.pen", as_pen_bytes(pens_bytes(1)));
    CHECK(refused.outcome == SaveOutcome::UNCHANGED);
    CHECK(refused.error == EACCES);
    CHECK(read_file("config.pen") == too_long);
}

void save_without_randomness_still_works()
{
    begin("no randomness");
    write_file("config.pen", pens_bytes(6));
    file_calls().random = no_randomness;
    CHECK(save_pen_file("config.pen", as_pen_bytes(pens_bytes(1))).outcome == SaveOutcome::SAVED);
    CHECK(read_file("config.pen") == pens_bytes(1));
    CHECK(only_names({"config.pen"}));
}

}  // namespace

// With an argument, the directory that holds two spellings of the name.
int main(int argc, char** argv)
{
    if (argc > 1)
        several_spellings_are_none_of_them(argv[1]);
    char dir[64];
    std::snprintf(dir, sizeof dir, "pens_windows_test.%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    CreateDirectoryW(wide(dir).c_str(), nullptr);
    if (SetCurrentDirectoryW(wide(dir).c_str()) == 0) {
        std::printf("cannot enter %s\n", dir);
        return 2;
    }
    round_trip_through_a_first_save();
    capitals_are_found_and_kept();
    read_only_file_is_neither_loaded_nor_replaced();
    directory_of_that_name_is_left_alone();
    unreadable_file_is_told_with_its_reason();
    failed_saves_leave_the_old_file_and_no_new_one();
    replacement_stuck_half_way_keeps_the_old_content();
    directory_refusing_new_files_gets_a_rewrite_in_place();
    save_without_randomness_still_works();
    begin("cleaning up");
    SetCurrentDirectoryW(L"..");
    RemoveDirectoryW(wide(dir).c_str());
    std::printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
