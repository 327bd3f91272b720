// "User folders volume": the file of the user volume and the rebuilding of
// its indexes.
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/Paths.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "gui/FileDialog.h"
#include "gui/ShellServices.h"
#include "userfolders/UserVolume.h"

using namespace user_volume;

// The pointer may be null. It is kept for the dialog's whole life and passed on to
// ReindexUserVolume, so what it points to must outlive Execute.
UserSetupDlg::UserSetupDlg(int* changed_)
    : Dialog(kTemplate), useDefault(this, kDefaultId), pathEdit(this, kPathId), changed(changed_) {}

void UserSetupDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    useDefault.SetCheck(GetUserStyle().useDefault ? 1 : 0);
    Refresh();
}

// Shows the path in effect, whether set or default, and lets it be edited only when it is not the
// default.
void UserSetupDlg::Refresh() {
    UserStyle& style = GetUserStyle();
    pathEdit.SetText(style.GetVolumePath());
    EnableWindow(pathEdit.handle, style.useDefault ? FALSE : TRUE);
}

int UserSetupDlg::OnCommand(int id) {
    UserStyle& style = GetUserStyle();
    switch (id) {
    case kDefaultId: {
        const int checked = useDefault.GetCheck();
        // Only a real change of the box touches the setting; otherwise an own path would be set
        // again for nothing.
        if (checked != int(style.useDefault)) {
            if (checked) {
                style.SetPath(nullptr);
            } else {
                // Leaving the default starts from the path in effect, so the volume stays the same
                // until the user edits the name.
                const std::string current = style.GetVolumePath();
                style.SetPath(current.c_str());
            }
        }
        Refresh();
        return 1;
    }
    case kPathId: {
        // The dialog starts from the edit's text and writes its choice to the same buffer; on
        // cancel the edit keeps its text. The style takes the name only in OnOK.
        char name[ComDlgOpen::kMaxPath + 1] = "";
        pathEdit.GetText(name, sizeof name);
        static const int kTypes[] = {kFilterText, 0};
        const std::string title = LoadResString(kSaveTitle);
        ComDlgSave browse(name, kTypes, title.c_str(), kSaveTemplate);
        if (browse.Run()) pathEdit.SetText(name);
        return 1;
    }
    case kReindexId: ReindexUserVolume(changed); return 1;
    default: return Dialog::OnCommand(id);
    }
}

int UserSetupDlg::OnOK() {
    UserStyle& style = GetUserStyle();
    if (!style.useDefault) {
        // Wider than kMaxPath, so that an overlong name is seen as too long and refused instead of
        // being cut to a length that passes.
        char text[512] = "";
        pathEdit.GetText(text, sizeof text);
        // A longer name could not be read back at the next start.
        if (strlen(text) > kMaxPath || !text[0]) {
            Shell().ShowError(Error(kPathTooLong));
            ::SetFocus(pathEdit.handle);
            return 0;
        }
        style.SetPath(text);
    }
    uint32_t index = 0;
    DataBaseVolume* attached = FindUserVolume(&index);
    const std::string path = style.GetVolumePath();
    // The file already attached is the one wanted: nothing is detached and changed is not set.
    if (attached && attached->Name() && SamePath(attached->Name(), path.c_str())) return Dialog::OnOK();
    // Detached first, because OpenUserVolume attaches a file only when FindUserVolume finds none.
    if (attached) AppDataBase()->RemoveVolume(uint16_t(index));
    if (changed) *changed = 1;
    OpenUserVolume(1);
    // OpenUserVolume shows its errors and returns nothing, so success is read from the volume
    // being there. The flag may still be 1 from the volume just removed.
    if (!FindUserVolume()) UserVolumeReady() = 0;
    return Dialog::OnOK();
}

void RunUserSetupDlg(int* changed) {
    UserSetupDlg dialog(changed);
    dialog.Execute();
}
