// The "Update database" dialog and the runs that open it.
#include "admin/UpdateDlg.h"

#include <cstring>

#include "admin/OperUpdates.h"
#include "admin/UpdateRuns.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "core/Saved.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBaseHooks.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/Bitmap.h"
#include "gui/FolderDialogs.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "scriptui/ScriptDialogs.h"
#include "shell/MainWindow.h"
#include "shell/Mdi.h"

namespace {

constexpr int32_t kErrNoUpdateFiles = 1608;  // "There are no update files found"
constexpr char kNoTitle[] = "???";

// The dialog's button: enabled while a package is tested.
class DialogButton : public UpdateButton {
public:
    explicit DialogButton(HWND dialog) : dialog(dialog) {}
    void Enable(bool on) override {
        if (HWND button = GetDlgItem(dialog, IDCANCEL)) EnableWindow(button, on ? TRUE : FALSE);
    }
    HWND dialog;
};

// The grid follows the run.
class GridView : public UpdateRunView {
public:
    explicit GridView(NewUpdDlg& dialog) : dialog(dialog) {}
    void Begin(uint32_t i) override {
        dialog.applying = i;
        dialog.grid.SetCurrentCell(dialog.grid.currentColumn, int(i), 0);
        dialog.ResetRow(i);
        dialog.grid.ScrollToRow(int(i));
        UpdateWindow(dialog.grid.handle);
    }
    void End(uint32_t i) override {
        dialog.ResetRow(i);
        dialog.applying = i + 1;
        UpdateWindow(dialog.grid.handle);
    }
    NewUpdDlg& dialog;
};

std::string WithoutClosingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    return folder;
}

// Saves the configuration and the desktop, closes the document windows
// (asking them first with ask), runs the dialog and reloads the desktop.
void RunInDialog(NUpdArray& list, const std::string& folder, int deleteFlag, bool ask) {
    MDIframe* frame = Shell().MainWindow();
    if (frame) {
        if (ask && !frame->QueryCloseAll()) return;
        SaveConfig();
        frame->SaveDesktop(1);
        SendMessageA(frame->client.handle, WM_USER, 2403, 0);
    }
    {
        NewUpdDlg dialog(list, WithoutClosingSlash(folder), deleteFlag);
        dialog.Execute();
    }
    if (frame) CloseAllWindows(*frame, 2451);
}

}  // namespace

// ---- The grid ----

NewUpdDlg::UpdGrid::ProcCol::ProcCol(UpdGrid* grid) : PictCol(grid, 0, &SmallPictures()) {}

int NewUpdDlg::UpdGrid::ProcCol::FrameOf(int row) {
    const NewUpdDlg& d = *static_cast<UpdGrid*>(grid)->dialog;
    if (row < 0 || uint32_t(row) >= d.list.Count()) return -1;
    if (uint32_t(row) == d.applying) return kActiveFrame;
    if (uint32_t(row) > d.applying) return -1;
    return d.list[uint32_t(row)].error ? kFailedFrame : kDoneFrame;
}

NewUpdDlg::UpdGrid::NameCol::NameCol(UpdGrid* grid) : TextCol(grid, 1) { flags |= kWrap | kStretch; }

const char* NewUpdDlg::UpdGrid::NameCol::Text(int row) {
    NewUpdDlg& d = *static_cast<UpdGrid*>(grid)->dialog;
    if (row < 0 || uint32_t(row) >= d.list.Count()) return "";
    if (d.texts.size() != d.list.Count()) d.texts.assign(d.list.Count(), std::string());
    std::string& text = d.texts[size_t(row)];
    if (text.empty()) text = d.RowText(uint32_t(row));
    return text.c_str();
}

NewUpdDlg::UpdGrid::UpdGrid(NewUpdDlg* dialog_) : Grid(dialog_, kGridId), dialog(dialog_) {
    columnCount = 2;
    rowCount = int(dialog_->list.Count());
}

void NewUpdDlg::UpdGrid::OnCurrentChanged() {
    Grid::OnCurrentChanged();
    // The whole row shows as chosen.
    InvalidateRect(handle, nullptr, FALSE);
}

// ---- The dialog ----

NewUpdDlg::NewUpdDlg(NUpdArray& list_, std::string folder_, int deleteFlag_)
    : Dialog(kTemplate),
      list(list_),
      grid(this),
      state(this, kStateId),
      note(this, kNoteId),
      deleteFlag(deleteFlag_),
      folder(std::move(folder_)),
      texts(list_.Count()) {}

void NewUpdDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
}

std::string NewUpdDlg::RowText(uint32_t row) const {
    const NUpdInfo& entry = list[row];
    std::string text;
    if (entry.kind == NUpdInfo::kQuickUpdate) {
        text = std::string(entry.name) + "\n";
    } else {
        std::string title = kNoTitle;
        if (myDataBase* database = AppDataBase())
            if (DataBaseVolume* volume = database->FindVolumeByNumber(entry.volumeNumber)) {
                try {
                    title = VolumeRawTitle(*volume);
                } catch (const Error&) {
                    // A header that cannot be read leaves the title out; the rest still shows.
                }
            }
        text = title + "\n" + entry.name;
    }
    if (entry.error) text += std::string("\n") + entry.error;
    return text;
}

void NewUpdDlg::ResetRow(uint32_t row) {
    if (row >= list.Count()) return;
    if (texts.size() != list.Count()) texts.assign(list.Count(), std::string());
    // Built now: while the entry is applied its volume is out of the set.
    texts[row] = RowText(row);
    if (grid.handle) grid.Refresh();
}

int NewUpdDlg::RunModal() {
    const int32_t broadcast = dbaseStyles.broadcastChange;
    dbaseStyles.broadcastChange = 1;
    DialogButton button(handle);
    GridView view(*this);
    result = 0;
    try {
        result = RunUpdateList(list, folder, deleteFlag, &button, view);
    } catch (const Error& e) {
        ShowErrorBox(e);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
    applying = list.Count();
    // A run whose entries failed says so, not only in their rows.
    bool failures = false;
    for (uint32_t i = 0; i < list.Count(); ++i) failures = failures || list[i].error;
    state.SetText(LoadResString(!result ? kCancelled : failures ? kCompleteWithErrors : kComplete));
    note.SetText("");
    dbaseStyles.broadcastChange = broadcast;
    if (grid.handle) grid.Refresh();
    button.Enable(true);
    SetDlgItemTextA(handle, IDCANCEL, LoadResString(kClose));
    Shell().RebuildMainMenus();
    return Dialog::RunModal();
}

// ---- The runs ----

void RunUpdateDlg() {
    try {
        char folder[UpdPath::kFolderSize];
        snprintf(folder, sizeof folder, "%s", updPath.folder);
        int deleteFlag = updPath.deleteFlag;
        if (!AskUpdateDirectory(folder, &deleteFlag)) return;
        snprintf(updPath.folder, sizeof updPath.folder, "%s", folder);
        updPath.deleteFlag = uint16_t(deleteFlag);
        NUpdArray list;
        {
            DataBaseBusyCursor busy;
            FindUpdatePackages(folder, list);
            if (!HasApplicablePackage(list)) ListUpoFiles(folder, list);
        }
        if (list.Count() == 0) ThrowError(kErrNoUpdateFiles);
        RunInDialog(list, folder, deleteFlag, true);
    } catch (const Error& e) {
        ShowErrorBox(e);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
}

void RunUpdateDlgForFiles(const char* folder, const std::vector<std::string>& files, int) {
    NUpdArray list;
    for (const std::string& file : files) list.Append(file.c_str(), 0, 0, NUpdInfo::kQuickUpdate);
    if (list.Count() == 0) ThrowError(kErrNoUpdateFiles);
    RunInDialog(list, folder, 0, false);
}

void RegisterUpdateDialog() {
    GetShellCommands().runUpdateDlg = RunUpdateDlg;
    SetUpdateDialogRunner(RunUpdateDlgForFiles);
}
