// ContentSweep: puts the data folder back into a whole state at start-up, before any install
// runs. A kill can leave an install's working folders ("X.staging", "X.previous") and the
// hidden temporary files of atomic writes and downloads; the sweep finishes or undoes each, so
// every content folder holds exactly one whole version.
#pragma once

#include <string>

namespace ContentSweep {

struct Report {
    int restored = 0;  // "X.previous" put back because X was missing
    int removed = 0;   // working folders and temporary files thrown away
};

// Walks folder (and its sub-folders, a few levels deep). Only at start-up: a sweep running
// beside an install would undo it.
Report run(const std::string& folder);
// The same for the files directly in folder (the writable path, where archives download).
Report runShallow(const std::string& folder);

}  // namespace ContentSweep
