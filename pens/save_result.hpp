#pragma once

// What a save did to the pen file.
enum class SaveOutcome {
    SAVED,       // it holds the new content, on disk
    NOT_OPENED,  // untouched: it could not be opened, or made where there was none
    UNCHANGED,   // untouched: the new content could not be written
    NOT_SYNCED,  // it holds the new content, which may not survive a crash
    DAMAGED,     // a rewrite in place failed and its undo failed too
    CHANGED,     // untouched: it is no longer what the save was told it would find
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::UNCHANGED;
    int error = 0;  // the errno behind any outcome but SAVED and CHANGED
};
