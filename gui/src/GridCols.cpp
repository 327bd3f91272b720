// Text, picture and value-list columns of the grid.
#include "gui/GridCols.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gui/Bitmap.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/globalmem.h"
#include "platform/input.h"
#include "platform/locale.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"

namespace {

// DT_CALCRECT makes DrawTextA measure without drawing. Empty text is measured as "A", so an empty
// cell still comes out one line high, and the width is kept at 1 or more because callers subtract
// margins and a button from it.
int TextHeight(HDC dc, const char* text, int width, bool wrap) {
    RECT r{0, 0, std::max(width, 1), 0};
    DrawTextA(dc, *text ? text : "A", -1, &r, DT_CALCRECT | (wrap ? UINT(DT_WORDBREAK) : 0u));
    return r.bottom - r.top;
}

// The widest line ("\n" splits) or, with words, the widest word.
int Widest(HDC dc, const char* text, bool words) {
    // Word mode looks at the first 255 characters at most, which bounds the work on long cells;
    // line mode takes the whole string.
    const std::string s(text, strnlen(text, words ? 255 : 0x7fffffff));
    int widest = 0;
    size_t begin = 0;
    // The loop ends because begin moves past the last piece: "ab cd" by words gives 0..2, then
    // 3..5, then begin is 6 and exceeds the size 5. Empty text runs once, measures nothing and
    // returns 0.
    while (begin <= s.size()) {
        size_t end = words ? s.find_first_of(" \n", begin) : s.find('\n', begin);
        if (end == std::string::npos) end = s.size();
        if (end > begin) {
            SIZE extent{};
            GetTextExtentPoint32A(dc, s.data() + begin, static_cast<int>(end - begin), &extent);
            widest = std::max(widest, static_cast<int>(extent.cx));
        }
        begin = end + 1;
    }
    return widest;
}

// Takes the low byte of ch and converts it by the system's locale rules. The result is unsigned so
// that characters above 127 compare equal on both sides of a test.
unsigned char Upper(unsigned ch) {
    char c = static_cast<char>(ch);
    CharUpperBuffA(&c, 1);
    return static_cast<unsigned char>(c);
}

// When the clipboard can't be opened its old content stays. n includes the terminating zero that
// CF_TEXT needs, and once SetClipboardData accepts the block the system owns it, so it isn't freed
// here.
void PutClipboardText(HWND owner, const char* text) {
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    const size_t n = strlen(text) + 1;
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n)) {
        memcpy(GlobalLock(block), text, n);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
    }
    CloseClipboard();
}

}  // namespace

// ---- TextCol ----

TextCol::TextCol(Grid* grid_, int column_) : GridCol(grid_, column_), column(column_) {}

// DrawCell, the measuring methods and the hit test in OnMouse share this width, so a change here
// moves the drawn button and its clickable area together.
int TextCol::ButtonWidth() {
    SmallPictures().Load();
    return SmallPictures().frameWidth + 5;
}

// The default accepts the text without keeping it; StoreEdit reads the 1 as stored and refreshes
// the grid.
int TextCol::SetText(const char*, int) { return 1; }
int TextCol::CanEdit(int) { return 1; }
int TextCol::HasDropDown(int) { return 0; }
void TextCol::OpenDropDown() {}

Window* TextCol::CreateEditor(const char* text) {
    auto* e = new GridEdit(grid, (flags & kWrap) ? 1 : 0);
    e->limit = 256;
    e->Create(RECT{}, grid->handle);
    e->SetText(text);
    return e;
}

void TextCol::OpenEditor(const char* text) { grid->BeginEdit(CreateEditor(text)); }

// Returns 0 with nothing drawn when the row has no text at all, and 1 after painting. An empty
// string still paints its background.
int TextCol::DrawCell(HDC dc, int row, const RECT& cell, const RECT&, HBRUSH brush) {
    const char* text = Text(row);
    if (!text) return 0;
    const bool highlight = (flags & kHighlight) && IsCurrentRow(row);
    // Replaces the caller's brush, so the text area and the blank button area both take the
    // highlight colour.
    if (highlight) brush = SysColorBrush(COLOR_HIGHLIGHT).handle;
    RECT r = cell;
    if (HasDropDown(row)) {
        // The button sits at the right edge but doesn't start left of its cell: a cell from 10 to
        // 20 with a 17-pixel button starts it at max(10, 3) = 10.
        RECT button{std::max(r.left, r.right - ButtonWidth()), r.top, r.right, r.bottom};
        // Only the current cell of a focused grid shows the button. The other rows with a list
        // fill the same area with background and keep the same text width, so the text doesn't
        // rewrap when the current cell moves.
        if (row == grid->currentRow && index == grid->currentColumn && grid->HasFocus()) {
            RECT line{button.left, button.top, button.left + 1, button.bottom};
            FillRect(dc, &line, SysColorBrush(COLOR_BTNFACE).handle);
            RECT face{button.left + 1, button.top, button.right, button.bottom};
            const bool pressed = row == pressedRow;
            DrawFrame3D(dc, &face, 1, pressed ? Sunken::Yes : Sunken::No, Fill::Yes);
            // The picture moves by one pixel with the sunken frame, which makes the button look
            // pushed in.
            if (pressed) OffsetRect(&face, 1, 1);
            SmallPictures().Draw(dc, face, 3, kAlignCentre | kAlignMiddle);
        } else {
            FillRect(dc, &button, brush);
        }
        r.right = button.left;
    }
    DCHolder holder(dc);
    grid->SelectFont(holder);
    holder.SetTextColor(GetSysColor(highlight        ? COLOR_HIGHLIGHTTEXT
                                    : grid->disabled ? COLOR_BTNSHADOW
                                                     : COLOR_WINDOWTEXT));
    holder.SetBkMode(TRANSPARENT);
    FillRect(dc, &r, brush);
    // The 2-pixel margin on each side is the 4 that CellHeight and Measure add or subtract; the
    // three have to change together.
    RECT textRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    DrawTextA(dc, text, -1, &textRect, DT_WORDBREAK);
    return 1;
}

// Gives 0 for a negative row or before the grid has a window. Without kWrap the rows share the
// height of one line, whatever their text.
int TextCol::CellHeight(int row) {
    if (row < 0 || !grid->handle) return 0;
    WindowDC dc(grid->handle, grid->Font());
    if (!(flags & kWrap)) return TextHeight(dc.dc, "A", 0x7fff, false) + 4;
    const char* text = Text(row);
    int width = Width() - 4;
    // Measures 5 pixels narrower than DrawCell draws, so a wrapped row gets a little spare height
    // and not too little. At width 100 with a 17-pixel button the text is measured at 74 and drawn
    // at 79.
    if (HasDropDown(row)) width -= ButtonWidth() + 5;
    return TextHeight(dc.dc, text ? text : "", width, true) + 4;
}

// Runs through the rows once and keeps the result: a nonzero minWidth means it is done, until
// Reset clears it. While the rows yield no width it stays 0 and the next call measures again.
void TextCol::Measure() {
    if (minWidth || !grid->handle) return;
    WindowDC dc(grid->handle, grid->Font());
    const bool wrap = flags & kWrap;
    int lo = 0, hi = 0;
    for (int row = 0; row < grid->rowCount; ++row) {
        const char* text = Text(row);
        if (!text) continue;
        const int button = HasDropDown(row) ? ButtonWidth() : 0;
        // The upper limit fits the widest line without wrapping, the lower one the widest word.
        // With a line of 60, a word of 25 and a button of 17, hi is 60 + 4 + 22 = 86 and lo is 25
        // + 4 + 17 = 46.
        hi = std::max(hi, Widest(dc.dc, text, false) + 4 + (button ? button + 5 : 0));
        if (wrap) lo = std::max(lo, Widest(dc.dc, text, true) + 4 + button);
    }
    maxWidth = hi;
    // Without wrapping both limits are equal, and CanResize then reports 0.
    minWidth = wrap ? lo : hi;
}

void TextCol::GetWidthLimits(int* min, int* max) {
    Measure();
    *min = minWidth;
    *max = maxWidth;
}

// A size already set wins. Otherwise a stretching or auto-sized column beyond the fixed ones has
// the grid lay out its columns and returns the size found afterwards; the others use their
// measured minimum.
int TextCol::Width() {
    if (size) return size;
    if ((flags & (kStretch | kAutoSize)) && index >= grid->fixedColumns) {
        grid->AutoSizeColumns();
        return size;
    }
    Measure();
    return minWidth;
}

int TextCol::CanResize(int, int) {
    int lo = 0, hi = 0;
    GetWidthLimits(&lo, &hi);
    return lo != hi;
}

void TextCol::SetWidth(int width) {
    // A column without kAutoSize ignores the new width and keeps the one Width works out.
    if (!(flags & kAutoSize)) return;
    size = width;
    // Refreshed with the flag off, so that the refresh keeps the width.
    flags &= ~kAutoSize;
    grid->Refresh();
    flags |= kAutoSize;
}

void TextCol::Reset() {
    GridCol::Reset();
    // Zero limits are what makes Measure read the rows again, so this has to run when the texts
    // change.
    minWidth = maxWidth = 0;
}

// Returning 1 with the key set to 0 means the key is used up; returning 0 leaves it for others.
// Return opens the editor on the present text, and any character from 32 up opens it empty and is
// passed on.
int TextCol::OnChar(unsigned* key) {
    if (keyMove) {
        *key = 0;
        return 1;
    }
    if (!(flags & kEditable)) return 0;
    const unsigned ch = *key;
    if (ch < 32 && ch != VK_RETURN) return 0;
    const int row = grid->currentRow;
    *key = 0;
    // A cell that can't be edited still swallows the key.
    if (!CanEdit(row)) return 1;
    if (ch == VK_RETURN) {
        const char* text = Text(row);
        OpenEditor(text ? text : "");
        return 1;
    }
    // Typing replaces the cell's text.
    OpenEditor("");
    // The editor opened after the key was pressed, so the first character is sent to it by hand or
    // it would be lost.
    if (grid->editor && grid->editor->handle) SendMessageA(grid->editor->handle, WM_CHAR, ch, 1);
    return 1;
}

// The base class gets the key first. 0x8000 marks a key-up, so the list opens when F4 is released,
// and the key is used up even if the cell has no list.
int TextCol::OnKeyDown(unsigned* key) {
    if (GridObj::OnKeyDown(key)) return 1;
    if (*key != (0x8000u | VK_F4)) return 0;
    if (HasDropDown(grid->currentRow)) OpenDropDown();
    *key = 0;
    return 1;
}

int TextCol::OnSysKeyDown(unsigned* key) {
    if (*key != VK_DOWN) return 0;
    if (HasDropDown(grid->currentRow)) OpenDropDown();
    *key = 0;
    return 1;
}

// A missing editor counts as stored. Up to 511 characters are read, enough for the limit of 256
// set in CreateEditor. The result of SetText is passed on, and 0 leaves the grid without a
// refresh.
int TextCol::StoreEdit(Window* editor, int row) {
    if (!editor || !editor->handle) return 1;
    char text[512] = "";
    GetWindowTextA(editor->handle, text, sizeof text);
    const int stored = SetText(text, row);
    if (stored) grid->Refresh();
    return stored;
}

// Runs the button: a press on it starts tracking and sets pressedRow, which DrawCell shows as
// sunken; leaving it cancels, and a release on it opens the list. Cells with a list return 1 for
// clicks beside the button too.
int TextCol::OnMouse(UINT msg, WPARAM, int x, int y) {
    const int row = grid->currentRow;
    if (!HasDropDown(row)) return 0;
    const int width = grid->ColumnWidth(index), height = grid->RowHeight(row);
    // x and y count from the cell's corner: a cell 100 wide with a 17-pixel button answers for x
    // from 83 to 99.
    const bool onButton = x >= width - ButtonWidth() && x < width && y > 0 && y < height;
    const bool tracked = grid->tracking == this;
    switch (msg) {
    case WM_LBUTTONDOWN:
        if (onButton) {
            grid->TrackObject(this, -1, index);
            pressedRow = row;
            grid->InvalidateCell(index, row);
        }
        break;
    case WM_MOUSEMOVE:
        // Leaving the button ends the press for good; moving back onto it doesn't push it in
        // again.
        if (tracked && !onButton) {
            grid->TrackObject(nullptr, 0, 0);
            pressedRow = -1;
            grid->InvalidateCell(index, row);
        }
        break;
    case WM_LBUTTONUP:
        if (tracked) {
            // Tracking ends and the button is marked released before the list opens, so it isn't
            // left sunken behind the list.
            grid->TrackObject(nullptr, 0, 0);
            pressedRow = -1;
            grid->InvalidateCell(index, row);
            if (onButton) OpenDropDown();
        }
        break;
    default: break;
    }
    return 1;
}

MenuCfg* TextCol::GetContextMenu() { return (flags & kEditable) ? &EditContextMenu() : nullptr; }

// Cut, delete and paste go through a real editor, so their result reaches SetText by the same
// StoreEdit path as typed text. WM_SETTEXT with "" clears the field; WM_PASTE ignores the string.
void TextCol::EditThrough(UINT msg) {
    const int row = grid->currentRow;
    const char* text = Text(row);
    OpenEditor(text ? text : "");
    Window* e = grid->editor.get();
    if (!e || !e->handle) return;
    SendMessageA(e->handle, msg, 0, reinterpret_cast<LPARAM>(""));
    StoreEdit(e, row);
}

int TextCol::OnCommand(int id) {
    const int row = grid->currentRow;
    const char* text = Text(row);
    if (!text) text = "";
    // Copying stands before the editable test, so it also works in read-only columns. An empty
    // cell leaves the clipboard as it was.
    if (id == kCmdCopy) {
        if (*text) PutClipboardText(grid->handle, text);
        return 1;
    }
    if (!(flags & kEditable) || !CanEdit(row)) return 0;
    switch (id) {
    case kCmdCut:
        // The text is copied first because the next step clears the cell.
        if (*text) PutClipboardText(grid->handle, text);
        EditThrough(WM_SETTEXT);
        return 1;
    case kCmdDelete: EditThrough(WM_SETTEXT); return 1;
    case kCmdPaste: EditThrough(WM_PASTE); return 1;
    default: return 0;
    }
}

// *state is written only when the result is 1; on 0 the caller's value is left alone.
int TextCol::CommandState(int id, int* state) {
    const char* text = Text(grid->currentRow);
    const bool filled = text && *text;
    if (id == kCmdCopy) {
        *state = filled ? 1 : 0;
        return 1;
    }
    if (!(flags & kEditable) || !CanEdit(grid->currentRow)) return 0;
    switch (id) {
    case kCmdCut:
    case kCmdDelete: *state = filled ? 1 : 0; return 1;
    case kCmdPaste: *state = IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0; return 1;
    default: return 0;
    }
}

// ---- PictCol ----

PictCol::PictCol(Grid* grid_, int column, Bitmap* picture_) : GridCol(grid_, column), picture(picture_) {}

// Does nothing by default, though OnChar still uses up Return and space and redraws the cell.
void PictCol::Toggle(int) {}

int PictCol::CellHeight(int) {
    picture->Load();
    return picture->height + 2;
}

int PictCol::Width() {
    picture->Load();
    return picture->frameWidth + 2;
}

int PictCol::DrawCell(HDC dc, int row, const RECT& cell, const RECT&, HBRUSH brush) {
    if ((flags & TextCol::kHighlight) && IsCurrentRow(row)) brush = SysColorBrush(COLOR_HIGHLIGHT).handle;
    FillRect(dc, &cell, brush);
    const int frame = FrameOf(row);
    // Frame -1 means no picture: the cell shows just its background.
    if (frame != -1) {
        // The disabled look is passed on only for a DisPicture in a disabled grid; other pictures
        // are drawn unchanged.
        const int look = (grid->disabled && dynamic_cast<DisPicture*>(picture)) ? kDisabledLook : 0;
        picture->Draw(dc, cell, frame, kAlignCentre | kAlignMiddle | look);
    }
    return 1;
}

int PictCol::OnChar(unsigned* key) {
    if (keyMove) {
        *key = 0;
        return 1;
    }
    if (*key != VK_RETURN && *key != ' ') return 0;
    Toggle(grid->currentRow);
    grid->InvalidateCell(index, grid->currentRow);
    *key = 0;
    return 1;
}

// ---- TextListCol ----

TextListCol::TextListCol(Grid* grid_, int column_) : TextCol(grid_, column_) {}

// Returns "" and not null for a row without a value, so TextCol::DrawCell still paints the cell.
const char* TextListCol::Text(int row) {
    const int i = GetIndex(row);
    if (i < 0) return "";
    const char* text = ValueText(i, row);
    return text ? text : "";
}

// Finds the first value starting with the letter, in either case, or returns -1. The search starts
// from the top each time, so repeating a letter doesn't step to the next match. kSkipZero leaves
// out value 0.
int TextListCol::FindByLetter(unsigned ch, int row) {
    const unsigned char wanted = Upper(ch);
    const int count = ValueCount(row);
    for (int i = (flags & kSkipZero) ? 1 : 0; i < count; ++i) {
        const char* text = ValueText(i, row);
        if (text && *text && Upper(static_cast<unsigned char>(*text)) == wanted) return i;
    }
    return -1;
}

// Return opens the field without its list. A printable character picks a value directly, with no
// editor, and is used up even when nothing matches.
int TextListCol::OnChar(unsigned* key) {
    if (keyMove) {
        *key = 0;
        return 1;
    }
    if (!(flags & kEditable)) return 0;
    const unsigned ch = *key;
    if (ch == VK_RETURN) {
        OpenListEditor();
        *key = 0;
        return 1;
    }
    if (ch < 32) return 0;
    *key = 0;
    const int row = grid->currentRow;
    if (!CanEdit(row)) return 1;
    const int found = FindByLetter(ch, row);
    // SetIndex isn't called for the value already set, and the cell is redrawn only if the new one
    // is accepted.
    if (found >= 0 && found != GetIndex(row) && SetIndex(found, row)) grid->InvalidateCell(index, row);
    return 1;
}

TextListCol::ListEdit* TextListCol::OpenListEditor() {
    const int row = grid->currentRow;
    if (!CanEdit(row)) return nullptr;
    auto* e = new ListEdit(this);
    // start remembers the index at opening; StoreEdit compares chosen with it to see whether
    // anything was picked.
    e->chosen = e->start = GetIndex(row);
    e->Create(RECT{}, grid->handle);
    e->SetText(Text(row));
    grid->BeginEdit(e);
    return e;
}

void TextListCol::OpenDropDown() {
    if (ListEdit* e = OpenListEditor()) e->ShowList();
}

// Stores the picked index and not the field's text. An unchanged choice returns 1 without calling
// SetIndex.
int TextListCol::StoreEdit(Window* editor, int row) {
    auto* e = dynamic_cast<ListEdit*>(editor);
    if (!e || e->chosen == e->start) return 1;
    const int stored = SetIndex(e->chosen, row);
    if (stored) grid->Refresh();
    return stored;
}

// ---- TextListCol::ListEdit ----

TextListCol::ListEdit::ListEdit(TextListCol* column_)
    : GridEdit(column_->grid, (column_->flags & kWrap) ? 1 : 0, &SmallPictures(), 3),
      column(column_),
      maxListHeight(8 * GetSystemMetrics(SM_CYMENU)) {
    // Read-only, because a value can be picked but not typed.
    style = (style | ES_READONLY) & ~static_cast<DWORD>(0x0080 /* ES_AUTOHSCROLL */);
    limit = 256;
    cursor = LoadCursorA(nullptr, IDC_ARROW);
}

// A hidden list keeps its window, so an existing handle alone doesn't mean that it shows.
bool TextListCol::ListEdit::ListVisible() {
    return grid->dropDown && grid->dropDown->handle && IsWindowVisible(grid->dropDown->handle);
}

void TextListCol::ListEdit::HideList() {
    if (grid->dropDown && grid->dropDown->handle) ShowWindow(grid->dropDown->handle, SW_HIDE);
}

void TextListCol::ListEdit::OnButton() {
    if (ListVisible())
        HideList();
    else
        ShowList();
}

void TextListCol::ListEdit::OnKeyDown(unsigned* key) {
    switch (*key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // The key is cleared whatever the grid did with it, so the edit field doesn't act on it as
        // well.
        grid->OnKeyDown(key);
        *key = 0;
        return;
    case VK_F4:
        ShowList();
        *key = 0;
        return;
    default: GridEdit::OnKeyDown(key);
    }
}

void TextListCol::ListEdit::OnSysKeyDown(unsigned* key) {
    if (*key == VK_DOWN) {
        ShowList();
        *key = 0;
        return;
    }
    GridEdit::OnSysKeyDown(key);
}

void TextListCol::ListEdit::OnSetFocus() {
    GridEdit::OnSetFocus();
    // Must follow the base call: the edit control makes its caret on gaining focus, and a
    // read-only field should show none.
    DestroyCaret();
}

void TextListCol::ListEdit::OnKillFocus() {
    GridEdit::OnKillFocus();
    HideList();
}

// A list that exists is shown again as it is, with the values, size and place of its first
// opening.
void TextListCol::ListEdit::ShowList() {
    if (grid->dropDown && grid->dropDown->handle) {
        ShowWindow(grid->dropDown->handle, SW_SHOWNOACTIVATE);
        return;
    }
    const int row = grid->currentRow;
    const int offset = column->Offset();
    const bool wrap = column->flags & kWrap;
    const int count = column->ValueCount(row);
    int width = 0, height = 0;
    {
        WindowDC dc(grid->handle, grid->Font());
        for (int i = offset; i < count; ++i)
            if (const char* text = column->ValueText(i, row)) width = std::max(width, Widest(dc.dc, text, wrap) + 4);
        // Needs the final width, so it follows the first loop. The row that passes the limit is
        // still counted: with rows of 20 and a limit of 160, eight rows reach 160 and a ninth
        // makes 180.
        for (int i = offset; i < count && height <= maxListHeight; ++i) {
            const char* text = column->ValueText(i, row);
            height += TextHeight(dc.dc, text ? text : "", width, true) + 5;
        }
    }
    RECT cell;
    if (!grid->GetCellRect(&cell, -1, -1)) return;
    MapWindowPoints(grid->handle, nullptr, reinterpret_cast<POINT*>(&cell), 2);
    const int w = width + GetSystemMetrics(SM_CXVSCROLL) + 2, h = height + 1;
    int y = cell.bottom;
    // Near the bottom of the screen the list opens above its cell.
    if (y + h > GetSystemMetrics(SM_CYSCREEN)) y = cell.top - h;
    auto* list = new DropDown(column, this);
    grid->dropDown.reset(list);
    list->Create(RECT{cell.left - 1, y, w, h}, grid->handle);
    ShowWindow(list->handle, SW_SHOWNOACTIVATE);
    list->SetCurrentCell(0, chosen - offset, 1);
    // The row shown on opening counts as seen, so OnCurrentChanged reacts only to a different one.
    list->seenRow = list->currentRow;
}

// ---- TextListCol::DropDown ----

TextListCol::DropDown::Col::Col(DropDown* list_) : TextCol(list_, 0), list(list_) {
    flags = kStretch | kWrap;
}

const char* TextListCol::DropDown::Col::Text(int row) {
    // List row plus offset is the value index: with offset 1, list row 0 shows value 1. ownerRow
    // is fixed at construction, so the values stay those of the row the list was opened for.
    const char* text = list->column->ValueText(row + list->offset, list->ownerRow);
    return text ? text : "";
}

TextListCol::DropDown::DropDown(TextListCol* column_, ListEdit* editor_)
    : Grid(nullptr, 0),
      column(column_),
      listEdit(editor_),
      col(this),
      offset(column_->Offset()),
      ownerRow(column_->grid->currentRow) {
    style = WS_POPUP | WS_BORDER;
    gridFlags = kNoActivate | kAlwaysFrame;
    styleNumber = column_->grid->styleNumber;
}

// Pairs with AddMessageHook in Create; a hook left behind would point to a deleted list.
TextListCol::DropDown::~DropDown() { RemoveMessageHook(this); }

void TextListCol::DropDown::Create(const RECT& rect, HWND parent) {
    // The row numbers are set before the window exists because OnCreate already reads currentRow.
    rowCount = std::max(0, column->ValueCount(ownerRow) - offset);
    columnCount = 1;
    currentRow = std::max(0, listEdit->chosen - offset);
    CreateHandle(WS_EX_TOOLWINDOW, rect, parent, nullptr);
    AddMessageHook(this);
}

void TextListCol::DropDown::OnCreate() {
    Grid::OnCreate();
    seenRow = currentRow;
}

// Puts the choice into the field only; the cell itself changes later, in ListEdit's column through
// StoreEdit.
void TextListCol::DropDown::OnCurrentChanged() {
    if (!handle || currentRow == seenRow) return;
    seenRow = currentRow;
    listEdit->chosen = currentRow + offset;
    const char* text = column->ValueText(listEdit->chosen, ownerRow);
    listEdit->SetText(text ? text : "");
}

void TextListCol::DropDown::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    // The grid handles the release before the list hides, so the clicked row can still become the
    // choice.
    Grid::OnMouse(msg, keys, x, y);
    if (msg == WM_LBUTTONUP && handle) ShowWindow(handle, SW_HIDE);
}

void TextListCol::DropDown::OnKeyDown(unsigned* key) {
    if (*key == VK_RETURN || *key == VK_ESCAPE) {
        ShowWindow(handle, SW_HIDE);
        *key = 0;
        return;
    }
    if (*key & 0x8000u) return;  // key-ups go on to the editor
    if (*key == VK_TAB) return;
    Grid::OnKeyDown(key);
}

void TextListCol::DropDown::OnChar(unsigned* key) {
    if (*key == VK_RETURN || *key == VK_ESCAPE) {
        *key = 0;
        return;
    }
    if (*key <= ' ') return;
    const int found = column->FindByLetter(*key, ownerRow);
    // The search covers the full value list, so a match in front of offset has no list row and is
    // passed over.
    if (found >= 0 && found - offset >= 0) SetCurrentCell(0, found - offset, 1);
    *key = 0;
}

// Hides the list on a press outside both the list and its field. It returns 0 in each case, so the
// click still reaches its own window.
int TextListCol::DropDown::PreTranslate(MSG* msg, int*, int fromHook) {
    if (!fromHook || !handle || !IsWindowVisible(handle)) return 0;
    const UINT m = msg->message;
    if ((m == WM_LBUTTONDOWN || m == WM_NCLBUTTONDOWN) && msg->hwnd != handle && msg->hwnd != listEdit->handle)
        ShowWindow(handle, SW_HIDE);
    return 0;
}
