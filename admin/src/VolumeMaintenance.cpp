// The maintenance commands of the administration dialog on one row: the
// attributes dialog, the structure and its copy, rebuilding the indexes and
// continuing an unfinished copy. Each takes the volume out of the set,
// works on the file alone and attaches the entry again at its place.
#include <cstring>
#include <functional>

#include "LongCopy.h"
#include "NewVolumeDlg.h"
#include "admin/ReindexDlg.h"
#include "admin/SetupBaseDlg.h"
#include "admin/StructureDlg.h"
#include "core/Arrays.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/Dialog.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace {

constexpr int kVolumeType = 30002;  // "Database volume"
constexpr uint32_t kPathSize = 256;

myDataBase& Database() {
    myDataBase* database = AppDataBase();
    if (!database) ThrowError(600);
    return *database;
}

}  // namespace

// ---- SetupVolumeDlg ----

SetupVolumeDlg::SetupVolumeDlg(uint32_t entry_, int fileReadOnly_)
    : Dialog(kTemplate),
      path(this, kPathId),
      edit(this, kEditId),
      update(this, kUpdateId),
      script(this, kScriptId),
      entry(entry_),
      fileReadOnly(fileReadOnly_) {}

void SetupVolumeDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    const DBvolRec& e = dbaseStyles.entries[entry];
    path.SetText(e.name);
    edit.SetCheck(!(e.flags & kVolumeReadOnly));
    update.SetCheck((e.flags & kVolumeWritable) != 0);
    script.SetCheck(!(e.flags & kVolumeNoStartup));
    if (fileReadOnly)
        for (CheckBox* box : {&edit, &update, &script}) EnableWindow(box->handle, FALSE);
}

int SetupVolumeDlg::OnCommand(int id) {
    if (id != kPathId) return Dialog::OnCommand(id);
    char name[kPathSize] = "";
    path.GetText(name, sizeof name);
    static const int types[] = {kVolumeType, 0};
    ComDlgSave dialog(name, types, LoadResString(kBrowseTitle), kBrowseTemplate);
    if (dialog.Run()) path.SetText(name);
    return 1;
}

int SetupVolumeDlg::OnOK() {
    char name[kPathSize] = "";
    path.GetText(name, sizeof name);
    DBvolRec& e = dbaseStyles.entries[entry];
    if (name[0]) {
        char* copy = StrDup(name);
        free(e.name);
        e.name = copy;
    }
    uint32_t flags = 0;
    if (!edit.GetCheck()) flags |= kVolumeReadOnly;
    if (update.GetCheck()) flags |= kVolumeWritable;
    if (!script.GetCheck()) flags |= kVolumeNoStartup;
    e.flags = flags;
    applied = 1;
    return Dialog::OnOK();
}

// ---- The commands ----

void SetupBaseDlg::EditAttributes(int row) {
    const uint32_t index = uint32_t(row);
    const uint16_t at = dbaseStyles.VolumeIndexOfEntry(index), place = dbaseStyles.EntryToVolumeIndex(index);
    DataBaseVolume* volume = dbaseStyles.VolumeOfEntry(index);
    SetupVolumeDlg dialog(index, volume && volume->ReadOnly() ? 1 : 0);
    dialog.Execute();
    if (!dialog.applied) return;
    // The entry itself changed: the list is written even when the attach
    // below fails.
    changed = 1;
    {
        VolumeListChange changing;
        try {
            myDataBase& database = Database();
            database.ReleaseSortKeys();
            if (at != kNoVolume) database.RemoveVolume(at);
            dbaseStyles.AttachVolume(index, place, kNextNumber);
        } catch (const Error& e) {
            ShowErrorBox(e);
        }
    }
    grid.Reload();
}

void SetupBaseDlg::TakeOut(uint32_t index) {
    changed = 1;
    Database().ReleaseSortKeys();
    dbaseStyles.entries[index].state = setup_base::kInSetup;
    grid.Reload();
    UpdateWindow(grid.handle);
}

void SetupBaseDlg::WorkAlone(uint32_t index, uint16_t at, const std::function<void(DataBaseVolume&)>& work) {
    try {
        VolumeHandle alone(dbaseStyles.entries[index].name, OpenAccess::kReadWrite, 0);
        work(*alone.Get());
    } catch (const Error& e) {
        ShowErrorBox(e);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
    {
        DataBaseBusyCursor busy;
        // An entry that was not attached goes where its place in the list
        // maps to, so that entries and volumes keep one order.
        dbaseStyles.AttachVolume(index, at != kNoVolume ? at : dbaseStyles.EntryToVolumeIndex(index), kNextNumber);
    }
    grid.Reload();
}

void SetupBaseDlg::EditStructure(int row, bool copy) {
    const uint32_t index = uint32_t(row);
    const uint16_t at = dbaseStyles.VolumeIndexOfEntry(index);
    DataBaseVolume* volume = dbaseStyles.VolumeOfEntry(index);
    if (at == kNoVolume || !volume || volume->ReadOnly()) return;
    myDataBase& database = Database();
    VolumeListChange changing;
    TakeOut(index);
    bool removed = false;
    try {
        removed = database.RemoveVolume(at) == 0;
    } catch (const Error& e) {
        ShowErrorBox(e);
    }
    if (!removed) {
        dbaseStyles.entries[index].state = DBvolRec::kAttached;
        grid.Reload();
        return;
    }
    WorkAlone(index, at, [&](DataBaseVolume& alone) {
        if (copy)
            RunCopyStructure(alone, &database);
        else
            RunStructureDialog(alone);
    });
}

void SetupBaseDlg::RebuildIndexes(int row) {
    const uint32_t index = uint32_t(row);
    const uint16_t at = dbaseStyles.VolumeIndexOfEntry(index);
    myDataBase& database = Database();
    VolumeListChange changing(at != kNoVolume);
    if (at != kNoVolume) {
        if (database.GetVolume(at)->ReadOnly()) return;
        TakeOut(index);
        try {
            database.RemoveVolume(at);
        } catch (const Error&) {
            // The volume is out of the list already; a failed removal leaves it to the next start.
        }
    }
    WorkAlone(index, at, [&](DataBaseVolume& alone) {
        alone.SetFlags(alone.Flags() & ~kVolumeReadOnly);
        RunReindexDlg(database, alone);
    });
}

void SetupBaseDlg::ContinueCopy(int row) {
    const uint32_t index = uint32_t(row);
    if (dbaseStyles.entries[index].state != DBvolRec::kIncomplete) return;
    int kept = 0;
    try {
        const std::string name = dbaseStyles.entries[index].name;
        kept = ContinueLongCopy(name.c_str());
    } catch (const Error& e) {
        ShowErrorBox(e);
        return;
    } catch (const ErrCancel&) {
        return;
    }
    changed = 1;
    if (kept) {
        // A copy kept unfinished again lands in state 2.
        dbaseStyles.AttachVolume(index, dbaseStyles.EntryToVolumeIndex(index), kNextNumber);
    } else {
        dbaseStyles.entries.RemoveEntry(index);
    }
    grid.Reload();
    if (grid.currentRow >= grid.rowCount && grid.rowCount > 0) grid.SetCurrentCell(grid.currentColumn, grid.rowCount - 1, 0);
    UpdateButtons();
}
