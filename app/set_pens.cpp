#include "app/set_pens.hpp"

#include "app/write_line.hpp"
#include "console/held_stops.hpp"
#include "form/pen_file_status.hpp"
#include "pens/load_pen_table.hpp"
#include "pens/pen_file_lock.hpp"
#include "pens/pen_file_name.hpp"
#include "pens/pen_file_save.hpp"
#include "pens/pen_table.hpp"

namespace {

int report(int err_fd, const PenFileStatus& status)
{
    const auto message = static_cast<int>(status.message.size());
    const auto reason = static_cast<int>(status.reason.size());
    write_line(
        err_fd,
        format_message("pensetup: %.*s%.*s", message, status.message.data(), reason, status.reason.data()).view());
    return 1;
}

int load_change_save(const PenChanges& changes, int err_fd)
{
    // Held from before the load to the end of the save: another run's change
    // is either loaded here or made after this save, never lost between.
    // The name, found before, is the one found under the lock too: a save
    // never makes another spelling of it beside one that is there.
    int listing_error = 0;
    const PenFileName name = find_pen_file_name(&listing_error);
    PenFileLock lock;
    const LockResult locked = lock_pen_file(lock, name.data(), PEN_FILE_LOCK_WAIT_SECONDS * 1000);
    if (const PenFileStatus status = lock_status(locked); !status.message.empty())
        return report(err_fd, status);
    const PenLoad load = load_pen_table(name, listing_error, true);
    // A script has no one to see a warning: pens that could not be read are
    // not replaced by zeros.
    if (load.result == PenLoadResult::UNREADABLE)
        return report(err_fd, load_status(load));
    if (load.result == PenLoadResult::NOT_WRITABLE)
        return report(err_fd, save_status({SaveOutcome::UNCHANGED, load.error}));
    for (std::size_t color = 0; color < changes.size(); ++color)
        if (changes[color])
            pen_table()[color] = *changes[color];
    const SaveResult result = save_pen_file(load.name.data(), encode_pen_table(pen_table()), &lock);
    return result.outcome == SaveOutcome::SAVED ? 0 : report(err_fd, save_status(result));
}

}  // namespace

int set_pens(const PenChanges& changes, int err_fd)
{
    // The rename of a whole new file could be cut short harmlessly, but a
    // rewrite in place could not: the requests to stop are held, as in the
    // form, and act once the save is over. A file size limit or a closed
    // standard error gives an error instead of death.
    hold_stops();
    const int status = load_change_save(changes, err_fd);
    // The status will be the stop's, which does not say whether the pens
    // were saved; a failure has said so already.
    if (status == 0 && stop_is_held())
        write_line(err_fd, "pensetup: Interrupted after the save; CONFIG.PEN holds the new pens");
    return end_held_stops(status);
}
