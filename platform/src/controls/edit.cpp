// The EDIT class: single-line and multi-line text fields with a caret, a
// selection made by the mouse or Shift+keys, the clipboard, and the
// EN_UPDATE / EN_CHANGE notifications. Keys and characters are handled the
// same whether typed or sent by the program.
#include <algorithm>
#include <cstring>

#include "controls/Controls.h"
#include "controls/Draw.h"
#include "controls/EditText.h"
#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/paint.h"

namespace platform::ctl {

namespace {

constexpr int kDefaultLimit = 32767;
// EM_LIMITTEXT stores this for a zero argument and caps larger ones to it, so the limit still fits
// a positive int.
constexpr int kLargestLimit = 0x7FFFFFFE;

// The state of one field, created on WM_NCCREATE and freed on WM_NCDESTROY. Text positions are
// byte offsets into `text`. Anchor and caret may stand in either order, so code that needs a range
// goes through SelFrom and SelTo.
struct EditState : ControlState {
    EditText text;
    FontMetrics metrics;
    int anchor = 0;           // the fixed end of the selection
    int caret = 0;            // the moving end, where the caret is
    // Counted in bytes and applied in ReplaceSelection. OnSetText does not look at it, so the text
    // may already be longer than the limit.
    int limit = kDefaultLimit;
    // Set by ReplaceSelection when an edit goes through, cleared by OnSetText, and readable and
    // writable through EM_GETMODIFY and EM_SETMODIFY.
    bool modified = false;
    RECT format{};            // the formatting rectangle (client coordinates)
    bool formatSet = false;   // EM_SETRECT gave it
    int scrollX = 0;          // pixels scrolled to the left
    int topLine = 0;          // first line shown
    // In pixels from the start of the text line; -1 means none is kept, and the next vertical move
    // takes it from the caret.
    int goalX = -1;           // column kept while moving up and down
    char mask = 0;            // password character
    // Guards the calls that move the system caret, which is shared and may belong to another
    // window while this one lacks the focus.
    bool focused = false;
    bool mouseDown = false;   // selecting with the mouse
};

EditState* EditOf(HWND hwnd) { return StateAs<EditState>(hwnd); }
DWORD EditStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
// The style is read from the window at each call, so the change made by EM_SETREADONLY works at
// once without a copy in the state.
bool MultiLineEdit(HWND hwnd) { return EditStyle(hwnd) & ES_MULTILINE; }
bool ReadOnly(HWND hwnd) { return EditStyle(hwnd) & ES_READONLY; }
int SelFrom(const EditState* s) { return std::min(s->anchor, s->caret); }
int SelTo(const EditState* s) { return std::max(s->anchor, s->caret); }

// At least 1, because Relayout passes a wrap width of 0 to mean no wrapping; a very narrow window
// must not turn wrapping off.
int FormatWidth(const EditState* s) { return std::max<int>(1, s->format.right - s->format.left); }
// Counts whole lines: a rectangle 50 high with lines of 16 gives 3. The result is at least 1 even
// for a tiny window, so paging still moves. The font must have been measured before, since its
// height is the divisor.
int VisibleLines(const EditState* s) {
    return std::max(1, static_cast<int>(s->format.bottom - s->format.top) / s->metrics.height);
}

// ---- Layout and view ----

void Relayout(HWND hwnd) {
    // Run this after a change to the text, font, mask, size or formatting rectangle: line numbers
    // and pixel positions come from the last layout.
    EditState* s = EditOf(hwnd);
    // Without a rectangle from EM_SETRECT the formatting area follows the client area, one pixel
    // in on each side, and is worked out anew at every layout.
    if (!s->formatSet) {
        RECT client;
        GetClientRect(hwnd, &client);
        s->format = RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    }
    bool multi = MultiLineEdit(hwnd);
    // Lines wrap only in a multi-line field that does not scroll sideways by itself; a width of 0
    // stands for no wrapping.
    int wrap = multi && !(EditStyle(hwnd) & ES_AUTOHSCROLL) ? FormatWidth(s) : 0;
    s->text.Layout(s->metrics, multi, wrap, s->mask);
    // The text may have become shorter or been replaced, so both ends of the selection are brought
    // back to valid positions before anyone uses them.
    s->anchor = s->text.Valid(s->anchor);
    s->caret = s->text.Valid(s->caret);
}

void UpdateScrollBar(HWND hwnd) {
    EditState* s = EditOf(hwnd);
    if (!MultiLineEdit(hwnd) || !(EditStyle(hwnd) & WS_VSCROLL)) return;
    // With a range of 0 to count - 1 and a page of the visible lines, the thumb stops where
    // SetTopLine does: 10 lines with 4 visible give range 0 to 9, page 4 and a last position of 6.
    // SIF_DISABLENOSCROLL greys the bar instead of hiding it, so the client width, and with it the
    // wrapping, stays the same.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                  std::max(0, s->text.LineCount() - 1), static_cast<UINT>(VisibleLines(s)), s->topLine, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

POINT CaretPoint(const EditState* s, int pos) {
    int line = s->text.LineOf(pos);
    return POINT{s->format.left + s->text.XOf(pos) - s->scrollX,
                 s->format.top + (line - s->topLine) * s->metrics.height};
}

void PlaceCaret(HWND hwnd) {
    EditState* s = EditOf(hwnd);
    if (!s->focused) return;
    POINT p = CaretPoint(s, s->caret);
    SetCaretPos(p.x, p.y);
}

void SetTopLine(HWND hwnd, int line) {
    EditState* s = EditOf(hwnd);
    // Callers may pass a line out of range and rely on this clamp. With 10 lines and 4 visible the
    // largest top line is 6, which leaves the last page full.
    line = std::clamp(line, 0, std::max(0, s->text.LineCount() - VisibleLines(s)));
    if (line == s->topLine) return;
    s->topLine = line;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateScrollBar(hwnd);
    // The system caret does not move with the repainted text, so it has to be placed again after
    // each scroll.
    PlaceCaret(hwnd);
}

// Scrolls so that the caret shows: sideways by a quarter of the field at a
// time, up and down by lines.
void ScrollToCaret(HWND hwnd) {
    EditState* s = EditOf(hwnd);
    int width = FormatWidth(s);
    int x = s->text.XOf(s->caret);
    int scrollX = s->scrollX;
    // For a field 100 wide scrolled to 200, a caret at 150 gives a new offset of 125, so it shows
    // 25 from the left edge. Scrolling by a quarter saves a repaint for every character passed.
    if (x < scrollX) scrollX = std::max(0, x - width / 4);
    // The mirror case: width 100, offset 0 and a caret at 100 give an offset of 25, so the caret
    // shows at 75 with room to type on.
    if (x >= scrollX + width) scrollX = x - width + width / 4;
    if (scrollX != s->scrollX) {
        s->scrollX = scrollX;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (MultiLineEdit(hwnd)) {
        int line = s->text.LineOf(s->caret), visible = VisibleLines(s);
        if (line < s->topLine) SetTopLine(hwnd, line);
        if (line >= s->topLine + visible) SetTopLine(hwnd, line - visible + 1);
    }
    // Needed even when nothing scrolled, as SetTopLine returns early for an unchanged line and the
    // sideways step does not touch the caret.
    PlaceCaret(hwnd);
}

// Whether the text fits a field that does not scroll in one direction.
bool Fits(HWND hwnd) {
    EditState* s = EditOf(hwnd);
    DWORD style = EditStyle(hwnd);
    // A field that scrolls by itself accepts any length, so for it the limit alone can cut the
    // text. The width is that of the last layout, so Relayout must come first.
    if (!(style & ES_MULTILINE)) return (style & ES_AUTOHSCROLL) || s->text.LineWidth(0) <= FormatWidth(s);
    return (style & ES_AUTOVSCROLL) || s->text.LineCount() <= VisibleLines(s);
}

// ---- Changing the text ----

// Replaces the selection: cut to the limit and to what the field can show,
// selection collapsed after the new text, EN_MAXTEXT when cut short, then
// EN_UPDATE, the repaint, EN_CHANGE.
void ReplaceSelection(HWND hwnd, std::string insert) {
    EditState* s = EditOf(hwnd);
    int from = SelFrom(s), to = SelTo(s);
    // A single-line field takes the text up to the first line break and drops the rest without
    // counting it as cut, so no EN_MAXTEXT follows from it.
    if (!MultiLineEdit(hwnd)) insert = insert.substr(0, insert.find_first_of("\r\n"));
    bool cut = false;
    // The selected bytes are about to go, so they count as free: limit 10, size 8 and 3 selected
    // leave room for 5. The result is negative when the text already exceeds the limit, hence the
    // max with 0 below.
    int room = s->limit - (s->text.Size() - (to - from));
    if (static_cast<int>(insert.size()) > std::max(0, room)) {
        insert.resize(static_cast<size_t>(std::max(0, room)));
        cut = true;
    }
    std::string before = s->text.Text();
    // Tries the whole insertion, then drops a byte from its end until the field can show the
    // result. Every try starts from the saved text, because `from` and `to` are offsets into it.
    // An empty insertion ends the loop, so a deletion is not refused for lack of space.
    for (;;) {
        s->text.Replace(from, to, insert);
        Relayout(hwnd);
        if (Fits(hwnd) || insert.empty()) break;
        s->text.Set(before);
        insert.pop_back();
        // After the '\n' of a pair is dropped its '\r' would stay behind alone: "ab\r\n" becomes
        // "ab\r" and then, here, "ab".
        if (!insert.empty() && insert.back() == '\r') insert.pop_back();  // a line break goes whole
        cut = true;
    }
    // Nothing was inserted and nothing was selected, so the text is as before: the modified flag
    // stays and no EN_UPDATE or EN_CHANGE goes out.
    if (insert.empty() && from == to) {
        Relayout(hwnd);
        if (cut) NotifyParent(hwnd, EN_MAXTEXT);
        return;
    }
    s->anchor = s->caret = from + static_cast<int>(insert.size());
    s->modified = true;
    s->goalX = -1;
    if (cut) NotifyParent(hwnd, EN_MAXTEXT);
    // The parent's handler may destroy the window, which frees the state. After each notification
    // the window is checked again before it or `s` is used.
    if (!IsWindow(hwnd)) return;
    ScrollToCaret(hwnd);
    UpdateScrollBar(hwnd);
    NotifyParent(hwnd, EN_UPDATE);
    if (!IsWindow(hwnd)) return;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, EN_CHANGE);
}

// Changes the selection without scrolling or notifying; callers that want the caret in view call
// ScrollToCaret afterwards. Anchor and caret keep the order given, so a selection may run
// backwards.
void Select(HWND hwnd, int anchor, int caret) {
    EditState* s = EditOf(hwnd);
    anchor = s->text.Valid(anchor);
    caret = s->text.Valid(caret);
    if (anchor == s->anchor && caret == s->caret) return;
    s->anchor = anchor;
    s->caret = caret;
    InvalidateRect(hwnd, nullptr, TRUE);
    PlaceCaret(hwnd);
}

// With `extend` the anchor stays and the selection grows or shrinks; without it both ends go to
// `pos`. `keepGoal` is for vertical moves, as any other move makes the remembered column out of
// date.
void MoveCaret(HWND hwnd, int pos, bool extend, bool keepGoal = false) {
    EditState* s = EditOf(hwnd);
    if (!keepGoal) s->goalX = -1;
    Select(hwnd, extend ? s->anchor : pos, pos);
    ScrollToCaret(hwnd);
}

void OnCopy(HWND hwnd) {
    EditState* s = EditOf(hwnd);
    // A password field gives nothing to the clipboard, and an empty selection leaves the
    // clipboard's present contents alone.
    if (s->mask || SelFrom(s) == SelTo(s)) return;
    std::string text = s->text.Text().substr(static_cast<size_t>(SelFrom(s)), static_cast<size_t>(SelTo(s) - SelFrom(s)));
    if (!OpenClipboard(hwnd)) return;
    EmptyClipboard();
    // The clipboard wants a movable block, and CF_TEXT ends with a zero byte, hence the extra one.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        // On success the system owns the block and it must not be freed here; only a refused block
        // is still ours.
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    }
    CloseClipboard();
}

void OnClear(HWND hwnd) {
    EditState* s = EditOf(hwnd);
    // Leaving early on an empty selection also avoids notifications for a change that did not
    // happen.
    if (ReadOnly(hwnd) || SelFrom(s) == SelTo(s)) return;
    ReplaceSelection(hwnd, "");
}

void OnPaste(HWND hwnd) {
    if (ReadOnly(hwnd) || !OpenClipboard(hwnd)) return;
    std::string text;
    bool found = false;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(block))) {
            // The block comes from another program and may lack its closing zero, so the search
            // for it stops at the block's size.
            text.assign(bytes, strnlen(bytes, GlobalSize(block)));
            found = true;
        }
        GlobalUnlock(block);
    }
    CloseClipboard();
    // The clipboard is closed by now, so a notification handler of the parent can open it. `found`
    // tells an empty text from none at all: an empty one still replaces the selection, while a
    // missing one leaves it.
    if (found) ReplaceSelection(hwnd, text);
}

// ---- Keyboard ----

void EditKeyDown(HWND hwnd, WPARAM key) {
    EditState* s = EditOf(hwnd);
    const EditText& t = s->text;
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    bool multi = MultiLineEdit(hwnd), selection = SelFrom(s) != SelTo(s);
    int line = t.LineOf(s->caret);
    auto vertical = [&](int lines) {
        if (!multi) {
            MoveCaret(hwnd, lines < 0 ? t.Previous(s->caret) : t.Next(s->caret), shift);
            return;
        }
        if (s->goalX < 0) s->goalX = t.XOf(s->caret);
        int target = std::clamp(line + lines, 0, t.LineCount() - 1);
        MoveCaret(hwnd, t.PosAtX(target, s->goalX), shift, true);
    };
    switch (key) {
    case VK_LEFT:
        // A plain arrow key with a selection goes to its near edge and drops it, rather than
        // moving on from the caret.
        if (!shift && selection && !ctrl)
            MoveCaret(hwnd, SelFrom(s), false);
        else
            MoveCaret(hwnd, ctrl ? t.WordLeft(s->caret) : t.Previous(s->caret), shift);
        break;
    case VK_RIGHT:
        if (!shift && selection && !ctrl)
            MoveCaret(hwnd, SelTo(s), false);
        else
            MoveCaret(hwnd, ctrl ? t.WordRight(s->caret) : t.Next(s->caret), shift);
        break;
    case VK_HOME: MoveCaret(hwnd, ctrl ? 0 : t.LineAt(line).start, shift); break;
    case VK_END: MoveCaret(hwnd, ctrl ? t.Size() : t.LineAt(line).end, shift); break;
    case VK_UP: vertical(-1); break;
    case VK_DOWN: vertical(1); break;
    case VK_PRIOR:
        if (multi) vertical(-VisibleLines(s));
        break;
    case VK_NEXT:
        if (multi) vertical(VisibleLines(s));
        break;
    case VK_DELETE:
        if (ReadOnly(hwnd)) break;
        if (shift) {
            // Sent as a message rather than called, so the window's current procedure sees it,
            // including one that subclasses the field.
            SendMessageA(hwnd, WM_CUT, 0, 0);
        } else if (selection) {
            ReplaceSelection(hwnd, "");
        } else if (s->caret < t.Size()) {
            // Deleting without a selection first selects the next character, so ReplaceSelection
            // does all the removing. At the end of the text nothing happens.
            Select(hwnd, s->caret, t.Next(s->caret));
            ReplaceSelection(hwnd, "");
        }
        break;
    case VK_INSERT:
        if (ctrl) SendMessageA(hwnd, WM_COPY, 0, 0);
        if (shift) SendMessageA(hwnd, WM_PASTE, 0, 0);
        break;
    }
}

void EditChar(HWND hwnd, WPARAM wParam) {
    EditState* s = EditOf(hwnd);
    auto ch = static_cast<unsigned char>(wParam);
    switch (ch) {
    // Ctrl with a letter arrives as that letter's number in the alphabet: A is 1, C is 3, V is 22
    // and X is 24. They are handled before the read-only test, so copying and selecting all work
    // in a read-only field.
    case 1: Select(hwnd, 0, s->text.Size()); return;  // Ctrl+A
    case 3: SendMessageA(hwnd, WM_COPY, 0, 0); return;
    case 22: SendMessageA(hwnd, WM_PASTE, 0, 0); return;
    case 24: SendMessageA(hwnd, WM_CUT, 0, 0); return;
    }
    bool multi = MultiLineEdit(hwnd);
    // Enter and Tab are text only in a multi-line field. Other control codes are dropped without a
    // beep, and 127 needs its own test because it lies above the space.
    bool typing = ch >= ' ' || ch == '\b' || (multi && (ch == '\r' || ch == '\t'));
    if (!typing || ch == 127) return;
    if (ReadOnly(hwnd)) {
        MessageBeep(0);
        return;
    }
    if (ch == '\b') {
        if (SelFrom(s) == SelTo(s)) {
            if (s->caret == 0) return;
            // Backspace without a selection selects the character before the caret and then
            // deletes it like any selection.
            Select(hwnd, s->caret, s->text.Previous(s->caret));
        }
        ReplaceSelection(hwnd, "");
        return;
    }
    ReplaceSelection(hwnd, ch == '\r' ? std::string("\r\n") : std::string(1, static_cast<char>(ch)));
}

LRESULT OnGetDlgCode(HWND hwnd, const MSG* msg) {
    // DLGC_HASSETSEL tells the dialog manager that the field understands EM_SETSEL, so it can
    // select the text when Tab brings the focus here.
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (!MultiLineEdit(hwnd)) return code;
    // A multi-line field keeps Enter, but Tab and Esc still move on and
    // cancel.
    if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE)) return code;
    return code | DLGC_WANTALLKEYS;
}

// ---- Mouse ----

int PosAtPoint(HWND hwnd, int x, int y) {
    EditState* s = EditOf(hwnd);
    // Division rounds towards zero, so a point 5 above the rectangle would count as the top line;
    // the extra 1 makes it the line before, which lets a drag upwards scroll.
    int line = s->topLine + (y - s->format.top) / s->metrics.height - (y < s->format.top ? 1 : 0);
    line = std::clamp(line, 0, s->text.LineCount() - 1);
    return s->text.PosAtX(line, x - s->format.left + s->scrollX);
}

void PressEdit(HWND hwnd, LPARAM lParam) {
    EditState* s = EditOf(hwnd);
    if (!s->focused) SetFocus(hwnd);
    // Taking the focus notifies the parent, whose handler may have destroyed the window and its
    // state.
    if (!IsWindow(hwnd)) return;
    int pos = PosAtPoint(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    MoveCaret(hwnd, pos, GetKeyState(VK_SHIFT) < 0);
    s->mouseDown = true;
    // With the capture, mouse moves keep arriving after the pointer leaves the field, so the drag
    // goes on and scrolls.
    SetCapture(hwnd);
}

void OnDoubleClick(HWND hwnd, LPARAM lParam) {
    EditState* s = EditOf(hwnd);
    int from, to;
    s->text.WordAt(PosAtPoint(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), &from, &to);
    Select(hwnd, from, to);
    ScrollToCaret(hwnd);
    // The button may still be down; without this the next mouse move would replace the word
    // selection with a drag.
    s->mouseDown = false;
}

void EditMouseMove(HWND hwnd, LPARAM lParam) {
    if (!EditOf(hwnd)->mouseDown) return;
    MoveCaret(hwnd, PosAtPoint(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), true);
}

void OnRelease(HWND hwnd) {
    EditState* s = EditOf(hwnd);
    if (!s->mouseDown) return;
    s->mouseDown = false;
    // ReleaseCapture sends WM_CAPTURECHANGED back to this window; the flag is already cleared by
    // then.
    if (GetCapture() == hwnd) ReleaseCapture();
}

void OnScroll(HWND hwnd, WORD code, int pos) {
    EditState* s = EditOf(hwnd);
    int page = VisibleLines(s);
    switch (code) {
    case SB_LINEUP: SetTopLine(hwnd, s->topLine - 1); break;
    case SB_LINEDOWN: SetTopLine(hwnd, s->topLine + 1); break;
    case SB_PAGEUP: SetTopLine(hwnd, s->topLine - page); break;
    case SB_PAGEDOWN: SetTopLine(hwnd, s->topLine + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTopLine(hwnd, pos); break;
    case SB_TOP: SetTopLine(hwnd, 0); break;
    // The line count is past the last allowed top line; SetTopLine brings it down to the start of
    // the last full page.
    case SB_BOTTOM: SetTopLine(hwnd, s->text.LineCount()); break;
    }
}

// ---- Focus ----

void OnFocus(HWND hwnd, bool gained) {
    EditState* s = EditOf(hwnd);
    s->focused = gained;
    if (gained) {
        // The caret is created when the focus arrives and destroyed when it goes. It is placed
        // before it is shown, so it does not appear at an old spot.
        CreateCaret(hwnd, nullptr, 1, s->metrics.height);
        PlaceCaret(hwnd);
        ShowCaret(hwnd);
    } else {
        s->mouseDown = false;
        DestroyCaret();
    }
    // The selection is painted only with the focus, unless ES_NOHIDESEL is set, so a focus change
    // alters the picture.
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, gained ? EN_SETFOCUS : EN_KILLFOCUS);
}

void OnSetFont(HWND hwnd) {
    EditState* s = EditOf(hwnd);
    MeasureFont(FontOf(hwnd), &s->metrics);
    Relayout(hwnd);
    if (s->focused) {
        // The caret is as tall as a line, so a new font needs a new one. CreateCaret replaces the
        // old caret with a hidden one, and ScrollToCaret below puts it in place.
        CreateCaret(hwnd, nullptr, 1, s->metrics.height);
        ShowCaret(hwnd);
    }
    ScrollToCaret(hwnd);
    UpdateScrollBar(hwnd);
}

// ---- Painting ----

void PaintRun(HDC dc, const EditState* s, int from, int to, int y, bool selected) {
    if (from >= to) return;
    std::string shown = s->text.Shown(from, to);
    // The same advances give the width of the cell and the spacing of the drawn characters, so the
    // highlight ends where the text does.
    std::vector<int> advances = s->text.Advances(from, to);
    int x = s->format.left + s->text.XOf(from) - s->scrollX;
    int width = 0;
    for (int a : advances) width += a;
    RECT cell{x, y, x + width, y + s->metrics.height};
    IntersectRect(&cell, &cell, &s->format);
    if (selected) {
        COLORREF text = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        COLORREF back = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &cell, shown.data(), static_cast<UINT>(shown.size()),
                    advances.data());
        SetTextColor(dc, text);
        // The control's own colours come back here, because the next run on the line is drawn with
        // the same device context.
        SetBkColor(dc, back);
    } else {
        ExtTextOutA(dc, x, y, ETO_CLIPPED, &cell, shown.data(), static_cast<UINT>(shown.size()), advances.data());
    }
}

void PaintEdit(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    EditState* s = EditOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    HBRUSH brush = ControlColors(hwnd, dc, ReadOnly(hwnd) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    RECT client;
    GetClientRect(hwnd, &client);
    // WM_ERASEBKGND does nothing, so the whole background, margins included, has to be filled
    // here.
    FillRect(dc, &client, brush);
    // Comes after ControlColors so that grey wins over the text colour set there.
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    bool showSelection = s->focused || (EditStyle(hwnd) & ES_NOHIDESEL);
    int selFrom = showSelection ? SelFrom(s) : 0, selTo = showSelection ? SelTo(s) : 0;
    for (int line = s->topLine; line < s->text.LineCount(); ++line) {
        int y = s->format.top + (line - s->topLine) * s->metrics.height;
        if (y >= s->format.bottom) break;
        const EditText::Line& l = s->text.LineAt(line);
        // Cuts the selection to this line, giving three runs of which some may be empty. For a
        // line of 10 to 20 and a selection of 5 to 15, a is 10 and b is 15: nothing before, 10 to
        // 15 highlighted, 15 to 20 plain. A selection elsewhere makes a equal b.
        int a = std::clamp(selFrom, l.start, l.end), b = std::clamp(selTo, l.start, l.end);
        PaintRun(dc, s, l.start, a, y, false);
        PaintRun(dc, s, a, b, y, true);
        PaintRun(dc, s, b, l.end, y, false);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// ---- Messages ----

LRESULT OnSetText(HWND hwnd, const char* text) {
    EditState* s = EditOf(hwnd);
    s->text.Set(text ? text : "");
    s->anchor = s->caret = 0;
    s->scrollX = 0;
    s->topLine = 0;
    s->modified = false;
    s->goalX = -1;
    Relayout(hwnd);
    UpdateScrollBar(hwnd);
    PlaceCaret(hwnd);
    // A multi-line field stays silent when the program sets its text; a single-line one reports it
    // like typing.
    bool notify = !MultiLineEdit(hwnd);
    if (notify) NotifyParent(hwnd, EN_UPDATE);
    if (!IsWindow(hwnd)) return TRUE;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (notify) NotifyParent(hwnd, EN_CHANGE);
    return TRUE;
}

LRESULT OnGetText(HWND hwnd, WPARAM size, char* buffer) {
    const std::string& text = EditOf(hwnd)->text.Text();
    if (!buffer || size == 0) return 0;
    // `size` includes the closing zero: a size of 5 copies at most 4 bytes and returns 4. The test
    // for 0 above keeps the subtraction from wrapping.
    size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT OnGetSel(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    EditState* s = EditOf(hwnd);
    if (auto* start = reinterpret_cast<DWORD*>(wParam)) *start = static_cast<DWORD>(SelFrom(s));
    if (auto* end = reinterpret_cast<DWORD*>(lParam)) *end = static_cast<DWORD>(SelTo(s));
    // The packed answer has 16 bits for each end, so larger offsets show as 65535; the pointers
    // receive the full values.
    return MAKELONG(std::min(SelFrom(s), 0xFFFF), std::min(SelTo(s), 0xFFFF));
}

void OnSetSel(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    EditState* s = EditOf(hwnd);
    auto start = static_cast<int>(static_cast<intptr_t>(wParam));
    auto end = static_cast<int>(lParam);
    int size = s->text.Size();
    // A start of -1 drops the selection and leaves the caret where it is. Otherwise a negative end
    // means the end of the text, so 0 and -1 select everything with the caret last.
    if (start == -1) {
        Select(hwnd, s->caret, s->caret);
        return;
    }
    if (start < 0) start = size;
    if (end < 0) end = size;
    s->goalX = -1;
    Select(hwnd, std::min(start, size), std::min(end, size));
}

void OnSetRect(HWND hwnd, const RECT* r, bool redraw) {
    EditState* s = EditOf(hwnd);
    // A null rectangle hands the formatting area back to Relayout, which derives it from the
    // client area again.
    s->formatSet = r != nullptr;
    if (r) s->format = *r;
    Relayout(hwnd);
    ScrollToCaret(hwnd);
    UpdateScrollBar(hwnd);
    if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
}

int LineArgument(const EditState* s, WPARAM wParam) {
    auto line = static_cast<int>(static_cast<intptr_t>(wParam));
    return line < 0 ? s->text.LineOf(s->caret) : line;
}

LRESULT OnGetLine(HWND hwnd, WPARAM wParam, char* buffer) {
    EditState* s = EditOf(hwnd);
    auto line = static_cast<int>(wParam);
    if (!buffer || line < 0 || line >= s->text.LineCount()) return 0;
    WORD size;
    // The caller puts the buffer's size in its first two bytes, so it must be read before the text
    // overwrites it. No closing zero is added; the caller relies on the returned length.
    std::memcpy(&size, buffer, sizeof size);
    const EditText::Line& l = s->text.LineAt(line);
    size_t n = std::min<size_t>(static_cast<size_t>(l.end - l.start), size);
    std::memcpy(buffer, s->text.Text().data() + l.start, n);
    return static_cast<LRESULT>(n);
}

LRESULT OnCharFromPos(HWND hwnd, LPARAM lParam) {
    EditState* s = EditOf(hwnd);
    int pos = PosAtPoint(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return MAKELONG(pos, s->text.LineOf(pos));
}

LRESULT OnEditMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    EditState* s = EditOf(hwnd);
    switch (msg) {
    case EM_GETSEL: return OnGetSel(hwnd, wParam, lParam);
    case EM_SETSEL: OnSetSel(hwnd, wParam, lParam); return 0;
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = s->format;
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP: OnSetRect(hwnd, reinterpret_cast<const RECT*>(lParam), msg == EM_SETRECT); return 0;
    case EM_LINESCROLL:
        if (MultiLineEdit(hwnd)) SetTopLine(hwnd, s->topLine + static_cast<int>(lParam));
        return MultiLineEdit(hwnd);
    case EM_SCROLLCARET: ScrollToCaret(hwnd); return TRUE;
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case EM_GETLINECOUNT: return s->text.LineCount();
    case EM_LINEINDEX: {
        int line = LineArgument(s, wParam);
        return line < s->text.LineCount() ? s->text.LineAt(line).start : -1;
    }
    case EM_LINELENGTH: {
        auto pos = static_cast<int>(static_cast<intptr_t>(wParam));
        // The argument is a character position, not a line number; a negative one stands for the
        // caret.
        const EditText::Line& l = s->text.LineAt(s->text.LineOf(pos < 0 ? s->caret : pos));
        return l.end - l.start;
    }
    // The read-only style is checked by the keyboard and clipboard handlers, not by
    // ReplaceSelection, so the program can still change a read-only field this way.
    case EM_REPLACESEL: ReplaceSelection(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : ""); return 0;
    case EM_GETLINE: return OnGetLine(hwnd, wParam, reinterpret_cast<char*>(lParam));
    case EM_LIMITTEXT: s->limit = wParam ? static_cast<int>(std::min<WPARAM>(wParam, kLargestLimit)) : kLargestLimit; return 0;
    case EM_GETLIMITTEXT: return s->limit;
    case EM_CANUNDO:
    case EM_UNDO: return FALSE;
    case EM_LINEFROMCHAR: {
        auto pos = static_cast<int>(static_cast<intptr_t>(wParam));
        return s->text.LineOf(pos < 0 ? SelFrom(s) : std::min(pos, s->text.Size()));
    }
    case EM_GETFIRSTVISIBLELINE: return MultiLineEdit(hwnd) ? s->topLine : 0;
    case EM_SETREADONLY: {
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        SetWindowLongA(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~static_cast<LONG>(ES_READONLY)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        s->mask = static_cast<char>(wParam);
        Relayout(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(s->mask);
    case EM_POSFROMCHAR: {
        POINT p = CaretPoint(s, s->text.Valid(static_cast<int>(wParam)));
        return MAKELONG(p.x, p.y);
    }
    case EM_CHARFROMPOS: return OnCharFromPos(hwnd, lParam);
    }
    return 0;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* s = new EditState;
        AttachState(hwnd, s);
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The name may be a resource number instead of a pointer, and such a value must not be
        // read as text.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->text.Set(cs->lpszName);
        if (cs && (cs->style & ES_PASSWORD)) s->mask = '*';
        // Gives the state a line height at once, since messages that divide by it can arrive
        // before the first WM_SETFONT.
        MeasureFont(nullptr, &s->metrics);
    }
    EditState* s = EditOf(hwnd);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg >= EM_GETSEL && msg <= EM_CHARFROMPOS) return OnEditMessage(hwnd, msg, wParam, lParam);
    LRESULT result;
    if (CommonMessage(hwnd, msg, wParam, lParam, &result)) {
        // Runs after CommonMessage because it asks FontOf for the font instead of taking it from
        // the message.
        if (msg == WM_SETFONT) OnSetFont(hwnd);
        return result;
    }
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CREATE:
        Relayout(hwnd);
        UpdateScrollBar(hwnd);
        return 0;
    // Frees the state, so `s` must not be touched between here and the default procedure.
    case WM_NCDESTROY: DeleteState(hwnd); break;
    case WM_SIZE:
        Relayout(hwnd);
        ScrollToCaret(hwnd);
        UpdateScrollBar(hwnd);
        return 0;
    case WM_SETTEXT: return OnSetText(hwnd, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT: return OnGetText(hwnd, wParam, reinterpret_cast<char*>(lParam));
    case WM_GETTEXTLENGTH: return s->text.Size();
    case WM_GETDLGCODE: return OnGetDlgCode(hwnd, reinterpret_cast<const MSG*>(lParam));
    case WM_PAINT: PaintEdit(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFOCUS: OnFocus(hwnd, true); return 0;
    case WM_KILLFOCUS: OnFocus(hwnd, false); return 0;
    case WM_KEYDOWN: EditKeyDown(hwnd, wParam); return 0;
    case WM_CHAR: EditChar(hwnd, wParam); return 0;
    case WM_LBUTTONDOWN: PressEdit(hwnd, lParam); return 0;
    case WM_LBUTTONDBLCLK: OnDoubleClick(hwnd, lParam); return 0;
    case WM_MOUSEMOVE: EditMouseMove(hwnd, lParam); return 0;
    case WM_LBUTTONUP: OnRelease(hwnd); return 0;
    case WM_CAPTURECHANGED: s->mouseDown = false; return 0;
    case WM_VSCROLL: OnScroll(hwnd, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_MOUSEWHEEL:
        if (!MultiLineEdit(hwnd)) break;
        // One notch of 120 scrolls 3 lines, and a positive delta scrolls up. Multiplying first
        // keeps part of a smaller step: a delta of 60 still moves 1 line.
        SetTopLine(hwnd, s->topLine - 3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    case WM_COPY: OnCopy(hwnd); return 0;
    case WM_CUT:
        if (ReadOnly(hwnd)) return 0;
        // Copying must come first, as clearing removes the selection it reads.
        OnCopy(hwnd);
        OnClear(hwnd);
        return 0;
    case WM_PASTE: OnPaste(hwnd); return 0;
    case WM_CLEAR: OnClear(hwnd); return 0;
    case WM_UNDO: return FALSE;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterEditClass() {
    WNDCLASSA wc{};
    // Without CS_DBLCLKS the window would get a second WM_LBUTTONDOWN instead of the double click
    // that selects a word.
    wc.style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = EditProc;
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
    wc.lpszClassName = WC_EDITA;
    RegisterClassA(&wc);
}

}  // namespace platform::ctl
