// The searched-text histories: STextState keeps the last 20 as a settings record, and STextCombo with its
// STextEditCombo offers them.
#include "gui/STextCombo.h"

#include <algorithm>
#include <cstring>

#include "gui/Controls.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/ShellServices.h"
#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"

// Both lists last as long as the program, so a combo can hold a plain pointer to one of them.
STextState queryTextHistory(17);
STextState cardTextHistory(18);

int STextState::SetDefaults() {
    texts.clear();
    return 1;
}

// Each text is a two-byte length, low byte first, and then its characters without a terminator. A
// zero length, a short read or kCount texts end the list; whatever was read completely before that
// is kept, and the result is still 1.
int STextState::Load(const SavedHeader&, Stream& stream) {
    texts.clear();
    for (size_t i = 0; i < kCount; ++i) {
        uint8_t size[2];
        if (stream.Read(size, 2, MustFill::No) != 2) break;
        // The bytes 0x2C and 0x01 give 44 + 256 = 300.
        const uint16_t length = static_cast<uint16_t>(size[0] | size[1] << 8);
        if (length == 0) break;
        std::string text(length, '\0');
        if (stream.Read(text.data(), length, MustFill::No) != length) break;
        texts.push_back(std::move(text));
    }
    return 1;
}

int STextState::Save(SavedHeader&, Stream& stream) {
    if (Shell().ConfigMode()) return 0;
    size_t written = 0;
    for (const std::string& text : texts) {
        if (written == kCount) break;
        // The length has to fit its two bytes, so a longer text is cut to 65535 characters.
        const auto length = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
        const uint8_t size[2] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
        stream.Write(size, 2);
        ++written;
        // An empty text ends the list after its zero length.
        if (!length) return 1;
        stream.Write(text.data(), length);
    }
    // A full list needs no end mark because Load stops by count. After a shorter one, Load takes
    // the first two zeros as a length of 0 and stops.
    if (written < kCount) {
        static const uint8_t end[4] = {0, 0, 0, 0};
        stream.Write(end, 4);
    }
    return 1;
}

// Keeps the list newest first, without duplicates and at most kCount long. The comparison is
// exact, so texts that differ in case are separate entries.
void STextState::Remember(const char* text) {
    if (!text || !*text) return;
    // Copied before the list changes, so the argument may point into one of the stored texts.
    const std::string value = text;
    auto found = std::find(texts.begin(), texts.end(), value);
    if (found != texts.end() && found == texts.begin()) return;
    if (found != texts.end()) {
        // Moves the found text to the front and keeps the order of the others: remembering c in a,
        // b, c gives c, a, b.
        std::rotate(texts.begin(), found, found + 1);
        return;
    }
    texts.insert(texts.begin(), value);
    if (texts.size() > kCount) texts.resize(kCount);
}

// --- STextEditCombo ---

namespace {
constexpr int kMaxText = 255;
}

STextEditCombo::STextEditCombo(ComboBox* combo_, int id) : EditCombo(combo_, id) {}

// The start is never greater than the end, so the pair does not tell at which end the caret is;
// anchor is kept for that. Without a window both are 0.
std::pair<int, int> STextEditCombo::Selection() {
    DWORD start = 0, end = 0;
    if (handle) SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}

void STextEditCombo::OnSetFocus() {
    EditCombo::OnSetFocus();
    const auto [start, end] = Selection();
    lastStart = start;
    lastEnd = end;
    // With the end as anchor, FindFirstVisible takes the start as the caret: a field entered with
    // 0 to 5 selected counts as having its caret at 0.
    anchor = end;
}

// The edit control can draw a changed selection itself, outside WM_PAINT, so the field is painted
// over at once. The caret is hidden meanwhile so that it leaves no marks in the new drawing.
void STextEditCombo::RepaintIfMoved() {
    const auto [start, end] = Selection();
    if (start == lastStart && end == lastEnd) return;
    lastStart = start;
    lastEnd = end;
    HideCaret(handle);
    InvalidateRect(handle, nullptr, FALSE);
    UpdateWindow(handle);
    ShowCaret(handle);
}

int STextEditCombo::OnNotify(int code) {
    // The whole field is redrawn because one edit can change the marked ranges far from the typed
    // character.
    if (code == EN_CHANGE && handle) InvalidateRect(handle, nullptr, FALSE);
    return EditCombo::OnNotify(code);
}

LRESULT STextEditCombo::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
        // Without the left button held, a mouse move cannot extend the selection.
        if (msg == WM_MOUSEMOVE && !(wParam & MK_LBUTTON)) break;
        // A collapsed selection is where a new one starts.
        const auto [start, end] = Selection();
        // Must be read before the control handles the message. From a caret at 4, Shift+Left twice
        // selects 2 to 4 with anchor 4, so the caret is at 2; Shift+Right twice selects 4 to 6, so
        // it is at 6.
        if (start == end) anchor = start;
        const LRESULT r = EditCombo::HandleMessage(msg, wParam, lParam);
        // Handling the message may have destroyed the window.
        if (handle) RepaintIfMoved();
        return r;
    }
    case WM_KILLFOCUS:
    case WM_SETTEXT: {
        const LRESULT r = EditCombo::HandleMessage(msg, wParam, lParam);
        if (handle) InvalidateRect(handle, nullptr, FALSE);
        if (msg == WM_SETTEXT) OnTextChanged();
        return r;
    }
    case WM_PAINT: {
        // A disabled field is painted by the base class, which then also gets its WM_ERASEBKGND
        // below.
        if (!IsWindowEnabled(handle)) break;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle, &ps);
        PaintText(dc);
        EndPaint(handle, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // PaintText covers the whole client area, so erasing first would only make it flicker.
        if (IsWindowEnabled(handle)) return 1;
        break;
    default: break;
    }
    return EditCombo::HandleMessage(msg, wParam, lParam);
}

// Finds the first character to draw so that the caret's character lands where the control itself
// has it. The field's font must already be selected into dc, as the widths are measured with it.
int STextEditCombo::FindFirstVisible(HDC dc) {
    char text[kMaxText + 1] = "";
    GetText(text, sizeof text);
    const int length = static_cast<int>(strlen(text));
    const auto [start, end] = Selection();
    int caret = end != anchor ? end : start;
    caret = std::clamp(caret, 0, length);
    RECT format{};
    SendMessageA(handle, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    // Where the control shows the caret's character.
    const LRESULT at = SendMessageA(handle, EM_POSFROMCHAR, static_cast<WPARAM>(caret), 0);
    // The position is a signed 16-bit value and can be negative when the text is scrolled.
    const int target = std::max(0, static_cast<int>(static_cast<short>(LOWORD(at))) - static_cast<int>(format.left));
    const auto width = [&](int from) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text + from, caret - from, &size);
        return static_cast<int>(size.cx);
    };
    // The widths fall as the start moves right: the first start whose text
    // up to the caret fits the caret's place.
    int low = 0, high = caret;
    // With characters 10 wide, the caret at 8 and a target of 50: start 4 gives 40 and fits, 2
    // gives 60 and does not, 3 gives 50 and fits, so 3 is returned. The caret itself always fits
    // with width 0, so there is a result.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (width(mid) > target)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void STextEditCombo::PaintText(HDC dc) {
    char text[kMaxText + 1] = "";
    GetText(text, sizeof text);
    const int length = static_cast<int>(strlen(text));
    RECT client;
    GetClientRect(handle, &client);
    RECT format = client;
    SendMessageA(handle, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(handle, WM_GETFONT, 0, 0));
    if (!font) font = StyleFontOf(this);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    firstVisible = std::clamp(FindFirstVisible(dc), 0, length);

    // Outside the formatting rectangle: the window colour.
    HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
    HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
    RECT band;
    band = {client.left, client.top, client.right, format.top};
    FillRect(dc, &band, window);
    band = {client.left, format.bottom, client.right, client.bottom};
    FillRect(dc, &band, window);
    band = {client.left, format.top, format.left, format.bottom};
    FillRect(dc, &band, window);
    band = {format.right, format.top, client.right, format.bottom};
    FillRect(dc, &band, window);

    // The clip keeps a run that is only partly visible inside the formatting rectangle. RestoreDC
    // undoes it together with the colours and the background mode.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, format.left, format.top, format.right, format.bottom);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // Text sits on the bottom edge: a bottom of 20 and a font height of 16 put it at 4.
    const int top = format.bottom - tm.tmHeight;
    const auto [selStart, selEnd] = Selection();
    const int ranges = RangeCount();
    // The colour of the range holding character i, or -1.
    const auto rangeAt = [&](int i) -> int64_t {
        // Ranges exclude their end, and where two overlap the first one wins. The wider result
        // type keeps -1 apart from every colour, black being 0.
        for (int k = 0; k < ranges; ++k) {
            int a = 0, b = 0;
            const COLORREF c = MarkedRange(k, &a, &b);
            if (i >= a && i < b) return static_cast<int64_t>(c);
        }
        return -1;
    };
    int x = format.left;
    SetBkMode(dc, OPAQUE);
    // Each turn draws one run of characters that share selection state and range colour. Eight
    // unmarked characters with 2 to 4 selected make the runs 0-2, 2-4 and 4-8.
    for (int i = firstVisible; i < length && x < format.right;) {
        const bool selected = i >= selStart && i < selEnd;
        const int64_t range = rangeAt(i);
        int j = i + 1;
        while (j < length && (j >= selStart && j < selEnd) == selected && rangeAt(j) == range) ++j;
        SIZE size{};
        GetTextExtentPoint32A(dc, text + i, j - i, &size);
        RECT cell{x, format.top, x + size.cx, format.bottom};
        FillRect(dc, &cell, selected ? highlight : window);
        const COLORREF ink = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                             : range >= 0 ? static_cast<COLORREF>(range)
                                          : GetSysColor(COLOR_WINDOWTEXT);
        SetTextColor(dc, ink);
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        TextOutA(dc, x, top, text + i, j - i);
        if (range >= 0) {
            // A one-pixel line along the bottom of the text.
            HPEN pen = CreatePen(PS_SOLID, 1, ink);
            HGDIOBJ oldPen = SelectObject(dc, pen);
            MoveToEx(dc, x, top + tm.tmHeight - 1, nullptr);
            LineTo(dc, x + size.cx, top + tm.tmHeight - 1);
            // The pen has to be out of the device context before it can be deleted.
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }
        x += size.cx;
        i = j;
    }
    if (x < format.right) {
        RECT rest{x, format.top, format.right, format.bottom};
        // A selection that reaches the end of the text is carried on to the right edge; an empty
        // one never is.
        const bool toEnd = selEnd > selStart && selEnd >= length && selStart < length;
        FillRect(dc, &rest, toEnd ? highlight : window);
    }
    RestoreDC(dc, saved);
    // The font was selected before SaveDC, so RestoreDC does not bring the old one back.
    if (oldFont) SelectObject(dc, oldFont);
}

// --- STextCombo ---

STextCombo::STextCombo(Window* owner_, int id, int startWithNewest_, STextState* history_)
    : ComboBox(owner_, id, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL),
      startWithNewest(startWithNewest_),
      history(history_) {}

// Supplying this class as the edit part is what gives the combo the marked and coloured text.
std::unique_ptr<EditCombo> STextCombo::CreateEdit() { return std::make_unique<STextEditCombo>(this, controlId); }

void STextCombo::OnCreate() {
    ComboBox::OnCreate();
    RedrawLock lock(this);
    Clear();
    if (!history) return;
    // The box has no sorting style, so the list shows the history's own order, newest first.
    for (const std::string& text : history->texts) AddString(text.c_str());
    // The field object comes after creation: the control takes the text.
    if (startWithNewest && !history->texts.empty())
        SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(history->texts.front().c_str()));
}

void STextCombo::OnKeyDown(unsigned* key) {
    // Escape with the list open goes to the base class, so an open list in the branch below means
    // Enter, which only closes it.
    if (*key == VK_RETURN || (*key == VK_ESCAPE && !Dropped())) {
        if (Dropped()) {
            SendMessageA(handle, CB_SHOWDROPDOWN, FALSE, 0);
        } else if (owner && owner->handle) {
            // Posted, not sent, so the owner may destroy this combo in answer after the key
            // handler has returned.
            PostMessageA(owner->handle, WM_COMMAND, *key == VK_RETURN ? IDOK : IDCANCEL, 0);
        }
        *key = 0;
        return;
    }
    ComboBox::OnKeyDown(key);
}

// Updates only the history; the open combo's own list was filled in OnCreate and stays as it is.
void STextCombo::RememberText() {
    if (!history || !handle) return;
    char text[kMaxText + 1] = "";
    GetText(text, sizeof text);
    if (*text) history->Remember(text);
}
