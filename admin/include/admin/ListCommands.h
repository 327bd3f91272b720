// The list commands of a document list that copy its selected documents
// into chosen volumes (2935) and delete them (2936), and the registration
// of every list command the viewer offers (2352, 2377, 2935, 2936).
//
// One thread; the runs pump messages between documents.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/DocArray.h"
#include "database/app/DataBaseYield.h"
#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "gui/Lists.h"
#include "gui/ProcessDlg.h"

class DataBase;
class DataBaseVolume;
class Locks;

// Called after each document with its index and the count.
using ListStep = std::function<void(uint32_t index, uint32_t count)>;

// Saves the current version of each document of set into volume; with
// replaceOnly only those the volume holds (not as a deletion mark). Errors:
// the first failure ends the pass (603, 610, 912...); stored ones stay.
void CopyDocsToVolume(DataBase& database, DataBaseVolume* volume, const DocArray& set, bool replaceOnly,
                      Locks& locks, const ListStep& step);
// Deletes the current version of each document (with everyVolume every
// copy, newest first), dropping its main-key entries or, with leaveMarks,
// leaving deletion marks. A number no volume holds is skipped. Errors: the
// first failure other than 695 ends the run; deleted ones stay deleted.
void DeleteDocList(DataBase& database, const DocArray& set, bool everyVolume, bool leaveMarks, Locks& locks,
                   const ListStep& step);

// The status-bar form of the database progress: a progress per message id,
// "%u%%" of done in the larger of total and done.
class CopyVolumeYield : public DataBaseYield {
public:
    ~CopyVolumeYield() override;
    void Progress(uint32_t messageId, uint32_t done, uint32_t total) override;
    int KeyPressed() override { return 0; }

private:
    int32_t running = -1;  // message id of the progress shown; -1 none
};

// "Copy object(s) to database volume": the volumes that may take documents
// (no flag 0x4 or 0x8) by their titles; OK copies into each chosen one.
class VolumeCopyDialog : public Dialog {
public:
    static constexpr int kTemplate = 112, kListId = 1101, kReplaceOnlyId = 1201;

    class VolumeList : public ListBox {
    public:
        explicit VolumeList(VolumeCopyDialog* box) : ListBox(box, kListId), box(box) {}
        // Every change of the selection: OK while a line is chosen.
        int OnNotify(int code) override;
        void UpdateOk();
        VolumeCopyDialog* box;
    };

    VolumeCopyDialog(DataBase& database, const DocArray& set);
    void OnCreate() override;
    int OnOK() override;

    DataBase& database;
    DocArray set;
    std::vector<uint32_t> numbers;  // volume number of each line
    VolumeList list;
    CheckBox replaceOnly;
};

// "Remove objects": box 101 every volume, box 102 leave deletion marks.
class DeleteParamsDialog : public Dialog {
public:
    static constexpr int kTemplate = 9997, kEveryVolumeId = 101, kMarksId = 102;
    DeleteParamsDialog(DataBase& database, const DocArray& set);
    int OnOK() override;

    DataBase& database;
    DocArray set;
    CheckBox everyVolume, marks;
};

// The progress box of the deletion (9202, 9203); the deletion is its run.
class MassDeleteDialog : public ProcessDlg {
public:
    MassDeleteDialog(DataBase& database, const DocArray& set, bool everyVolume, bool leaveMarks);
    int RunModal() override;

    DataBase& database;
    DocArray set;
    bool everyVolume, leaveMarks;
};

// The commands; errors reach the user in a message box.
void RunCopyToVolumes(const DocArray& set);
void RunDeleteDocList(const DocArray& set);

// Fills the viewer's list-command hooks and links the script functions of
// the copy by razdels.
void RegisterListCommands();
