// The print settings dialog and its pages.
#include "print/PrintErrors.h"
#include "platform/controls.h"
#include "print/PrintSetup.h"

#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/ShellServices.h"
#include "platform/combobox.h"

using namespace print_errors;

namespace {


// The list a capability answers, n items of size bytes each (none for -1).
std::vector<char> Capability(WORD capability, size_t itemSize, int* count) {
    *count = ThePrinter().DeviceCaps(capability, nullptr);
    // The first call asks for the count, the second fills the buffer: 3 resolutions of 8 bytes
    // need 24 bytes. For 0 or -1 the buffer stays empty and the callers' loops over count do not
    // run.
    std::vector<char> out(*count > 0 ? size_t(*count) * itemSize : 0);
    if (*count > 0) ThePrinter().DeviceCaps(capability, out.data());
    return out;
}

}  // namespace

// The dialog's pages edit the shared printer directly while it is open, so leaving without OK has
// to put the earlier device and mode back.
void Printer::RunSetupDialog() {
    // Copied before the dialog is built, because its constructor calls LoadPrinters and that may
    // already replace both.
    const std::string keptName = device;
    const DevModeBlock keptMode = devMode;
    PrintSetup dialog;
    dialog.Execute();
    if (dialog.confirmed) return;
    device = keptName;
    devMode = keptMode;
}

// ---- The dialog ----

void PrintChildDialog::OnCreate() {
    // The base call comes first, since Refresh fills controls that need their windows.
    ChildDialog::OnCreate();
    Refresh();
}

PrintSetup::PrintSetup() : HolderDlg(kTemplate), printers(this) { ThePrinter().LoadPrinters(); }

// The order must match the title strings from kFirstTitle on, as ItemName pairs them by index.
ChildObject* PrintSetup::CreateItem(int index) {
    switch (index) {
    case 0: return new PrinterDlg(this);
    case 1: return new PageDlg(this);
    case 2: return new MarginDlg(this);
    case 3: return new TitleDlg(this);
    default: return nullptr;
    }
}

// The titles are loaded once and then kept, so the returned pointers stay valid as long as the
// dialog lives. An index out of range gives an empty string.
const char* PrintSetup::ItemName(int index) {
    if (titles.empty())
        for (int i = 0; i < kPages; ++i) titles.emplace_back(LoadResString(kFirstTitle + i));
    return index >= 0 && index < kPages ? titles[size_t(index)].c_str() : "";
}

PrintChildDialog* PrintSetup::Page(int index, int onlyExisting) {
    return dynamic_cast<PrintChildDialog*>(Get(index, onlyExisting));
}

void PrintSetup::RefreshPages() {
    for (int i = 0; made && i < kPages; ++i)
        if (PrintChildDialog* page = Page(i)) page->Refresh();
}

// Runs after a successful choice and also after a failed one has been taken back, so the pages
// show the printer that is really in force.
void PrintSetup::PrCombo::OnPrinterChanged() {
    ThePrinter().LoadPrinters();
    setup->RefreshPages();
}

// Opens the driver's own property sheet. It works on the spooler's settings, not on our copy, so
// after OK the device mode is read afresh and replaces the edits made in the pages. An empty
// answer leaves the old mode.
void PrintSetup::Properties() {
    Printer& printer = ThePrinter();
    HANDLE h = nullptr;
    try {
        if (!OpenPrinterA(printer.device.c_str(), &h, nullptr)) throw Error(kPrintingError);
        if (PrinterProperties(handle, h)) {
            ClosePrinter(h);
            // Set to null so that the last line closes the handle only on the paths where it is
            // still open.
            h = nullptr;
            DevModeBlock mode = ReadDevModeFromSpooler(printer.device.c_str());
            if (!mode.empty()) printer.devMode = std::move(mode);
            RefreshPages();
        }
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
    if (h) ClosePrinter(h);
}

int PrintSetup::OnCommand(int id) {
    if (id == 1701) {
        Properties();
        return 1;
    }
    return HolderDlg::OnCommand(id);
}

// The margin and title pages hold their values in their controls until this point, where Store
// moves them to ThePrintCfg. Printer and paper choices are already in the device mode; confirmed
// makes RunSetupDialog keep them.
int PrintSetup::OnOK() {
    for (int i = 0; made && i < kPages; ++i)
        if (PrintChildDialog* page = Page(i)) page->Store();
    confirmed = 1;
    return HolderDlg::OnOK();
}

// Runs OnSelChange once at most. Quiet suits an item that already agrees with the device mode;
// otherwise the item shown is written into it.
void PrintChoiceCombo::Select(int index, bool quietly) {
    // SetCurSel runs the selection handling only for a new item.
    filling = 1;
    if (handle) SetCurSel(index);
    filling = 0;
    if (!quietly) OnSelChange();
}

// Gives -1 both without a window and with nothing selected, so callers test for a negative index.
int PrintChoiceCombo::Current() { return handle ? static_cast<int>(SendMessageA(handle, CB_GETCURSEL, 0, 0)) : -1; }

// ---- Printer page ----

PrinterDlg::PrinterDlg(Window* owner) : PrintChildDialog(owner, 4100), resolutions(this), trays(this) {}

void PrinterDlg::Refresh() {
    resolutions.Fill();
    trays.Fill();
    if (HWND options = GetDlgItem(handle, 1701)) ShowWindow(options, SW_SHOW);
}

// Rows and pairs are added together, so a row's index is also its index in pairs.
void PrinterDlg::ResCombo::Fill() {
    Clear();
    pairs.clear();
    DEVMODEA* mode = ThePrinter().Mode();
    if (!mode) return;
    int n = 0;
    std::vector<char> list = Capability(DC_ENUMRESOLUTIONS, 8, &n);
    // A zero dmYResolution means that dmPrintQuality counts for both directions: 600 and 0 look
    // for 600 x 600.
    const int y = mode->dmYResolution ? mode->dmYResolution : mode->dmPrintQuality;
    int match = -1;
    for (int i = 0; i < n; ++i) {
        int32_t p[2];
        std::memcpy(p, list.data() + 8 * i, 8);
        pairs.emplace_back(p[0], p[1]);
        char text[64];
        if (p[0] == p[1])
            std::snprintf(text, sizeof text, "%u dpi", unsigned(p[0]));
        else
            std::snprintf(text, sizeof text, "%u x %u dpi", unsigned(p[0]), unsigned(p[1]));
        AddString(text);
        if (match < 0 && p[0] == mode->dmPrintQuality && p[1] == y) match = i;
    }
    // With no match the first resolution is chosen and stored. This also happens when
    // dmPrintQuality holds one of the negative quality codes such as DMRES_HIGH, which equal no
    // real resolution.
    if (n > 0) Select(match >= 0 ? match : 0, match >= 0);
}

void PrinterDlg::ResCombo::OnSelChange() {
    DEVMODEA* mode = ThePrinter().Mode();
    const int i = Current();
    // Covers the calls made while the list is being filled, a missing device mode, and no
    // selection.
    if (filling || !mode || i < 0 || size_t(i) >= pairs.size()) return;
    mode->dmPrintQuality = static_cast<short>(pairs[size_t(i)].first);
    mode->dmYResolution = static_cast<short>(pairs[size_t(i)].second);
}

void PrinterDlg::PaperCombo::Fill() {
    Clear();
    bins.clear();
    DEVMODEA* mode = ThePrinter().Mode();
    if (!mode) return;
    int n = 0, names = 0;
    std::vector<char> numbers = Capability(DC_BINS, 2, &n);
    std::vector<char> texts = Capability(DC_BINNAMES, 24, &names);
    int match = -1;
    for (int i = 0; i < n; ++i) {
        WORD bin;
        std::memcpy(&bin, numbers.data() + 2 * i, 2);
        bins.push_back(bin);
        // A bin name may use all 24 characters without a closing zero; the extra zeroed byte ends
        // the string. A bin without a name gets an empty row, so rows and bins stay in step.
        char text[25] = "";
        if (i < names) std::memcpy(text, texts.data() + 24 * i, 24);
        AddString(text);
        // dmDefaultSource is signed, so the bin is cast before comparing: 0x8001 becomes -32767 on
        // both sides.
        if (match < 0 && short(bin) == mode->dmDefaultSource) match = i;
    }
    if (n > 0) Select(match >= 0 ? match : 0, match >= 0);
}

void PrinterDlg::PaperCombo::OnSelChange() {
    DEVMODEA* mode = ThePrinter().Mode();
    const int i = Current();
    if (filling || !mode || i < 0 || size_t(i) >= bins.size()) return;
    mode->dmDefaultSource = static_cast<short>(bins[size_t(i)]);
}

// ---- Format page ----

PageDlg::PageDlg(Window* owner)
    : PrintChildDialog(owner, 4101), sizes(this), width(this, 1501), height(this, 1502),
      picture(std::make_unique<Picture>(kPicture, 2)), frame(this, 1601, picture.get()) {}

// Rows, papers and sizes grow together and share one index, which Refresh uses to look up the
// dimensions of the selected paper.
void PageDlg::PageCombo::Fill() {
    Clear();
    papers.clear();
    sizes.clear();
    DEVMODEA* mode = ThePrinter().Mode();
    if (!mode) return;
    int n = 0, nSizes = 0, nNames = 0;
    std::vector<char> numbers = Capability(DC_PAPERS, 2, &n);
    std::vector<char> dims = Capability(DC_PAPERSIZE, sizeof(POINT), &nSizes);
    std::vector<char> names = Capability(DC_PAPERNAMES, 64, &nNames);
    int match = -1;
    for (int i = 0; i < n; ++i) {
        WORD paper;
        std::memcpy(&paper, numbers.data() + 2 * i, 2);
        papers.push_back(paper);
        // Stays 0 by 0 when the driver gives fewer sizes than papers.
        POINT size{};
        if (i < nSizes) std::memcpy(&size, dims.data() + sizeof(POINT) * size_t(i), sizeof size);
        sizes.push_back(size);
        char text[65] = "";
        if (i < nNames) std::memcpy(text, names.data() + 64 * i, 64);
        AddString(text);
        if (match < 0 && short(paper) == mode->dmPaperSize) match = i;
    }
    // Always quiet, unlike the other lists: OnSelChange calls Refresh, which fills this list again
    // and would not end. An unmatched paper therefore shows the first row without changing the
    // device mode.
    if (n > 0) Select(match >= 0 ? match : 0, true);
}

void PageDlg::PageCombo::OnSelChange() {
    DEVMODEA* mode = ThePrinter().Mode();
    const int i = Current();
    if (filling || !mode || i < 0 || size_t(i) >= papers.size()) return;
    mode->dmPaperSize = static_cast<short>(papers[size_t(i)]);
    // A new paper changes the dimensions and whether they can be edited, so the whole page is
    // shown again.
    page->Refresh();
}

void PageDlg::Refresh() {
    sizes.Fill();
    DEVMODEA* mode = ThePrinter().Mode();
    if (!mode) return;
    const bool landscape = mode->dmOrientation == DMORIENT_LANDSCAPE;
    // The device mode keeps width and length as for upright paper, so in landscape the two fields
    // change places. A4 is 2100 by 2970 tenths of a millimetre: upright the width field shows 210
    // and the height field 297, in landscape 297 and 210.
    PageSpin& across = landscape ? height : width;
    PageSpin& down = landscape ? width : height;
    int w = 0, l = 0;
    // Only a user-defined paper lets the fields be edited, within the limits the driver gives.
    if (mode->dmPaperSize == DMPAPER_USER) {
        EnableItem(handle, 1501, true);
        EnableItem(handle, 1502, true);
        const int maxExtent = ThePrinter().DeviceCaps(DC_MAXEXTENT, nullptr);
        const int minExtent = ThePrinter().DeviceCaps(DC_MINEXTENT, nullptr);
        // The answer packs the width in the low word and the length in the high word, in tenths of
        // a millimetre: a low word of 3000 allows 300 mm. Without a positive answer the range is 0
        // to 32767.
        across.minimum = minExtent > 0 ? LOWORD(minExtent) / 10 : 0;
        across.maximum = maxExtent > 0 ? LOWORD(maxExtent) / 10 : 32767;
        down.minimum = minExtent > 0 ? HIWORD(minExtent) / 10 : 0;
        down.maximum = maxExtent > 0 ? HIWORD(maxExtent) / 10 : 32767;
        w = mode->dmPaperWidth / 10;
        l = mode->dmPaperLength / 10;
    } else {
        EnableItem(handle, 1501, false);
        EnableItem(handle, 1502, false);
        // Opens the range again, so limits set for a user-defined paper do not carry over to this
        // one.
        width.minimum = height.minimum = 0;
        width.maximum = height.maximum = 32767;
        const int i = sizes.Current();
        if (i >= 0 && size_t(i) < sizes.sizes.size()) {
            w = sizes.sizes[size_t(i)].x / 10;
            l = sizes.sizes[size_t(i)].y / 10;
        }
    }
    across.SetValue(w);
    down.SetValue(l);
    CheckRadioButton(handle, 1401, 1402, landscape ? 1401 : 1402);
    frame.SetFrame(landscape ? 1 : 0);
    // The driver answers with the angle of rotation, 90 or 270, or with 0 when it has no
    // landscape; then that button is disabled.
    EnableItem(handle, 1401, ThePrinter().DeviceCaps(DC_ORIENTATION, nullptr) > 0);
}

// Stores the orientation before Refresh, which reads it back to decide which field shows which
// side.
int PageDlg::OnCommand(int id) {
    if (id == 1401 || id == 1402) {
        if (DEVMODEA* mode = ThePrinter().Mode())
            mode->dmOrientation = IsDlgButtonChecked(handle, 1401) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        Refresh();
        return 1;
    }
    return PrintChildDialog::OnCommand(id);
}

void PageDlg::PageSpin::OnSetFocus() {
    Spin::OnSetFocus();
    // Clears the mark on entry, so that OnKillFocus sees only edits made during this stay in the
    // field and not values set by Refresh.
    ClearModified();
}

void PageDlg::PageSpin::OnKillFocus() {
    Spin::OnKillFocus();
    DEVMODEA* mode = ThePrinter().Mode();
    if (!mode || !GetModified()) return;
    const bool landscape = mode->dmOrientation == DMORIENT_LANDSCAPE;
    // The same exchange as in Refresh: in landscape, field 1502 holds the paper's width.
    const bool across = controlId == (landscape ? 1502 : 1501);
    char text[16] = "";
    GetText(text, sizeof text);
    // The field shows whole millimetres and the device mode counts tenths, so 210 is stored as
    // 2100.
    const short tenths = static_cast<short>(std::atoi(text) * 10);
    if (across)
        mode->dmPaperWidth = tenths;
    else
        mode->dmPaperLength = tenths;
}

// ---- Page page ----

MarginDlg::MarginDlg(Window* owner)
    : PrintChildDialog(owner, 4102), margins{{this, 1501}, {this, 1502}, {this, 1503}, {this, 1504}} {}

void MarginDlg::OnCreate() {
    PrintChildDialog::OnCreate();
    const PrintCfg& cfg = ThePrintCfg();
    // Left, right, top, bottom: the order must be the same as in Store, which writes the fields
    // back by index.
    const int16_t values[4] = {cfg.leftMargin, cfg.rightMargin, cfg.topMargin, cfg.bottomMargin};
    for (int i = 0; i < 4; ++i) {
        margins[i].minimum = 0;
        margins[i].maximum = 50;
        margins[i].SetValue(values[i]);
    }
    CheckDlgButton(handle, 1201, cfg.noLeftMarginOnContinuation ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(handle, 1202, cfg.picturesToScale ? BST_CHECKED : BST_UNCHECKED);
}

void MarginDlg::Store() {
    PrintCfg& cfg = ThePrintCfg();
    int16_t* fields[4] = {&cfg.leftMargin, &cfg.rightMargin, &cfg.topMargin, &cfg.bottomMargin};
    for (int i = 0; i < 4; ++i) {
        char text[16] = "";
        margins[i].GetText(text, sizeof text);
        // Typed text can go past the limits of the spin, so it is held to 0 to 50 here: "75" gives
        // 50, "-3" gives 0, and an empty field gives 0.
        int v = std::atoi(text);
        *fields[i] = static_cast<int16_t>(v < 0 ? 0 : v > 50 ? 50 : v);
    }
    cfg.noLeftMarginOnContinuation = IsDlgButtonChecked(handle, 1201) == BST_CHECKED;
    cfg.picturesToScale = IsDlgButtonChecked(handle, 1202) == BST_CHECKED;
}

// ---- Header and footer page ----

TitleDlg::TitleDlg(Window* owner) : PrintChildDialog(owner, 4103), header(this, 1501), footer(this, 1502) {}

// A null template leaves its field empty, and Store turns an empty field back into null.
void TitleDlg::OnCreate() {
    PrintChildDialog::OnCreate();
    const PrintCfg& cfg = ThePrintCfg();
    if (cfg.header) header.SetText(cfg.header->c_str());
    if (cfg.footer) footer.SetText(cfg.footer->c_str());
    CheckDlgButton(handle, 1201, cfg.lineBelowHeader ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(handle, 1202, cfg.lineAboveFooter ? BST_CHECKED : BST_UNCHECKED);
}

void TitleDlg::Store() {
    PrintCfg& cfg = ThePrintCfg();
    cfg.lineBelowHeader = IsDlgButtonChecked(handle, 1201) == BST_CHECKED;
    cfg.lineAboveFooter = IsDlgButtonChecked(handle, 1202) == BST_CHECKED;
    // One buffer serves both fields in turn; each text is copied into its own string before the
    // next GetText overwrites it. Its size limits a template to kMaxTemplate characters.
    char text[PrintCfg::kMaxTemplate + 1];
    header.GetText(text, sizeof text);
    cfg.header = text[0] ? std::make_unique<std::string>(text) : nullptr;
    footer.GetText(text, sizeof text);
    cfg.footer = text[0] ? std::make_unique<std::string>(text) : nullptr;
}
