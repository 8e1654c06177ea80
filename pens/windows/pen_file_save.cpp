#include "pens/pen_file_save.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "pens/save_fallback.hpp"
#include "pens/windows/file_calls.hpp"
#include "pens/windows/pen_file_in_place.hpp"
#include "pens/windows/pen_file_kind.hpp"
#include "pens/windows/pen_file_replace.hpp"
#include "pens/windows/temp_pen_file.hpp"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OldFile {
    FileHandle file;  // open for writing, and reading where allowed; not open when there is none
    bool readable = false;
    std::int64_t size = 0;
    bool fits_its_block = false;
    PenFileState state{.known = true};
};

FileHandle open_existing(const wchar_t* name, DWORD access)
{
    return FileHandle(
        file_calls().create(name, access, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Rewriting the first bytes of a file that has room allocated for them
// takes no new space, so even a full disk has room for it.
bool fits_its_block(HANDLE file)
{
    FILE_STANDARD_INFO info{};
    if (file_calls().information_ex(file, FileStandardInfo, &info, sizeof info) == 0)
        return false;
    return info.AllocationSize.QuadPart >= static_cast<LONGLONG>(PEN_FILE_BYTES) &&
           info.EndOfFile.QuadPart <= info.AllocationSize.QuadPart;
}

// 0, or the errno for which the pen file cannot be opened: it is no regular
// file, read-only, or the user may not write it. A file the user may write
// but not read can still be replaced.
int open_old_file(const wchar_t* name, OldFile& old)
{
    const PenFileKind kind = pen_file_kind(name);
    if (kind.error != 0)
        return kind.error;
    if (!kind.exists)
        return 0;
    if (!kind.regular)
        return EINVAL;
    if (kind.read_only)
        return EACCES;
    old.file = open_existing(name, GENERIC_READ | GENERIC_WRITE);
    old.readable = old.file.is_open();
    if (!old.file.is_open() && GetLastError() == ERROR_ACCESS_DENIED)
        old.file = open_existing(name, GENERIC_WRITE);
    if (!old.file.is_open())
        return last_errno();
    BY_HANDLE_FILE_INFORMATION info{};
    if (file_calls().type(old.file.get()) != FILE_TYPE_DISK)
        return EINVAL;
    if (file_calls().information(old.file.get(), &info) == 0)
        return last_errno();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EINVAL;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return EACCES;
    old.state = state_of(info);
    old.size = old.state.size;
    old.fits_its_block = fits_its_block(old.file.get());
    return 0;
}

// The old file as the load would see it, its first bytes read where it may
// be read: 0, or the errno of a read that failed.
int look_at_old_file(OldFile& old)
{
    if (!old.file.is_open() || !old.readable)
        return 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::int64_t>(PEN_FILE_BYTES, old.size));
    DWORD got = 0;
    while (got < wanted) {
        OVERLAPPED at{};
        at.Offset = got;
        DWORD n = 0;
        if (file_calls().read(old.file.get(), old.state.bytes.data() + got, wanted - got, &n, &at) == 0) {
            // Reading at the end, or past it, is no failure.
            if (GetLastError() != ERROR_HANDLE_EOF)
                return last_errno();
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    old.state.read = true;
    return 0;
}

NewFileFailure new_file_failure(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return NewFileFailure::REFUSED;
    case ENOSPC: return NewFileFailure::NO_ROOM;
    default: return NewFileFailure::OTHER;
    }
}

}  // namespace

SaveResult save_pen_file(const char* name, const PenFileBytes& bytes, const PenFileLock*, PenFileState* expected)
{
    WideName wide{};
    if (!widen_name(name, wide))
        return {SaveOutcome::NOT_OPENED, ENAMETOOLONG};
    OldFile old;
    if (const int error = open_old_file(wide.data(), old); error != 0)
        return {SaveOutcome::NOT_OPENED, error};
    if (expected != nullptr) {
        if (const int error = look_at_old_file(old); error != 0)
            return {SaveOutcome::UNCHANGED, error};
        if (!pen_file_unchanged(*expected, old.state)) {
            *expected = old.state;
            return {SaveOutcome::CHANGED, 0};
        }
    }
    int error = 0;
    {
        TempPenFile temp;
        error = create_temp_pen_file(wide.data(), temp);
        if (error == 0) {
            error = write_temp_pen_file(temp, bytes);
            if (error == 0) {
                // ReplaceFileW opens the old file without sharing it with a writer.
                const bool had_old = old.file.is_open();
                old.file.close();
                return had_old ? replace_pen_file(wide.data(), temp) : place_first_pen_file(wide.data(), temp);
            }
            // Only a disk too full for the new file's bytes leaves a rewrite in place.
            if (error != ENOSPC)
                return {SaveOutcome::UNCHANGED, error};
        }
    }  // The new file, removed here, leaves its room to the rewrite in place.
    const SaveFallback fallback =
        save_fallback(new_file_failure(error), error, {old.file.is_open(), old.readable, old.fits_its_block});
    if (!fallback.in_place)
        return fallback.result;
    return save_in_place(old.file, old.size, bytes, error);
}
