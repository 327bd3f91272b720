// Layout holders: Holder creates its elements lazily and shows one at a time, with the tabbed HolderCtrl and
// its HolderFrame, and the paged dialogs HolderDlg and WizardDlg.
#include "gui/Holder.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "gui/Controls.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/SysFont.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/locale.h"

namespace {

constexpr int kStyleChanged = 1000;  // display styles changed: pages are rebuilt
constexpr int kStyleFont = 1001;     // the dialog's own style font changed

// The mnemonic after the first '&', upper-cased; 0 without one.
unsigned char Mnemonic(const char* text) {
    if (!text) return 0;
    const char* amp = std::strchr(text, '&');
    // A '&' at the very end marks no letter and gives 0.
    if (!amp || !amp[1]) return 0;
    char c[2] = {amp[1], 0};
    CharUpperA(c);
    return static_cast<unsigned char>(c[0]);
}

// Converts the same way as Mnemonic, so that the two results can be compared directly.
unsigned char UpperKey(unsigned key) {
    char c[2] = {static_cast<char>(key & 0xFF), 0};
    CharUpperA(c);
    return static_cast<unsigned char>(c[0]);
}

// LineTo leaves out the end point, so callers pass the coordinate just past the last pixel they
// want. The old pen is put back because the pen belongs to the caller.
void Line(HDC dc, int x0, int y0, int x1, int y1, HPEN pen) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

}  // namespace

void ShowElement(ChildObject* element) {
    if (!element) return;
    // The stored style is marked before ShowChild runs, so it already says visible when the
    // element is shown.
    if (Window* w = element->GetWindow()) w->style |= WS_VISIBLE;
    element->ShowChild(SW_SHOW);
}

// --- Holder ---

Holder::~Holder() {
    // The derived holder deletes its elements while its own parts still
    // exist; what is left here is only the array.
    items.clear();
}

// The low 16 bits hold the old place, the high 16 bits the new one, counted after the removal:
// 0x00020000 turns A, B, C into B, C, A. Places out of range change nothing.
void Holder::Move(int fromTo) {
    const int from = fromTo & 0xFFFF, to = (fromTo >> 16) & 0xFFFF;
    if (!made || from >= static_cast<int>(items.size()) || to >= static_cast<int>(items.size()) || from == to) return;
    ChildObject* moving = items[from];
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, moving);
}

void Holder::DeleteAll() {
    // Taken out first: a deleted element may ask its holder.
    std::vector<ChildObject*> gone;
    gone.swap(items);
    // With made cleared, the next Get that may create elements asks Count again.
    made = false;
    count = 0;
    for (ChildObject* item : gone) delete item;
}

// The first creating call sizes the array from Count with empty slots; each slot is filled by
// CreateItem when first asked for. With onlyExisting nothing is made, and the result is null for
// an element not yet created.
ChildObject* Holder::Get(int index, int onlyExisting) {
    if (!made) {
        if (onlyExisting) return nullptr;
        count = Count();
        if (count <= 0) return nullptr;
        items.assign(static_cast<size_t>(count), nullptr);
        made = true;
    }
    if (items.empty()) return nullptr;
    // An index out of range falls back to element 0 and not to null, so callers can't use Get to
    // test an index.
    if (index < 0 || index >= static_cast<int>(items.size())) index = 0;
    if (!items[index] && !onlyExisting) items[index] = CreateItem(index);
    return items[index];
}

// The first Add marks the array as made, so Get then works with the added elements and doesn't ask
// Count.
void Holder::Add(ChildObject* element) {
    if (!made) {
        items.clear();
        made = true;
    }
    items.push_back(element);
    count = static_cast<int>(items.size());
}

void Holder::DeleteItem(int index) {
    if (!made || index < 0 || index >= static_cast<int>(items.size())) return;
    ChildObject* item = items[index];
    // The slot is emptied before the delete, so code running in the destructor can't get the dying
    // element from here. The slot itself stays, so other indexes hold and Get can create the
    // element anew.
    items[index] = nullptr;
    delete item;
}

// --- HolderFocus ---

int HolderFocus::FocusCurrent(int backward) {
    if (!current) return 0;
    if (auto* page = dynamic_cast<ChildDialog*>(current)) return page->FocusChildFrom(backward != 0);
    return current->FocusChild();
}

// --- HolderCtrl ---

HolderCtrl::HolderCtrl(Dialog* owner_, HolderFrame* frame_)
    : ChildWindow(owner_, WS_TABSTOP, kId),
      currentIndex(&frame_->currentIndex),
      firstVisible(&frame_->firstVisible),
      frame(frame_) {}

const char* HolderCtrl::TemplateClass(DLGITEMTEMPLATE* item) {
    item->style |= WS_TABSTOP;
    return ClassName();
}

// Works out the tab size, the tabs per row and the number of rows. The tabs share one width, that
// of the widest name. HitTest, Paint and LayoutTabs depend on these values, so it must run again
// after the names or the font change.
void HolderCtrl::Measure() {
    const int n = std::max(frame->Count(), 0);
    // A memory DC lets this run before the strip has a window. The font must be selected out again
    // before the DC is deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, StyleFontOf(frame->dialog));
    int widest = 0, high = 0;
    for (int i = 0; i < n; ++i) {
        const char* name = frame->ItemName(i);
        SIZE s{0, 0};
        GetTextExtentPoint32A(dc, name ? name : "", name ? static_cast<int>(std::strlen(name)) : 0, &s);
        widest = std::max(widest, static_cast<int>(s.cx));
        high = std::max(high, static_cast<int>(s.cy));
    }
    // With no tabs or only empty names, the height comes from the font.
    if (!high) {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        high = tm.tmHeight;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    tabHeight = high + 8;
    tabWidth = widest + 12;
    // rows still holds the count from the previous call here. With a client width of 300, rows 0
    // and tabs of 70, perRow is 4, and 10 tabs then need (10 + 3) / 4 = 3 rows.
    perRow = std::max(1, (frame->clientWidth - rows * kRowShift) / tabWidth);
    rows = n ? (n + perRow - 1) / perRow : 0;
    if (n) {
        // The current tab always stands in the front row.
        const int offset = ((*currentIndex - *firstVisible) % n + n) % n;
        // offset is the current tab's distance from the first one, wrapped to stay positive:
        // current 1, first 8 and 10 tabs give 3. At 4 per row that is still in front; otherwise
        // the current tab becomes the first.
        if (offset >= perRow) *firstVisible = *currentIndex;
    }
}

// Row 0 is the front row and lies lowest; each row behind it is one tab higher and kRowShift
// further right. With 3 rows of height 20, row 0 starts at y 40 and row 2 at y 0.
RECT HolderCtrl::TabRect(int r, int c) const {
    const int x = r * kRowShift + c * tabWidth;
    const int y = (rows - 1 - r) * tabHeight;
    return RECT{x, y, x + tabWidth, y + tabHeight};
}

// The reverse of TabRect: gives the element index under a client point, or -1 outside the tabs. It
// counts rows from the top, while TabRect counts from the front.
int HolderCtrl::HitTest(int x, int y) {
    RECT client{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &client);
    if (x < 0 || y < 0 || x >= client.right || y >= client.bottom || !tabHeight || !tabWidth) return -1;
    const int n = frame->Count();
    const int row = y / tabHeight;  // 0 = top
    if (row >= rows || n <= 0) return -1;
    // Takes back the row's shift to the right: the top one of 3 rows is shifted by 2 * kRowShift.
    x += (row - rows + 1) * kRowShift;
    if (x <= 0) return -1;
    const int column = x / tabWidth;
    // Only the top row can be incomplete: 10 tabs at 4 per row leave 10 - 8 = 2 there.
    const int inRow = row == 0 ? n - (rows - 1) * perRow : perRow;
    if (column >= inRow) return -1;
    // With 10 tabs, 4 per row, 3 rows and firstVisible 8, the second tab of the top row is (1 + 8
    // + 8) % 10 = 7.
    return (column + (rows - row - 1) * perRow + *firstVisible) % n;
}

void HolderCtrl::Select(int index) {
    const int n = frame->Count();
    if (n <= 0 || index == *currentIndex) return;
    // Wraps in both directions, so -1 becomes the last tab and n the first. The arrow keys rely on
    // this.
    index = ((index % n) + n) % n;
    if (index == *currentIndex) return;
    const int offset = ((index - *firstVisible) % n + n) % n;
    *currentIndex = static_cast<uint16_t>(index);
    // A tab from a back row becomes the first of the front row, and the others follow it in
    // rotation.
    if (offset >= perRow) *firstVisible = static_cast<uint16_t>(index);
    if (handle) Invalidate(nullptr, 1);
    // Comes last because ShowCurrent reads *currentIndex to find the page.
    frame->ShowCurrent();
}

LRESULT HolderCtrl::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Without this answer the dialog manager would use the arrow keys to move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: {
        HWND parent = GetParent(handle);
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageA(parent, WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(handle)));
        RECT r;
        GetClientRect(handle, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush ? brush : SysColorBrush(COLOR_BTNFACE).handle);
        return 1;
    }
    case kHelpAtPoint: {
        // The casts to short keep the sign: screen coordinates are negative on a monitor left of
        // or above the main one.
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(handle, &p);
        const int i = HitTest(p.x, p.y);
        return i < 0 ? 0 : frame->ItemHelpTopic(i);
    }
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

// Uses the sizes from the last Measure, and draws nothing but the background while there are no
// rows.
void HolderCtrl::Paint(HDC dc, const RECT&) {
    const int n = frame->Count();
    RECT client;
    GetClientRect(handle, &client);
    FillRect(dc, &client, SysColorBrush(COLOR_BTNFACE).handle);
    if (n <= 0 || rows <= 0) return;
    HPEN framePen = SysColorPen(COLOR_WINDOWFRAME).handle;
    HPEN light = SysColorPen(COLOR_BTNHIGHLIGHT).handle;
    HPEN shadow = SysColorPen(COLOR_BTNSHADOW).handle;
    HGDIOBJ oldFont = SelectObject(dc, StyleFontOf(frame->dialog));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const bool focused = GetFocus() == handle;
    // From the back row to the front, so that the front row lies on top.
    for (int r = rows - 1; r >= 0; --r) {
        const int first = r * perRow;
        // The back row may hold fewer tabs than perRow.
        const int inRow = std::min(perRow, n - first);
        for (int c = 0; c < inRow; ++c) {
            const int index = (*firstVisible + first + c) % n;
            const bool current = index == *currentIndex;
            RECT t = TabRect(r, c);
            RECT fill{t.left + 1, t.top + 1, t.right - 1, t.bottom};
            FillRect(dc, &fill, SysColorBrush(COLOR_BTNFACE).handle);
            // Outline with slanted top corners.
            const POINT outline[] = {{t.left, t.bottom - 1},      {t.left, t.top + 4},        {t.left + 4, t.top},
                                     {t.right - 5, t.top},        {t.right - 1, t.top + 4},   {t.right - 1, t.bottom}};
            HGDIOBJ old = SelectObject(dc, framePen);
            Polyline(dc, outline, 6);
            SelectObject(dc, old);
            // The current tab gets double edges, which makes it look raised.
            const int lines = current ? 2 : 1;
            for (int k = 1; k <= lines; ++k) {
                Line(dc, t.left + k, t.bottom - 1, t.left + k, t.top + 3 + k, light);
                Line(dc, t.left + 3 + k, t.top + k, t.right - 4 - k, t.top + k, light);
                Line(dc, t.right - 1 - k, t.top + 3 + k, t.right - 1 - k, t.bottom, shadow);
            }
            // The current tab in the front row has no bottom line, so it opens into the page
            // below.
            if (!(current && r == 0)) Line(dc, t.left, t.bottom - 1, t.right, t.bottom - 1, framePen);
            const char* name = frame->ItemName(index);
            RECT text{t.left + 4, t.top + 2, t.right - 4, t.bottom - 1};
            DrawTextA(dc, name ? name : "", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            if (current && focused) {
                RECT calc = text;
                DrawTextA(dc, name ? name : "", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
                const int w = calc.right - calc.left, h = calc.bottom - calc.top;
                // Centred like the text: half the unused space on each side, then 2 pixels wider
                // and 1 pixel higher around it.
                RECT f{(text.left + text.right - w) / 2 - 2, (text.top + text.bottom - h) / 2 - 1,
                       (text.left + text.right + w) / 2 + 2, (text.top + text.bottom + h) / 2 + 1};
                DrawFocusRect(dc, &f);
            }
        }
        // The rest of the row closes on the page outline.
        const RECT last = TabRect(r, inRow);
        Line(dc, last.left, last.bottom - 1, client.right, last.bottom - 1, framePen);
    }
    SelectObject(dc, oldFont);
}

void HolderCtrl::OnKeyDown(unsigned* key) {
    switch (*key) {
    case VK_END: Select(*firstVisible + perRow - 1); break;
    case VK_HOME: Select(*firstVisible); break;
    case VK_LEFT: Select(*currentIndex - 1); break;
    // Moves to the tab one row further back, since indexes grow by perRow per row: from 1 at 4 per
    // row it goes to 5, which Select then brings to the front.
    case VK_UP: Select(*currentIndex + perRow); break;
    case VK_RIGHT: Select(*currentIndex + 1); break;
    default: ChildWindow::OnKeyDown(key); return;
    }
    *key = 0;
}

void HolderCtrl::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    switch (msg) {
    case WM_LBUTTONDOWN: {
        const int i = HitTest(x, y);
        if (i < 0) return;
        SetFocus();
        Select(i);
        SetCapture(handle);
        tracking = 1;
        return;
    }
    case WM_MOUSEMOVE:
        // Dragging selects in the front row only. A tab picked from a back row turns the rows
        // around, so the tab under a resting pointer would change with each move.
        if (tracking && (keys & MK_LBUTTON) && y >= (rows - 1) * tabHeight) {
            const int i = HitTest(x, y);
            if (i >= 0) Select(i);
        }
        return;
    case WM_LBUTTONUP:
        // The release shares OnCancelMode with a cancelled press, so the capture is given up in
        // one place.
        if (tracking) OnCancelMode();
        return;
    default: ChildWindow::OnMouse(msg, keys, x, y);
    }
}

void HolderCtrl::OnCancelMode() {
    if (!tracking) return;
    // Cleared first because ReleaseCapture sends a message that may lead back here.
    tracking = 0;
    if (GetCapture() == handle) ReleaseCapture();
}

void HolderCtrl::OnSetFocus() {
    ChildWindow::OnSetFocus();
    // Paint draws the focus rectangle only with the focus, so gaining and losing it both need a
    // repaint.
    Invalidate(nullptr, 0);
}

void HolderCtrl::OnKillFocus() { Invalidate(nullptr, 0); }

int HolderCtrl::HelpTopic(POINT* point) {
    // Asks only a page that exists; a request for help shouldn't create one. The page's topic goes
    // before the dialog's.
    if (ChildObject* page = frame->Get(*currentIndex, 1))
        if (Window* w = page->GetWindow())
            if (int topic = w->HelpTopic(point)) return topic;
    return frame->dialog ? frame->dialog->HelpTopic(point) : 0;
}

// --- HolderHook ---

HolderHook::HolderHook(Dialog* owner_, HolderFocus* focus) : ChildWindow(owner_, WS_TABSTOP, kId), focusFace(focus) {}

const char* HolderHook::TemplateClass(DLGITEMTEMPLATE* item) {
    // The low 16 bits are the style bits of the control class named in the template and mean
    // nothing to this class; the window bits above them stay.
    item->style = (item->style & ~0xFFFFu) | WS_TABSTOP;
    return ClassName();
}

// The control's rectangle in the dialog template marks the place for the pages. It is saved in the
// parent's client coordinates, and the window then shrinks to nothing but remains as a tab stop.
void HolderHook::Attach(HWND hwnd) {
    ChildWindow::Attach(hwnd);
    if (!hwnd) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    POINT p{r.left, r.top}, q{r.right, r.bottom};
    ScreenToClient(GetParent(hwnd), &p);
    ScreenToClient(GetParent(hwnd), &q);
    page = RECT{p.x, p.y, q.x, q.y};
    SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The hook passes the focus on: to the current page, from its end if Shift is down, or else to the
// next tab stop. The test against its own handle keeps it from calling itself without end.
void HolderHook::OnSetFocus() {
    const bool backward = GetKeyState(VK_SHIFT) < 0;
    if (focusFace && focusFace->FocusCurrent(backward)) return;
    HWND dialog = GetParent(handle);
    if (HWND next = GetNextDlgTabItem(dialog, handle, backward); next && next != handle) ::SetFocus(next);
}

// --- HolderFrame ---

HolderFrame::HolderFrame(Dialog* dialog_, HolderDlgState* state) : tabs(dialog_, this), hook(dialog_, this) {
    dialog = dialog_;
    // The strip then writes straight into the caller's state, so that object must outlive this
    // frame.
    if (state) {
        tabs.currentIndex = &state->currentTab;
        tabs.firstVisible = &state->firstVisible;
    }
}

void HolderFrame::NotifyAll(int code, intptr_t a) {
    if (!made) return;
    // Runs over a copy of the list, because a notified element may change items.
    for (ChildObject* item : std::vector<ChildObject*>(items))
        if (item) item->Notify(code, a, 0);
}

int HolderFrame::StripHeight() const {
    return 3 * GetSystemMetrics(SM_CYBORDER) + tabs.rows * tabs.tabHeight;
}

RECT HolderFrame::PageRect() {
    RECT r = hook.page;
    // hook.page keeps the place from the template; shifted is how far LayoutTabs has moved the
    // controls down since.
    OffsetRect(&r, 0, shifted);
    return r;
}

// Hides the old page, creates the new one if needed, and moves it into place before it is shown.
// The old page isn't deleted, so it keeps its contents.
void HolderFrame::ShowCurrent() {
    if (!dialog || !dialog->handle) return;
    RedrawLock lock(dialog, Repaint::Yes);
    if (current) current->ShowChild(0);
    // Read after the old page was hidden. If the focus was inside that page its window is no
    // longer visible, and the focus goes to the tab strip.
    HWND focus = GetFocus();
    ChildObject* next = Get(*tabs.currentIndex, 0);
    current = next;
    if (next) {
        next->MoveChild(PageRect());
        ShowElement(next);
    }
    if (focus && IsWindow(focus) && IsWindowVisible(focus))
        ::SetFocus(focus);
    else if (tabs.handle)
        ::SetFocus(tabs.handle);
}

void HolderFrame::Init() {
    const int n = Count();
    // A saved state may come from a time with more tabs; an index past the end starts again at 0.
    if (*tabs.currentIndex >= n) *tabs.currentIndex = 0;
    if (*tabs.firstVisible >= n) *tabs.firstVisible = 0;
    RECT client;
    GetClientRect(dialog->handle, &client);
    // The client size must be taken before LayoutTabs, which enlarges the window and starts from
    // these values on each later call.
    clientWidth = client.right;
    clientHeight = client.bottom;
    LayoutTabs();
    ShowCurrent();
}

// Can run repeatedly: the window size is worked out from the first client size and not from the
// present one, so the dialog doesn't grow with each style change.
void HolderFrame::LayoutTabs() {
    HWND hwnd = dialog->handle;
    if (!hwnd) return;
    tabs.Measure();
    const int frameY = GetSystemMetrics(SM_CYDLGFRAME);
    const int strip = StripHeight();
    RECT w;
    GetWindowRect(hwnd, &w);
    POINT at{w.left, w.top};
    // MoveWindow expects a child's position in its parent's client coordinates, but GetWindowRect
    // gives screen coordinates.
    if (HWND parent = GetParent(hwnd); parent && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
        ScreenToClient(parent, &at);
    const int width = clientWidth + tabs.rows * HolderCtrl::kRowShift + 4 * GetSystemMetrics(SM_CXDLGFRAME);
    const int height = GetSystemMetrics(SM_CYCAPTION) + 2 * frameY + clientHeight + strip + 4;
    MoveWindow(hwnd, at.x, at.y, width, height, TRUE);
    RECT client;
    GetClientRect(hwnd, &client);
    if (tabs.handle) MoveWindow(tabs.handle, 0, frameY, client.right, strip, TRUE);
    // Every other control keeps its distance below the strip.
    const int shift = frameY + strip;
    // Only the change since the last layout is applied: a first shift of 30 moves the controls by
    // 30, and a later one of 50 by another 20.
    const int dy = shift - shifted;
    shifted = shift;
    if (dy)
        for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (child == tabs.handle) continue;
            // The current page is left out here because the last line places it by PageRect;
            // moving it twice would be wasted.
            if (current && current->GetWindow() && current->GetWindow()->handle == child) continue;
            RECT r;
            GetWindowRect(child, &r);
            POINT p{r.left, r.top};
            ScreenToClient(hwnd, &p);
            SetWindowPos(child, nullptr, p.x, p.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    // Must follow the update of shifted, which PageRect uses.
    if (current) current->MoveChild(PageRect());
}

void HolderFrame::PaintFrame(HDC dc) {
    if (!dialog || !dialog->handle || tabs.rows <= 0) return;
    RECT client;
    GetClientRect(dialog->handle, &client);
    // The same sum as shift in LayoutTabs, so the front card begins where the tabs end.
    const int stripBottom = GetSystemMetrics(SM_CYDLGFRAME) + StripHeight();
    HPEN framePen = SysColorPen(COLOR_WINDOWFRAME).handle;
    HPEN light = SysColorPen(COLOR_BTNHIGHLIGHT).handle;
    HPEN shadow = SysColorPen(COLOR_BTNSHADOW).handle;
    // The front card holds the page; the cards behind it start 12 pixels
    // further right for each row, at their own row of tabs.
    const RECT page = PageRect();
    // Three pixels beyond the page, but kept inside the client area with room for the cards
    // behind, which reach further right.
    const int right = std::min(static_cast<int>(client.right) - 2 - (tabs.rows - 1) * HolderCtrl::kRowShift,
                               static_cast<int>(page.right) + 3);
    const int bottom = std::min(static_cast<int>(client.bottom) - 2, static_cast<int>(page.bottom) + 3);
    for (int r = tabs.rows - 1; r >= 0; --r) {
        const int shift = r * HolderCtrl::kRowShift;
        // With 2 rows, the back card (r = 1) starts kRowShift further right and one tab height
        // higher, and ends 3 pixels higher than the front one.
        RECT card{shift, stripBottom - 1 - r * tabs.tabHeight, right + shift, bottom - r * 3};
        // Only the front card is filled; it covers the parts of the back cards that lie under it.
        if (r == 0) {
            RECT inside{card.left + 1, card.top + 1, card.right - 1, card.bottom - 1};
            FillRect(dc, &inside, SysColorBrush(COLOR_BTNFACE).handle);
        }
        HGDIOBJ old = SelectObject(dc, framePen);
        const POINT outline[] = {{card.left, card.top},
                                 {card.right, card.top},
                                 {card.right, card.bottom},
                                 {card.left, card.bottom},
                                 {card.left, card.top}};
        Polyline(dc, outline, 5);
        SelectObject(dc, old);
        Line(dc, card.left + 1, card.bottom - 1, card.left + 1, card.top, light);
        Line(dc, card.right - 1, card.top + 1, card.right - 1, card.bottom, shadow);
        Line(dc, card.left + 1, card.bottom - 1, card.right, card.bottom - 1, shadow);
    }
}

// The first tab with the letter wins. Setting the key to 0 tells the caller that it was used, also
// when that tab is already current.
void HolderFrame::SelectByMnemonic(unsigned* key) {
    const unsigned char want = UpperKey(*key);
    if (!want) return;
    for (int i = 0, n = Count(); i < n; ++i)
        if (Mnemonic(ItemName(i)) == want) {
            tabs.Select(i);
            *key = 0;
            return;
        }
}

void HolderFrame::OnTab(unsigned* key) {
    if (*key != VK_TAB || !current || !dialog || !dialog->handle) return;
    Window* page = current->GetWindow();
    HWND focus = GetFocus();
    // Acts only while the focus is in the current page; elsewhere Tab is left to the dialog.
    if (!page || !page->handle || !focus || (focus != page->handle && !IsChild(page->handle, focus))) return;
    const bool backward = GetKeyState(VK_SHIFT) < 0;
    // Past the hook, skipping the page's own controls.
    HWND at = hook.handle;
    // The search starts at the hook, which holds the page's place in the tab order. Coming back to
    // it means there is no other stop, and the key stays unused. The count of 256 bounds the loop.
    for (int guard = 0; guard < 256; ++guard) {
        at = GetNextDlgTabItem(dialog->handle, at, backward);
        if (!at || at == hook.handle) return;
        if (at != page->handle && !IsChild(page->handle, at)) break;
    }
    ::SetFocus(at);
    *key = 0;
}

// --- HolderDlgState ---

int HolderDlgState::SetDefaults() {
    currentTab = 0;
    firstVisible = 0;
    return 1;
}

int HolderDlgState::Load(const SavedHeader& header, Stream& stream) {
    // The length includes the header, and 4 bytes are the two 16-bit values in the order Save
    // writes them. A shorter record leaves both values as they are.
    if (header.length >= sizeof(SavedHeader) + 4) {
        currentTab = ReadU16(stream);
        firstVisible = ReadU16(stream);
    }
    return 1;
}

int HolderDlgState::Save(SavedHeader&, Stream& stream) {
    WriteU16(stream, currentTab);
    WriteU16(stream, firstVisible);
    return 1;
}

// --- HolderDlg ---

HolderDlg::HolderDlg(int dialogId_, HolderDlgState* state) : Dialog(dialogId_), HolderFrame(this, state) {}

// The window goes first, while its elements still exist; then the elements go, while this object's
// own parts are still alive.
HolderDlg::~HolderDlg() {
    DestroyWindow();
    DeleteAll();
}

const platform::DialogItemTemplate* HolderDlg::ExtraItem(int index) {
    // Built once, on the first call. Index 0 gives the strip and any other index null, so one
    // control is added to the dialog's own.
    static const platform::DialogItemTemplate strip = [] {
        platform::DialogItemTemplate t;
        t.style = 0x50010000;  // WS_CHILD | WS_VISIBLE | WS_TABSTOP
        t.id = HolderCtrl::kId;
        t.windowClass.isOrdinal = true;
        t.windowClass.ordinal = 0x82;  // STATIC; the strip's object replaces it
        return t;
    }();
    return index == 0 ? &strip : nullptr;
}

void HolderDlg::OnCreate() {
    Dialog::OnCreate();
    // Init changes the window's size, so the centring has to come after it.
    Init();
    CenterWindow(handle);
}

void HolderDlg::Paint(HDC dc, const RECT& update) {
    Dialog::Paint(dc, update);
    PaintFrame(dc);
}

int HolderDlg::HelpTopic(POINT* point) {
    if (current)
        if (Window* w = current->GetWindow())
            if (int topic = w->HelpTopic(point)) return topic;
    return Dialog::HelpTopic(point);
}

void HolderDlg::OnKeyDown(unsigned* key) {
    OnTab(key);
    // OnTab sets the key to 0 when it has moved the focus; the base class would otherwise move it
    // again.
    if (*key) Dialog::OnKeyDown(key);
}

void HolderDlg::OnSysChar(unsigned* key) { SelectByMnemonic(key); }

int HolderDlg::PreTranslate(MSG* msg, int* handled, int fromHook) {
    // Alt+letter picks a page before the dialog manager looks for a control.
    if (msg->message == WM_SYSCHAR && handle) {
        // Works on a copy, so a letter that matches no tab goes on to the dialog unchanged.
        // Returning 1 stops the message here.
        unsigned key = static_cast<unsigned>(msg->wParam);
        SelectByMnemonic(&key);
        if (!key) return 1;
    }
    return Dialog::PreTranslate(msg, handled, fromHook);
}

void HolderDlg::OnStyleChanged(int code, intptr_t number) {
    // Another style's font doesn't affect this dialog, so only its own number leads to a new
    // layout.
    if (code == kStyleFont && number == styleNumber) {
        LayoutTabs();
        Invalidate(nullptr, 1);
    } else if (code == kStyleChanged) {
        // Pages come back in the new look when shown again.
        if (made && !keepPages)
            for (int i = 0; i < static_cast<int>(items.size()); ++i)
                if (items[i] && items[i] != current) DeleteItem(i);
        LayoutTabs();
        Invalidate(nullptr, 1);
    }
    Dialog::OnStyleChanged(code, number);
}

void HolderDlg::DestroyWindow() {
    // Cleared first, so that code running during the destruction finds no current page.
    current = nullptr;
    Dialog::DestroyWindow();
}

// --- WizardDlg ---

WizardDlg::WizardDlg(int dialogId_) : Dialog(dialogId_) { dialog = this; }

WizardDlg::~WizardDlg() {
    DestroyWindow();
    DeleteAll();
}

// Changes only the number; the caller shows the page with ShowPage. On the last page it returns 0
// and changes nothing.
int WizardDlg::NextPage() {
    if (currentPage + 1 >= Count()) return 0;
    ++currentPage;
    return 1;
}

int WizardDlg::PrevPage() {
    if (currentPage <= 0) return 0;
    --currentPage;
    return 1;
}

int WizardDlg::CanGoBack() { return currentPage > 0; }

// Also true without any pages, as 0 >= -1.
bool WizardDlg::OnLastPage() { return currentPage >= Count() - 1; }

void WizardDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    // A control in the template marks the page area: its rectangle is taken over and the control
    // hidden. Without it the pages fill the whole client area.
    if (HWND area = GetDlgItem(handle, HolderHook::kId)) {
        RECT r;
        GetWindowRect(area, &r);
        POINT p{r.left, r.top}, q{r.right, r.bottom};
        ScreenToClient(handle, &p);
        ScreenToClient(handle, &q);
        pageRect = RECT{p.x, p.y, q.x, q.y};
        ShowWindow(area, SW_HIDE);
    } else {
        GetClientRect(handle, &pageRect);
    }
    // No page is shown yet in this window, so ShowPage must not try to hide one.
    shownPage = -1;
    ShowPage();
}

// Hides the page shown before, shows currentPage and sets the buttons to match. shownPage keeps
// the old number because currentPage has already changed when this is called.
void WizardDlg::ShowPage() {
    if (!handle) return;
    RedrawLock lock(this, Repaint::Yes);
    if (shownPage >= 0)
        if (ChildObject* old = Get(shownPage, 1)) old->ShowChild(0);
    ChildObject* page = Get(currentPage, 0);
    current = page;
    if (page) {
        page->MoveChild(pageRect);
        ShowElement(page);
    }
    shownPage = currentPage;
    if (HWND back = GetDlgItem(handle, kBackButton)) ShowWindow(back, CanGoBack() ? SW_SHOW : SW_HIDE);
    const bool last = OnLastPage();
    if (HWND ok = GetDlgItem(handle, IDOK)) {
        // The button's caption differs on the last page, where it closes the dialog and doesn't go
        // on to another page.
        SetWindowTextA(ok, LoadResString(last ? 6685 : 6686));
        EnableWindow(ok, TRUE);
    }
    if (HWND cancel = GetDlgItem(handle, IDCANCEL)) ShowWindow(cancel, last ? SW_HIDE : SW_SHOW);
}

int WizardDlg::OnCommand(int id) {
    switch (id) {
    case IDOK:
        if (!OnLastPage()) {
            if (NextPage()) ShowPage();
            return 1;
        }
        // Set before OnOK, so that code called from there can already see that the dialog was
        // completed.
        finished = 1;
        OnOK();
        return 1;
    case IDCANCEL:
        // On the last page the Cancel button is hidden, but the command can still arrive, for
        // instance by Escape, and then counts as finishing.
        if (OnLastPage()) return OnCommand(IDOK);
        OnCancel();
        return 1;
    case kBackButton:
        if (!OnLastPage() && PrevPage()) ShowPage();
        return 1;
    default: return Dialog::OnCommand(id);
    }
}

int WizardDlg::HelpTopic(POINT*) { return ItemHelpTopic(currentPage); }

// Asks only a page that exists and gives 0 for one not yet created, so asking for help doesn't
// build pages.
int WizardDlg::ItemHelpTopic(int index) {
    ChildObject* page = Get(index, 1);
    Window* w = page ? page->GetWindow() : nullptr;
    POINT origin{0, 0};
    return w ? w->HelpTopic(&origin) : 0;
}

void WizardDlg::DestroyWindow() {
    current = nullptr;
    Dialog::DestroyWindow();
}
