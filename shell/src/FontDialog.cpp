// FontDialog, the fonts page of the settings dialog: a display style chosen in the style list gets its face,
// weight, size and colour, with a sample.
#include "FontDialog.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Resources.h"
#include "gui/Controls.h"
#include "gui/Draw.h"
#include "gui/SysFont.h"
#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/listbox.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "shell/FontStyle.h"

namespace {

// Fills the page's controls from one display style and writes them back to it. StyleChosen fills
// the lists in a fixed order: the faces, then the weights of the chosen face, then the sizes for
// that face and weight, because each step reads the one before. A new face or weight refills the
// lists after it and ends in Apply, which sets the style and its group; the colour goes straight
// to the style. While code changes the controls, live is 0 and the change handlers do nothing.
// While picking is set, HandleMessage takes the mouse so that a click can choose a style.
constexpr uint32_t kItalicBit = 0x10000;
constexpr int kStyleNameMax = 50;
constexpr int kItalicName = 21100, kNormalName = 21109;

// MulDiv answers -1 for a zero divisor, so a screen that reports no resolution counts as 96 dpi.
int ScreenPixelsY() {
    const int dpi = ScreenCapabilities().logPixelsY;
    return dpi > 0 ? dpi : 96;
}

// The low byte is the character set and the bits from 0x10000 up tell the kind, so one item value
// serves SelectFace, DrawItem and the size list. A TrueType face with the vector bit and character
// set 0xCC gives 0x500CC.
LPARAM FaceData(const ENUMLOGFONTA& font, const NEWTEXTMETRICA& metrics) {
    LPARAM data = font.elfLogFont.lfCharSet;
    if (metrics.tmPitchAndFamily & TMPF_TRUETYPE) data |= kFaceTrueType;
    else if (metrics.tmPitchAndFamily & TMPF_DEVICE) data |= kFaceDevice;
    if (metrics.tmPitchAndFamily & TMPF_VECTOR) data |= kFaceVector;
    return data;
}

std::string ItemText(ComboBox& combo, int index) {
    char text[LF_FULLFACESIZE + 1] = "";
    combo.GetItemText(text, sizeof text, index);
    return text;
}

int Count(ComboBox& combo) { return combo.handle ? int(SendMessageA(combo.handle, CB_GETCOUNT, 0, 0)) : 0; }

// CB_GETCURSEL also answers -1 when nothing is selected, so callers need one test for both no
// window and no choice.
int Selected(ComboBox& combo) { return combo.handle ? int(SendMessageA(combo.handle, CB_GETCURSEL, 0, 0)) : -1; }

// The style's font as the page shows it (height in points).
LOGFONTA StyleFont(int style) {
    LOGFONTA font{};
    if (SysFont* s = DisplayStyle(style)) GetStyleLogFont(*s, font);
    return font;
}

// Windows are told only when SetLogFont answers nonzero; a style number without a font is ignored.
void ApplyTo(int style, LOGFONTA font) {
    SysFont* s = DisplayStyle(style);
    if (s && s->SetLogFont(&font)) GetFontStyle().Broadcast(style);
}

}  // namespace

FontsCombo::FontsCombo(FontDialog* page, int id, DWORD style) : ComboBox(page, id, style), page(page) {}

// ---- the style list ----

void FontDialog::FontsList::OnSelChange() { page->StyleChosen(); }

// The style number is the item's data, not its row. Styles count from 1, which leaves 0 for no
// choice, and DisplayStyle answers null for 0.
int FontDialog::FontsList::Chosen() {
    const int sel = handle ? int(SendMessageA(handle, LB_GETCURSEL, 0, 0)) : -1;
    return sel >= 0 ? int(GetItemData(sel)) : 0;
}

// ---- faces ----

void FontDialog::FontsName::Fill() {
    Clear();
    struct Context {
        FontsName* combo;
    } context{this};
    // The enumeration finishes before the call returns, so a context on the stack can carry this
    // into the callback. The callback returns 1 even for a face it leaves out, since 0 would end
    // the enumeration.
    EnumFontFamiliesA(
        nullptr, nullptr,
        [](const ENUMLOGFONTA* font, const NEWTEXTMETRICA* metrics, DWORD, LPARAM lParam) -> int {
            FontsName* self = reinterpret_cast<Context*>(lParam)->combo;
            const LOGFONTA& lf = font->elfLogFont;
            if (!self->showAll) {
                if (lf.lfCharSet != ANSI_CHARSET && lf.lfCharSet != self->charSet) return 1;
                // The low two bits of lfPitchAndFamily hold the pitch; the family bits above them
                // must be masked off before comparing.
                if (self->fixedOnly && (lf.lfPitchAndFamily & 3) != FIXED_PITCH) return 1;
            }
            // The list is sorted, so the new item can land anywhere; its data must go to the index
            // AddString answered.
            const int at = self->AddString(lf.lfFaceName);
            self->SetItemData(FaceData(*font, *metrics), at);
            return 1;
        },
        LPARAM(&context));
}

void FontDialog::FontsName::SelectFace(const char* face, int wanted) {
    // A prefix search from the top of the list. A null or empty face skips it and ends with no
    // item selected.
    int found = handle && face && *face
                    ? int(SendMessageA(handle, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(face)))
                    : CB_ERR;
    // CB_FINDSTRINGEXACT starts after the index it is given, so found - 1 makes it look at the
    // found item first.
    const int exact = found >= 0 ? int(SendMessageA(handle, CB_FINDSTRINGEXACT, WPARAM(found - 1),
                                                    reinterpret_cast<LPARAM>(face)))
                                 : CB_ERR;
    if (exact >= 0 && int(GetItemData(exact) & 0xFF) == wanted) {
        // The face itself in that character set: a longer name sharing its
        // start ("X Mono" after "X") is another face.
        found = exact;
    } else if (found >= 0) {
        // Following items of the same name (all but its last character
        // compared) may hold the wanted character set.
        const size_t compared = std::max<size_t>(strlen(face), 1) - 1;
        for (int i = found, n = Count(*this); i < n; ++i) {
            const std::string text = ItemText(*this, i);
            if (strncasecmp(text.c_str(), face, compared) != 0) break;
            // The loop goes on after a hit, so the last item with the wanted character set wins.
            // Without a hit, found stays at the first prefix match.
            if (int(GetItemData(i) & 0xFF) == wanted) found = i;
        }
    }
    SetCurSel(found >= 0 ? found : -1);
    // A face that is not in the list still has its name shown in the field, with no item selected.
    SetText(found >= 0 ? ItemText(*this, found).c_str() : face ? face : "");
}

void FontDialog::FontsName::OnSelChange() { page->FaceChosen(); }

LPARAM FontDialog::FontsName::ChosenData() {
    const int sel = Selected(*this);
    return sel >= 0 ? GetItemData(sel) : 0;
}

// Windows asks with -1 for the closed field and with 0 or more for list items. An item is as tall
// as the taller of the font and the face pictures.
int FontDialog::FontsName::MeasureItem(int index) {
    HDC dc = GetDC(handle);
    HGDIOBJ old = SelectObject(dc, StyleFontOf(this));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The old font goes back in before the DC is released, as GDI asks for a borrowed DC.
    SelectObject(dc, old);
    ReleaseDC(handle, dc);
    page->facePictures.Load();
    const int item = std::max<int>(tm.tmHeight, page->facePictures.height);
    if (index >= 0) return item;
    // The closed field: as tall as the weight combo's field.
    RECT client{};
    if (page->weights.handle) GetClientRect(page->weights.handle, &client);
    // Without a weight combo the rectangle stays zero, field comes out zero or less, and the item
    // height wins below.
    const int field = client.bottom - client.top - 6 * GetSystemMetrics(SM_CYBORDER);
    return std::max(item, field);
}

void FontDialog::FontsName::DrawItem(HDC dc, const RECT& rect, int index, UINT state) {
    const bool selected = state & ODS_SELECTED;
    FillRect(dc, &rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // An empty field has index -1: it gets its background and no text.
    if (index < 0) return;
    const LPARAM data = GetItemData(index);
    Picture& pictures = page->facePictures;
    pictures.Load();
    RECT text = rect;
    text.left += 2;
    if (data & (kFaceTrueType | kFaceDevice)) {
        RECT place{text.left, rect.top, text.left + pictures.frameWidth, rect.bottom};
        pictures.Draw(dc, place, data & kFaceTrueType ? 0 : 1, kAlignLeft | kAlignMiddle);
    }
    // The picture's width is skipped even when no picture was drawn, so that all names start in
    // the same column.
    text.left += pictures.frameWidth + 2;
    const std::string name = ItemText(*this, index);
    HGDIOBJ old = SelectObject(dc, StyleFontOf(this));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextA(dc, name.c_str(), int(name.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

// ---- weights and slants ----

bool FontDialog::FontsStyle::StyleName(uint32_t value, char* text, size_t size) {
    const int weight = int(value & 0xFFFF);
    const bool italic = value & kItalicBit;
    int named = 0;
    // Only round hundreds from 100 to 900 have a name, and 400 is left to the Normal word. 300
    // gives 21103, 700 gives 21106 after the step below, and 900 gives 21108, just under
    // kNormalName.
    if (weight % 100 == 0 && weight >= 100 && weight <= 900 && weight != 400) named = 21100 + weight / 100;
    if (weight > 400 && named) named -= 1;  // 500 is 21104: the table skips 400
    char name[kStyleNameMax + 1] = "";
    if (named) LoadResStringTo(named, name, sizeof name);
    std::string out = name;
    // The italic word follows a weight name after a comma or stands alone when there is none, so
    // 400 italic reads as the italic word only. An upright weight without a name shows as Normal,
    // though the answer is false unless it is 400.
    if (italic) {
        char word[kStyleNameMax + 1] = "";
        LoadResStringTo(kItalicName, word, sizeof word);
        out = out.empty() ? word : out + ", " + word;
    } else if (out.empty()) {
        char word[kStyleNameMax + 1] = "";
        LoadResStringTo(kNormalName, word, sizeof word);
        out = word;
    }
    if (out.size() > size_t(kStyleNameMax)) out.resize(kStyleNameMax);
    snprintf(text, size, "%s", out.c_str());
    return named != 0 || weight == 400;
}

// The face must be a family name: given one, EnumFontFamiliesA lists that family's fonts instead
// of one font for each family.
void FontDialog::FontsStyle::Fill(const char* face) {
    Clear();
    std::vector<uint32_t> seen;
    struct Context {
        FontsStyle* combo;
        std::vector<uint32_t>* seen;
    } context{this, &seen};
    EnumFontFamiliesA(
        nullptr, face,
        [](const ENUMLOGFONTA* font, const NEWTEXTMETRICA*, DWORD, LPARAM lParam) -> int {
            auto* c = reinterpret_cast<Context*>(lParam);
            const LOGFONTA& lf = font->elfLogFont;
            // The weight takes the low 16 bits and italic the bit above, so 700 italic is 0x102BC.
            // FontsSize::Fill builds the same value to compare with.
            const uint32_t value = uint32_t(lf.lfWeight) | (lf.lfItalic ? kItalicBit : 0);
            // A bitmap family is reported once for each size, so the same weight and slant can
            // come several times.
            if (std::find(c->seen->begin(), c->seen->end(), value) != c->seen->end()) return 1;
            c->seen->push_back(value);
            char text[kStyleNameMax + 1];
            StyleName(value, text, sizeof text);
            const int at = c->combo->AddString(text);
            c->combo->SetItemData(LPARAM(value), at);
            return 1;
        },
        LPARAM(&context));
}

// Takes the nearest value the face offers. For 0x102BC it tries 700 italic, then 700, then 400,
// then the first item; for upright 700 the second step is left out. An empty list ends with no
// selection.
void FontDialog::FontsStyle::SelectStyle(uint32_t value) {
    const int n = Count(*this);
    auto find = [&](uint32_t v) {
        for (int i = 0; i < n; ++i)
            if (uint32_t(GetItemData(i)) == v) return i;
        return -1;
    };
    int at = find(value);
    if (at < 0 && (value & kItalicBit)) at = find(value & 0xFFFF);
    if (at < 0) at = find(400);
    if (at < 0 && n > 0) at = 0;
    SetCurSel(at);
    if (at >= 0) SetText(ItemText(*this, at).c_str());
}

void FontDialog::FontsStyle::OnSelChange() { page->WeightChosen(); }

uint32_t FontDialog::FontsStyle::Chosen() {
    const int sel = Selected(*this);
    return sel >= 0 ? uint32_t(GetItemData(sel)) : 0;
}

// ---- sizes ----

void FontDialog::FontsSize::Fill(const char* face, LPARAM faceData, uint32_t style) {
    Clear();
    char text[16];
    // A vector face can be drawn at any size, so every whole size in the range is offered and the
    // style is not needed.
    if (faceData & kFaceVector) {
        for (int size = kMinSize; size <= kMaxSize; ++size) {
            snprintf(text, sizeof text, "%u", unsigned(size));
            SetItemData(size, AddString(text));
        }
        return;
    }
    std::vector<int> found;
    struct Context {
        uint32_t style;
        std::vector<int>* found;
    } context{style, &found};
    EnumFontFamiliesA(
        nullptr, face,
        [](const ENUMLOGFONTA* font, const NEWTEXTMETRICA* metrics, DWORD, LPARAM lParam) -> int {
            auto* c = reinterpret_cast<Context*>(lParam);
            const LOGFONTA& lf = font->elfLogFont;
            const uint32_t value = uint32_t(lf.lfWeight) | (lf.lfItalic ? kItalicBit : 0);
            // Only sizes of the chosen weight and slant count, which is why the weight must be
            // selected before this list is filled.
            if (value != c->style) return 1;
            // The character height is the cell height without the internal leading, turned into
            // points. A cell of 16 pixels with 3 of leading at 96 dpi gives 13 * 72 / 96 = 9.75,
            // which MulDiv rounds to 10.
            const int size = MulDiv(metrics->tmHeight - metrics->tmInternalLeading, 72, ScreenPixelsY());
            // Two pixel heights can round to the same point size, so duplicates are dropped. This
            // combo does not sort itself, so the sizes are put in ascending order here.
            if (size >= kMinSize && size <= kMaxSize && std::find(c->found->begin(), c->found->end(), size) == c->found->end())
                c->found->insert(std::upper_bound(c->found->begin(), c->found->end(), size), size);
            return 1;
        },
        LPARAM(&context));
    for (int size : found) {
        snprintf(text, sizeof text, "%u", unsigned(size));
        SetItemData(size, AddString(text));
    }
}

void FontDialog::FontsSize::SelectSize(int points) {
    // With items 8, 10 and 12, a wish for 30 is clamped to 24, is not found, and selects 8.
    points = std::clamp(points, kMinSize, kMaxSize);
    const int n = Count(*this);
    int at = -1;
    for (int i = 0; i < n && at < 0; ++i)
        if (int(GetItemData(i)) == points) at = i;
    if (at < 0 && n > 0) at = 0;
    SetCurSel(at);
    if (at >= 0) SetText(ItemText(*this, at).c_str());
}

void FontDialog::FontsSize::OnSelChange() {
    if (page->live) page->Apply();
}

void FontDialog::FontsSize::OnEditChange() {
    if (!page->live || !handle) return;
    char text[16] = "";
    GetText(text, sizeof text);
    const int typed = atoi(text);
    if (typed <= 0 || typed == Chosen()) return;
    // SelectSize rewrites the field, so live is 0 meanwhile: a change notice from that rewrite
    // returns at the first test instead of coming back in here.
    page->live = 0;
    SelectSize(typed);
    page->live = 1;
    page->Apply();
}

int FontDialog::FontsSize::Chosen() {
    const int sel = Selected(*this);
    return sel >= 0 ? int(GetItemData(sel)) : 0;
}

// ---- colour ----

void FontDialog::StyleColour::OnSelChange() {
    if (!page->live) return;
    const int style = page->styles.Chosen();
    SysFont* font = DisplayStyle(style);
    const int index = Selected(*this);
    // The colour stays with this style: followers keep their own.
    if (font && index >= 0 && font->SetColor(index)) GetFontStyle().Broadcast(style);
}

// ---- the page ----

Window* FontStyle::CreatePage(Window* parent) { return new FontDialog(parent); }

FontDialog::FontDialog(Window* owner_) : ChildDialog(owner_, kTemplate, kTemplate) {}

FontDialog::~FontDialog() {
    // Ends the pick mode so that the mouse capture does not outlast the page.
    if (picking) EndPicking();
}

void FontDialog::OnCreate() {
    ChildDialog::OnCreate();
    // Fill filters by this character set, so it must be known before the faces are first listed.
    faces.charSet = LanguageCharSet();
    char name[64];
    for (int n = 1; n <= kDisplayStyleCount; ++n) {
        LoadResStringTo(kStyleNames + n, name, sizeof name);
        styles.SetItemData(n, styles.AddString(name));
    }
    live = 0;
    faces.Fill();
    styles.SetCurSel(0);
    live = 1;
    StyleChosen();
    // The closed field and the items are measured again with the faces in.
    if (faces.handle) {
        SendMessageA(faces.handle, CB_SETITEMHEIGHT, WPARAM(-1), faces.MeasureItem(-1));
        // In a combo with fixed owner-drawn items, index 0 sets the height of all list items,
        // while -1 sets that of the closed field.
        SendMessageA(faces.handle, CB_SETITEMHEIGHT, 0, faces.MeasureItem(0));
    }
}

void FontDialog::StyleChosen() {
    const int style = styles.Chosen();
    SysFont* font = DisplayStyle(style);
    // Leaves before live is cleared; a return after that would keep the handlers switched off.
    if (!font) return;
    live = 0;
    const int fixed = style == kTableStyle;
    // The table style lists fixed pitch faces only. The faces are listed again just when this
    // filter changes, since going through every font is slow work.
    if (fixed != faces.fixedOnly) {
        faces.fixedOnly = fixed;
        faces.Fill();
    }
    const LOGFONTA lf = StyleFont(style);
    faces.SelectFace(lf.lfFaceName, lf.lfCharSet);
    char face[LF_FACESIZE + 1] = "";
    faces.GetText(face, sizeof face);
    chosenFace = face;
    weights.Fill(face);
    // A weight of 0 means no preference in a LOGFONT and is taken as 400, so that it can match an
    // item.
    weights.SelectStyle(uint32_t(lf.lfWeight ? lf.lfWeight : 400) | (lf.lfItalic ? kItalicBit : 0));
    sizes.Fill(face, faces.ChosenData(), weights.Chosen());
    // A font set through Apply holds its points as a negative height, one read from a stock font
    // as a positive height; -12 and 12 both select 12.
    sizes.SelectSize(int(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight));
    colours.SetCurSel(std::clamp(font->colorIndex, 0, FontColor::kCount - 1));
    CheckDlgButton(handle, kUnderlineId, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    live = 1;
}

void FontDialog::FaceChosen() {
    if (!live) return;
    char face[LF_FACESIZE + 1] = "";
    faces.GetText(face, sizeof face);
    // The weight and size are read before the refills below clear their lists; afterwards the
    // nearest items of the new face are selected.
    const uint32_t weight = weights.Chosen();
    const int size = sizes.Chosen();
    live = 0;
    chosenFace = face;
    weights.Fill(face);
    weights.SelectStyle(weight ? weight : 400);
    sizes.Fill(face, faces.ChosenData(), weights.Chosen());
    sizes.SelectSize(size);
    live = 1;
    Apply();
}

void FontDialog::WeightChosen() {
    if (!live) return;
    const int size = sizes.Chosen();
    live = 0;
    // The face field can be typed into, so its text may not be the face the weights belong to;
    // chosenFace is.
    sizes.Fill(chosenFace.c_str(), faces.ChosenData(), weights.Chosen());
    sizes.SelectSize(size);
    live = 1;
    Apply();
}

// Builds the font from the controls, gives it to the chosen style and then to its group. The
// height is negative points, the sign a LOGFONT uses for character height.
void FontDialog::Apply() {
    const int style = styles.Chosen();
    if (!DisplayStyle(style)) return;
    LOGFONTA font{};
    font.lfHeight = -sizes.Chosen();
    const uint32_t value = weights.Chosen();
    font.lfWeight = LONG(value & 0xFFFF);
    font.lfItalic = (value & kItalicBit) ? 1 : 0;
    font.lfUnderline = IsDlgButtonChecked(handle, kUnderlineId) == BST_CHECKED ? 1 : 0;
    font.lfCharSet = BYTE(faces.ChosenData() & 0xFF);
    char face[LF_FACESIZE] = "";
    faces.GetText(face, sizeof face);
    std::memcpy(font.lfFaceName, face, sizeof face);
    // With no size chosen or no face name there is no usable font, so the style stays as it is.
    if (font.lfHeight == 0 || !face[0]) return;
    ApplyTo(style, font);
    // The group: the master and every style following it take the face
    // and size, each keeping its weight, slant and underline.
    const int key = MasterOfStyle(style) ? MasterOfStyle(style) : style;
    for (int n = 1; n <= kDisplayStyleCount; ++n) {
        if (n == style || (n != key && MasterOfStyle(n) != key)) continue;
        LOGFONTA own = StyleFont(n);
        LOGFONTA taken = font;
        taken.lfWeight = own.lfWeight;
        taken.lfItalic = own.lfItalic;
        taken.lfUnderline = own.lfUnderline;
        ApplyTo(n, taken);
    }
}

int FontDialog::OnCommand(int id) {
    switch (id) {
    case kUnderlineId:
        if (live) Apply();
        return 1;
    case kShowAllId: {
        faces.showAll = IsDlgButtonChecked(handle, kShowAllId) == BST_CHECKED;
        // Only the list changes here. The style's own face is selected again with live at 0, so
        // nothing is applied.
        live = 0;
        faces.Fill();
        const LOGFONTA lf = StyleFont(styles.Chosen());
        faces.SelectFace(lf.lfFaceName, lf.lfCharSet);
        live = 1;
        return 1;
    }
    case kPickId:
        StartPicking();
        return 1;
    default: return ChildDialog::OnCommand(id);
    }
}

void FontDialog::StartPicking() {
    static ResourceCell cursor{nullptr, kPickCursor};
    picking = 1;
    // With the capture set, clicks outside the page's own area reach HandleMessage too.
    SetCapture(handle);
    if (HCURSOR c = LoadCursorCached(cursor)) SetCursor(c);
}

void FontDialog::EndPicking() {
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // the message must find the mode already over.
    picking = 0;
    if (handle && GetCapture() == handle) ReleaseCapture();
    if (HWND button = handle ? GetDlgItem(handle, kPickId) : nullptr) InvalidateRect(button, nullptr, TRUE);
}

void FontDialog::Pick(POINT at) {
    HWND under = WindowFromPoint(at);
    // A click on the pick button itself just ends the mode, without a beep.
    if (under && handle && under == GetDlgItem(handle, kPickId)) return;
    // The first window up the parent chain that belongs to the program.
    Window* window = nullptr;
    for (HWND h = under; h && !window; h = GetParent(h)) window = Window::FromHandle(h);
    // No window of the program gives 0, which matches no item, since the list holds styles from 1
    // up; the loop then falls through to the beep.
    const int style = window ? window->GetStyle() : 0;
    const int count = handle ? int(SendMessageA(styles.handle, LB_GETCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i)
        if (int(styles.GetItemData(i)) == style) {
            styles.SetCurSel(i);
            return;
        }
    MessageBeep(MB_ICONINFORMATION);
}

LRESULT FontDialog::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (picking) {
        switch (msg) {
        case WM_SETCURSOR: {
            static ResourceCell cursor{nullptr, kPickCursor};
            if (HCURSOR c = LoadCursorCached(cursor)) SetCursor(c);
            return TRUE;
        }
        case WM_LBUTTONDOWN: {
            // Under capture the point can lie left of or above the page, so the coordinates are
            // signed: 0xFFF0 is -16, not 65520.
            POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
            ClientToScreen(handle, &at);
            // The capture is given back before the window under the point is looked up.
            EndPicking();
            Pick(at);
            return 0;
        }
        case WM_RBUTTONUP:
            EndPicking();
            return 0;
        case WM_CAPTURECHANGED:
            // The capture has already gone elsewhere, so there is nothing to release; the base
            // class still sees the message.
            picking = 0;
            break;
        default: break;
        }
    }
    return ChildDialog::HandleMessage(msg, wParam, lParam);
}

void FontDialog::OnSysChange(int code) {
    if (code != kFontsChanged || !handle) return;
    live = 0;
    // StyleChosen lists the faces again only when the pitch filter changes, so the new set of
    // fonts must be read here first. It also clears live itself and sets it back.
    faces.Fill();
    live = 1;
    StyleChosen();
}
