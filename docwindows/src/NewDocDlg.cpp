// NewDocDlg, the "&New" dialog: lists the database's areas and opens an empty document of the chosen one,
// remembering the area for next time.
#include "NewDocDlg.h"

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/fields/DefAreas.h"
#include "docwindows/DocWindow.h"
#include "gui/Dialog.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/window.h"
#include "viewer/ScreenDoc.h"

// Lets the user pick an area and opens a new, modified document of it for editing. The static
// index outlives each dialog: OnCreate selects that row and OnOK stores the new one through the
// reference. RunNewDocDlg then reads the dialog's area and opens the window.
int& RememberedNewDocArea() {
    static int index = 0;
    return index;
}

void NewDocDlg::AreaList::OnDoubleClicked() {
    // Posted, so the list finishes its own handling before OnOK runs.
    if (owner) PostMessageA(owner->handle, WM_COMMAND, IDOK, 0);
}

NewDocDlg::NewDocDlg() : Dialog(kTemplate) {}

void NewDocDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    DataBase* database = AppDataBase();
    DefAreas* structure = database ? database->Structure() : nullptr;
    const int n = structure ? int(structure->Count()) : 0;
    for (int i = 0; i < n; i++) {
        const char* name = structure->AreaAt(uint32_t(i))->Name();
        list.AddString(name ? name : "");
    }
    // A remembered row beyond the list falls back to the first.
    if (n) list.SetCurSel(RememberedNewDocArea() < n ? RememberedNewDocArea() : 0);
}

int NewDocDlg::OnOK() {
    DataBase* database = AppDataBase();
    DefAreas* structure = database ? database->Structure() : nullptr;
    const int at = int(SendMessageA(list.handle, LB_GETCURSEL, 0, 0));
    // With no selection LB_GETCURSEL gives -1; the base OnOK is then skipped and area stays
    // 0xFFFF.
    if (!structure || at < 0 || at >= int(structure->Count())) return 0;
    RememberedNewDocArea() = at;
    area = structure->NumberAt(uint32_t(at));
    return Dialog::OnOK();
}

void RunNewDocDlg() {
    // Copied out so that the dialog is gone before the document opens.
    uint16_t area;
    {
        NewDocDlg dialog;
        try {
            dialog.Execute();
        } catch (const ErrCancel&) {
            return;  // Close: nothing happens
        }
        area = dialog.area;
    }
    if (area == 0xFFFF) return;
    auto doc = std::make_unique<ScreenDoc>(AppDataBase());
    doc->SetArea(area);
    doc->SetModified(1);
    doc->newDocument = 1;
    try {
        // On failure the unique_ptr still owns the document and frees it.
        doc->BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    } catch (const Error& e) {
        Shell().ShowError(e);
        return;
    }
    const int shift = GetKeyState(VK_SHIFT) < 0;
    OpenRequest r;
    r.newWindow = shift;
    r.doc = doc.release();
    r.flags = DocWindow::kOpenEdit;
    OpenDocWindow(r);
}
