// The administration dialog: its run, buttons, command states, detaching
// and the registrations. The grid is in BaseGrid.cpp, connecting in
// ConnectVolumes.cpp and the maintenance commands in VolumeMaintenance.cpp.
#include "admin/SetupBaseDlg.h"

#include "admin/OperUpdates.h"
#include "core/ConfigFile.h"
#include "core/Error.h"
#include "core/Saved.h"
#include "core/SysStyles.h"
#include "core/UserConfig.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/app/Update.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/files.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "shell/MainWindow.h"
#include "shell/Mdi.h"

// Runs the modal dialog over the set of database volumes and, when something changed, writes the
// list and reloads the windows. RunSetupBaseDlg saves the desktop and configuration, executes the
// dialog and hands a set changed mark to ApplyListChange. Inside, OnCommand acts on the row
// CurrentRow gives, and CommandState answers for the same rows. Two flags tell other code what
// goes on: DataBaseSetupOpen during the run, and VolumeListChanging within a VolumeListChange
// scope.
int32_t DataBaseSetupOpen = 0;
int32_t VolumeListChanging = 0;

namespace {

constexpr int kToolBarsReset = 8;
constexpr uint16_t kAllDocuments = 0xFFFF;

UserSetupRunner userSetupRunner = nullptr;

// A change of the set while a command of the dialog runs is a change of the
// list's settings for every window.
void AnnounceVolumeListChange() {
    // A nonzero broadcastChange holds the broadcast back, as the update dialog does while it runs
    // its list.
    if (VolumeListChanging && !dbaseStyles.broadcastChange) BroadcastSettingsChange(kDBaseStylesId, 0);
}

// Tests by opening the list; an Error of any kind counts as not open.
bool SharedListOpens() {
    try {
        File file;
        OpenConfigFile(file, kVolumeListFileName, &DataBaseFolder());
        return true;
    } catch (const Error&) {
        return false;
    }
}

// After a change: the program folder's volumes back, the list written, the
// documents and configuration read again and the windows reloaded.
void ApplyListChange(MDIframe* frame) {
    dbaseStyles.AttachHelperVolumes();
    DataBaseBusyCursor busy;
    // Outside admin mode a shared list that opens is left as it is; one that does not open is
    // written anew.
    if (sysStyles.adminMode || !SharedListOpens()) {
        // The list is written beside the old one and renamed over it, so a
        // failure leaves the old list whole; the user is told.
        try {
            dbaseStyles.WriteSharedList();
        } catch (const Error& e) {
            ShowErrorBox(e);
        }
    }
    // Cleared before the reload, so code run by ReloadConfig and CloseAllWindows no longer finds
    // the setup open.
    DataBaseSetupOpen = 0;
    QueueDocUpdate(0, kAllDocuments);
    ReloadConfig();
    if (frame) CloseAllWindows(*frame, 2451);
}

}  // namespace

// The flag is 0 or 1 and not a count, so an inner scope that is on would clear it for the outer
// one too.
VolumeListChange::VolumeListChange(int on_) : on(on_) {
    if (on) VolumeListChanging = 1;
}

VolumeListChange::~VolumeListChange() {
    if (on) VolumeListChanging = 0;
}

// ---- SetupBaseDlg ----

SetupBaseDlg::SetupBaseDlg()
    : Dialog(kTemplate),
      grid(this, kGridId),
      disconnect(this, kDisconnect),
      userFolders(this, kUserFolders),
      updateFolder(this, kUpdateFolder) {}

void SetupBaseDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    UpdateButtons();
}

// Gives -1 for an empty grid or a row out of range: with 3 rows, row 3 gives -1. Callers test this
// before indexing the entries.
int SetupBaseDlg::CurrentRow() const {
    return grid.rowCount > 0 && grid.currentRow >= 0 && grid.currentRow < grid.rowCount ? grid.currentRow : -1;
}

bool SetupBaseDlg::DocumentsLocked() {
    myDataBase* database = AppDataBase();
    return database && database->DocumentLocks() != 0;
}

// Controls without a window are passed over. The state set on the disconnect button also decides
// kDetach in CommandState.
void SetupBaseDlg::UpdateButtons() {
    const bool locked = DocumentsLocked();
    if (disconnect.handle) EnableWindow(disconnect.handle, grid.rowCount > 0 && !locked);
    if (userFolders.handle) EnableWindow(userFolders.handle, !locked);
    if (updateFolder.handle) EnableWindow(updateFolder.handle, !locked);
}

int SetupBaseDlg::OnCommand(int id) {
    const int row = CurrentRow();
    switch (id) {
    case IDOK:
        // OK connects volumes here and leaves the dialog open, so the buttons are set again for
        // the new rows.
        ConnectVolumes();
        UpdateButtons();
        return 1;
    case kUpdateFolder: RunOperSetupDlg(); return 1;
    case kDisconnect:
    case kDetach:
        DetachCurrent();
        UpdateButtons();
        return 1;
    case kUserFolders:
        // The runner gets the address of changed, through which it can make RunSetupBaseDlg apply
        // the change.
        if (userSetupRunner) userSetupRunner(&changed);
        return 1;
    case kAttributes:
        if (row >= 0) EditAttributes(row);
        return 1;
    case kStructure:
    case kCopyStructure:
        if (row >= 0) EditStructure(row, id == kCopyStructure);
        return 1;
    case kReindex:
        if (row >= 0) RebuildIndexes(row);
        return 1;
    case kContinueCopy:
        if (row >= 0) ContinueCopy(row);
        return 1;
    default: return Dialog::OnCommand(id);
    }
}

int SetupBaseDlg::CommandState(int id, int* state) {
    // Depends on the command ids lying in one run from kAttributes to kCopyStructure; a new id
    // outside it goes to the base class.
    if (id < kAttributes || id > kCopyStructure) return Dialog::CommandState(id, state);
    const int row = CurrentRow();
    bool on = false;
    if (row >= 0) {
        const DBvolRec& entry = dbaseStyles.entries[uint32_t(row)];
        DataBaseVolume* volume = dbaseStyles.VolumeOfEntry(uint32_t(row));
        switch (id) {
        case kAttributes: on = true; break;
        case kStructure:
        case kCopyStructure: on = volume && !volume->ReadOnly(); break;
        case kReindex: {
            const DWORD attributes = GetFileAttributesA(entry.name);
            // An entry without an open volume can still be reindexed if its file exists and is not
            // read-only.
            on = volume || (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY));
            break;
        }
        case kContinueCopy: on = entry.state == DBvolRec::kIncomplete; break;
        case kDetach: on = disconnect.handle && IsWindowEnabled(disconnect.handle); break;
        default: return 0;
        }
    }
    *state = on ? 1 : 0;
    return 1;
}

void SetupBaseDlg::DetachCurrent() {
    const int row = CurrentRow();
    if (row < 0) return;
    // Stays 0 when DetachVolume throws, so a failed detach neither marks a change nor reloads the
    // grid.
    int gone = 0;
    {
        DataBaseBusyCursor busy;
        VolumeListChange changing;
        try {
            gone = dbaseStyles.DetachVolume(uint32_t(row));
        } catch (const Error& e) {
            ShowErrorBox(e);
        }
    }
    if (!gone) return;
    changed = 1;
    grid.Reload();
    // Detaching the last of 5 rows leaves row 4 current with 4 rows, so the choice moves to row 3.
    if (grid.currentRow >= grid.rowCount && grid.rowCount > 0) grid.SetCurrentCell(grid.currentColumn, grid.rowCount - 1, 0);
}

// ---- The run ----

void RunSetupBaseDlg() {
    MDIframe* frame = Shell().MainWindow();
    if (frame) {
        // A refusal ends the run before anything is saved or the open flag is set.
        if (!frame->QueryCloseAll()) return;
        frame->SaveDesktop(1);
        SaveConfig();
    }
    int changed = 0;
    DataBaseSetupOpen = 1;
    try {
        SetupBaseDlg dialog;
        dialog.Execute();
        changed = dialog.changed;
        if (changed) ApplyListChange(frame);
    } catch (...) {
        // The flag and tool bars are put right on this path too, before the exception goes on to
        // the caller.
        DataBaseSetupOpen = 0;
        Shell().ResetToolBarsOnIdle(kToolBarsReset);
        throw;
    }
    DataBaseSetupOpen = 0;
    Shell().ResetToolBarsOnIdle(kToolBarsReset);
}

void SetUserSetupRunner(UserSetupRunner runner) { userSetupRunner = runner; }

void RegisterSetupBaseDlg() {
    GetShellCommands().runSetupBaseDlg = RunSetupBaseDlg;
    DataBaseHooks& hooks = GetDataBaseHooks();
    hooks.runSetupBaseDlg = RunSetupBaseDlg;
    hooks.volumeListChanged = AnnounceVolumeListChange;
}
