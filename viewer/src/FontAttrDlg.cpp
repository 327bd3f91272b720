// FontAttrDlg, the "Font attributes" dialog: tracing, colour (FontAttrColor), underline and crossing out of the
// selected text.
#include "viewer/FontAttrDlg.h"

#include <string>

#include "core/Resources.h"
#include "platform/combobox.h"
#include "platform/window.h"

namespace {
// Lets the user pick the tracing, colour, underline and crossing out, writing each choice straight
// into the dialog's font record. The two lists also set a "chosen" bit in the mask, and UpdateSet
// enables the set button from those bits or from the default switch. OnCreate preselects a list
// only when the mask marks its attribute as common; otherwise the button stays disabled until the
// user picks from that list or turns the default on. OnOK keeps the colour list's answer for
// callers that ask once the window has closed.
constexpr int kStrItalic = 21100, kStrBold = 21106, kStrNormal = 21109;
}  // namespace

FontAttrTracing::FontAttrTracing(FontAttrDlg* dialog_, int id)
    : ComboBox(dialog_, id, WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP), dialog(dialog_) {}

int FontAttrTracing::IndexOfValue(int value) {
    const int n = int(SendMessageA(handle, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; i++)
        if (GetItemData(i) == value) return i;
    return -1;
}

// The list sorts by label, so a position says nothing about the value; each item carries its value
// as item data, 2 for bold plus 1 for italic. Values already listed are skipped, so a second call
// adds no duplicates.
void FontAttrTracing::Fill() {
    const std::string bold = LoadResString(kStrBold), italic = LoadResString(kStrItalic);
    const std::pair<int, std::string> entries[] = {
        {3, bold + ", " + italic}, {2, bold}, {1, italic}, {0, LoadResString(kStrNormal)}};
    for (const auto& [value, label] : entries) {
        if (IndexOfValue(value) >= 0) continue;
        const int at = AddString(label.c_str());
        SetItemData(value, at);
    }
}

void FontAttrTracing::OnSelChange() {
    const int at = int(SendMessageA(handle, CB_GETCURSEL, 0, 0));
    if (at < 0) return;
    const int value = int(GetItemData(at));
    FontRecord& r = dialog->record;
    // The record holds the two bits the other way round: value 2 (bold) sets attribute bit 1,
    // value 1 (italic) sets bit 2, and 3 sets both. Clearing just these two keeps underline (4)
    // and crossing out (8).
    r.attributes = uint8_t((r.attributes & ~3) | (value > 1 ? 1 : 0) | (value & 1 ? 2 : 0));
    dialog->mask |= kTracingChosen;
    dialog->UpdateSet();
}

FontAttrColor::FontAttrColor(FontAttrDlg* dialog_, int id) : FontColor(dialog_, id), dialog(dialog_) {}

void FontAttrColor::OnSelChange() {
    const int at = int(SendMessageA(handle, CB_GETCURSEL, 0, 0));
    if (at < 0 || at >= kCount) return;
    const uint32_t c = kColours[at];
    FontRecord& r = dialog->record;
    // Red is the lowest byte: 0x0000FF gives red 255, green 0 and blue 0.
    r.red = uint8_t(c);
    r.green = uint8_t(c >> 8);
    r.blue = uint8_t(c >> 16);
    dialog->mask |= kColourChosen;
    known = 1;
    dialog->UpdateSet();
}

void FontAttrColor::DrawItem(HDC dc, const RECT& rect, int index, UINT state) {
    // While no colour is known the closed box is drawn as index -1, for which the base paints the
    // background alone.
    if ((state & ODS_COMBOBOXEDIT) && !known) index = -1;
    FontColor::DrawItem(dc, rect, index, state);
}

FontAttrDlg::FontAttrDlg(const FontRecord& record_, int mask_) : Dialog(kTemplate), record(record_), mask(mask_) {}

void FontAttrDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    tracing.Fill();
    if (mask & kCommonTracing) {
        // The reverse of the mapping in OnSelChange: attributes 1 gives value 2, the bold entry.
        const int value = (record.attributes & 1) * 2 + ((record.attributes & 2) ? 1 : 0);
        int at = tracing.IndexOfValue(value);
        if (at < 0) at = tracing.IndexOfValue(0);
        tracing.SetCurSel(at < 0 ? 0 : at);
        mask |= kTracingChosen;
    }
    if (mask & kCommonColour) {
        colour.SetCurSel(FontColor::IndexOf(record.red, record.green, record.blue));
        colour.known = 1;
        mask |= kColourChosen;
    }
    underline.SetCheck((mask & kCommonUnderline) && (record.attributes & 4) ? 1 : 0);
    crossout.SetCheck((mask & kCommonStrikeOut) && (record.attributes & 8) ? 1 : 0);
    UpdateSet();
    if (useDefault) {
        EnableAttributes(false);
        setDefault.SetCheck(1);
    }
}

void FontAttrDlg::EnableAttributes(bool on) {
    for (Window* w : {static_cast<Window*>(&tracing), static_cast<Window*>(&colour), static_cast<Window*>(&underline),
                      static_cast<Window*>(&crossout)})
        if (w->handle) EnableWindow(w->handle, on);
}

void FontAttrDlg::UpdateSet() {
    const bool on = useDefault || ((mask & kTracingChosen) && (mask & kColourChosen));
    if (set.handle) EnableWindow(set.handle, on);
}

int FontAttrDlg::DefaultColourChosen() {
    // With the window gone the list can't be asked, so the answer saved by OnOK serves instead.
    if (!colour.handle) return keptDefaultColour;
    return SendMessageA(colour.handle, CB_GETCURSEL, 0, 0) == 0;
}

int FontAttrDlg::OnCommand(int id) {
    switch (id) {
    case 1201:
        record.attributes = uint8_t(underline.GetCheck() ? record.attributes | 4 : record.attributes & ~4);
        return 1;
    case 1202:
        record.attributes = uint8_t(crossout.GetCheck() ? record.attributes | 8 : record.attributes & ~8);
        return 1;
    case 1203:
        useDefault = setDefault.GetCheck();
        EnableAttributes(!useDefault);
        UpdateSet();
        return 1;
    case 1701: PostMessageA(handle, WM_COMMAND, IDOK, 0); return 1;
    default: return Dialog::OnCommand(id);
    }
}

int FontAttrDlg::OnOK() {
    accepted = 1;
    // The colour list's choice is read after the window is gone.
    keptDefaultColour = DefaultColourChosen();
    return Dialog::OnOK();
}
