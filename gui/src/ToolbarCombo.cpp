// Controls placed on toolbars: ToolBarCtl, the base that owns a command id, and ToolbarCombo with its drop-down
// list, plus the toolbar host and cell sizes.
#include "gui/ToolbarCombo.h"

#include <algorithm>
#include <cstring>

#include "gui/Bitmap.h"
#include "gui/Gdi.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/Window.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"

namespace {

// Set through SetToolBarHost and not deleted here. It may be null, so the code tests it before
// each use and falls back to defaults.
ToolBarHost* gHost = nullptr;
// Head of the linked list of live controls. The constructor pushes to the front and the destructor
// unlinks, so Find and First see the newest control first.
ToolBarCtl* gControls = nullptr;

// The glyph strip's down arrow, and the marks of the list rows.
constexpr int kArrowGlyph = 3, kMarkCurrent = 6, kMark = 0;

// The strip is loaded on first use, before its frame width is read.
int GlyphWidth() {
    DisPicture& glyphs = SmallPictures();
    if (!glyphs.handle) glyphs.Load();
    return glyphs.frameWidth;
}

}  // namespace

void SetToolBarHost(ToolBarHost* host) { gHost = host; }
ToolBarHost* GetToolBarHost() { return gHost; }

// Gives 16 by 16 unless a host is set, which may then overwrite either value.
void ToolBarCellSize(int* width, int* height) {
    *width = *height = 16;
    if (gHost) gHost->CellSize(width, height);
}

// The cell plus eight pixels, so the default cell of 16 gives a height of 24. Draw, OnMouse and
// Activate of the combo use the same sum.
int ToolBarButtonHeight() {
    int w, h;
    ToolBarCellSize(&w, &h);
    return h + 8;
}

// Asks the focused window and then its parents about a command; the first one whose CommandState
// returns nonzero decides. Handles without a Window object are passed over. The result is -1 when
// nobody answers, which callers must keep apart from a real state.
int FocusChainState(int id) {
    for (HWND h = GetFocus(); h; h = GetParent(h)) {
        Window* w = Window::FromHandle(h);
        if (!w) continue;
        int state = 0;
        if (w->CommandState(id, &state)) return state;
    }
    return -1;
}

// Right and bottom are exclusive, and an empty or inverted rectangle paints nothing, so callers
// need not check narrow layouts.
void FillSysRect(HDC dc, int left, int top, int right, int bottom, int sysColor) {
    if (right <= left || bottom <= top) return;
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, SysColorBrush(sysColor).handle);
}

// ---- ToolBarCtl ----

ToolBarCtl::ToolBarCtl(int id_) : id(id_) {
    // An id of 0 asks for a free one, counted up from 116: with 116 and 117 in use it becomes 118.
    // This must run before the control is linked, or Find would meet the control itself at every
    // step and the loop would not end.
    if (!id) {
        id = 116;
        while (Find(id)) ++id;
    }
    next = gControls;
    gControls = this;
}

ToolBarCtl::~ToolBarCtl() {
    // The host is told while the control is still in the list, so a lookup by id still finds it.
    // The derived part is already destroyed by now, so virtual calls on the control reach only the
    // base versions.
    if (id > 15 && gHost) gHost->ControlGone(*this);
    // Walking the links rather than the nodes lets the head be removed like any other entry.
    for (ToolBarCtl** p = &gControls; *p; p = &(*p)->next)
        if (*p == this) {
            *p = next;
            break;
        }
}

// These defaults make a control that paints nothing and takes four pixels of width; derived
// classes replace what they need.
void ToolBarCtl::Draw(HDC, int, int) {}
int ToolBarCtl::OnMouse(UINT, int, int) { return 1; }
int ToolBarCtl::GetWidth() { return 4; }
void ToolBarCtl::ResetPressed() {}
void ToolBarCtl::Activate(ToolBarDefBase*, Window*) {}
int ToolBarCtl::UpdateState() { return 4; }

// If two controls share an id, the one created last is found.
ToolBarCtl* ToolBarCtl::Find(int id) {
    for (ToolBarCtl* c = gControls; c; c = c->next)
        if (c->id == id) return c;
    return nullptr;
}

ToolBarCtl* ToolBarCtl::First() { return gControls; }

// ---- ToolbarCombo ----

ToolbarCombo::ToolbarCombo(int id_, int marks_) : ToolBarCtl(id_), marks(marks_) {}

ToolbarCombo::~ToolbarCombo() = default;

// The six extra pixels match Draw: one before the button, two that widen it, two for the divider
// and one after the arrow. A cell of 16 and a glyph of 9 give 31.
int ToolbarCombo::GetWidth() {
    int wc, hc;
    ToolBarCellSize(&wc, &hc);
    return wc + GlyphWidth() + 6;
}

void ToolbarCombo::Draw(HDC dc, int x, int hot) {
    // Activate places the list from this position, so the combo has to be drawn before its list is
    // opened.
    drawnX = x;
    // With only one half disabled the hot look stays, since the other half can still be used.
    if (buttonDisabled && arrowDisabled) hot = 0;
    int wc, hc;
    ToolBarCellSize(&wc, &hc);
    const int h = hc + 8, wa = GlyphWidth();
    // The button part.
    RECT b{x + 1, 2, x + wc + 3, h - 2};
    if (pressed == 1) {
        FillSysRect(dc, b.left, b.top, b.right, b.top + 1, COLOR_BTNSHADOW);
        FillSysRect(dc, b.left, b.top, b.left + 1, b.bottom, COLOR_BTNSHADOW);
        FillSysRect(dc, b.left, b.bottom - 1, b.right, b.bottom, COLOR_BTNHIGHLIGHT);
        b.left++;
        b.top++;
    } else if (hot) {
        FillSysRect(dc, b.left, b.top, b.right, b.top + 1, COLOR_BTNHIGHLIGHT);
        FillSysRect(dc, b.left, b.top, b.left + 1, b.bottom, COLOR_BTNHIGHLIGHT);
        FillSysRect(dc, b.left, b.bottom - 1, b.right, b.bottom, COLOR_BTNSHADOW);
        b.left++;
        b.top++;
        b.bottom--;
    }
    FillRect(dc, &b, SysColorBrush(COLOR_BTNFACE).handle);
    // Without a host, a strip or a picture index of at least 0, the button face stays blank.
    if (gHost) {
        const int cell = gHost->PictureIndex(id);
        if (DisPicture* strip = gHost->Strip(); strip && cell >= 0)
            strip->Draw(dc, b, cell, kAlignCentre | kAlignMiddle | (buttonDisabled ? kDisabledLook : 0));
    }
    // The dark line serves as the raised button's right edge and the light one as the arrow's left
    // edge, which is why neither hot rectangle draws that side itself.
    if (hot) {
        FillSysRect(dc, x + wc + 3, 3, x + wc + 4, h - 4, COLOR_BTNSHADOW);
        FillSysRect(dc, x + wc + 4, 3, x + wc + 5, h - 4, COLOR_WINDOW);
    }
    // The arrow part.
    RECT a{x + wc + 5, 2, x + wc + wa + 5, h - 2};
    if (pressed == 2) {
        FillSysRect(dc, a.left, a.top, a.right, a.top + 1, COLOR_BTNSHADOW);
        FillSysRect(dc, a.left, a.top, a.left + 1, a.bottom, COLOR_BTNSHADOW);
        FillSysRect(dc, a.left, a.bottom - 1, a.right, a.bottom, COLOR_BTNHIGHLIGHT);
        FillSysRect(dc, a.right - 1, a.top, a.right, a.bottom, COLOR_BTNHIGHLIGHT);
        // Shrunk on all sides so that the face fill below leaves the four edge lines standing.
        InflateRect(&a, -1, -1);
    } else if (hot) {
        FillSysRect(dc, a.left, a.top, a.right, a.top + 1, COLOR_BTNHIGHLIGHT);
        FillSysRect(dc, a.left, a.bottom - 1, a.right, a.bottom, COLOR_BTNSHADOW);
        FillSysRect(dc, a.right - 1, a.top, a.right, a.bottom, COLOR_BTNSHADOW);
        a.top++;
        a.bottom--;
        a.right--;
    }
    FillRect(dc, &a, SysColorBrush(COLOR_BTNFACE).handle);
    SmallPictures().Draw(dc, a, kArrowGlyph, kAlignCentre | kAlignMiddle | (arrowDisabled ? kDisabledLook : 0));
}

int ToolbarCombo::OnMouse(UINT msg, int x, int y) {
    int wc, hc;
    ToolBarCellSize(&wc, &hc);
    const int h = hc + 8, wa = GlyphWidth();
    // 1 is the button, 2 the arrow and 0 neither. With a cell of 16 and a glyph of 9, x up to 18
    // is the button, 19 is neither, 20 to 29 is the arrow and anything beyond is neither.
    const int part = x < wc + 3 ? 1 : (x > wc + 3 && x < wc + wa + 5 ? 2 : 0);
    switch (msg) {
    case WM_LBUTTONDOWN:
        // Recorded at the press because the release closes the list before it reports, and by then
        // it could no longer tell whether one had been open.
        noList = !list;
        if (y < 2 || y > h - 1) return 0;
        // Refreshes the disabled flags first, so the press is judged by the present focus and not
        // by the last update.
        UpdateState();
        if (part == 1 && !buttonDisabled) pressed = 1;
        else if (part == 2 && !arrowDisabled) pressed = 2;
        else return 0;
        return 1;
    // Nonzero only while the pointer is over the half that was pressed, so dragging off it can be
    // shown as released.
    case WM_MOUSEMOVE: return pressed && y >= 1 && y <= h - 1 && part == pressed;
    case WM_LBUTTONUP:
        if (pressed == 2) {
            pressed = 0;
            CloseList();
            // Nonzero if no list was open at the press. A click on the arrow of an open list
            // therefore closes it and returns 0.
            return noList;
        }
        // Posted to the focused window rather than sent, so the command runs after this mouse
        // handling has finished and pressed is cleared.
        if (HWND focus = GetFocus()) PostMessageA(focus, WM_COMMAND, WPARAM(id), 0);
        pressed = 0;
        return 0;
    default: return 0;
    }
}

void ToolbarCombo::ResetPressed() { pressed = 0; }

// Returns nonzero when either half changed between enabled and disabled. The button follows
// command id and the arrow id + 2; id + 1 is used for reporting the chosen row.
int ToolbarCombo::UpdateState() {
    const int oldButton = buttonDisabled, oldArrow = arrowDisabled;
    int state = FocusChainState(id);
    // Bit 0 means enabled. The sign is tested separately because -1, the answer for an unknown
    // command, has that bit set too.
    buttonDisabled = state < 0 || !(state & 1);
    // A half that becomes disabled while held down is let go, so its release is not taken for a
    // click on it.
    if (buttonDisabled && pressed == 1) pressed = 0;
    state = FocusChainState(id + 2);
    arrowDisabled = state < 0 || !(state & 1);
    if (arrowDisabled && pressed == 2) pressed = 0;
    return oldButton != buttonDisabled || oldArrow != arrowDisabled;
}

void ToolbarCombo::CloseList() {
    // Taken out first: deleting the window may come back here.
    std::unique_ptr<DropDown> gone = std::move(list);
}

// Any old list is closed first, even when the arguments then turn out unusable and no new one
// opens. The list keeps plain pointers to toolbar and window, so both must outlive it.
void ToolbarCombo::Activate(ToolBarDefBase* toolbar, Window* window) {
    CloseList();
    if (!window || !toolbar || !toolbar->ToolbarWindow()) return;
    int wc, hc;
    ToolBarCellSize(&wc, &hc);
    const int h = hc + 8;
    // The same rectangle Draw uses for the arrow, in the toolbar's client coordinates. Open
    // derives the list position from it and PreTranslate tests clicks against it.
    const RECT arrow{drawnX + wc + 5, 2, drawnX + wc + GlyphWidth() + 5, h - 2};
    // Kept on the screen, not inside the main window: a maximised frame
    // reaches past the screen's edges.
    RECT bounds;
    if (HWND desktop = GetDesktopWindow()) {
        GetWindowRect(desktop, &bounds);
    } else {
        bounds = RECT{20, 0, GetSystemMetrics(SM_CXSCREEN) - 20, GetSystemMetrics(SM_CYSCREEN)};
    }
    // Kept so that Choose can report a row without the list.
    target = window->handle;
    list = std::make_unique<DropDown>(this, toolbar, window, arrow);
    try {
        list->Open(bounds);
    } catch (...) {
        // A list that failed to open must not stay in the member, or the next press would count it
        // as open.
        list.reset();
        throw;
    }
}

// The binary search needs termSet in ascending order; in an unsorted set, marked rows could be
// missed.
bool ToolbarCombo::IsMarked(int row) const { return std::binary_search(termSet.begin(), termSet.end(), int32_t(row)); }

// Sends the same message as a pick in the list. True means only that it was queued, not that the
// target acted on it.
bool ToolbarCombo::Choose(int row) {
    if (!target) return false;
    return PostMessageA(target, WM_USER, WPARAM(id + 1), LPARAM(row)) != 0;
}

// ---- ToolbarCombo::DropDown ----

ToolbarCombo::DropDown::DropDownCur::DropDownCur(DropDown* list_, int column)
    : PictCol(list_, column, &SmallPictures()), list(list_) {}

int ToolbarCombo::DropDown::DropDownCur::FrameOf(int row) {
    // An unmarked row gets -1 even when it is the current one; the current row only selects which
    // of the two marks is used.
    if (!list->combo->IsMarked(row)) return -1;
    return row == list->currentRow ? kMarkCurrent : kMark;
}

ToolbarCombo::DropDown::DropDownCol::DropDownCol(DropDown* list_, int column) : TextCol(list_, column), list(list_) {
    flags |= kStretch | kHighlight;
}

const char* ToolbarCombo::DropDown::DropDownCol::Text(int row) {
    const char* text = list->combo->ItemText(row);
    return text ? text : "";
}

// Builds the columns only; the window itself appears in Open.
ToolbarCombo::DropDown::DropDown(ToolbarCombo* combo_, ToolBarDefBase* toolbar_, Window* opener_, const RECT& arrow_)
    : Grid(nullptr, 0), combo(combo_), toolbar(toolbar_), opener(opener_), arrow(arrow_) {
    style = WS_POPUP | WS_BORDER;
    gridFlags = kNoActivate;
    background = &WindowColor();
    if (combo->marks) cur = std::make_unique<DropDownCur>(this, 0);
    // The text moves to column 1 when the mark column takes 0. Open sets columnCount by the same
    // rule, and the two must agree.
    col = std::make_unique<DropDownCol>(this, combo->marks ? 1 : 0);
    // A plain list: no lines between rows or columns.
    for (GridObj* c : {static_cast<GridObj*>(cur.get()), static_cast<GridObj*>(col.get())})
        if (c) c->horzLine = c->vertLine = 0;
}

// Unhooked before the members go, so the message pump cannot call PreTranslate on a half-destroyed
// list.
ToolbarCombo::DropDown::~DropDown() { RemoveMessageHook(this); }

// Works in a fixed order: measure the rows, fix the size, find a place on the screen, then create
// and show the window. A negative item count is treated as an empty list.
void ToolbarCombo::DropDown::Open(const RECT& bounds) {
    const int rows = std::max(0, combo->ItemCount(opener));
    rowCount = rows;
    columnCount = combo->marks ? 2 : 1;
    int wc, hc;
    ToolBarCellSize(&wc, &hc);
    int textWidth = 0, textHeight = 0;
    {
        // Measured in the font the list draws with; the text cells keep
        // two pixels each side.
        WindowDC dc(nullptr, Font());
        for (int i = 0; i < rows; ++i) {
            const char* text = combo->ItemText(i);
            SIZE s{0, 0};
            const int n = text ? int(strlen(text)) : 0;
            GetTextExtentPoint32A(dc.dc, text ? text : "", n, &s);
            textWidth = std::max(textWidth, int(s.cx) + 4);
            textHeight = std::max(textHeight, int(s.cy));
        }
    }
    rowHeight = textHeight + 4;
    width = textWidth + (cur ? cur->Width() : 0);
    // Up to nine rows are shown in full; a longer list shows nine and gains width for the scroll
    // bar. With a row height of 17, five rows give 87 pixels and thirty give 155.
    if (rows < 10) {
        height = rows * rowHeight + 2;
    } else {
        height = 9 * rowHeight + 2;
        width += 2 * GetSystemMetrics(SM_CXVSCROLL);
    }
    width += 2 * GetSystemMetrics(SM_CXBORDER);

    HWND bar = toolbar->ToolbarWindow();
    RECT client;
    GetClientRect(bar, &client);
    // Under the button: the list starts at the combo's left edge, so that a
    // list wider than the combo runs to the right of it rather than off to
    // the screen's left edge; the bounds then shift it back on screen.
    const int comboLeft = arrow.left - wc - 4;
    POINT p{comboLeft, client.bottom - 2};
    ClientToScreen(bar, &p);
    int x = p.x, y = p.y;
    if (x < bounds.left) x = bounds.left;
    // With bounds from 0 to 1024, a list 200 wide at 900 moves to 824. One 1200 wide would land at
    // -176, so the next test puts it at 0 and cuts it to 1024.
    if (x + width > bounds.right) x = bounds.right - width;
    if (x < bounds.left) {
        x = bounds.left;
        width = bounds.right - bounds.left;
    }
    // A list that would pass the bottom goes above instead. With the bottom bound at 768, y at
    // 700, a cell height of 16 and a list height of 155, it ends at 684 and starts at 529. If that
    // passes the top, the height is cut.
    if (y + height > bounds.bottom) {
        const int bottom = y - hc;
        y = bottom - height;
        if (y < bounds.top) {
            y = bounds.top;
            height = bottom - bounds.top;
        }
    }
    Create(RECT{x, y, width, height}, opener && opener->handle ? opener->handle : nullptr);
    // Shown without activation, so the focus stays where FocusChainState looks for it;
    // PreTranslate brings the keys here.
    ShowWindow(handle, SW_SHOWNOACTIVATE);
}

void ToolbarCombo::DropDown::Create(const RECT& rect, HWND parent) {
    CreateHandle(WS_EX_TOOLWINDOW, rect, parent, nullptr);
    // Hooked only once the window exists, so a failed creation, which throws, leaves no hook
    // behind.
    AddMessageHook(this);
    seenRow = currentRow;
}

// Until Open has measured the font rowHeight is 0, and the grid's own height applies.
int ToolbarCombo::DropDown::RowHeight(int row) { return rowHeight ? rowHeight : Grid::RowHeight(row); }

void ToolbarCombo::DropDown::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    Grid::OnMouse(msg, keys, x, y);
    if (msg == WM_LBUTTONUP && handle && rowCount > 0) {
        int row;
        // A release below the last row picks nothing. Pick reports currentRow, not the row found
        // here.
        if (RowAt(y, &row) >= 0 && row >= 0 && row < rowCount) Pick();
    }
}

void ToolbarCombo::DropDown::OnKeyDown(unsigned* key) {
    // A key set to 0 counts as used up.
    if (*key == VK_RETURN) {
        Pick();
        *key = 0;
        return;
    }
    if (*key == VK_ESCAPE) {
        Close();
        *key = 0;
        return;
    }
    Grid::OnKeyDown(key);
}

void ToolbarCombo::DropDown::OnChar(unsigned* key) {
    // These characters belong to the Return and Escape keys already handled in OnKeyDown, so the
    // grid must not see them.
    if (*key == '\r' || *key == 27) {
        *key = 0;
        return;
    }
    Grid::OnChar(key);
}

// The mark of a row depends on whether it is current, so the row left and the row entered both
// need repainting. seenRow remembers which one was last shown as current.
void ToolbarCombo::DropDown::OnCurrentChanged() {
    if (!handle || seenRow == currentRow) return;
    InvalidateCell(-1, seenRow);
    InvalidateCell(-1, currentRow);
    seenRow = currentRow;
}

// The choice goes to the opener as a posted message, so it is handled after the list is hidden. An
// empty list just closes.
void ToolbarCombo::DropDown::Pick() {
    if (opener && opener->handle && rowCount > 0)
        PostMessageA(opener->handle, WM_USER, WPARAM(combo->id + 1), LPARAM(currentRow));
    Close();
}

// Only hides the window, because callers are still running inside this object and deleting it here
// would pull it from under them. The posted message tells the toolbar which combo is meant.
void ToolbarCombo::DropDown::Close() {
    if (!handle) return;
    ShowWindow(handle, SW_HIDE);
    if (HWND bar = toolbar->ToolbarWindow()) PostMessageA(bar, kCloseList, WPARAM(combo->id), 0);
}

// Sees messages meant for other windows while the list is visible. 0 lets the message go on,
// possibly to a changed window; 1 swallows it.
int ToolbarCombo::DropDown::PreTranslate(MSG* msg, int*, int fromHook) {
    if (!fromHook || !handle || !IsWindowVisible(handle)) return 0;
    const UINT m = msg->message;
    switch (m) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN: {
        if (msg->hwnd == handle) return 0;
        // Non-client clicks are left out because their coordinates are relative to the screen,
        // while arrow is in client coordinates. The casts to short keep negative positions
        // negative.
        if (msg->hwnd == toolbar->ToolbarWindow() && m != WM_NCLBUTTONDOWN) {
            POINT p{short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
            if (PtInRect(&arrow, p)) return 0;  // the toolbar closes the list itself
        }
        // The click that closes the list still reaches the window it was aimed at.
        Close();
        return 0;
    }
    case WM_KEYUP:
        if (msg->wParam == VK_F1) {
            ShowWindow(handle, SW_HIDE);
            return 1;
        }
        // The list never takes the focus, so keys arrive addressed to another window and are
        // redirected here.
        msg->hwnd = handle;
        return 0;
    case WM_KEYDOWN:
    case WM_CHAR: msg->hwnd = handle; return 0;
    // Alt combinations and commands close the list but stay with their original window.
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
    case WM_COMMAND: Close(); return 0;
    default: return 0;
    }
}

// ---- ToolbarTextCtl ----

void ToolbarTextCtl::SetText(const char* t) { text = t ? t : ""; }

int ToolbarTextCtl::UpdateState() {
    FocusChainState(id);
    return 1;
}

void ToolbarTextCtl::Draw(HDC dc, int x, int) {
    const int h = ToolBarButtonHeight();
    // Keeps the box at least five pixels wide, however small width is.
    const int right = std::max(x + width - 2, x + 7);
    FillSysRect(dc, x, 0, x + 2, h, COLOR_BTNFACE);
    FillSysRect(dc, x + 2, 0, right, 3, COLOR_BTNFACE);
    FillSysRect(dc, x + 2, h - 3, right, h, COLOR_BTNFACE);
    FillSysRect(dc, right, 0, x + width, h, COLOR_BTNFACE);
    RECT box{x + 2, 3, right, h - 3};
    FillSysRect(dc, box.left, box.top, box.right, box.top + 1, COLOR_BTNSHADOW);
    FillSysRect(dc, box.left, box.top, box.left + 1, box.bottom, COLOR_BTNSHADOW);
    FillSysRect(dc, box.left, box.bottom - 1, box.right, box.bottom, COLOR_WINDOW);
    FillSysRect(dc, box.right - 1, box.top, box.right, box.bottom, COLOR_WINDOW);
    FillSysRect(dc, box.left + 1, box.top + 1, box.right - 1, box.top + 2, COLOR_WINDOWTEXT);
    FillSysRect(dc, box.left + 1, box.top + 1, box.left + 2, box.bottom - 1, COLOR_WINDOWTEXT);
    FillSysRect(dc, box.left + 1, box.bottom - 2, box.right - 1, box.bottom - 1, COLOR_BTNFACE);
    FillSysRect(dc, box.right - 2, box.top + 1, box.right - 1, box.bottom - 1, COLOR_BTNFACE);
    InflateRect(&box, -2, -2);
    FillRect(dc, &box, SysColorBrush(COLOR_INFOBK).handle);
    RECT room{box.left + 2, box.top + 2, box.right - 1, box.bottom - 1};
    if (text.empty()) return;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // DT_CALCRECT draws nothing and rewrites the rectangle it is given, so it works on a copy.
    RECT measure = room;
    DrawTextA(dc, text.c_str(), -1, &measure, DT_WORDBREAK | DT_CALCRECT);
    const int used = measure.bottom - measure.top, free = room.bottom - room.top;
    // DrawText centres vertically only for single lines, so wrapped text is moved by hand: 16
    // pixels used of 30 shift it down by 7. Text taller than the room starts at the top and is
    // clipped.
    if (used < free) room.top += (free - used) / 2;
    DrawTextA(dc, text.c_str(), -1, &room, DT_WORDBREAK);
    // The caller's device context gets its mode and font back.
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
}
