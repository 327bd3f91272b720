// Rebuilding all indexes of one volume taken out of the database set: a
// progress box with an animation and Stop, and the progress object that
// shows each phase in the status bar and lets the box's messages through.
#pragma once

#include <cstdint>

#include "database/app/DataBaseYield.h"
#include "gui/ProcessDlg.h"

class DataBase;
class DataBaseVolume;

// Per call: a new phase (its string id) begins a status-bar progress; the
// percentage (at most 100) steps it; then one message is pumped. After Stop
// (cancel set) the next call raises ErrCancel.
class ReindexYield : public DataBaseYield {
public:
    explicit ReindexYield(const int* cancel = nullptr) : cancel(cancel) {}
    ~ReindexYield() override;
    void Progress(uint32_t phase, uint32_t done, uint32_t total) override;

    int32_t shownPhase = -1;
    const int* cancel;  // the box's Stop flag; null: never stops
};

// "Rebuild indexes" (dialog 14, label string 6650): its run packs and
// reindexes the volume; an error is shown, Stop ends the run quietly, and
// the box closes either way.
class ReindexDlg : public ProcessDlg {
public:
    static constexpr int kLabelText = 6650;
    ReindexDlg(DataBase& database, DataBaseVolume& volume);
    int RunModal() override;
    int OnOK() override { return 0; }
    void OnCancel() override {}

    DataBase& database;
    DataBaseVolume& volume;
    char text[256] = "";
    int finished = 0;
};

// Runs ReindexDlg on the volume (which belongs to database).
void RunReindexDlg(DataBase& database, DataBaseVolume& volume);
