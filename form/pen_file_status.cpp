#include "form/pen_file_status.hpp"

#include <cstring>

PenFileStatus save_status(const SaveResult& result)
{
    const char* reason = std::strerror(result.error);
    switch (result.outcome) {
    case SaveOutcome::SAVED: break;
    case SaveOutcome::NOT_OPENED: return {"Cannot open file CONFIG.PEN", {}};
    case SaveOutcome::UNCHANGED: return {"Cannot write file CONFIG.PEN: ", reason};
    case SaveOutcome::NOT_SYNCED: return {"CONFIG.PEN replaced, but not synced to disk: ", reason};
    case SaveOutcome::DAMAGED: return {"CONFIG.PEN may be damaged: ", reason};
    }
    return {};
}

PenFileStatus load_status(const PenLoad& load)
{
    if (load.result == PenLoadResult::UNREADABLE)
        return {"Cannot read file CONFIG.PEN: ", std::strerror(load.error)};
    return {};
}
