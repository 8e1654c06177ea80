#include "app/set_pens.hpp"

#include "app/write_line.hpp"
#include "console/held_stops.hpp"
#include "form/pen_file_status.hpp"
#include "pens/load_pen_table.hpp"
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
    const PenLoad load = load_pen_table(true);
    // A script has no one to see a warning: pens that could not be read are
    // not replaced by zeros.
    if (load.result == PenLoadResult::UNREADABLE)
        return report(err_fd, load_status(load));
    if (load.result == PenLoadResult::NOT_WRITABLE)
        return report(err_fd, save_status({SaveOutcome::UNCHANGED, load.error}));
    for (std::size_t color = 0; color < changes.size(); ++color)
        if (changes[color])
            pen_table()[color] = *changes[color];
    const SaveResult result = save_pen_file(load.name.data(), encode_pen_table(pen_table()));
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
    return end_held_stops(load_change_save(changes, err_fd));
}
