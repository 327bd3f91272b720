// SplitWindow: an MDI child showing one pane at a time from its Holder, optionally split in two, with the pane
// navigation bar, its pictures (ScrollBitmap) and the pane menu HolderPopup.
#include "gui/SplitWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "gui/Draw.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/SavedRect.h"
#include "gui/ShellServices.h"
#include "gui/SysFont.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/locale.h"
#include "platform/mdi.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"

namespace {

// Runs a window that shows one pane, or two with a splitter between them, above a bar of slanted
// tabs. Mode() decides the geometry: BarTop and SplitterTop derive from it, and Layout places
// header, panes and scroll bars by them. UpdatePanes brings indices and mode in line with the
// panes that exist and ends in ShowPane, which goes on to Layout. Mouse, keys and commands lead to
// the same ShowPane or to a splitter drag, which runs through BeginSplitterDrag, MoveSplitterBand
// and EndSplitterDrag. MeasureTabs must fill tabWidths before tabs are laid out, painted or hit.
constexpr int kStyleFont = 1001;
constexpr int kOwnStyle = 2;
constexpr int kTopAloneNotice = 24582;  // may the top pane give way to another pane
constexpr UINT kHelpAtPoint = 0x5004;
constexpr int kCaptionMax = 60;
constexpr int kUntitled = 9050;

// The width of a scroll bar arrow is the unit of the tab bar: a navigation button is one D wide,
// and a tab slants by half a D on each side of its text.
int D() { return GetSystemMetrics(SM_CXHSCROLL); }

void Line(HDC dc, int x0, int y0, int x1, int y1, HPEN pen) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

unsigned char Upper(unsigned char c) {
    char s[2] = {static_cast<char>(c), 0};
    CharUpperA(s);
    return static_cast<unsigned char>(s[0]);
}

}  // namespace

// --- ShortenText ---

void ShortenText(const char* text, char* buffer, int length) {
    // The buffer needs room for length + 1 bytes; null and empty text both give the untitled name.
    if (!text || !*text) {
        LoadResStringTo(kUntitled, buffer, static_cast<size_t>(length) + 1);
        return;
    }
    const int n = static_cast<int>(std::strlen(text));
    if (n <= length) {
        std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
        return;
    }
    // Room is left for three dots, so length must be at least 3. The cut moves back to the last
    // blank that fits, if there is one after the first character: with length 10, "Hello big
    // world" becomes "Hello...", and a text without blanks keeps 7 characters before the dots.
    int cut = length - 3;
    for (int i = length - 4; i > 0; --i)
        if (text[i] == ' ') {
            cut = i;
            break;
        }
    std::memcpy(buffer, text, static_cast<size_t>(cut));
    std::memcpy(buffer + cut, "...", 4);
}

// --- ScrollBitmap ---

ScrollBitmap::ScrollBitmap() : Bitmap(nullptr, 4, Owned::Yes) {}

// Draws the four frames side by side once; later calls return at the handle test until OnSysChange
// drops the bitmap. The frames follow the button order in OnMouse: first, previous, next, last.
// The outer two get a bar beside the point.
void ScrollBitmap::Load() {
    if (handle) return;
    const int w = std::max(3, GetSystemMetrics(SM_CXHSCROLL) - 5);
    const int h = std::max(3, GetSystemMetrics(SM_CYHSCROLL) - 5);
    HDC screen = GetDC(nullptr);
    handle = CreateCompatibleBitmap(screen, w * 4, h);
    ReleaseDC(nullptr, screen);
    if (!handle) return;
    frameWidth = w;
    height = h;
    MemoryDC mem;
    mem.SelectSaved(handle);
    RECT all{0, 0, w * 4, h};
    FillRect(mem.dc, &all, SysColorBrush(COLOR_BTNFACE).handle);
    HBRUSH ink = SysColorBrush(COLOR_BTNTEXT).handle;
    mem.SelectBrush(ink);
    mem.SelectPen(SysColorPen(COLOR_BTNTEXT).handle);
    const int mid = h / 2, half = std::min(mid, w / 2);
    for (int k = 0; k < 4; ++k) {
        const int x0 = k * w;
        const bool left = k < 2;
        const int cx = x0 + w / 2;
        // The triangle's point at the middle row.
        const int tip = left ? cx - half / 2 : cx + half / 2, base = left ? cx + half / 2 : cx - half / 2;
        const POINT tri[3] = {{tip, mid}, {base, mid - half}, {base, mid + half}};
        Polygon(mem.dc, tri, 3);
        if (k == 0) {
            RECT bar{cx - half / 2 - 2, mid - half, cx - half / 2 - 1, mid + half + 1};
            FillRect(mem.dc, &bar, ink);
        } else if (k == 3) {
            RECT bar{cx + half / 2 + 1, mid - half, cx + half / 2 + 2, mid + half + 1};
            FillRect(mem.dc, &bar, ink);
        }
    }
}

void ScrollBitmap::OnSysChange(int code) {
    if (code != kSysColorsChanged || !handle) return;
    DeleteGdiObject(handle);
    handle = nullptr;
}

ScrollBitmap& NavigationPictures() {
    static ScrollBitmap pictures;
    return pictures;
}

// --- HolderPopup ---

HolderPopup::HolderPopup(SplitWindow& window_, MenuCfg* into_) : window(window_), into(into_) {}

HolderPopup::~HolderPopup() {
    if (!into || !into->handle) return;
    HMENU popup = GetSubMenu(into->handle, 0);
    // Load put its entries at the front, so deleting position 0 as often as it added removes just
    // those; the following entries move up after each deletion.
    for (int i = 0; popup && i < added; ++i) DeleteMenu(popup, 0, MF_BYPOSITION);
    handle = nullptr;  // the joined menu stays its owner's
}

// Returns a menu bar whose first popup holds the pane names, either the menu given in into with
// the names put in front or a new one. Both have the same shape, since OnMouse shows
// GetSubMenu(bar, 0).
HMENU HolderPopup::Load() {
    if (handle) return handle;
    HMENU popup = nullptr;
    if (into) {
        handle = into->Load();
        popup = GetSubMenu(handle, 0);
    } else {
        handle = CreateMenu();
        popup = CreatePopupMenu();
        AppendMenuA(handle, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "");
    }
    int at = 0;
    for (int i = 0, n = window.Count(); i < n; ++i) {
        if (window.PaneFlags(i) & SplitWindow::kHiddenPane) continue;
        const char* name = window.ItemName(i);
        // The command carries the pane index, not the menu position: with pane 1 hidden, panes 0
        // and 2 stand at positions 0 and 1 but send kFirstCommand and kFirstCommand + 2.
        InsertMenuA(popup, static_cast<UINT>(at++), MF_BYPOSITION | MF_STRING, static_cast<UINT_PTR>(kFirstCommand + i),
                    name ? name : "");
    }
    if (into && at) InsertMenuA(popup, static_cast<UINT>(at++), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    // The separator is counted too, so the destructor takes it out with the names.
    added = at;
    return handle;
}

int HolderPopup::CommandHelpTopic(int id) {
    if (id >= kFirstCommand && id < kFirstCommand + window.Count()) return window.ItemHelpTopic(id - kFirstCommand);
    return Menu::CommandHelpTopic(id);
}

// --- SplitWindow: construction and records ---

SplitWindow::SplitWindow(HICON icon_, int savedId_)
    : Window(icon_, nullptr, kStyle), savedId(savedId_), splitterHeight(GetSystemMetrics(SM_CYFRAME)) {
    styleNumber = kOwnStyle;
}

SplitWindow::SplitWindow(HICON icon_, int savedId_, Stream& placement) : SplitWindow(icon_, savedId_) {
    ReadPlacement(placement);
}

SplitWindow::~SplitWindow() {
    // The window goes before the panes are deleted, so messages sent while it is destroyed still
    // find the pane objects.
    DestroyWindow();
    DeleteAll();
}

void SplitWindow::ReadPlacement(Stream& stream) {
    minimized = ReadU16(stream);
    int pos = static_cast<int16_t>(ReadU16(stream));
    RECT r;
    ReadRect16(r, stream);
    int savedW = 0, savedH = 0;
    Shell().SavedScreenSize(&savedW, &savedH);
    // The splitter position scales with the screen height, so 200 saved at 600 lines becomes 400
    // at 1200. The value 0x7FFF passes unscaled, and Layout clamps it to what the panes allow.
    if (savedH > 0 && pos != 0x7FFF) pos = MulDiv(pos, GetSystemMetrics(SM_CYSCREEN), savedH);
    splitPos = pos;
    // From here on right and bottom of savedRect hold width and height, the form Create needs;
    // SavePlacement turns them back into edges.
    savedRect = std::make_unique<RECT>(RECT{r.left, r.top, r.right - r.left, r.bottom - r.top});
}

void SplitWindow::SavePlacement(Stream& stream) {
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    RECT normal{0, 0, 0, 0};
    int iconic = minimized;
    // A living window gives its restored rectangle even while minimized or maximized. Without one,
    // the placement read earlier is written back, so it is not lost; with neither, zeros go out.
    if (handle && GetWindowPlacement(handle, &p)) {
        normal = p.rcNormalPosition;
        iconic = IsIconic(handle) ? 1 : 0;
    } else if (savedRect) {
        normal = RECT{savedRect->left, savedRect->top, savedRect->left + savedRect->right,
                      savedRect->top + savedRect->bottom};
    }
    WriteU16(stream, static_cast<uint16_t>(iconic ? 1 : 0));
    WriteU16(stream, static_cast<uint16_t>(splitPos));
    WriteU16(stream, static_cast<uint16_t>(normal.left));
    WriteU16(stream, static_cast<uint16_t>(normal.top));
    WriteU16(stream, static_cast<uint16_t>(normal.right));
    WriteU16(stream, static_cast<uint16_t>(normal.bottom));
}

void SplitWindow::WriteSplitState(Stream& stream) {
    uint16_t word = splitWord;
    // kModeSingle follows from the number of visible panes and is set anew by UpdatePanes, so the
    // record holds kModeTop in its place.
    if ((word & kModeMask) == kModeSingle) word = static_cast<uint16_t>((word & ~kModeMask) | kModeTop);
    WriteU16(stream, static_cast<uint16_t>(splitPos));
    WriteU16(stream, word);
    WriteU16(stream, static_cast<uint16_t>(partnerPane));
    WriteU16(stream, derivedValue);
    WriteU16(stream, static_cast<uint16_t>(currentPane));
    WriteU16(stream, static_cast<uint16_t>(focusPlace));
    WriteU16(stream, static_cast<uint16_t>(firstTab));
}

void SplitWindow::ReadSplitState(Stream& stream) {
    splitPos = static_cast<int16_t>(ReadU16(stream));
    splitWord = ReadU16(stream);
    partnerPane = static_cast<int16_t>(ReadU16(stream));
    derivedValue = ReadU16(stream);
    currentPane = static_cast<int16_t>(ReadU16(stream));
    focusPlace = static_cast<int16_t>(ReadU16(stream));
    firstTab = static_cast<int16_t>(ReadU16(stream));
    // Whether the navigation buttons are needed depends on the present width; LayoutTabs sets the
    // bit again.
    splitWord &= static_cast<uint16_t>(~kNavigation);
}

// --- Creation ---

LRESULT SplitWindow::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!handle) return 0;
    return DefMDIChildProcA(handle, msg, wParam, lParam);
}

void SplitWindow::Create(const RECT& rect, HWND parent) {
    if (!parent)
        if (MDIframe* frame = Shell().MainWindow()) parent = frame->client.handle;
    // savedRect wins over the caller's rectangle. Both carry width and height in right and bottom.
    const RECT place = savedRect ? *savedRect : rect;
    // As an MDI child made through the client: overlapping siblings are not
    // painted over.
    style |= WS_CLIPSIBLINGS;
    CreateHandle(WS_EX_MDICHILD, place, parent, nullptr);
}

void SplitWindow::OnCreate() {
    Window::OnCreate();
    {
        HDC dc = GetDC(handle);
        HGDIOBJ old = SelectObject(dc, StyleFontOf(this));
        SIZE s{0, 0};
        GetTextExtentPoint32A(dc, "A", 1, &s);
        SelectObject(dc, old);
        ReleaseDC(handle, dc);
        barHeight = std::max(static_cast<int>(s.cy) + 2, GetSystemMetrics(SM_CYHSCROLL));
    }
    barScroll.style &= ~WS_VISIBLE;
    barScroll.Create(RECT{0, 0, 0, 0}, handle);
    ShowWindow(barScroll.handle, SW_HIDE);
    scrollAreaWidth = 8 * GetSystemMetrics(SM_CXHSCROLL);
    UpdatePanes();
}

// --- Panes ---

Window* SplitWindow::PaneWindow(int i) {
    ChildObject* pane = Get(i, 1);
    return pane ? pane->GetWindow() : nullptr;
}

int SplitWindow::VisiblePanes() {
    int n = 0;
    for (int i = 0, c = Count(); i < c; ++i) n += PaneVisible(i);
    return n;
}

// Finds the nearest visible pane past from, which is itself not tested. Starting at -1 with
// direction 1 gives the first visible pane, at Count() with -1 the last; -1 comes back when there
// is none. direction must not be 0, or the loop would stay on one index.
int SplitWindow::StepPane(int from, int direction) {
    const int n = Count();
    for (int i = from + direction; i >= 0 && i < n; i += direction)
        if (PaneVisible(i)) return i;
    return -1;
}

// Call it after panes were added, removed, hidden or shown: it repairs both indices, measures the
// tabs, picks a mode that fits the number of visible panes and shows the result. The tabs are
// measured before ShowPane because its layout works from tabWidths.
void SplitWindow::UpdatePanes() {
    const int n = Count();
    if (made && static_cast<int>(items.size()) < n) items.resize(static_cast<size_t>(n), nullptr);
    count = n;
    if (currentPane < 0 || currentPane >= n) currentPane = 0;
    if (partnerPane >= n) partnerPane = 0;
    // A hidden current pane gives way to the next visible one, wrapping round: with 4 panes and
    // current 2, the order tried is 3, 0, 1, 2.
    if (n && !PaneVisible(currentPane))
        for (int k = 1; k <= n; ++k)
            if (PaneVisible((currentPane + k) % n)) {
                currentPane = (currentPane + k) % n;
                break;
            }
    MeasureTabs();
    const int visible = VisiblePanes();
    if (!visible) {
        NoPane();
        return;
    }
    if (visible == 1) {
        SetMode(kModeSingle);
        for (int i = 0; i < n; ++i)
            if (PaneVisible(i)) currentPane = i;
    } else {
        if (Mode() == kModeSingle || Mode() == kModeReplacing) SetMode(currentPane == TopPane() ? kModeTop : kModeSplit);
        if (Mode() == kModeTop) {
            ChildObject* top = Get(TopPane(), 1);
            if (top && top->Notify(kTopAloneNotice, 0, 0)) {
                SetMode(kModeSplit);
                for (int i = 0; i < n; ++i)
                    if (i != TopPane() && PaneVisible(i)) {
                        currentPane = i;
                        break;
                    }
            }
        }
        // In a split the current pane is the lower one, so it must differ from the top pane, or
        // one pane would be laid out in both parts.
        if (Mode() == kModeSplit && currentPane == TopPane()) {
            const int other = StepPane(currentPane, 1) >= 0 ? StepPane(currentPane, 1) : StepPane(currentPane, -1);
            if (other >= 0) currentPane = other;
        }
    }
    // A window without the focus (one being made, a restored one) takes it
    // itself, so that it becomes the active child and comes to the top; its
    // focus place then hands the focus on to the pane that had it.
    const HWND focus = GetFocus();
    const bool holds = focus && (focus == handle || IsChild(handle, focus));
    ShowPane(Mode() == kModeTop ? TopPane() : currentPane, focusPlace && holds ? 1 : 0);
}

void SplitWindow::ResetPanes() {
    if (!handle) return;
    UpdatePanes();
    OnResize();
}

// Changes the current pane and lays the window out again. focus 1 gives the focus to the pane, or
// to this window if the pane refuses; 0 gives it to this window; another value leaves it alone.
void SplitWindow::ShowPane(int index, int focus) {
    if (!handle || index < 0 || index >= Count()) return;
    RedrawLock lock(this, Repaint::Yes);
    const int previous = currentPane;
    // Choosing the top pane in a split or with the top pane closed lets it stand alone. The pane
    // that was below is kept in partnerPane, from which EndSplitterDrag reopens the split.
    if (index == TopPane() && Mode() != kModeSingle && Mode() != kModeTop) {
        if (currentPane != TopPane()) partnerPane = currentPane;
        SetMode(kModeTop);
    }
    if (previous != index)
        if (ChildObject* old = Get(previous, 1); old && !(Mode() == kModeSplit && previous == TopPane()))
            old->ShowChild(0);
    currentPane = index;
    Layout(index);
    if (ChildObject* pane = PaneAt(index)) {
        ShowElement(pane);
        if (focus == 1) {
            if (!pane->FocusChild()) SetFocus();
        } else if (focus == 0) {
            SetFocus();
        }
    }
    if (!SuppressResize) OnResize();
    Shell().ResetToolBarsOnIdle(4);
    if (previous != index) OnPaneChanged(previous);
}

void SplitWindow::FirstPane(int focus) {
    const int i = StepPane(-1, 1);
    if (i >= 0) ShowPane(i, focus);
}

void SplitWindow::LastPane(int focus) {
    const int i = StepPane(Count(), -1);
    if (i >= 0) ShowPane(i, focus);
}

void SplitWindow::NextPane(int focus) {
    const int i = StepPane(currentPane, 1);
    if (i >= 0) ShowPane(i, focus);
}

void SplitWindow::PrevPane(int focus) {
    const int i = StepPane(currentPane, -1);
    if (i >= 0) ShowPane(i, focus);
}

std::vector<ChildObject*> SplitWindow::TakePanes() {
    HWND focus = GetFocus();
    if (handle && focus && focus != handle && IsChild(handle, focus)) SetFocus();
    // While the mode is kModeReplacing, Notify ignores scroll bar notices; the next UpdatePanes
    // that finds a visible pane picks a real mode again. The caller owns the returned panes.
    SetMode(kModeReplacing);
    std::vector<ChildObject*> taken;
    taken.swap(items);
    made = false;
    count = 0;
    return taken;
}

void SplitWindow::DeleteAll() {
    HWND focus = GetFocus();
    if (handle && focus && focus != handle && IsChild(handle, focus)) SetFocus();
    delete header;
    header = nullptr;
    headerHeight = 0;
    Holder::DeleteAll();
}

// --- Geometry ---

int SplitWindow::BarTop() {
    RECT c{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &c);
    // With a client height of 400, a bar of 17 and a splitter of 4, the bar starts at 379 while
    // the top pane stands alone above it and the splitter, and at 383 otherwise. With one pane the
    // result is 400, which leaves no bar.
    switch (Mode()) {
    case kModeSingle: return c.bottom;
    case kModeTop: return c.bottom - splitterHeight - barHeight;
    default: return c.bottom - barHeight;
    }
}

int SplitWindow::SplitterTop() {
    RECT c{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &c);
    // splitPos is the height of the lower pane: with the bar at 383, splitPos 150 and a splitter
    // of 4, the splitter starts at 229. With the top pane closed it lies under the header. -1
    // means there is none, and callers must test for it.
    switch (Mode()) {
    case kModeSplit: return BarTop() - splitPos - splitterHeight;
    case kModeCurrent: return header ? headerHeight : 0;
    case kModeTop: return c.bottom - splitterHeight;
    default: return -1;
    }
}

// withBars is set for the upper pane of a split, whose horizontal scroll bar stands outside the
// pane and has to fit in its share. A maximum of 0 or less counts as no limit, held as 0x7FFF; the
// min calls keep the additions from passing that mark.
void SplitWindow::PaneLimits(int i, int* minH, int* maxH, int withBars) {
    int minW = 0, maxW = 0, lo = 0, hi = 0;
    if (ChildObject* pane = Get(i, 0)) pane->GetMinMaxInfo(&minW, &lo, &maxW, &hi);
    if (hi <= 0) hi = 0x7FFF;
    if (withBars) {
        lo += GetSystemMetrics(SM_CYFRAME);
        hi = std::min(0x7FFF, hi + GetSystemMetrics(SM_CYFRAME));
        ChildObject* pane = Get(i, 1);
        if (pane && (pane->ScrollBars() & 1)) {
            lo += GetSystemMetrics(SM_CYHSCROLL);
            hi = std::min(0x7FFF, hi + GetSystemMetrics(SM_CYHSCROLL));
        }
    }
    *minH = lo;
    *maxH = hi;
}

void SplitWindow::Layout(int index) {
    if (SuppressResize || !handle) return;
    RECT c;
    GetClientRect(handle, &c);
    // The header is made at the first layout that may have one. A refusal is remembered in
    // kHeaderAbsent, so that CreateHeader is not tried again at the next resize.
    if (!header && !(splitWord & (kHeaderAbsent | kHeaderHiddenByUser | kNoHeaderPossible))) {
        header = CreateHeader();
        if (!header) {
            splitWord |= kHeaderAbsent;
        } else {
            int minW = 0, minH = 0, maxW = 0, maxH = 0;
            header->GetMinMaxInfo(&minW, &minH, &maxW, &maxH);
            headerHeight = minH;
        }
    }
    const int top = header ? headerHeight : 0;
    if (header) {
        header->MoveChild(RECT{0, 0, c.right, top});
        ShowElement(header);
        if (IsZoomed(handle)) Shell().SetHeaderHeight(headerHeight);
    }
    ChildObject* pane = PaneAt(index);
    const int topIndex = TopPane();
    int mode = Mode();
    // ShowPane with another pane while the top one stands alone ends up here and reopens the
    // split; the split case then shows the top pane again, which ShowPane has just hidden.
    if (mode == kModeTop && index != topIndex) {
        SetMode(kModeSplit);
        mode = kModeSplit;
        Invalidate(nullptr, 0);
    }
    topScrollShown = 0;
    switch (mode) {
    case kModeCurrent:
    case kModeSingle: {
        RECT area{0, top + (mode == kModeCurrent ? splitterHeight : 0), c.right, BarTop()};
        // ScrollBars bit 1 stands for a horizontal bar, bit 2 for a vertical one. The single pane
        // leaves the bottom strip to barScroll, which LayoutBarScroll puts there.
        if (mode == kModeSingle && pane && (pane->ScrollBars() & 1)) area.bottom -= GetSystemMetrics(SM_CYHSCROLL);
        if (pane) pane->MoveChild(area);
        if (topIndex != index)
            if (ChildObject* t = Get(topIndex, 1)) t->ShowChild(0);
        break;
    }
    case kModeTop:
        if (pane) pane->MoveChild(RECT{0, top, c.right, BarTop()});
        break;
    case kModeSplit: {
        int curMin = 0, curMax = 0, topMin = 0, topMax = 0;
        PaneLimits(index, &curMin, &curMax, 0);
        PaneLimits(topIndex, &topMin, &topMax, 1);
        // The lower pane's limits are applied first and the upper pane's last, so the upper ones
        // win when both cannot be met. With room 300, splitPos 250 and topMin 100, upper goes from
        // 50 to 100 and splitPos becomes 200. The max calls keep std::clamp's bounds in order.
        splitPos = std::clamp(splitPos, curMin, std::max(curMin, curMax));
        const int room = BarTop() - top - splitterHeight;  // for both parts
        int upper = room - splitPos;
        upper = std::clamp(upper, topMin, std::max(topMin, topMax));
        splitPos = room - upper;
        ChildObject* t = PaneAt(topIndex);
        const int splitTop = SplitterTop();
        RECT topArea{0, top, c.right, splitTop};
        if (t && (t->ScrollBars() & 1)) {
            topArea.bottom -= GetSystemMetrics(SM_CYHSCROLL);
            const int w = c.right - ((t->ScrollBars() & 2) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
            if (!topScroll.handle) topScroll.Create(RECT{0, topArea.bottom, w, GetSystemMetrics(SM_CYHSCROLL)}, handle);
            MoveWindow(topScroll.handle, 0, topArea.bottom, w, GetSystemMetrics(SM_CYHSCROLL), TRUE);
            ShowWindow(topScroll.handle, SW_SHOW);
            topScrollShown = 1;
        }
        if (t) {
            t->MoveChild(topArea);
            ShowElement(t);
        }
        if (pane) pane->MoveChild(RECT{0, splitTop + splitterHeight, c.right, BarTop()});
        break;
    }
    default: break;
    }
    if (!topScrollShown && topScroll.handle) ShowWindow(topScroll.handle, SW_HIDE);
    // LayoutBarScroll goes first: it sets barScrollShown, from which LayoutTabs takes the room
    // left for tabs.
    LayoutBarScroll(pane);
    if (Mode() != kModeSingle) LayoutTabs();
}

// Places the current pane's horizontal bar along the bottom edge with a single pane, or at the
// right end of the tab bar otherwise. While the top pane stands alone it stays hidden.
void SplitWindow::LayoutBarScroll(ChildObject* pane) {
    if (!handle || !barScroll.handle) return;
    RECT c;
    GetClientRect(handle, &c);
    const bool wants = pane && (pane->ScrollBars() & 1) && Mode() != kModeTop;
    barScrollShown = wants ? 1 : 0;
    if (!wants) {
        ShowWindow(barScroll.handle, SW_HIDE);
        return;
    }
    const int cy = GetSystemMetrics(SM_CYHSCROLL);
    if (Mode() == kModeSingle) {
        const int w = c.right - ((pane->ScrollBars() & 2) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
        MoveWindow(barScroll.handle, 0, c.bottom - cy, w, cy, TRUE);
    } else {
        MoveWindow(barScroll.handle, c.right - scrollAreaWidth, BarTop(), scrollAreaWidth, barHeight, TRUE);
    }
    ShowWindow(barScroll.handle, SW_SHOW);
}

// A width of 0 marks a pane without a tab, and the layout, painting and hit tests skip it. The top
// pane gets a width even when flagged hidden. A memory DC serves for measuring, so the DC of the
// window is not needed.
void SplitWindow::MeasureTabs() {
    const int n = Count();
    tabWidths.assign(static_cast<size_t>(std::max(n, 0)), 0);
    widestTab = 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, StyleFontOf(this));
    SIZE blanks{0, 0};
    GetTextExtentPoint32A(dc, "   ", 3, &blanks);
    for (int i = 0; i < n; ++i) {
        if ((PaneFlags(i) & kHiddenPane) && i != TopPane()) continue;
        const char* name = ItemName(i);
        SIZE s{0, 0};
        GetTextExtentPoint32A(dc, name ? name : "", name ? static_cast<int>(std::strlen(name)) : 0, &s);
        tabWidths[i] = s.cx + blanks.cx;
        widestTab = std::max(widestTab, tabWidths[i]);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
}

RECT SplitWindow::TabArea() {
    RECT c{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &c);
    const int top = BarTop();
    const int left = (splitWord & kNavigation) ? 4 * D() : 0;
    const int right = c.right - (barScrollShown ? scrollAreaWidth + kDivider : 0);
    return RECT{left, top, std::max(left, right), top + barHeight};
}

// Picks firstTab so that the current tab is in view where the room allows, and decides whether the
// navigation buttons are shown. With no tab at all both stay as they were.
void SplitWindow::LayoutTabs() {
    if (!handle) return;
    const int n = static_cast<int>(tabWidths.size());
    auto hasTab = [&](int i) { return i >= 0 && i < n && tabWidths[i] > 0; };
    // Neighbouring tabs overlap by half a D, so a tab takes its text width and half a D from the
    // row. The D taken off space below covers the slanted end of the last one.
    auto need = [&](int i) { return tabWidths[i] + D() / 2; };
    auto nextTab = [&](int i, int dir) {
        for (i += dir; i >= 0 && i < n; i += dir)
            if (hasTab(i)) return i;
        return -1;
    };
    auto sum = [&](int from, int to) {
        int s = 0;
        for (int i = from; i >= 0 && i <= to && i < n; ++i)
            if (hasTab(i)) s += need(i);
        return s;
    };
    const int firstAll = nextTab(-1, 1), lastAll = nextTab(n, -1);
    if (firstAll < 0) return;
    RECT c;
    GetClientRect(handle, &c);
    int space = c.right - (barScrollShown ? scrollAreaWidth + kDivider : 0) - D();
    const int current = hasTab(currentPane) ? currentPane : firstAll;
    if (!hasTab(firstTab)) firstTab = firstAll;
    // Going back to a pane left of the row starts the row one tab before it, so that a further
    // step back has a visible tab to go to.
    if (current < firstTab) {
        const int before = nextTab(current, -1);
        firstTab = before >= 0 ? before : firstAll;
    }
    // First moves the row on until the current tab fits, then back as long as the tabs to the end
    // still fit, so that no room is wasted at the right. With five tabs of 50, room 200 and
    // firstTab 4, it goes back to 1, since five tabs would take 250.
    auto place = [&](int room) {
        while (firstTab < current && sum(firstTab, current) > room) {
            const int next = nextTab(firstTab, 1);
            if (next < 0) break;
            firstTab = next;
        }
        for (int prev = nextTab(firstTab, -1); prev >= 0 && sum(prev, lastAll) <= room; prev = nextTab(prev, -1))
            firstTab = prev;
    };
    place(space);
    // The buttons take room themselves, so the row is first tried without them and placed a second
    // time in the narrower space when tabs are left over.
    if (firstTab == firstAll && sum(firstAll, lastAll) <= space) {
        splitWord &= static_cast<uint16_t>(~kNavigation);
    } else {
        splitWord |= kNavigation;
        place(space - (4 * D() - 1));
    }
}

// Returns -1 for a tab before firstTab, without a width, or not fitting whole. With D 16, an area
// from 0 to 200 and widths 60, 70, 60, the lefts are 0 and 68; the third would start at 146 and
// end at 222, so it is not shown.
int SplitWindow::TabLeft(int i) {
    if (Mode() == kModeSingle || i < 0 || i >= static_cast<int>(tabWidths.size()) || !tabWidths[i]) return -1;
    const RECT area = TabArea();
    int x = area.left;
    for (int k = firstTab; k < static_cast<int>(tabWidths.size()); ++k) {
        if (!tabWidths[k]) continue;
        if (x + tabWidths[k] + D() > area.right) return -1;
        if (k == i) return x;
        x += tabWidths[k] + D() / 2;
    }
    return -1;
}

int SplitWindow::TabAt(int x, int y) {
    const RECT area = TabArea();
    if (Mode() == kModeSingle || y < area.top || y >= area.bottom || x < area.left || x >= area.right) return -1;
    for (int k = firstTab; k < static_cast<int>(tabWidths.size()); ++k) {
        const int left = TabLeft(k);
        if (left < 0) continue;
        // The overlap of two tabs is shared in the middle: with D 16, a tab at 0 with text width
        // 60 answers from 4 to 71, and its neighbour at 68 from 72.
        if (x >= left + D() / 4 && x < left + tabWidths[k] + D() * 3 / 4) return k;
    }
    return -1;
}

int SplitWindow::NavigationButtonAt(int x, int y) {
    if (!(splitWord & kNavigation) || Mode() == kModeSingle) return -1;
    const int top = BarTop();
    if (y < top || y >= top + barHeight || x < 0 || x >= 4 * D()) return -1;
    return x / D();
}

// --- Painting ---

void SplitWindow::RepaintBar() {
    if (!handle) return;
    RECT c;
    GetClientRect(handle, &c);
    RECT bar{0, BarTop(), c.right, BarTop() + barHeight};
    InvalidateRect(handle, &bar, FALSE);
    const int s = SplitterTop();
    if (s >= 0) {
        RECT band{0, s, c.right, s + splitterHeight};
        InvalidateRect(handle, &band, FALSE);
    }
}

void SplitWindow::Paint(HDC dc, const RECT&) {
    if (Mode() != kModeSingle) PaintBar(dc);
    PaintSplitter(dc);
    // The corner under the pane's own vertical bar, beside the window's bar.
    ChildObject* pane = Get(currentPane, 1);
    if (handle && Mode() == kModeSingle && barScrollShown && pane && (pane->ScrollBars() & 3) == 3) {
        RECT c;
        GetClientRect(handle, &c);
        RECT corner{c.right - GetSystemMetrics(SM_CXVSCROLL), c.bottom - GetSystemMetrics(SM_CYHSCROLL), c.right,
                    c.bottom};
        FillRect(dc, &corner, SysColorBrush(COLOR_BTNFACE).handle);
    }
}

void SplitWindow::PaintSplitter(HDC dc) {
    const int s = SplitterTop();
    if (s < 0 || !handle) return;
    RECT c;
    GetClientRect(handle, &c);
    RECT band{0, s, c.right, s + splitterHeight};
    FillRect(dc, &band, SysColorBrush(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER).handle);
    Line(dc, 0, s, c.right, s, SysColorPen(COLOR_BTNHIGHLIGHT).handle);
    Line(dc, 0, s + splitterHeight - 1, c.right, s + splitterHeight - 1, SysColorPen(COLOR_BTNSHADOW).handle);
}

void SplitWindow::PaintBar(HDC dc) {
    if (!handle) return;
    RECT c;
    GetClientRect(handle, &c);
    const int top = BarTop(), h = barHeight, d = D();
    if (splitWord & kNavigation)
        for (int k = 0; k < 4; ++k) {
            RECT b{k * d, top, (k + 1) * d, top + h};
            Shell().DrawToolButton(dc, b, nullptr, 0, pressedButton == k ? kToolPressed : kToolRaised, 0);
            if (pressedButton == k) OffsetRect(&b, 1, 1);
            NavigationPictures().Draw(dc, b, k, kAlignCentre | kAlignMiddle);
        }
    const RECT area = TabArea();
    const int width = area.right - area.left;
    if (width > 0) {
        HBITMAP bitmap = CreateCompatibleBitmap(dc, width, h);
        if (bitmap) {
            {
                // The inner block ends the memory DC before the bitmap is deleted, as GDI does not
                // delete a bitmap that is still selected into a DC.
                MemoryDC mem;
                mem.SelectSaved(bitmap);
                RECT all{0, 0, width, h};
                FillRect(mem.dc, &all, SysColorBrush(COLOR_BTNFACE).handle);
                HPEN framePen = SysColorPen(COLOR_WINDOWFRAME).handle;
                HPEN shadow = SysColorPen(COLOR_BTNSHADOW).handle;
                Line(mem.dc, 0, 0, width, 0, framePen);
                Line(mem.dc, 0, 1, width, 1, shadow);
                mem.SelectFont(StyleFontOf(this));
                mem.SetBkMode(TRANSPARENT);
                mem.SetTextColor(GetSysColor(COLOR_BTNTEXT));
                auto drawTab = [&](int k, bool current) {
                    // TabLeft counts from the window's left, the bitmap starts at area.left. With
                    // x 0, w 60, d 16 and h 17 the shape runs from 0 to 76 at the top and from 8
                    // to 68 at the bottom.
                    const int x = TabLeft(k) - area.left, w = tabWidths[k];
                    const POINT shape[4] = {{x, 0}, {x + w + d, 0}, {x + d / 2 + w, h - 1}, {x + d / 2, h - 1}};
                    if (current) {
                        HGDIOBJ oldBrush = SelectObject(mem.dc, SysColorBrush(COLOR_WINDOW).handle);
                        HGDIOBJ oldPen = SelectObject(mem.dc, framePen);
                        Polygon(mem.dc, shape, 4);
                        SelectObject(mem.dc, oldPen);
                        SelectObject(mem.dc, oldBrush);
                    }
                    Line(mem.dc, x, 0, x + d / 2, h - 1, framePen);
                    Line(mem.dc, x + 1, 0, x + d / 2 + 1, h - 1, shadow);
                    Line(mem.dc, x + d / 2, h - 1, x + d / 2 + w, h - 1, framePen);
                    Line(mem.dc, x + d / 2 + w, h - 1, x + w + d, 0, framePen);
                    const char* name = ItemName(k);
                    RECT text{x + d / 2, 2, x + d / 2 + w, h - 1};
                    DrawTextA(mem.dc, name ? name : "", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
                    // The focus frame appears while this window itself has the focus; OnSetFocus
                    // and OnKillFocus repaint the bar for it.
                    if (current && GetFocus() == handle) {
                        RECT calc = text;
                        DrawTextA(mem.dc, name ? name : "", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
                        const int tw = calc.right - calc.left, th = calc.bottom - calc.top;
                        RECT f{(text.left + text.right - tw) / 2 - 1, (text.top + text.bottom - th) / 2,
                               (text.left + text.right + tw) / 2 + 1, (text.top + text.bottom + th) / 2};
                        DrawFocusRect(mem.dc, &f);
                    }
                };
                for (int k = firstTab; k < static_cast<int>(tabWidths.size()); ++k)
                    if (tabWidths[k] && TabLeft(k) >= 0 && k != currentPane) drawTab(k, false);
                // Last, so that the current tab covers the slanted edges of its neighbours.
                if (TabLeft(currentPane) >= 0) drawTab(currentPane, true);
                BitBlt(dc, area.left, top, width, h, mem.dc, 0, 0, SRCCOPY);
            }
            DeleteGdiObject(bitmap);
        }
    }
    if (barScrollShown) {
        RECT divider{area.right, top, area.right + kDivider, top + h};
        DrawFrame3D(dc, &divider, 1, Sunken::No, Fill::Yes);
    }
}

// --- Focus ---

void SplitWindow::OnSetFocus() {
    // focusPlace records who had the focus: 0 this window, 1 the top pane, 2 the current pane.
    // OnChildFocus sets it, and here the focus goes back to that place, so that returning to the
    // window lands where the user was.
    if (focusPlace) {
        RedrawLock lock(this, Repaint::Yes);
        const int place = focusPlace;
        // Cleared before the pane is asked, since a pane that takes the focus leads to
        // OnChildFocus, which sets it anew; if the pane refuses, this window keeps the focus with
        // place 0.
        focusPlace = 0;
        const int target = place == 1 && Mode() == kModeSplit ? TopPane() : currentPane;
        ChildObject* pane = Get(target, 1);
        if (pane && pane->FocusChild()) return;
        // Panes not made yet: the first one shown takes the focus then.
        if (!pane) focusPlace = place;
    }
    RepaintBar();
}

void SplitWindow::OnKillFocus() {
    // Not while a pane takes the focus from the window itself.
    HWND focus = GetFocus();
    if (dragState == 2 && !(focus && handle && IsChild(handle, focus))) EndSplitterDrag(true);
    RepaintBar();
}

void SplitWindow::OnChildFocus(HWND child) {
    Window* top = PaneWindow(TopPane());
    const bool inTop = top && top->handle && (child == top->handle || IsChild(top->handle, child));
    focusPlace = (inTop || Mode() == kModeTop) ? 1 : 2;
    Window::OnChildFocus(child);
}

// --- Splitter drag ---

void SplitWindow::ComputeLimits() {
    RECT c;
    GetClientRect(handle, &c);
    const int top = header ? headerHeight : 0;
    int curMin = 0, curMax = 0, topMin = 0, topMax = 0;
    // With the top pane alone, the pane that would reappear below is the partner, so its minimum
    // counts.
    PaneLimits(currentPane == TopPane() && partnerPane >= 0 ? partnerPane : currentPane, &curMin, &curMax, 0);
    PaneLimits(TopPane(), &topMin, &topMax, 1);
    const int barTop = c.bottom - barHeight;
    // Both limits are positions of the band's middle line, hence the half splitter. With no
    // header, topMin 60, a splitter of 4, the bar at 383 and curMin 50, they are 62 and 331.
    limitTop = top + topMin + splitterHeight / 2;
    limitBottom = barTop - curMin - splitterHeight / 2;
    if (limitBottom < limitTop) limitBottom = limitTop;
}

// how is 1 for the mouse, 2 for the keyboard, and stays in dragState until EndSplitterDrag. A drag
// under way refuses a second one, which is why OnSysKeyDown checks dragState afterwards. The panes
// do not move during the drag, just an inverted line does.
void SplitWindow::BeginSplitterDrag(int how, int) {
    if (!handle || Mode() == kModeSingle || dragState) return;
    ComputeLimits();
    dragState = how;
    snap = 0;
    keyStep = 0;
    const int s = SplitterTop();
    startY = s + splitterHeight / 2;
    if (how == 1) {
        SetCapture(handle);
        RECT c;
        GetClientRect(handle, &c);
        POINT p{0, splitterHeight / 2}, q{c.right, c.bottom - splitterHeight / 2};
        ClientToScreen(handle, &p);
        ClientToScreen(handle, &q);
        RECT clip{p.x, p.y, q.x, q.y};
        ClipCursor(&clip);
    }
    bandY = -1;
    MoveSplitterBand(startY);
}

// Notes in snap what a release here would do: 0 sets the split, 1 closes the top pane, 2 leaves it
// alone in the window. Past a limit the band holds there, and beyond halfway it snaps to the edge.
// With limits 62 and 331 and a client height of 400, y 40 stays at 62, y 30 snaps to the top and y
// 370 to the bottom.
void SplitWindow::MoveSplitterBand(int y) {
    RECT c;
    GetClientRect(handle, &c);
    const int top = header ? headerHeight : 0;
    int at = y;
    snap = 0;
    if (y < limitTop) {
        if (y < limitTop / 2) {
            at = top + splitterHeight / 2;
            snap = 1;
        } else {
            at = limitTop;
        }
    } else if (y > limitBottom) {
        if (y > (limitBottom + c.bottom) / 2) {
            at = c.bottom - splitterHeight / 2;
            snap = 2;
        } else {
            at = limitBottom;
        }
    }
    // The line is drawn by XOR, so a second drawing at the same place removes it. bandY must
    // therefore name exactly the line on the screen, and an unchanged place must not be drawn
    // again.
    if (at == bandY) return;
    if (bandY >= 0) XorHorzLine(handle, bandY);
    bandY = at;
    XorHorzLine(handle, bandY);
}

void SplitWindow::EndSplitterDrag(bool apply) {
    if (!dragState) return;
    const int how = dragState;
    // Cleared first: the focus changes below can reach OnKillFocus, which must not find the drag
    // still running.
    dragState = 0;
    if (how == 1) {
        ClipCursor(nullptr);
        if (GetCapture() == handle) ReleaseCapture();
    }
    const int y = bandY;
    // The band is taken away before the panes move, or the XOR would leave a line on new pixels.
    if (bandY >= 0) XorHorzLine(handle, bandY);
    bandY = -1;
    if (!apply || y == startY || y < 0) return;
    RECT c;
    GetClientRect(handle, &c);
    const int mode = Mode();
    // Turns the middle line back into the lower pane's height, the inverse of SplitterTop: 400 -
    // 17 - 231 - 2 gives 150.
    const int fromBand = c.bottom - barHeight - y - splitterHeight / 2;
    if (snap == 1) {
        if (mode == kModeTop) {
            // The mode is set before ShowPane, since Layout would answer another pane in kModeTop
            // by reopening the split. Without a partner the next visible pane after the top one is
            // taken.
            SetMode(kModeCurrent);
            Invalidate(nullptr, 0);
            ShowPane(partnerPane >= 0 ? partnerPane : StepPane(TopPane(), 1), 1);
            return;
        }
        ChildObject* t = Get(TopPane(), 1);
        Window* tw = t ? t->GetWindow() : nullptr;
        const bool hadFocus = tw && tw->handle && (GetFocus() == tw->handle || IsChild(tw->handle, GetFocus()));
        if (t) t->ShowChild(0);
        if (topScroll.handle) ShowWindow(topScroll.handle, SW_HIDE);
        SetMode(kModeCurrent);
        if (hadFocus)
            if (ChildObject* p = PaneAt(currentPane)) p->FocusChild();
    } else if (snap == 2) {
        if (mode != kModeTop) {
            partnerPane = currentPane;
            SetMode(kModeTop);
            Invalidate(nullptr, 0);
            ShowPane(TopPane(), 1);
            return;
        }
    } else if (mode == kModeTop) {
        splitPos = fromBand;
        SetMode(kModeSplit);
        Invalidate(nullptr, 0);
        ShowPane(partnerPane >= 0 ? partnerPane : StepPane(TopPane(), 1), 1);
        return;
    } else {
        SetMode(kModeSplit);
        splitPos = fromBand;
    }
    Invalidate(nullptr, 0);
    Layout(currentPane);
}

// --- Input ---

void SplitWindow::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    RECT c{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &c);
    const int d = D();
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {  // a quick second press on a button or tab is one more press
        const int s = SplitterTop();
        if (Mode() != kModeSingle && s >= 0 && y >= s && y < s + splitterHeight) {
            BeginSplitterDrag(1, y);
            return;
        }
        if (Mode() == kModeSingle || y < BarTop() || y >= BarTop() + barHeight) break;
        if (int b = NavigationButtonAt(x, y); b >= 0) {
            pressedButton = b;
            SetCapture(handle);
            RepaintBar();
            return;
        }
        const RECT area = TabArea();
        if (barScrollShown && x >= area.right && x < area.right + kDivider) {
            dividerDrag = 1;
            SetCapture(handle);
            // Leaves room for the four buttons and the widest tab, the same sum OnResize keeps as
            // tabsWanted. When both sides do not fit, the pointer is held at hi.
            int lo = widestTab + d / 2 + 5 * d;
            const int hi = c.right - GetSystemMetrics(SM_CXVSCROLL) - 5 * d;
            if (lo > hi) lo = hi;
            POINT p{lo, BarTop()}, q{hi, BarTop() + barHeight};
            ClientToScreen(handle, &p);
            ClientToScreen(handle, &q);
            RECT clip{p.x, p.y, q.x + 1, q.y};
            ClipCursor(&clip);
            return;
        }
        if (int tab = TabAt(x, y); tab >= 0) ShowPane(tab, 1);
        return;
    }
    case WM_MOUSEMOVE:
        if (dragState == 1) {
            MoveSplitterBand(y);
            return;
        }
        if (pressedButton >= 0 && NavigationButtonAt(x, y) != pressedButton) {
            pressedButton = -1;
            if (GetCapture() == handle) ReleaseCapture();
            RepaintBar();
            return;
        }
        if (dividerDrag) {
            scrollAreaWidth = std::max(d, c.right - x - kDivider);
            LayoutBarScroll(PaneAt(currentPane));
            LayoutTabs();
            RepaintBar();
            UpdateWindow(handle);
            return;
        }
        break;
    case WM_LBUTTONUP:
        if (dragState == 1) {
            EndSplitterDrag(true);
            return;
        }
        if (pressedButton >= 0) {
            const int b = pressedButton;
            pressedButton = -1;
            if (GetCapture() == handle) ReleaseCapture();
            switch (b) {
            case 0: FirstPane(1); break;
            case 1: PrevPane(1); break;
            case 2: NextPane(1); break;
            default: LastPane(1); break;
            }
            LayoutTabs();
            RepaintBar();
            return;
        }
        if (dividerDrag) {
            dividerDrag = 0;
            ClipCursor(nullptr);
            if (GetCapture() == handle) ReleaseCapture();
            return;
        }
        break;
    case WM_RBUTTONUP:
        if (Mode() != kModeSingle && y >= BarTop() && y < BarTop() + barHeight) {
            // The popup lives for this block: its destructor takes the pane names out of
            // contextMenu again. The choice arrives later as a command whose number alone tells
            // OnCommand the pane, so the entries may be gone by then.
            HolderPopup popup(*this, contextMenu);
            HMENU bar = popup.Load();
            POINT p{x, y};
            ClientToScreen(handle, &p);
            TrackPopupMenu(GetSubMenu(bar, 0), TPM_RIGHTBUTTON, p.x, p.y, 0, handle, nullptr);
            return;
        }
        break;
    default: break;
    }
    Window::OnMouse(msg, keys, x, y);
}

void SplitWindow::OnCancelMode() {
    EndSplitterDrag(true);
    if (pressedButton >= 0) {
        pressedButton = -1;
        RepaintBar();
    }
    if (dividerDrag) {
        dividerDrag = 0;
        ClipCursor(nullptr);
    }
    if (GetCapture() == handle) ReleaseCapture();
}

// Setting *key to 0 marks the key as used. Arrow keys, Home and End pass focus 0, so the focus
// stays on the tabs; with Alt, OnSysKeyDown passes 1 and goes into the pane.
void SplitWindow::OnKeyDown(unsigned* key) {
    switch (*key) {
    case VK_TAB: {
        const bool back = GetKeyState(VK_SHIFT) < 0;
        HWND focus = GetFocus();
        Window* top = PaneWindow(TopPane());
        Window* cur = PaneWindow(currentPane);
        auto in = [&](Window* w) { return w && w->handle && (focus == w->handle || IsChild(w->handle, focus)); };
        const int place = in(cur) && !(Mode() == kModeSplit && in(top)) ? 2 : in(top) ? 1 : 0;
        // Tab goes round the places the mode offers: 0 is this window with its tabs, left out with
        // a single pane, 1 the top pane of a split, 2 the current pane.
        std::vector<int> places;
        if (Mode() != kModeSingle) places.push_back(0);
        if (Mode() == kModeSplit) places.push_back(1);
        places.push_back(2);
        auto at = std::find(places.begin(), places.end(), place);
        int idx = at == places.end() ? 0 : static_cast<int>(at - places.begin());
        for (size_t tries = 0; tries < places.size(); ++tries) {
            // Adding the size before the remainder keeps a step back from going negative: from 0
            // of 3 places, (0 - 1 + 3) % 3 gives 2. A pane that refuses the focus is passed over,
            // and the loop ends after one round.
            idx = (idx + (back ? -1 : 1) + static_cast<int>(places.size())) % static_cast<int>(places.size());
            const int p = places[idx];
            if (p == 0) {
                SetFocus();
                break;
            }
            ChildObject* pane = Get(p == 1 ? TopPane() : currentPane, 1);
            if (pane && pane->FocusChild()) break;
        }
        *key = 0;
        return;
    }
    case VK_END: LastPane(0); break;
    case VK_HOME: FirstPane(0); break;
    case VK_LEFT: PrevPane(0); break;
    case VK_RIGHT: NextPane(0); break;
    default: Window::OnKeyDown(key); return;
    }
    *key = 0;
}

void SplitWindow::OnSysKeyDown(unsigned* key) {
    const unsigned k = *key & 0x7FFF;
    const bool up = (*key & 0x8000) != 0;
    if (up) {
        if (dragState == 2 && (k == VK_UP || k == VK_DOWN)) {
            EndSplitterDrag(true);
            *key = 0;
        }
        return;
    }
    switch (k) {
    case VK_END: LastPane(1); break;
    case VK_HOME: FirstPane(1); break;
    case VK_LEFT: PrevPane(1); break;
    case VK_RIGHT: NextPane(1); break;
    case VK_UP:
    case VK_DOWN: {
        if (Mode() == kModeSingle) return;
        if (dragState != 2) BeginSplitterDrag(2, 0);
        if (dragState != 2) return;
        // The step grows while the key repeats: 1, 2, 3, 4, then 5 pixels a message, so three
        // messages move the band by 6. BeginSplitterDrag sets it back to 0.
        keyStep = std::min(5, keyStep + 1);
        RECT c;
        GetClientRect(handle, &c);
        int y = bandY + (k == VK_DOWN ? keyStep : -keyStep);
        if (k == VK_UP && y < limitTop) y = 0;                 // beyond the limit: collapse
        if (k == VK_DOWN && y > limitBottom) y = c.bottom;     // beyond the limit: to the bottom
        MoveSplitterBand(y);
        break;
    }
    default: Window::OnSysKeyDown(key); return;
    }
    *key = 0;
}

void SplitWindow::OnSysChar(unsigned* key) {
    const unsigned char want = Upper(static_cast<unsigned char>(*key & 0xFF));
    for (int i = 0, n = Count(); i < n; ++i) {
        if (PaneFlags(i) & kHiddenPane) continue;
        const char* name = ItemName(i);
        const char* amp = name ? std::strchr(name, '&') : nullptr;
        // The letter after the first & in a pane name is its key with Alt: "&Text" answers to
        // Alt+T in either case. The first visible pane with the letter wins, and a letter without
        // a match goes to the base class.
        if (amp && amp[1] && Upper(static_cast<unsigned char>(amp[1])) == want) {
            ShowPane(i, 1);
            *key = 0;
            return;
        }
    }
    Window::OnSysChar(key);
}

int SplitWindow::PreTranslate(MSG* msg, int* handled, int fromHook) {
    // The drag sees its keys here before they are dispatched, so it gets them even when a pane has
    // the focus.
    if (dragState == 2 && KeyboardDragMessage(*msg)) return 1;
    return Window::PreTranslate(msg, handled, fromHook);
}

// A keyboard drag holds only the keys that move or end it: Up and Down move
// the band, their release with Alt applies it (as does Enter), Esc drops it.
// Any other key or a click ends the drag where the band is and goes on to
// its usual target, so that the drag never keeps the keyboard from the
// window's shortcuts, menus and focus keys.
bool SplitWindow::KeyboardDragMessage(const MSG& msg) {
    const UINT m = msg.message;
    const bool down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    const bool up = m == WM_KEYUP || m == WM_SYSKEYUP;
    if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_NCLBUTTONDOWN ||
        m == WM_NCRBUTTONDOWN) {
        EndSplitterDrag(true);
        return false;
    }
    if (!down && !up) return false;
    const unsigned k = static_cast<unsigned>(msg.wParam) & 0xFFFF;
    if (k == VK_UP || k == VK_DOWN) {
        if (down) {
            unsigned key = k;
            OnSysKeyDown(&key);
        } else if (m == WM_SYSKEYUP || GetKeyState(VK_MENU) < 0) {
            // A drag begun by the splitter command is steered with the plain arrows, so their
            // release does not end it unless Alt is down; Enter or another key does.
            EndSplitterDrag(true);
        }
        return true;
    }
    if (k == VK_MENU || k == VK_SHIFT || k == VK_CONTROL) return false;
    if (up) return false;  // the release of a key pressed before the drag
    if (k == VK_RETURN || k == VK_ESCAPE) {
        EndSplitterDrag(k == VK_RETURN);
        return true;
    }
    EndSplitterDrag(true);
    return false;
}

// --- Commands ---

int SplitWindow::OnCommand(int id) {
    if (id == kSplitterCommand) {
        if (Mode() == kModeSingle || !handle) return 1;
        POINT p{0, 0};
        GetCursorPos(&p);
        POINT at{0, SplitterTop() + splitterHeight / 2};
        ClientToScreen(handle, &at);
        SetCursorPos(p.x, at.y);
        if (HCURSOR splitter = ProgramCursor(1)) SetCursor(splitter);
        BeginSplitterDrag(2, 0);
        return 1;
    }
    if (id == kHeaderCommand) {
        // Hiding deletes the header and sets the flag that keeps Layout from making another;
        // showing clears the flag and lets Layout create a new one.
        if (splitWord & kHeaderHiddenByUser) {
            splitWord &= static_cast<uint16_t>(~kHeaderHiddenByUser);
            Layout(currentPane);
        } else {
            splitWord |= kHeaderHiddenByUser;
            delete header;
            header = nullptr;
            headerHeight = 0;
            Shell().SetHeaderHeight(0);
            Layout(currentPane);
        }
        Invalidate(nullptr, 1);
        return 1;
    }
    if (id >= HolderPopup::kFirstCommand && id < HolderPopup::kFirstCommand + Count()) {
        ShowPane(id - HolderPopup::kFirstCommand, 1);
        return 1;
    }
    return Window::OnCommand(id);
}

int SplitWindow::CommandState(int id, int* state) {
    if (id == kSplitterCommand) {
        *state = Mode() != kModeSingle ? 1 : 0;
        return 1;
    }
    if (id == kHeaderCommand) {
        if (splitWord & kNoHeaderPossible)
            *state = 0;
        else
            *state = 1 | (header ? 2 : 0);
        return 1;
    }
    if (id >= HolderPopup::kFirstCommand && id < HolderPopup::kFirstCommand + Count()) {
        *state = 1 | (id - HolderPopup::kFirstCommand == currentPane ? 2 : 0);
        return 1;
    }
    return Window::CommandState(id, state);
}

// --- Sizes and notices ---

void SplitWindow::OnResize() {
    if (!handle || IsIconic(handle)) return;
    if (Mode() == kModeSplit) {
        int topMin = 0, topMax = 0, curMin = 0, curMax = 0;
        PaneLimits(TopPane(), &topMin, &topMax, 1);
        PaneLimits(currentPane, &curMin, &curMax, 0);
        const int top = header ? headerHeight : 0;
        const int upper = BarTop() - splitPos - splitterHeight - top;
        // When the window gets lower, the lower pane gives up height first, down to its minimum:
        // with topMin 60, upper 40 and splitPos 150, splitPos becomes 130.
        if (upper < topMin) splitPos = std::max(curMin, splitPos - (topMin - upper));
    }
    Layout(currentPane);
    RECT c;
    GetClientRect(handle, &c);
    const int d = D();
    const int tabsWanted = 5 * d + d / 2 + widestTab;
    if (barScrollShown && c.right - scrollAreaWidth - kDivider < tabsWanted) {
        scrollAreaWidth = std::max(d, c.right - kDivider - tabsWanted);
        LayoutBarScroll(PaneAt(currentPane));
        LayoutTabs();
    }
    RepaintBar();
}

void SplitWindow::GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) {
    *minW = std::max(*minW, widestTab + 9 * D());
    // The visible panes that exist add their limits to the fixed parts, so the minimum leaves room
    // for them together. One pane without a maximum leaves the window without one.
    int lo = (header ? headerHeight : 0) + barHeight + splitterHeight, hi = lo;
    bool unlimited = false;
    for (int i = 0, n = Count(); i < n; ++i) {
        if (!PaneVisible(i) || !Get(i, 1)) continue;
        int pmin = 0, pmax = 0;
        PaneLimits(i, &pmin, &pmax, 0);
        lo += pmin;
        if (pmax >= 0x7FFF) unlimited = true;
        hi += pmax;
    }
    *minH = std::max(*minH, lo);
    if (!unlimited && maxH) *maxH = std::min(hi, 0x7FFF);
    (void)maxW;
}

void SplitWindow::OnStyleChanged(int code, intptr_t number) {
    if (code == kStyleFont && number == kOwnStyle) {
        if (!handle) return;
        OnResize();
        MeasureTabs();
        LayoutTabs();
        RepaintBar();
        return;
    }
    Window::OnStyleChanged(code, number);
}

// Takes the panes' scroll bar notices, 11000 to 11005: even codes concern the horizontal bar,
// which this window shows in the pane's stead, and the result 1 marks them as handled.
intptr_t SplitWindow::Notify(int code, intptr_t a, intptr_t b) {
    if (code >= 11000 && code <= 11005) {
        if (Mode() == kModeReplacing) return 0;
        if (code & 1) return 0;  // vertical bars stay the panes' own
        Window* top = PaneWindow(TopPane());
        // a is the handle of the pane that scrolls. In a split the top pane has topScroll;
        // otherwise barScroll serves.
        const bool fromTop = top && reinterpret_cast<HWND>(a) == top->handle && Mode() == kModeSplit;
        Scroller& bar = fromTop ? topScroll : barScroll;
        switch (code) {
        case 11000:
            // Where the bar takes height from the pane, a change of it needs the full Layout; in
            // the tab bar it just shifts the tabs.
            if (fromTop || Mode() == kModeSingle) {
                Layout(currentPane);
            } else {
                LayoutBarScroll(PaneAt(currentPane));
                LayoutTabs();
                RepaintBar();
            }
            return 1;
        case 11002:
            if (bar.handle) SetScrollPos(bar.handle, SB_CTL, static_cast<int>(b), TRUE);
            return 1;
        default:  // 11004
            if (bar.handle) SetScrollPage(bar.handle, SB_CTL, static_cast<int>(b));
            return 1;
        }
    }
    return Window::Notify(code, a, b);
}

void SplitWindow::SetCaption(const char* given, LPARAM lParam) {
    char text[256] = "";
    // -1 is no string but asks for the number to be refreshed: the present title is read back and
    // loses its old number, so "Letter : 2" becomes "Letter" before the new one is added. "Route
    // 66" stays whole, as no colon precedes the digits.
    if (lParam == -1) {
        if (handle) DefaultProc(WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        // A trailing " : n" goes: blanks, a colon, blanks and digits from the end.
        int i = static_cast<int>(std::strlen(text));
        const int end = i;
        while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
        const bool digits = i < end;
        while (i > 0 && text[i - 1] == ' ') --i;
        if (digits && i > 0 && text[i - 1] == ':') {
            --i;
            while (i > 0 && text[i - 1] == ' ') --i;
            text[i] = 0;
        }
    } else if (given) {
        std::strncpy(text, given, 255);
    }
    char shown[128];
    ShortenText(text, shown, kCaptionMax);
    if (const int number = WindowNumber(); number > 0) {
        const size_t len = std::strlen(shown);
        std::snprintf(shown + len, sizeof shown - len, " : %u", static_cast<unsigned>(number));
    }
    // Straight to the default procedure, since a WM_SETTEXT sent to this window would come back
    // here.
    DefaultProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown));
}

LRESULT SplitWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETTEXT: SetCaption(reinterpret_cast<const char*>(lParam), lParam); return TRUE;
    case WM_ERASEBKGND:
        // Claiming the erase done avoids flicker before panes, bar and splitter are painted; a
        // minimized window is left to the default handling.
        if (!IsIconic(handle)) return 1;
        break;
    case WM_NCACTIVATE: {
        active = wParam ? 1 : 0;
        // A keyboard drag ends with the window's activation.
        if (!active && dragState == 2) EndSplitterDrag(true);
        const int s = SplitterTop();
        if (s >= 0) {
            RECT c;
            GetClientRect(handle, &c);
            RECT band{0, s, c.right, s + splitterHeight};
            InvalidateRect(handle, &band, FALSE);
        }
        break;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == handle) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(handle, &p);
            const int s = SplitterTop();
            if (Mode() != kModeSingle && s >= 0 && p.y >= s && p.y < s + splitterHeight) {
                if (HCURSOR c = ProgramCursor(1)) {
                    SetCursor(c);
                    return 1;
                }
            }
            const RECT area = TabArea();
            if (barScrollShown && p.y >= area.top && p.y < area.bottom && p.x >= area.right &&
                p.x < area.right + kDivider) {
                if (HCURSOR c = ProgramCursor(2)) {
                    SetCursor(c);
                    return 1;
                }
            }
        }
        break;
    case WM_HSCROLL: {
        const HWND from = reinterpret_cast<HWND>(lParam);
        Window* target = nullptr;
        if (from && from == topScroll.handle)
            target = PaneWindow(TopPane());
        else if (from && from == barScroll.handle)
            target = PaneWindow(currentPane);
        if (target && target->handle) {
            // The bars are children of this window, so their messages land here. lParam 0 makes
            // the message look like one from the pane's own bar.
            SendMessageA(target->handle, WM_HSCROLL, wParam, 0);
            return 0;
        }
        break;
    }
    case WM_NCHITTEST: {
        // The bar's corner under the pane's vertical bar sizes the window.
        const LRESULT hit = Window::HandleMessage(msg, wParam, lParam);
        if (hit != HTCLIENT || IsZoomed(handle) || Mode() == kModeSingle) return hit;
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(handle, &p);
        RECT c;
        GetClientRect(handle, &c);
        if (p.y >= BarTop() && p.y < BarTop() + barHeight && p.x >= c.right - GetSystemMetrics(SM_CXVSCROLL))
            return HTBOTTOMRIGHT;
        return hit;
    }
    case kHelpAtPoint: {
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(handle, &p);
        const int tab = TabAt(p.x, p.y);
        return tab >= 0 ? ItemHelpTopic(tab) : 0;
    }
    default: break;
    }
    return Window::HandleMessage(msg, wParam, lParam);
}
