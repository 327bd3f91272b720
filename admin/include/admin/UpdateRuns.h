// Update runs: an update list applied entry by entry, quick-update files to
// the database and packages to their volumes, by the update dialog and by
// the start-up option "update:". One thread.
#pragma once

#include <cstdint>
#include <string>

#include "admin/UpdatePackages.h"

class DataBaseVolume;

// The 128-byte title of a volume's header (offset 161), cut at its first
// zero byte.
std::string VolumeRawTitle(DataBaseVolume& volume);

// What a run reports about its entries.
class UpdateRunView {
public:
    virtual ~UpdateRunView() = default;
    // The entry is about to be applied (or skipped).
    virtual void Begin(uint32_t) {}
    // The entry is done: applied, failed (its error text set) or skipped.
    virtual void End(uint32_t) {}
    // A package was applied; title is the volume's (header offset 161).
    virtual void Applied(uint32_t, const std::string&) {}
    // A quick-update file was applied (its own errors in the entry).
    virtual void QuickApplied(uint32_t, const std::string&) {}
    // A package was skipped since an earlier one of its volume failed.
    virtual void Skipped(uint32_t, const std::string&) {}
    // An entry's Error.
    virtual void Failed(uint32_t, const std::string&, const Error&) {}
};

// Applies list's entries from folder: packages through an exclusive hold
// of their volume, the rest of a failed volume's chain skipped. A package
// failing after its volume began to change leaves the volume out of the
// set, its list entry not attached with the error text. Answers 0 when the
// user cancelled while a package was tested (the volume attached again),
// else 1.
int RunUpdateList(NUpdArray& list, const std::string& folder, int deleteFlag, UpdateButton* button,
                  UpdateRunView& view);

// The start-up option's text after "update:": the folder up to the first
// '/' ("update" when empty), then switches: 'D' deletes, 'E' exits.
struct UpdateOption {
    std::string folder;
    int deleteFlag = 0;
    int exitFlag = 0;
};
// False unless text begins with "update:" (case ignored).
bool ParseUpdateOption(const char* text, UpdateOption& option);

// The start-up run of the option text kept by the command line: results go
// to the log; throws QuitApp after the run with the 'E' switch.
void QuickUpdateFromText(const char* text);

// Fills the database's start-up update hook.
void RegisterUpdateRuns();
