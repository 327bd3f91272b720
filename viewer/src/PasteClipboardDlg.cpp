// PasteClipboardDlg, "Insert Object": lists the clipboard's pasteable formats, and ChoosePasteFormat answers the
// one chosen.
#include "PasteClipboardDlg.h"

#include "core/Error.h"
#include "core/Resources.h"
#include "platform/clipboard.h"
#include "platform/window.h"
#include "viewer/ViewerClipboard.h"

// Fills a list with the clipboard formats that have a name and hands the chosen one back through
// the format field. Each item carries its format as item data, which both the description and OnOK
// read. A double click posts the same command as the insert button, and format stays 0 unless OnOK
// finds a selection.
void PasteClipboardDlg::PasteListBox::OnSelChange() { dialog->SelectionChanged(); }

void PasteClipboardDlg::PasteListBox::OnDoubleClicked() {
    if (dialog->handle) PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
}

PasteClipboardDlg::PasteClipboardDlg() : Dialog(kTemplate) {}

void PasteClipboardDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    {
        ClipboardOpen clipboard(handle);
        if (clipboard.IsOpen()) {
            // The enumeration starts at 0 and ends when 0 comes back; it works only while the
            // clipboard is open.
            for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
                const int name = PasteFormatName(f);
                if (!name) continue;
                const int at = list.AddString(LoadResString(name));
                list.SetItemData(LPARAM(f), at);
            }
        }
    }
    if (int(SendMessageA(list.handle, LB_GETCOUNT, 0, 0)) > 0) list.SetCurSel(0);
    // Selecting from code sends no change notification, so the button and description are updated
    // here, for an empty list too.
    SelectionChanged();
}

void PasteClipboardDlg::SelectionChanged() {
    const int at = int(SendMessageA(list.handle, LB_GETCURSEL, 0, 0));
    if (HWND insert = GetDlgItem(handle, IDOK)) EnableWindow(insert, at >= 0);
    if (at < 0) return;
    const int name = PasteFormatName(UINT(SendMessageA(list.handle, LB_GETITEMDATA, WPARAM(at), 0)));
    // The description stands 50 after the name; a missing one shows empty.
    SetDlgItemTextA(handle, kDescriptionId, name ? LoadResString(name + 50) : "");
}

int PasteClipboardDlg::OnOK() {
    const int at = int(SendMessageA(list.handle, LB_GETCURSEL, 0, 0));
    // With nothing selected the base OnOK is not reached and format keeps its value.
    if (at < 0) return 0;
    format = unsigned(SendMessageA(list.handle, LB_GETITEMDATA, WPARAM(at), 0));
    return Dialog::OnOK();
}

unsigned ChoosePasteFormat() {
    PasteClipboardDlg dialog;
    dialog.Execute();
    return dialog.format;
}
