// The dialogs of the copy into volumes and of the deletion of a list.
#include <cstdio>

#include "admin/ListCommands.h"

#include "AreaDialog.h"
#include "MassOperDlg.h"
#include "StatusProgress.h"
#include "admin/VolumeDocFuns.h"
#include "core/Error.h"
#include "core/Percent.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/btree/BTreeLocks.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "viewer/ViewerHooks.h"
#include "gui/CommandIds.h"

namespace {

// A volume with either of these bits set is not offered. The mask is 12, so flags 5 give 5 & 12 =
// 4 and keep the volume out, while flags 3 give 0 and let it in.
constexpr uint32_t kNotOffered = 0x4 | 0x8;
constexpr int kCopyingTo = 6660, kDeleteList = 2936;

// The title of a volume's header, else its file name.
std::string VolumeTitle(DataBaseVolume& volume) {
    // Both buffers start zeroed, so when the header read throws, title[0] is still 0 and the
    // return falls back to the volume's Name().
    uint8_t header[289] = {};
    char title[129] = "";
    try {
        volume.ReadHeaderCheck(header);
        DataBaseVolume::TitleFromHeader(header, title);
    } catch (const Error&) {
        // A header that cannot be read leaves the title out; the rest still shows.
    }
    return title[0] ? title : volume.Name();
}

// "%u %%" of index in count, stepped on the status bar with index.
void StepPercent(uint32_t index, uint32_t count) {
    // Sixteen bytes hold the longest possible text: ten digits of a uint32_t, a space, the percent
    // sign and the closing zero make 13.
    char text[16];
    // A count of 0 is caught before Percent is called. The bar itself moves by index, not by the
    // percentage, because its callers open it with the document count as the total.
    snprintf(text, sizeof text, "%u %%", count ? Percent(index, count) : 0);
    StepStatusProgress(text, index);
}

}  // namespace

// The base class handles the notification first and its answer is passed on unchanged; the
// selection only decides whether OK can be pressed.
int VolumeCopyDialog::VolumeList::OnNotify(int code) {
    const int answer = ListBox::OnNotify(code);
    if (code == LBN_SELCHANGE) UpdateOk();
    return answer;
}

void VolumeCopyDialog::VolumeList::UpdateOk() {
    if (HWND ok = GetDlgItem(box->handle, IDOK)) EnableWindow(ok, GetSelCount() > 0);
}

VolumeCopyDialog::VolumeCopyDialog(DataBase& database, const DocArray& set)
    : Dialog(kTemplate), database(database), set(set), list(this), replaceOnly(this, kReplaceOnlyId) {}

// Rows and numbers grow together, so row i stands for numbers[i] and OnOK depends on that pairing.
// With three volumes of which the second is not offered, row 1 is the third volume. A list that
// sorted its rows, or a skip placed between the two additions, would copy into the wrong volume.
void VolumeCopyDialog::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    for (uint32_t i = 0; i < database.VolumeCount(); ++i) {
        DataBaseVolume* volume = database.GetVolume(i);
        if (!volume || (volume->Flags() & kNotOffered)) continue;
        numbers.push_back(database.VolumeNumberAt(i));
        list.AddString(VolumeTitle(*volume).c_str());
    }
    // No row is selected yet, so OK starts disabled and UpdateOk enables it at the first
    // selection.
    if (HWND ok = GetDlgItem(handle, IDOK)) EnableWindow(ok, FALSE);
}

int VolumeCopyDialog::OnOK() {
    // The copy pumps messages between documents, and a click on OK delivered then would enter this
    // method again.
    if (HWND ok = GetDlgItem(handle, IDOK)) EnableWindow(ok, FALSE);
    CopyVolumeYield yield;
    // Read once before the loop, so a click on the box during the copy cannot give later volumes a
    // different rule.
    const bool only = replaceOnly.GetCheck() != 0;
    for (uint32_t i = 0; i < numbers.size(); ++i) {
        if (!list.GetSel(int(i))) continue;
        Locks locks;
        // Only numbers were kept when the list was filled, so the volume is looked up afresh and
        // one that is no longer found is skipped.
        DataBaseVolume* volume = database.FindVolumeByNumber(numbers[i]);
        if (!volume) continue;
        char line[256] = "";
        list.GetItemText(line, sizeof line, int(i));
        const std::string text = FormatResString(kCopyingTo, line);
        BeginStatusProgress(text.c_str(), " 999% ", uint32_t(set.Count()));
        try {
            CopyDocsToVolume(database, volume, set, only, locks, [](uint32_t j, uint32_t n) {
                StepPercent(j, n);
                PumpMessage(0, nullptr);
            });
        } catch (...) {
            EndStatusProgress();
            // Documents copied before the failure may have changed the indexes, so these are
            // flushed on this path too.
            try {
                database.FlushIndexes(&yield);
            } catch (...) {
                // Cleanup on a path already failing: the first error goes on.
            }
            // The inner handler has ended by now, so the bare throw passes on the exception that
            // stopped the copy. The remaining selected volumes are not tried.
            throw;
        }
        database.FlushIndexes(&yield);
        EndStatusProgress();
    }
    return Dialog::OnOK();
}

DeleteParamsDialog::DeleteParamsDialog(DataBase& database, const DocArray& set)
    : Dialog(kTemplate), database(database), set(set), everyVolume(this, kEveryVolumeId), marks(this, kMarksId) {}

// The boxes are read while this dialog is still open, and the inner block destroys the run's
// dialog before Dialog::OnOK ends this one.
int DeleteParamsDialog::OnOK() {
    {
        MassDeleteDialog run(database, set, everyVolume.GetCheck() != 0, marks.GetCheck() != 0);
        run.Execute();
    }
    return Dialog::OnOK();
}

MassDeleteDialog::MassDeleteDialog(DataBase& database, const DocArray& set, bool everyVolume, bool leaveMarks)
    : ProcessDlg(9202), database(database), set(set), everyVolume(everyVolume), leaveMarks(leaveMarks) {}

// The deletion is done inside the modal run itself, with messages pumped after each document. The
// result is 1 both after a full run and after a stop.
int MassDeleteDialog::RunModal() {
    CopyVolumeYield yield;
    BeginStatusProgress(LoadResString(kDeleteList), " 999% ", uint32_t(set.Count()));
    Locks locks;
    try {
        DeleteDocList(database, set, everyVolume, leaveMarks, locks, [](uint32_t i, uint32_t n) {
            StepPercent(i, n);
            PumpMessage(0, nullptr);
        });
    } catch (const ErrCancel&) {
        // Stop: what was deleted stays deleted.
    } catch (...) {
        // Any exception other than ErrCancel leaves from here, so the index flush below is not
        // reached.
        EndStatusProgress();
        throw;
    }
    // A finished and a stopped run both arrive here, so deletions made before a stop are flushed
    // as well. The document progress is closed first because the flush may open one of its own
    // through yield.
    EndStatusProgress();
    database.FlushIndexes(&yield);
    return 1;
}

namespace {

// Runs the command's dialog over the application's database; an error that
// leaves it is shown.
template <class Box>
void RunListDialog(const DocArray& set) {
    // Without an application database the command does nothing and shows nothing.
    DataBase* database = AppDataBase();
    if (!database) return;
    try {
        Box dialog(*database, set);
        // The dialog lives inside the try block, so it is already destroyed when the handler shows
        // the error.
        dialog.Execute();
    } catch (const Error& error) {
        ShowErrorBox(error);
    }
}

}  // namespace

void RunCopyToVolumes(const DocArray& set) { RunListDialog<VolumeCopyDialog>(set); }

void RunDeleteDocList(const DocArray& set) { RunListDialog<DeleteParamsDialog>(set); }

void RegisterListCommands() {
    LinkVolumeDocFunctions();
    // The last two commands work from the list alone and ignore area; a command not named here is
    // ignored. The lambda captures nothing, so each call depends only on its arguments.
    SetListCommandHook([](int command, const DocArray& documents, uint16_t area) {
        switch (command) {
        case cmd::kChangeStructure: RunCopyToOtherStructure(documents, area); break;
        case cmd::kSetReferenceAttribute: RunMassFieldOperation(documents, area); break;
        case cmd::kCopyByVolumes: RunCopyToVolumes(documents); break;
        case cmd::kEraseDeleted: RunDeleteDocList(documents); break;
        default: break;
        }
    });
}
