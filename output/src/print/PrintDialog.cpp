// The print dialogs and the choice of the printed panes.
#include "print/PrintErrors.h"
#include "platform/controls.h"
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Bitmap.h"
#include "gui/FileDialog.h"
#include "gui/ShellServices.h"
#include "print/PrintDialogs.h"
#include "output/print/PrintJob.h"
#include "output/print/Printing.h"
#include "platform/combobox.h"
#include "platform/input.h"

using namespace print_errors;

namespace {

// PrintDialog serves several templates, so its code tests whether a control exists before relying
// on it. OnCreate fills the controls, OnCommand keeps the pane choice in parts up to date, and
// OnOK turns the input into a printer context, an output name and a page list. PrintPreviewDlg
// shares the controls but replaces OnOK, reopening the printer of a job that already has one.
// SelectPartDialog works on a copy of the parts, which SelectAttributes writes back after
// confirmation.
constexpr int kMaxText = 511;

// A missing control gives an empty string, and longer text is cut to kMaxText characters.
std::string ItemText(HWND dialog, int id) {
    char text[kMaxText + 1] = "";
    if (HWND item = GetDlgItem(dialog, id)) GetWindowTextA(item, text, sizeof text);
    return text;
}

}  // namespace

// The result is filled after a cancel too. The caller tells the cases apart by job.printerDc,
// which the constructor clears for these templates and OnOK sets.
PrintDialogResult RunPrintDialog(PrintJob& job, PartPrn* parts, int templateId) {
    PrintDialog dialog(job, parts, templateId);
    dialog.Execute();
    PrintDialogResult result;
    result.pageKind = dialog.pageKind;
    result.pageList = std::move(dialog.pageList);
    result.previewRequested = dialog.previewRequested;
    return result;
}

PrintDialog::PrintDialog(PrintJob& owner, PartPrn* partList, int id)
    : Dialog(id), templateId(id), parts(partList), printers(this, kPrinters), fileName(this, kFileName),
      pagesType(this), pages(this), job(owner) {
    // The preview's own dialog keeps the context it previews on; OK
    // replaces it.
    if (id != 2009) job.printerDc = nullptr;
}

bool PrintDialog::Has(int id) const { return handle && GetDlgItem(handle, id) != nullptr; }

// A template without the box counts as unchecked.
bool PrintDialog::Checked(int id) const { return Has(id) && IsDlgButtonChecked(handle, id) == BST_CHECKED; }

void PrintDialog::ShowHint(bool show) {
    if (HWND hint = GetDlgItem(handle, kHint)) ShowWindow(hint, show ? SW_SHOW : SW_HIDE);
}

void PrintDialog::OnCreate() {
    Dialog::OnCreate();
    if (Has(kToFile)) {
        CheckDlgButton(handle, kToFile, BST_UNCHECKED);
        fileName.SetText(ThePrintCfg().FileName());
        ShowWindow(fileName.handle, SW_HIDE);
    }
    if (Has(kCurrent) && parts) {
        // On entry what limits the choices: 0 disables kCurrent and kSelection, 1 disables
        // kSelection, and 2 or more disables neither.
        const uint32_t w = parts->what;
        for (uint32_t id = kCurrent + w; id <= kSelection; ++id) EnableItem(handle, int(id), false);
        // With fewer than two parts there is nothing to choose between.
        if (parts->parts.size() < 2) {
            EnableItem(handle, kAll, false);
            EnableItem(handle, kAttributes, false);
        }
        CheckRadioButton(handle, kAll, kAttributes, kCurrent);
        EnableItem(handle, kAttributesButton, false);
    }
    // From here on what holds the chosen button as its distance from kAll; 1 matches kCurrent,
    // checked above. It must follow the reading of the old value.
    if (parts) parts->what = 1;
    if (pagesType.handle) {
        // The position in the list is the page kind used throughout: 4 is a typed list of pages,
        // and 5, offered in template 2009, the current page.
        for (int i = 0; i < 5; ++i) pagesType.AddString(LoadResString(kFirstKind + i));
        if (templateId == 2009) pagesType.AddString(LoadResString(kFirstKind + 5));
        // Keeps OnSelChange from reacting to a selection made by the program.
        pagesType.filling = 1;
        pagesType.SetCurSel(templateId == 2009 ? 5 : 0);
        pagesType.filling = 0;
        if (pages.handle) ShowWindow(pages.handle, SW_HIDE);
        ShowHint(false);
    }
    CenterWindow(handle);
}

int PrintDialog::OnCommand(int id) {
    switch (id) {
    case kToFile:
        if (fileName.handle) ShowWindow(fileName.handle, Checked(kToFile) ? SW_SHOW : SW_HIDE);
        return 1;
    case kAll:
    case kCurrent:
    case kSelection:
    case kAttributes:
        // A radio button that is not checked must not overwrite the choice.
        if (Checked(id)) {
            // kAll gives 0, kCurrent 1, kSelection 2 and kAttributes 1404 - 1401 = 3.
            if (parts) parts->what = uint32_t(id - kAll);
            EnableItem(handle, kAttributesButton, id == kAttributes);
        }
        return 1;
    case kFileName: {
        char name[ComDlgOpen::kMaxPath + 1] = "";
        fileName.GetText(name, sizeof name);
        // The list of file types ends with 0.
        static const int kTypes[] = {kPrinterFiles, kAllFiles, 0};
        ComDlgSave save(name, kTypes, LoadResString(kSaveTitle), 2001);
        // name goes in as the suggestion and comes back as the choice; without a confirmed choice
        // the field keeps its text.
        if (save.Run()) fileName.SetText(name);
        return 1;
    }
    case kOptions:
        ThePrinter().RunSetupDialog();
        // The setup may have changed the printers, so the list is filled again.
        printers.Fill();
        return 1;
    case kPreview:
        // A preview needs a printer context as well, so it takes the same way as OK, with the flag
        // telling the caller the difference.
        previewRequested = 1;
        PostMessageA(handle, WM_COMMAND, IDOK, 0);
        return 1;
    case kAttributesButton: SelectAttributes(); return 1;
    default: return Dialog::OnCommand(id);
    }
}

int PrintDialog::OnOK() {
    // Read while the combo still exists: the dialog is gone when the job
    // takes it.
    pageKind = pagesType.Kind();
    Printer& printer = ThePrinter();
    // Loaded again, since the printers may have changed while the dialog was open.
    printer.LoadPrinters();
    if (!printer.driver.empty() && !printer.device.empty()) {
        job.docInfo.cbSize = 20;
        // The port is the default target; a checked kToFile replaces it below, so this has to come
        // first.
        job.outputName = printer.port;
        // Holds the printer's settings while CreateDCA reads lock.mode.
        DevModeLock lock(printer);
        job.printerDc = CreateDCA(printer.driver.c_str(), printer.device.c_str(), nullptr, lock.mode);
        if (!job.printerDc) throw Error(kPrintingErrorCode, static_cast<int32_t>(GetLastError()), nullptr);
        if (Checked(kToFile)) job.outputName = ItemText(handle, kFileName);
        // An empty field leaves pageList null, so a non-null list has text in it.
        if (pages.handle) {
            std::string list = ItemText(handle, kPages);
            if (!list.empty()) pageList = std::make_unique<std::string>(list);
        }
    } else {
        // The printers went away while the dialog was open: say so rather
        // than end as if printing.
        TellNoPrinter();
    }
    // Reached without a printer too: printerDc then stays null and PrintJob::Open skips the
    // preparation.
    return Dialog::OnOK();
}

int PrintDialog::PreTranslate(MSG* msg, int* handled, int fromHook) {
    HWND focus = GetFocus();
    // A key state below zero means the key is down, so Enter together with Ctrl or Alt is left to
    // the base class.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && handle && focus && IsChild(handle, focus) &&
        GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
        // The combo of the focus (itself, or the one its edit belongs to).
        HWND combo = GetParent(focus) != handle ? GetParent(focus) : focus;
        // With the list open, Enter belongs to the list and picks its entry.
        const bool dropped = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
        // Push buttons identify themselves in this answer, so Enter on one presses it instead of
        // confirming the dialog.
        const bool button = (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
        if (!dropped && !button) {
            PostMessageA(handle, WM_COMMAND, IDOK, 0);
            *handled = 1;
            return 1;
        }
    }
    return Dialog::PreTranslate(msg, handled, fromHook);
}

void PrintDialog::SelectAttributes() {
    if (!parts) return;
    // The dialog changes the parts as soon as a row is toggled. Working on a copy lets a cancel
    // drop those changes, and the copy must outlive the dialog, which refers to it.
    PartPrn copy = *parts;
    SelectPartDialog dialog(copy);
    dialog.Execute();
    if (dialog.confirmed) *parts = copy;
}

int PrintDialog::PagesEdit::FilterChar(unsigned* ch) {
    // Nonzero refuses the character.
    if (const int r = Edit::FilterChar(ch)) return r;
    // Characters below the space are let through so that Backspace and the clipboard keys keep
    // working.
    return (*ch >= '0' && *ch <= '9') || *ch == '-' || *ch == ',' || *ch < ' ' ? 0 : 1;
}

void PrintDialog::PagesEdit::OnTextChanged() {
    Edit::OnTextChanged();
    // An emptied field does not bring the hint up, as when OnSelChange clears it on leaving kind
    // 4.
    if (GetLength() > 0) dialog->ShowHint(true);
}

void PrintDialog::PagesEdit::OnSetFocus() {
    Edit::OnSetFocus();
    dialog->ShowHint(true);
}

void PrintDialog::PagesEdit::OnKillFocus() {
    Edit::OnKillFocus();
    if (dialog->pagesType.Kind() == 4) dialog->ShowHint(false);
}

// No combo and no selection both read as 0, the first kind.
int PrintDialog::PagesType::Kind() {
    if (!handle) return 0;
    const int index = static_cast<int>(SendMessageA(handle, CB_GETCURSEL, 0, 0));
    return index < 0 ? 0 : index;
}

void PrintDialog::PagesType::OnKeyDown(unsigned* key) {
    // Enter on the closed list prints.
    if (*key == VK_RETURN && !Dropped() && dialog->handle) {
        PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
        *key = 0;
        return;
    }
    ComboBox::OnKeyDown(key);
}

void PrintDialog::PagesType::OnSelChange() {
    if (filling) return;
    PagesEdit& edit = dialog->pages;
    if (Kind() == 4) {
        if (edit.handle) ShowWindow(edit.handle, SW_SHOW);
        dialog->ShowHint(true);
        if (edit.handle) ::SetFocus(edit.handle);
    } else {
        if (edit.handle) {
            // PrintDialog::OnOK reads this field whatever the kind, so a list typed earlier must
            // not stay behind in the hidden edit.
            edit.SetText("");
            ShowWindow(edit.handle, SW_HIDE);
        }
        dialog->ShowHint(false);
    }
}

// ---- The preview's print dialog ----

void PrintPreviewDlg::OnCreate() {
    PrintDialog::OnCreate();
    EnableItem(handle, kPrinters, false);
}

// Goes straight to Dialog::OnOK, because PrintDialog::OnOK would create a second context for the
// job.
int PrintPreviewDlg::OnOK() {
    try {
        // The temporary string lives until the call ends, and ReopenPrinter copies it into
        // outputName.
        job.ReopenPrinter(Checked(kToFile) ? ItemText(handle, kFileName).c_str() : nullptr);
    } catch (const Error& e) {
        Shell().ShowError(e);
        // Dialog::OnOK is not reached and confirmed stays unset, so the user can try again.
        return 1;
    }
    // Cleared before the kind is read, so that neither an old list nor an old flag survives a new
    // choice.
    job.pageList.reset();
    currentPageOnly = 0;
    const int kind = pagesType.Kind();
    if (kind <= 3) {
        job.pageKind = kind;
    } else if (kind == 4) {
        job.pageKind = 4;
        std::string list = ItemText(handle, kPages);
        if (!list.empty()) job.pageList = std::make_unique<std::string>(list);
    } else {
        // Kind 5 is unknown to the job: it gets 0, and currentPageOnly carries the restriction to
        // the caller.
        job.pageKind = 0;
        currentPageOnly = 1;
    }
    confirmed = 1;
    return Dialog::OnOK();
}

// ---- Print attributes ----

SelectPartDialog::LabelsGrid::LabelsCurCol::LabelsCurCol(LabelsGrid* g) : PictCol(g, 0, &SmallPictures()) {}

int SelectPartDialog::LabelsGrid::LabelsCurCol::FrameOf(int row) { return row == grid->currentRow ? 5 : -1; }

void SelectPartDialog::LabelsGrid::LabelsCurCol::Toggle(int row) { static_cast<LabelsGrid*>(grid)->dialog->Toggle(row); }

SelectPartDialog::LabelsGrid::LabelsShow::LabelsShow(LabelsGrid* g) : PictCol(g, 1, &SmallPictures()) { flags |= kMouse; }

int SelectPartDialog::LabelsGrid::LabelsShow::FrameOf(int row) {
    const PartPrint* p = static_cast<LabelsGrid*>(grid)->dialog->Part(row);
    return p && p->print ? 0 : -1;
}

void SelectPartDialog::LabelsGrid::LabelsShow::Toggle(int row) { static_cast<LabelsGrid*>(grid)->dialog->Toggle(row); }

int SelectPartDialog::LabelsGrid::LabelsShow::OnMouse(UINT msg, WPARAM, int, int) {
    // The press has made the row current already.
    if (msg != WM_LBUTTONDOWN) return 0;
    Toggle(grid->currentRow);
    return 1;
}

SelectPartDialog::LabelsGrid::LabelsNameCol::LabelsNameCol(LabelsGrid* g) : TextCol(g, 2) { flags |= kStretch; }

const char* SelectPartDialog::LabelsGrid::LabelsNameCol::Text(int row) {
    const PartPrint* p = static_cast<LabelsGrid*>(grid)->dialog->Part(row);
    return p && p->name ? p->name : "";
}

// Enter and space toggle the current row, and the key is then marked as used.
int SelectPartDialog::LabelsGrid::LabelsNameCol::OnChar(unsigned* key) {
    if (*key != VK_RETURN && *key != ' ') return TextCol::OnChar(key);
    static_cast<LabelsGrid*>(grid)->dialog->Toggle(grid->currentRow);
    *key = 0;
    return 1;
}

SelectPartDialog::LabelsGrid::LabelsGrid(SelectPartDialog* owner) : Grid(owner, kGrid), dialog(owner) { columnCount = 3; }

void SelectPartDialog::LabelsGrid::OnCurrentChanged() {
    if (handle) {
        // The mark moves, so both the row it leaves and the row it enters need repainting.
        // currentRow has already changed, which is why seenRow remembers the old one.
        InvalidateCell(-1, seenRow);
        InvalidateCell(-1, currentRow);
    }
    seenRow = currentRow;
    dialog->SetCurrent(currentRow);
}

SelectPartDialog::SelectPartDialog(PartPrn& copy) : Dialog(2010), parts(copy) { grid.rowCount = static_cast<int>(copy.parts.size()); }

// Returns null outside the list; the other methods use this as their range check.
const PartPrint* SelectPartDialog::Part(int row) const {
    return row >= 0 && size_t(row) < parts.parts.size() ? &parts.parts[size_t(row)] : nullptr;
}

void SelectPartDialog::SetCurrent(int row) {
    const PartPrint* p = Part(row);
    if (!p) return;
    current = row;
    // The box needs a part that prints and has a selection. Otherwise it shows unchecked but mode
    // is kept, so switching printing off and on again brings the mark back.
    const bool on = p->hasSelection && p->print;
    EnableItem(handle, kSelectionOnly, on);
    CheckDlgButton(handle, kSelectionOnly, on && p->mode == 2 ? BST_CHECKED : BST_UNCHECKED);
}

void SelectPartDialog::Toggle(int row) {
    if (!Part(row)) return;
    parts.parts[size_t(row)].print ^= 1;
    if (grid.handle) grid.InvalidateCell(-1, row);
    // The box depends on print, so it is set anew after the flip.
    SetCurrent(row);
}

void SelectPartDialog::OnCreate() {
    Dialog::OnCreate();
    grid.rowCount = static_cast<int>(parts.parts.size());
    if (grid.handle) grid.Refresh();
    if (Part(0))
        SetCurrent(0);
    else
        EnableItem(handle, kSelectionOnly, false);
}

int SelectPartDialog::OnCommand(int id) {
    if (id == kSelectionOnly) {
        // current is 0 even when there are no parts, so the index is checked before the write.
        if (size_t(current) < parts.parts.size())
            parts.parts[size_t(current)].mode = IsDlgButtonChecked(handle, kSelectionOnly) == BST_CHECKED ? 2 : 0;
        return 1;
    }
    return Dialog::OnCommand(id);
}

int SelectPartDialog::OnOK() {
    // Tells SelectAttributes to take over the copy.
    confirmed = 1;
    return Dialog::OnOK();
}
