// Toolbars: ToolBarDef lists of items docked in rows around an owner's client area or floating, their layout and
// ToolBarOwner, which keeps them.
#include "shell/ToolBars.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Bitmap.h"
#include "gui/Gdi.h"
#include "gui/MDIframe.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/menus.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/MainWindow.h"
#include "shell/ToolsStyle.h"

namespace {

// Set by the ToolBars constructor and cleared as the last step of its destructor. ToolBarDef and
// ToolBarPict test it for null because they can be created or destroyed while no manager exists.
ToolBars* gManager = nullptr;
ToolBarOwner* gMainOwner = nullptr;

constexpr uint16_t kOrderType = 25, kOrderId = 25, kStripBitmap = 3;
constexpr int kToolbarsMenu = 201, kFirstToggle = 2550, kMenuToolbars = 10;
// Sentinel for tipDue, set by CloseTip(true). TrackPointer tests for it by name, since a plain
// tick comparison would count it as due at some tick values.
constexpr uint32_t kNeverDue = 0x7FFFFFFF;
constexpr int kErrItemIndex = 600, kErrItemsTooMany = 617;
// The toolbar new commands go to first: "Базы" in Windows-1251 (layouts
// saved by the Russian interface) or the English default's "Databases".
constexpr char kBasesPrefix[] = "\xC1\xE0\xE7\xFB";
constexpr char kBasesPrefixEnglish[] = "Databases";

bool IsBasesToolbar(const std::string& name) {
    // compare limits itself to the length of the name, so a shorter name compares unequal. The
    // counts 4 and 9 are the lengths of the two prefixes and must change with them.
    return name.compare(0, 4, kBasesPrefix) == 0 || name.compare(0, 9, kBasesPrefixEnglish) == 0;
}

int CellW() {
    int w, h;
    ToolBarCellSize(&w, &h);
    return w;
}

int A() { return CellW() + 5; }
int H() { return ToolBarButtonHeight(); }

// The room an item takes on a toolbar (control, button, separator,
// placeholder), the one pixel after a button or control included.
int ItemRoom(uint16_t item) {
    if (item == kToolSeparator) return 8;
    // A placeholder takes no width but still occupies an index in items, so indices and visible
    // buttons do not run in step.
    if (item == kToolPlaceholder) return 0;
    if (ToolBarCtl* c = ToolBarCtl::Find(item & kToolCommandBits)) return c->GetWidth() + 1;
    return A() + 1;
}

void RelayoutMain() {
    if (!gMainOwner) return;
    Window* w = gMainOwner->OwnerWindow();
    if (!w || !w->handle) return;
    if (auto* frame = dynamic_cast<MDIframe*>(w)) frame->LayoutClient();
    InvalidateRect(w->handle, nullptr, TRUE);
}

// Lays a changed toolbar out again: floating ones at once, docked ones by
// one layout of the main window at the end.
void Refresh(ToolBarDef* t, bool* dockedChanged) {
    if (t->type == 0) {
        // For a floating toolbar position and row hold its screen x and y, so this places it again
        // where it stands, with its new width.
        t->Place(t->position, t->row);
        if (t->window && t->window->handle) InvalidateRect(t->window->handle, nullptr, TRUE);
    } else {
        *dockedChanged = true;
    }
}

// Hidden toolbars are left out. Toolbars with the same row and position keep their list order
// because the sort is stable, which makes repeated layouts give the same result.
std::vector<ToolBarDef*> SortToolbarsByPlace(const ToolBarOwner& owner, int type) {
    std::vector<ToolBarDef*> list;
    for (ToolBarDef* t = owner.toolbars; t; t = t->next)
        if (t->visible && t->type == type) list.push_back(t);
    std::stable_sort(list.begin(), list.end(), [](const ToolBarDef* a, const ToolBarDef* b) {
        return a->row != b->row ? a->row < b->row : a->position < b->position;
    });
    return list;
}

void HLine(HDC dc, int x1, int x2, int y, int colour) { FillSysRect(dc, x1, y, x2, y + 1, colour); }
void VLine(HDC dc, int x, int y1, int y2, int colour) { FillSysRect(dc, x, y1, x + 1, y2, colour); }

}  // namespace

// ---- Owners ----

ToolBarOwner* MainToolBarOwner() { return gMainOwner; }
void SetMainToolBarOwner(ToolBarOwner* owner) { gMainOwner = owner; }
// Falls back to the saved toolbars while no main owner is set, so ReplaceInToolbars has a list to
// work on in either case.
ToolBarOwner& TargetToolBarOwner() { return gMainOwner ? *gMainOwner : GetSavedToolBars(); }

// Gives the main window's client area less a visible status bar, in screen coordinates. When there
// is no such window it returns false and leaves area untouched, so the result must be checked
// before area is used.
bool MainDockArea(RECT* area) {
    auto* main = gMainOwner ? dynamic_cast<MDIframe*>(gMainOwner->OwnerWindow()) : nullptr;
    if (!main || !main->handle) return false;
    RECT rc;
    GetClientRect(main->handle, &rc);
    if (main->statusBar && main->statusBar->handle && IsWindowVisible(main->statusBar->handle)) {
        RECT bar;
        GetWindowRect(main->statusBar->handle, &bar);
        rc.bottom -= bar.bottom - bar.top;
    }
    // The two corners of the rectangle are converted together as an array of two points, from
    // client to screen coordinates.
    MapWindowPoints(main->handle, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    *area = rc;
    return true;
}

int ToolCaptionHeight() {
    MDIframe* main = Shell().MainWindow();
    if (main) return main->SmallCaptionHeight();
    // Without a main window the height is half a system caption plus two: a caption of 22 pixels
    // gives 13.
    return GetSystemMetrics(SM_CYCAPTION) / 2 + 2;
}

DocumentCommands& GetDocumentCommands() {
    static DocumentCommands commands;
    return commands;
}

// Links the new toolbar in at the head of the owner's list, so it becomes number 0 and the numbers
// of the others go up by one. The owner must outlive the toolbar, whose destructor walks that
// list.
ToolBarDef::ToolBarDef(ToolBarOwner* owner_) : owner(owner_) {
    next = owner->toolbars;
    owner->toolbars = this;
}

ToolBarDef::~ToolBarDef() {
    // The manager's references are dropped while window still exists, because the hot window is
    // recognised by comparing its pointer with window.
    if (gManager) {
        if (gManager->tipBar == this) gManager->tipBar = nullptr;
        if (gManager->tip) gManager->tip.reset();
        if (gManager->hotWindow && gManager->hotWindow == window.get()) gManager->hotWindow = nullptr;
    }
    window.reset();
    // Unlinking from the owner's list is what moves its head on, and the loop in ClearToolbars
    // ends through that.
    for (ToolBarDef** p = &owner->toolbars; *p; p = &(*p)->next)
        if (*p == this) {
            *p = next;
            break;
        }
}

HWND ToolBarDef::ToolbarWindow() { return window ? window->handle : nullptr; }

// An empty toolbar gets the width of two buttons. Otherwise half a button plus 10 is added to the
// room of the items: with a cell 16 wide a button is 21, so three plain buttons need 10 + 10 + 3 *
// 22 = 86.
int ToolBarDef::Width() const {
    const int a = A();
    if (items.empty()) return 2 * a;
    int w = a / 2 + 10;
    for (uint16_t item : items) w += ItemRoom(item);
    return w;
}

// keys holds one entry for each placeholder, in the order of items, so the number of placeholders
// before an item is its index in keys. In {command, placeholder, command, placeholder} the item at
// 3 has key 1.
size_t ToolBarDef::KeyIndex(size_t at) const {
    size_t k = 0;
    for (size_t i = 0; i < at && i < items.size(); ++i)
        if (items[i] == kToolPlaceholder) ++k;
    return k;
}

// Inserting at items.size() appends. A placeholder's key goes in at the matching place in keys,
// which keeps the two lists in step; for other items the key argument is ignored.
void ToolBarDef::Insert(size_t at, uint16_t item, uint32_t key) {
    if (at > items.size()) ThrowError(kErrItemIndex, 0, nullptr);
    // The list must fit a 16-bit byte count: 32767 items take 65534 bytes and pass, one more would
    // take 65536 and is refused.
    if ((items.size() + 1) * sizeof(uint16_t) > 0xFFFF) ThrowError(kErrItemsTooMany, 0, nullptr);
    if (item == kToolPlaceholder) keys.insert(keys.begin() + long(KeyIndex(at)), key);
    items.insert(items.begin() + long(at), item);
}

void ToolBarDef::Remove(size_t at) {
    if (at >= items.size()) ThrowError(kErrItemIndex, 0, nullptr);
    // A placeholder takes its key with it, or the keys of the later placeholders would shift to
    // the wrong ones. The bound on k allows for a keys list shorter than the number of
    // placeholders.
    if (items[at] == kToolPlaceholder) {
        const size_t k = KeyIndex(at);
        if (k < keys.size()) keys.erase(keys.begin() + long(k));
    }
    items.erase(items.begin() + long(at));
}

// Both sides are masked with kToolCommandBits, so flag bits in the stored item or in id make no
// difference to the match.
bool ToolBarDef::Holds(int id) const {
    for (uint16_t item : items)
        if (IsToolCommand(item) && (item & kToolCommandBits) == (id & kToolCommandBits)) return true;
    return false;
}

void ToolBarDef::EndDrag(int x, int y) {
    ToolBarOwner* main = gMainOwner;
    Window* w = main ? main->OwnerWindow() : nullptr;
    if (!w || !w->handle) return;
    // The drop is posted, so it is handled after the current message has been dealt with. The
    // screen position is packed as two 16-bit halves: x = -5, y = 10 travels as 0x000AFFFB, and
    // the receiver has to sign-extend each half.
    PostMessageA(w->handle, kToolDragEnded, WPARAM(owner->IndexOf(this)),
                 LPARAM((uint32_t(uint16_t(y)) << 16) | uint16_t(x)));
}

// Decides from the screen position x, y whether the toolbar docks at the top (type 1), at the
// bottom (type 2) or floats (type 0). position and row change meaning with it: screen x and y when
// floating, offset from the left of the dock area and row number when docked.
void ToolBarDef::Place(int x, int y) {
    if (type == 0 && !visible) {
        window.reset();
        return;
    }
    RECT area;
    if (!gMainOwner || !MainDockArea(&area)) return;
    ToolBarOwner& main = *gMainOwner;
    // The row counts include this toolbar itself if it is docked and visible, so the zones below
    // are measured on the rows as they are now.
    const int rt = main.Rows(1), rb = main.Rows(2);
    const int h = H(), hs = ToolCaptionHeight(), w = Width();
    position = int16_t(x);
    row = int16_t(y);
    const bool spans = x < area.right && x + w > area.left;
    int newType = 0, newRow = 0;
    // The top zone reaches from one button height above the area to one caption height below its
    // last row. With h = 24, hs = 14, top = 100 and one row it covers 76 to 140; y = 120 gives 30
    // / 26 = row 1, y = 100 gives row 0.
    if (spans && y >= area.top - h && y <= area.top + hs + rt * (h + 2)) {
        newRow = std::max(0, (y - area.top - hs + h) / (h + 2));
        if (newRow > rt) newRow = rt + 1;
        newType = 1;
    } else if (spans && y >= area.bottom - (h + 2) * rb - h && y <= area.bottom) {
        newRow = (area.bottom - y) / (h + 2);
        // A row past the existing ones may leave a gap in the numbering, here as at the top.
        // Layout numbers the rows anew without gaps.
        if (newRow > rb) newRow = rb + 1;
        newType = 2;
    }
    if (!newType) {
        const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        // Keeps 20 pixels of the width on the screen: with w = 100, x = -200 becomes -80. The
        // limited values are the ones stored.
        if (x + w < 20) x = 20 - w;
        if (x > sw - 20) x = sw - 20;
        if (y + h < 0) y = -h;
        if (y > sh - 10) y = sh - 10;
        position = int16_t(x);
        row = int16_t(y);
        // A docked toolbar has a window of another class, so it has to be replaced by a popup. A
        // toolbar that already floats keeps its popup and is just moved.
        if (type != 0 || !dynamic_cast<ToolBarPopup*>(window.get())) {
            type = 0;
            window.reset();
            Window* frame = main.OwnerWindow();
            auto popup = std::make_unique<ToolBarPopup>(this, frame);
            window = std::move(popup);
            // type and window are set before this call, so a Layout run from it already finds the
            // toolbar floating with a popup and does not build another.
            RelayoutMain();
            // The rectangle carries width and height in its last two fields. Around the toolbar it
            // adds a frame of 2 pixels and, above y, the caption.
            window->Create(RECT{x - 2, y - hs - 2, w + 4, h + hs + 4}, frame ? frame->handle : nullptr);
        }
        // Reached by a hidden toolbar that was docked; hidden floating ones left at the top of the
        // method. It keeps its new floating place but no window.
        if (!visible) {
            window.reset();
            return;
        }
        MoveWindow(window->handle, x - 2, y - hs - 2, w + 4, h + hs + 4, FALSE);
        InvalidateRect(window->handle, nullptr, TRUE);
        ShowWindow(window->handle, SW_SHOWNOACTIVATE);
        return;
    }
    // The popup cannot serve as a docked window. Layout builds the right one when it finds window
    // empty.
    if (type == 0) window.reset();
    type = int16_t(newType);
    row = int16_t(newRow);
    // From here on position counts from the left edge of the dock area and does not go below zero;
    // Layout limits it on the right.
    position = int16_t(std::max(0, x - int(area.left)));
    RelayoutMain();
}

ToolBarOwner::~ToolBarOwner() { ClearToolbars(); }

void ToolBarOwner::ClearToolbars() {
    while (toolbars) delete toolbars;
}

// Number 0 is the head of the list. A negative number or one past the end gives null, which also
// covers the -1 that IndexOf returns for an unknown toolbar.
ToolBarDef* ToolBarOwner::GetToolbar(int n) const {
    ToolBarDef* t = toolbars;
    for (int i = 0; t && i < n; ++i) t = t->next;
    return n < 0 ? nullptr : t;
}

int ToolBarOwner::IndexOf(const ToolBarDef* toolbar) const {
    int i = 0;
    for (ToolBarDef* t = toolbars; t; t = t->next, ++i)
        if (t == toolbar) return i;
    return -1;
}

int ToolBarOwner::Count() const {
    int n = 0;
    for (ToolBarDef* t = toolbars; t; t = t->next) ++n;
    return n;
}

ToolBarDef* ToolBarOwner::FindToolbarOf(int id) const {
    for (ToolBarDef* t = toolbars; t; t = t->next)
        if (t->Holds(id)) return t;
    return nullptr;
}

// Moves the toolbars one by one to the head of this list, so their order is reversed: A, B, C
// taken into an empty owner become C, B, A. No toolbar is copied or deleted.
void ToolBarOwner::TakeToolbars(ToolBarOwner& other) {
    while (ToolBarDef* t = other.toolbars) {
        other.toolbars = t->next;
        // The window was made for the old owner, so it is dropped here; a later Layout of the new
        // owner creates another.
        t->window.reset();
        t->owner = this;
        t->next = toolbars;
        toolbars = t;
    }
}

void ToolBarOwner::ToggleToolbar(int n) {
    ToolBarDef* t = GetToolbar(n);
    if (!t) return;
    t->visible = !t->visible;
    // A floating toolbar is shown or hidden by Place. A docked one changes the room left for its
    // neighbours and the client, so the whole frame has to be laid out.
    if (t->type == 0) {
        t->Place(t->position, t->row);
    } else if (Window* w = OwnerWindow(); w && w->handle) {
        if (auto* frame = dynamic_cast<MDIframe*>(w)) frame->LayoutClient();
        InvalidateRect(w->handle, nullptr, TRUE);
    }
}

// Rebuilds the names at the top of the cached menu on each call, so they follow the current list
// and check marks. Returns null while a modal dialog is open; the menu stays owned by this object.
MenuCfg* ToolBarOwner::GetToolbarsMenu() {
    if (ModalDialog()) return nullptr;
    const bool made = !toolbarsMenu;
    if (made) toolbarsMenu = std::make_unique<MenuCfg>(kToolbarsMenu);
    HMENU popup = GetSubMenu(toolbarsMenu->GetHandle(), 0);
    if (!popup) return toolbarsMenu.get();
    // The menu builder drops a leading separator; the names end at one.
    if (made && GetMenuItemCount(popup) > 0 && GetMenuItemID(popup, 0) != 0)
        InsertMenuA(popup, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    while (GetMenuItemCount(popup) > 0 && GetMenuItemID(popup, 0) != 0) DeleteMenu(popup, 0, MF_BYPOSITION);
    // The command of an entry is kFirstToggle plus the toolbar's place in the list, the same
    // number ToggleToolbar takes. At most ten are listed, giving 2550 to 2559.
    int n = 0;
    for (ToolBarDef* t = toolbars; t && n < kMenuToolbars; t = t->next, ++n)
        InsertMenuA(popup, UINT(n), MF_BYPOSITION | MF_STRING | (t->visible ? UINT(MF_CHECKED) : 0u),
                    UINT_PTR(kFirstToggle + n), t->name.c_str());
    return toolbarsMenu.get();
}

// Returns the highest row number plus one, not the number of rows in use: a single toolbar in row
// 2 gives 3 until Layout has renumbered it. It has meaning for types 1 and 2, as row is a screen
// coordinate for floating toolbars.
int ToolBarOwner::Rows(int type) const {
    int rows = 0;
    for (ToolBarDef* t = toolbars; t; t = t->next)
        if (t->visible && t->type == type) rows = std::max(rows, t->row + 1);
    return rows;
}

// Takes the area around which to dock in r and hands back what remains for the client. First it
// settles rows and positions, then it creates, moves or drops the windows, and last it stores the
// rest in freeArea, on which PaintDock and InvalidateDock rely.
void ToolBarOwner::Layout(RECT& r) {
    const int h = H(), hs = ToolCaptionHeight();
    for (int type = 1; type <= 2; ++type) {
        // INT_MIN lies outside the range of a stored row, so the first toolbar opens row 0
        // whatever its number. Stored rows 1, 1, 3 become 0, 0, 1.
        int newRow = -1, stored = INT_MIN, end = 0;
        for (ToolBarDef* t : SortToolbarsByPlace(*this, type)) {
            if (t->row != stored) {
                stored = t->row;
                ++newRow;
                end = 0;
            }
            t->row = int16_t(newRow);
            const int w = t->Width();
            int pos = t->position;
            // A toolbar is first pulled back inside the right edge, then pushed right past its
            // predecessor. With r.right = 400 and w = 100, position 350 becomes 300, but if the
            // one before ends at 320 it goes to 320 and sticks out: not overlapping comes before
            // fitting.
            if (pos + w > r.right) pos = r.right - w;
            pos = std::max(pos, end);
            t->position = int16_t(pos);
            // The gap of 2 pixels is where PaintDock draws the groove between neighbours.
            end = pos + w + 2;
        }
    }
    Window* ownerWindow = OwnerWindow();
    Window* mainWindow = gMainOwner ? gMainOwner->OwnerWindow() : ownerWindow;
    std::vector<HWND> created;
    for (ToolBarDef* t = toolbars; t; t = t->next) {
        if (!t->visible) {
            t->window.reset();
            continue;
        }
        const bool floating = t->type == 0;
        const bool isPopup = dynamic_cast<ToolBarPopup*>(t->window.get()) != nullptr;
        // After a change between docked and floating the window is of the wrong class and has to
        // be built again.
        if (t->window && floating != isPopup) t->window.reset();
        const int w = t->Width();
        RECT place;
        // All three forms hold x, y, width and height, not corners. With h = 24, row 1 at the top
        // starts 28 below r.top, and row 0 at the bottom starts 26 above r.bottom.
        if (t->type == 1) place = RECT{r.left + t->position, t->row * (h + 2) + r.top + 2, w, h};
        else if (t->type == 2) place = RECT{r.left + t->position, r.bottom - (h + 2) * (t->row + 1), w, h};
        else place = RECT{t->position - 2, t->row - hs - 2, w + 4, h + hs + 4};
        if (!t->window) {
            Window* parent = floating ? mainWindow : ownerWindow;
            // Without a parent window the toolbar keeps its settled place but gets no window; a
            // later Layout tries again.
            if (!parent || !parent->handle) continue;
            if (floating) t->window = std::make_unique<ToolBarPopup>(t, parent);
            else t->window = std::make_unique<ToolBarWnd>(t, parent);
            t->window->Create(place, parent->handle);
            created.push_back(t->window->handle);
        } else {
            MoveWindow(t->window->handle, place.left, place.top, place.right, place.bottom, FALSE);
        }
    }
    // New windows are shown after all toolbars have been created and moved, so none appears while
    // its neighbours are still in their old places.
    for (HWND w : created) ShowWindow(w, SW_SHOWNOACTIVATE);
    // Two pixels are taken from each side even without docked rows, as PaintDock draws the
    // client's border in them. One top row with h = 24 moves the top down by 28.
    r.top += Rows(1) * (h + 2) + 2;
    r.bottom -= Rows(2) * (h + 2) + 2;
    r.left += 2;
    r.right -= 2;
    freeArea = r;
}

// Computes the outline shown for a drop at x, y. Its zones and row formulas repeat those of Place
// and must be changed together with them, or the outline and the final place would differ.
void ToolBarOwner::DropRect(int x, int y, RECT* out, const ToolBarDef* toolbar) {
    const int h = H(), hs = ToolCaptionHeight(), w = toolbar->Width();
    RECT area{0, 0, 0, 0};
    const bool haveArea = MainDockArea(&area);
    const int rt = Rows(1), rb = Rows(2);
    const bool spans = haveArea && x < area.right && x + w > area.left;
    if (spans && y >= area.top - h && y <= area.top + hs + rt * (h + 2)) {
        int row = std::max(0, (y + h - int(area.top) - hs) / (h + 2));
        if (row > rt) row = rt + 1;
        const int top = row * (h + 2) + area.top + 2;
        *out = RECT{x, top, x + w, top + h};
    } else if (spans && y >= area.bottom - (h + 2) * rb - h && y <= area.bottom) {
        int row = (area.bottom - y) / (h + 2);
        if (row > rb) row = rb + 1;
        // Leads to the same height as Layout: with area.bottom = 600 and h = 24, row 0 runs from
        // 574 to 598.
        const int bottom = area.bottom - row * (h + 2) - 2;
        *out = RECT{x, bottom - h, x + w, bottom};
    } else {
        *out = RECT{x, y - hs, x + w, y + h};
    }
}

// height must hold the caller's own minimum on entry, because the result is the larger of that and
// the need computed here.
void ToolBarOwner::GetMinHeight(int, int* height) {
    int top = 0, bottom = 0;
    for (ToolBarDef* t = toolbars; t; t = t->next) {
        if (!t->visible) continue;
        if (t->type == 1) top = std::max(top, int(t->row));
        if (t->type == 2) bottom = std::max(bottom, int(t->row));
    }
    *height = std::max(*height, (H() + 2) * (top + bottom) + 5 * GetSystemMetrics(SM_CYVSCROLL));
}

// Keeps spans sorted and free of overlaps. Spans that merely touch are joined too: adding 10 to 20
// to {0-10, 20-30} leaves the single span 0-30. An empty or reversed span is ignored.
void DockSegments::Add(int start, int end) {
    if (end <= start) return;
    std::vector<std::pair<int, int>> merged;
    bool placed = false;
    for (auto s : spans) {
        if (s.second < start || s.first > end) {
            // The first span lying wholly to the right shows that the new one has finished
            // growing, since the list is sorted; it goes in just before that span.
            if (!placed && s.first > end) {
                merged.emplace_back(start, end);
                placed = true;
            }
            merged.push_back(s);
        } else {
            start = std::min(start, s.first);
            end = std::max(end, s.second);
        }
    }
    if (!placed) merged.emplace_back(start, end);
    spans = std::move(merged);
}

// Paints a seam two pixels high from left to right: grooves along the spans, plain face between
// them. x marks how far it has painted, which works because spans is sorted. For 0 to 100 with a
// span 20-50, face fills 0-20 and 50-100.
void DockSegments::Draw(HDC dc, int y, int left, int right) {
    int x = left;
    for (auto s : spans) {
        const int a = std::max(left, s.first), b = std::min(right, s.second);
        if (b <= a) continue;
        FillSysRect(dc, x, y, a, y + 2, COLOR_BTNFACE);
        HLine(dc, a, b, y, COLOR_BTNSHADOW);
        HLine(dc, a, b, y + 1, COLOR_BTNHIGHLIGHT);
        x = b;
    }
    FillSysRect(dc, x, y, right, y + 2, COLOR_BTNFACE);
}

// Paints rows from the places set by the last Layout, so p has to be the rectangle Layout was
// given, before it was reduced. band is the height of a strip kept free above the client.
void ToolBarOwner::PaintDock(HDC dc, const RECT& p, int band) {
    const int h = H();
    for (int type = 1; type <= 2; ++type) {
        const int rows = Rows(type);
        if (!rows) continue;
        const bool top = type == 1;
        // The strip's own edge carries an etched line.
        const int edge = top ? p.top : p.bottom - 2;
        HLine(dc, p.left, p.right, edge, COLOR_BTNSHADOW);
        HLine(dc, p.left, p.right, edge + 1, COLOR_BTNHIGHLIGHT);
        std::vector<ToolBarDef*> sorted = SortToolbarsByPlace(*this, type);
        auto rowTop = [&](int row) { return top ? p.top + row * (h + 2) + 2 : p.bottom - (h + 2) * (row + 1); };
        for (int row = 0; row < rows; ++row) {
            const int y = rowTop(row);
            FillSysRect(dc, p.left, y, p.right, y + h, COLOR_BTNFACE);
            for (ToolBarDef* t : sorted) {
                if (t->row != row) continue;
                const int x = p.left + t->position, end = x + t->Width() + 2;
                // Each toolbar gets a groove on both sides. Where Layout put two side by side, the
                // right groove of one falls on the left groove of the next, so they look like one.
                VLine(dc, x - 2, y, y + h, COLOR_BTNSHADOW);
                VLine(dc, x - 1, y, y + h, COLOR_BTNHIGHLIGHT);
                VLine(dc, end - 2, y, y + h, COLOR_BTNSHADOW);
                VLine(dc, end - 1, y, y + h, COLOR_BTNHIGHLIGHT);
            }
            if (row == 0) continue;
            DockSegments segments;
            // The seam belongs to both rows it separates, so toolbars of either one contribute.
            // Widening each by a pixel makes the line meet the vertical grooves.
            for (ToolBarDef* t : sorted)
                if (t->row == row || t->row == row - 1) {
                    const int x = p.left + t->position;
                    segments.Add(x - 1, x + t->Width() + 1);
                }
            segments.Draw(dc, top ? y - 2 : y + h, p.left, p.right);
        }
    }
    // A copy is moved down by band; freeArea itself has to stay as Layout left it, since the next
    // paint starts from it again.
    RECT free = freeArea;
    if (band > 0) {
        HLine(dc, free.left - 2, free.right + 2, free.top - 2, COLOR_BTNSHADOW);
        HLine(dc, free.left - 2, free.right + 2, free.top - 1, COLOR_BTNHIGHLIGHT);
        FillSysRect(dc, free.left - 2, free.top, free.left, free.top + band, COLOR_BTNFACE);
        FillSysRect(dc, free.right, free.top, free.right + 2, free.top + band, COLOR_BTNFACE);
        free.top += band;
    }
    // Remembered so that InvalidateDock can tell whether a newly requested band differs from the
    // painted one.
    bandHeight = band;
    // The sunken border around the client.
    HLine(dc, free.left - 2, free.right + 2, free.top - 2, COLOR_BTNSHADOW);
    VLine(dc, free.left - 2, free.top - 2, free.bottom + 2, COLOR_BTNSHADOW);
    HLine(dc, free.left - 2, free.right + 2, free.bottom + 1, COLOR_BTNHIGHLIGHT);
    VLine(dc, free.right + 1, free.top - 2, free.bottom + 2, COLOR_BTNHIGHLIGHT);
    HLine(dc, free.left - 1, free.right + 1, free.top - 1, COLOR_WINDOWTEXT);
    VLine(dc, free.left - 1, free.top - 1, free.bottom + 1, COLOR_WINDOWTEXT);
    HLine(dc, free.left - 1, free.right + 1, free.bottom, COLOR_BTNFACE);
    VLine(dc, free.right, free.top - 1, free.bottom + 1, COLOR_BTNFACE);
}

void ToolBarOwner::InvalidateDock(int band) {
    if (band == bandHeight) return;
    Window* w = OwnerWindow();
    const int old = bandHeight;
    // The new height is stored even when there is no window to repaint.
    bandHeight = band;
    if (!w || !w->handle) return;
    // Covers the taller of the two bands: going from 20 to 0 still repaints all 20 rows of pixels
    // that held the old band.
    RECT r{freeArea.left - 2, freeArea.top - 2, freeArea.right + 2, freeArea.top + std::max(old, band)};
    InvalidateRect(w->handle, &r, FALSE);
}

// The binary search needs removedKeys in ascending order. AddRemoved inserts at the sorted place
// and skips duplicates, so DropRemoved has one entry at most to erase.
bool ToolBarOwner::IsRemoved(uint32_t key) const {
    return std::binary_search(removedKeys.begin(), removedKeys.end(), key);
}

void ToolBarOwner::AddRemoved(uint32_t key) {
    auto it = std::lower_bound(removedKeys.begin(), removedKeys.end(), key);
    if (it == removedKeys.end() || *it != key) removedKeys.insert(it, key);
}

void ToolBarOwner::DropRemoved(uint32_t key) {
    auto it = std::lower_bound(removedKeys.begin(), removedKeys.end(), key);
    if (it != removedKeys.end() && *it == key) removedKeys.erase(it);
}

// ---- Pictures ----

ToolBarPict::ToolBarPict(int id_, std::unique_ptr<DisPicture> picture_, uint32_t key_)
    : id(id_), picture(std::move(picture_)), key(key_) {
    // The picture enters itself in the manager's list, so code that creates one needs to keep no
    // pointer. Created without a manager, it is in no list.
    if (gManager) {
        next = gManager->pictures;
        gManager->pictures = this;
    }
}

ToolBarPict::~ToolBarPict() {
    if (!gManager) return;
    for (ToolBarPict** p = &gManager->pictures; *p; p = &(*p)->next)
        if (*p == this) {
            *p = next;
            break;
        }
}

// ---- The manager ----

ToolBars* TheToolBars() { return gManager; }

ToolBars::ToolBars() {
    gManager = this;
    SetToolBarHost(this);
}

// gManager must still be set while the pictures are deleted: their destructors unlink through it,
// and without that the loop would meet a deleted picture again.
ToolBars::~ToolBars() {
    tip.reset();
    while (pictures) delete pictures;
    delete resetTask;
    resetTask = nullptr;
    if (GetToolBarHost() == this) SetToolBarHost(nullptr);
    gManager = nullptr;
}

int ToolBars::IdleReset::Step() {
    // Polls until steps reaches a multiple of 50, then marks the states for refresh. resetTask is
    // cleared before kDelete is returned, so the manager keeps no pointer to the finished task.
    if (++steps % 50) return kPollAgain;
    manager->statesPending = 1;
    manager->resetTask = nullptr;
    return kDelete;
}

// Reads 16-bit command ids, low byte first, up to a zero or the end of the resource: bytes 34 12
// (hex) give 0x1234. An odd last byte is ignored. The position of an id in order is its cell in
// the strip.
void ToolBars::LoadPictureOrder() {
    if (orderLoaded) return;
    // Set before the resource is read, so if reading throws, later calls return at once with an
    // empty order instead of trying again.
    orderLoaded = 1;
    uint32_t size = 0;
    HGLOBAL data = FindResourceData(kOrderId, MAKEINTRESOURCEA(kOrderType), &size);
    const auto* p = static_cast<const uint8_t*>(LockResource(data));
    order.clear();
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        const uint16_t id = uint16_t(p[i] | (p[i + 1] << 8));
        if (!id) break;
        order.push_back(id);
    }
}

DisPicture* ToolBars::Strip() {
    if (!strip) {
        LoadPictureOrder();
        auto made = std::make_unique<DisPicture>(kStripBitmap, std::max<int>(1, int(order.size())));
        made->Load();
        // Stored only after Load has succeeded. If it throws, strip stays empty and the next call
        // makes a new attempt.
        strip = std::move(made);
    }
    return strip.get();
}

// When the strip cannot be had, width and height are left as they came in, so the caller must have
// set them to usable values.
void ToolBars::CellSize(int* width, int* height) {
    try {
        DisPicture* s = Strip();
        *width = s->frameWidth;
        *height = s->height;
    } catch (const Error&) {
        // Without the strip the buttons keep the size of a small picture.
    }
}

int ToolBars::GetButtonSize() {
    DisPicture* s = Strip();
    return s->height + 8;
}

int ToolBars::ButtonWidth() { return A(); }

// Returns the cell of a command in the strip, or -1 if it has none or the order cannot be read.
// DrawToolButton leaves out the picture for a negative cell.
int ToolBars::PictureIndex(int id) {
    try {
        LoadPictureOrder();
    } catch (const Error&) {
        return -1;
    }
    for (size_t i = 0; i < order.size(); ++i)
        if ((order[i] & kToolCommandBits) == (id & kToolCommandBits)) return int(i);
    return -1;
}

// While a modal dialog is open its own toolbars are the active ones. If the dialog is no
// ToolBarOwner the result is null, and the main window's toolbars do not react to the pointer.
ToolBarOwner* ToolBars::ActiveOwner() {
    if (Window* modal = ModalDialog()) return dynamic_cast<ToolBarOwner*>(modal);
    return gMainOwner;
}

void ToolBars::ActivateControl(int id, Window* window) {
    ToolBarOwner* owner = ActiveOwner();
    if (!owner) return;
    ToolBarCtl* control = nullptr;
    for (ToolBarCtl* c = ToolBarCtl::First(); c; c = c->next)
        if (c->id == (id & kToolCommandBits)) {
            control = c;
            break;
        }
    if (!control) return;
    ToolBarDef* toolbar = owner->FindToolbarOf(id);
    if (!toolbar) return;
    // An open list would lie under the tip of its button.
    if (window) CloseTip(true);
    control->Activate(toolbar, window);
}

// Mode 1 delays the refresh through an idle task, and a request that comes while one is waiting
// reuses it. Other modes mark the states at once for the next Step.
void ToolBars::ResetOnIdle(int mode) {
    if (mode != 1) {
        statesPending = 1;
        return;
    }
    if (resetTask) resetTask->flag = 1;
    else resetTask = new IdleReset(this);
}

// Puts a command on the target toolbars. Placeholders with its key turn into the button; failing
// that, and if no button exists yet, one is inserted, unless the key was recorded as removed.
void ToolBars::ReplaceInToolbars(int id, uint32_t key, int menuNumber) {
    ToolBarOwner& owner = TargetToolBarOwner();
    bool found = false, dockedChanged = false;
    for (ToolBarDef* t = owner.toolbars; t; t = t->next) {
        bool changed = false;
        for (size_t i = 0; i < t->items.size(); ++i) {
            const uint16_t item = t->items[i];
            if (item == kToolPlaceholder) {
                const size_t k = t->KeyIndex(i);
                if (k < t->keys.size() && t->keys[k] == key) {
                    // The key is erased together with the change of the item, so the keys of later
                    // placeholders stay matched. k was computed while the item still was a
                    // placeholder.
                    t->keys.erase(t->keys.begin() + long(k));
                    t->items[i] = uint16_t(id);
                    changed = found = true;
                }
            } else if (IsToolCommand(item) && (item & kToolCommandBits) == (id & kToolCommandBits)) {
                found = true;
            }
        }
        if (changed) Refresh(t, &dockedChanged);
    }
    if (!found && !owner.IsRemoved(key)) {
        ToolBarDef* target = nullptr;
        size_t at = 0;
        // The place is sought in three passes over visible toolbars, each run if the one before
        // found nothing: the end of the databases toolbar, then before a placeholder or a command
        // of the same menu, then before the first document command.
        for (ToolBarDef* t = owner.toolbars; t && !target; t = t->next)
            if (t->visible && IsBasesToolbar(t->name)) {
                target = t;
                at = t->items.size();
            }
        const DocumentCommands& docs = GetDocumentCommands();
        for (ToolBarDef* t = owner.toolbars; t && !target; t = t->next) {
            if (!t->visible) continue;
            for (size_t i = 0; i < t->items.size(); ++i) {
                const uint16_t item = t->items[i];
                const bool sameMenu = IsDocumentCommand(item) && docs.menuNumber && docs.menuNumber(item) == menuNumber;
                if (item == kToolPlaceholder || sameMenu) {
                    target = t;
                    at = i;
                    break;
                }
            }
        }
        for (ToolBarDef* t = owner.toolbars; t && !target; t = t->next) {
            if (!t->visible) continue;
            for (size_t i = 0; i < t->items.size(); ++i)
                if (IsToolCommand(t->items[i]) && IsDocumentCommand(t->items[i] & kToolCommandBits)) {
                    target = t;
                    at = i;
                    break;
                }
        }
        if (target) {
            target->Insert(at, uint16_t(id));
            Refresh(target, &dockedChanged);
        }
    }
    // Docked changes matter on screen when the list belongs to the main window; the saved toolbars
    // are changed without a layout.
    if (dockedChanged && &owner == gMainOwner) RelayoutMain();
}

// Turns each button of the command into a placeholder with the given key, which lets
// ReplaceInToolbars with the same key bring it back to the same spot.
void ToolBars::ParkCommand(int id, uint32_t key) {
    if (!gMainOwner) return;
    bool dockedChanged = false;
    for (ToolBarDef* t = gMainOwner->toolbars; t; t = t->next) {
        if (!t->Holds(id)) continue;
        // The keys are rebuilt in the order of the items. Parking command 40 with key 5 in
        // {placeholder, 40, placeholder} with keys 7, 9 gives keys 7, 5, 9. A placeholder that had
        // no key gets 0.
        std::vector<uint32_t> keys;
        size_t k = 0;
        for (uint16_t& item : t->items) {
            if (item == kToolPlaceholder) {
                keys.push_back(k < t->keys.size() ? t->keys[k] : 0);
                ++k;
            } else if (IsToolCommand(item) && (item & kToolCommandBits) == (id & kToolCommandBits)) {
                item = kToolPlaceholder;
                keys.push_back(key);
            }
        }
        t->keys = std::move(keys);
        if (hotWindow && hotWindow == t->window.get()) hotWindow = nullptr;
        Refresh(t, &dockedChanged);
    }
    if (dockedChanged) RelayoutMain();
}

void ToolBars::AddPicture(HBITMAP bitmap, int id, uint32_t key) {
    // Removing the earlier picture first keeps one entry per id. The new object is then held by
    // the manager's list, which its constructor joins.
    RemovePicture(id);
    new ToolBarPict(id, std::make_unique<DisPicture>(bitmap, 1, Owned::Yes), key);
}

// Leaves an entry without a picture for the id, with the id itself as its key.
void ToolBars::ResetPicture(int id) {
    RemovePicture(id);
    new ToolBarPict(id, nullptr, uint32_t(id));
}

void ToolBars::RemovePicture(int id) {
    for (ToolBarPict* p = pictures; p;) {
        // The successor is read before the delete, as the picture may be gone afterwards.
        ToolBarPict* next = p->next;
        if (p->id == id) delete p;
        p = next;
    }
}

ToolBarPict* ToolBars::FindPicture(int id) {
    for (ToolBarPict* p = pictures; p; p = p->next)
        if (p->id == id) return p;
    return nullptr;
}

void ToolBars::PurgePictures() {
    for (ToolBarPict* p = pictures; p;) {
        ToolBarPict* next = p->next;
        if (!ToolBarCtl::Find(p->id)) delete p;
        p = next;
    }
}

void ToolBars::PlaceControls() {
    // The ids are collected first, so the list of controls is not being walked while pictures and
    // toolbars change.
    std::vector<int> ids;
    for (ToolBarCtl* c = ToolBarCtl::First(); c; c = c->next)
        if (c->id > 15) ids.push_back(c->id);
    for (int id : ids) {
        ResetPicture(id);
        // The id serves as the key, as it does in ControlGone, so a control that comes back takes
        // the placeholder it left behind.
        ReplaceInToolbars(id, uint32_t(id), 2);
    }
}

// Cuts the ties to a control that is going away. A window that still has it pressed must forget
// the pointer and the index, in the main and the saved toolbars alike, before its buttons are
// parked.
void ToolBars::ControlGone(ToolBarCtl& control) {
    for (ToolBarOwner* owner : {gMainOwner, &GetSavedToolBars()}) {
        if (!owner) continue;
        for (ToolBarDef* t = owner->toolbars; t; t = t->next)
            if (t->window && t->window->pressedControl == &control) {
                t->window->pressedControl = nullptr;
                t->window->pressedIndex = -1;
            }
    }
    ParkCommand(control.id, uint32_t(control.id));
    RemovePicture(control.id);
}

void ToolBars::ClearHot() {
    // The repaint has to be requested before the fields are cleared, because it needs the window
    // and index of the button that was hot.
    if (hotWindow && hotWindow->handle && hotIndex >= 0) hotWindow->InvalidateButton(hotIndex);
    hotWindow = nullptr;
    hotIndex = -1;
}

// With keyPressed the button stays remembered and its tip stays off until the pointer goes to
// another button or leaves. Otherwise the button is forgotten, so a pointer still resting on it
// starts a new wait of one second.
void ToolBars::CloseTip(bool keyPressed) {
    tip.reset();
    if (keyPressed) tipDue = kNeverDue;
    else tipBar = nullptr;
}

void ToolBars::UpdateAllStates() {
    ToolBarOwner* owner = ActiveOwner();
    if (!owner) return;
    for (ToolBarDef* t = owner->toolbars; t; t = t->next)
        if (t->window && t->window->handle) t->window->UpdateStates();
}

// Follows the pointer for the hot button and the tip. A toolbar counts only if it belongs to the
// active owner; elsewhere the hot state and the remembered tip button are cleared.
void ToolBars::TrackPointer() {
    MDIframe* main = Shell().MainWindow();
    if (!AppActive() || !main || !main->handle || IsCustomizingToolbars()) {
        ClearHot();
        return;
    }
    POINT p;
    GetCursorPos(&p);
    ToolBarWnd* bar = dynamic_cast<ToolBarWnd*>(Window::FromHandle(WindowFromPoint(p)));
    ToolBarOwner* active = ActiveOwner();
    int index = -1;
    if (!bar || bar->toolbar->owner != active) {
        ClearHot();
        tipBar = nullptr;
        tipDue = 0;
        bar = nullptr;
    } else {
        if (hotWindow && hotWindow != bar) ClearHot();
        POINT c = p;
        ScreenToClient(bar->handle, &c);
        index = bar->HitTest(c.x, c.y, 1);
        if (index < 0) {
            ClearHot();
            tipBar = nullptr;
            tipDue = 0;
        } else {
            if (hotWindow == bar && hotIndex != index) ClearHot();
            if (!hotWindow) {
                hotWindow = bar;
                hotIndex = index;
                bar->InvalidateButton(index);
            }
            // The wait starts when the pointer reaches a different button, not on each call, or it
            // would never run out.
            if (tipBar != bar->toolbar || tipIndex != index) {
                tipBar = bar->toolbar;
                tipIndex = index;
                tipDue = GetTickCount() + 1000;
                StartFrameTimer(1000);
            }
        }
    }
    // An open tip survives only while the pointer is on the very button it was made for.
    if (tip && !(bar && tipBar == bar->toolbar && tipIndex == index)) {
        tip.reset();
        if (!bar || index < 0) tipBar = nullptr;
    }
    // The signed difference keeps the test right when the tick count wraps: now 0xFFFFFF00 and due
    // 0x100 give a negative value, so not yet due. The index is checked again because the items
    // may have changed during the wait.
    if (tipBar && !tip && tipDue != kNeverDue && int32_t(GetTickCount() - tipDue) >= 0 && tipIndex >= 0 &&
        size_t(tipIndex) < tipBar->items.size()) {
        const int id = tipBar->items[size_t(tipIndex)] & kToolCommandBits;
        // The tip text is the string resource numbered 1000 above the command; without text no tip
        // appears.
        const char* text = LoadResString(id + 1000);
        Window* ownerWindow = tipBar->owner->OwnerWindow();
        if (text && text[0] && ownerWindow && ownerWindow->handle) {
            const std::string copy = text;
            tip = std::make_unique<ToolTipWnd>(ownerWindow, copy.c_str(), p);
        }
    }
}

int ToolBars::Step() {
    TrackPointer();
    // While no window of this thread has the focus the request stays pending and is taken up by a
    // later Step.
    if (statesPending && GetFocus()) {
        UpdateAllStates();
        statesPending = 0;
    }
    return 0;
}

// ---- Tool tips ----

POINT ToolTipWnd::Place(POINT p, int w, int h, int sw, int sh) {
    POINT at{p.x + 10, p.y + 20};
    // Near the bottom the tip goes above the pointer, not further down.
    if (at.y + h + 4 > sh) at.y = p.y - h - 10;
    // At the right edge the tip is moved left to fit whole: with sw = 1024, pointer x = 1000 and w
    // = 100 it starts at 1024 - 108 - 2 = 914.
    if (p.x + w + 20 > sw) at.x = sw - (w + 8) - 2;
    return at;
}

ToolTipWnd::ToolTipWnd(Window* owner, const char* text_, POINT pointer)
    : ChildWindow(nullptr, 0, 0), parent(owner->handle) {
    // Menu accelerator marks are taken out before measuring, so the width fits what Paint draws.
    // text points into tipText, which therefore must not change afterwards.
    for (const char* s = text_; *s; ++s)
        if (*s != '&') tipText += *s;
    style = WS_POPUP | WS_BORDER;
    text = tipText.c_str();
    SIZE extent{0, 0};
    {
        WindowDC dc(nullptr, nullptr);
        // The text is measured with the font that Paint uses; the two must stay the same or the
        // window would not fit the text.
        HGDIOBJ old = SelectObject(dc.dc, GetStockObject(DEFAULT_GUI_FONT));
        GetTextExtentPoint32A(dc.dc, tipText.c_str(), int(tipText.size()), &extent);
        SelectObject(dc.dc, old);
    }
    const POINT at = Place(pointer, extent.cx, extent.cy, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    CreateHandle(WS_EX_TOOLWINDOW, RECT{at.x, at.y, extent.cx + 10, extent.cy + 6}, parent, nullptr);
    AddMessageHook(this);
    ShowWindow(handle, SW_SHOWNOACTIVATE);
}

// PreTranslate may have removed the hook already, so RemoveMessageHook must accept a tip that is
// no longer hooked.
ToolTipWnd::~ToolTipWnd() { RemoveMessageHook(this); }

void ToolTipWnd::Paint(HDC dc, const RECT&) {
    RECT r;
    GetClientRect(handle, &r);
    FillRect(dc, &r, SysColorBrush(COLOR_INFOBK).handle);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    DrawTextA(dc, tipText.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
}

// Watches messages through the hook and returns 0 on every path, so none is swallowed. It hides
// the window and posts to the parent but does not delete the tip, which the manager owns and whose
// method is still running.
int ToolTipWnd::PreTranslate(MSG* msg, int*, int fromHook) {
    if (!fromHook || !handle || !IsWindowVisible(handle)) return 0;
    switch (msg->message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: {
        POINT p;
        GetCursorPos(&p);
        auto* bar = dynamic_cast<ToolBarWnd*>(Window::FromHandle(WindowFromPoint(p)));
        if (bar && gManager) {
            ScreenToClient(bar->handle, &p);
            // Mouse messages over the tip's own button leave it open. HitTest is called with the
            // same last argument as in TrackPointer, so both agree on the button.
            if (gManager->tipBar == bar->toolbar && gManager->tipIndex == bar->HitTest(p.x, p.y, 1)) return 0;
        }
        RemoveMessageHook(this);
        ShowWindow(handle, SW_HIDE);
        PostMessageA(parent, kToolTipGone, 0, 0);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        RemoveMessageHook(this);
        ShowWindow(handle, SW_HIDE);
        PostMessageA(parent, kToolTipKey, 0, 0);
        return 0;
    default: return 0;
    }
}

// ---- The button face ----

void DrawToolButton(HDC dc, const RECT& rect, DisPicture* picture, int cell, int state, int) {
    RECT r = rect;
    // Draws a frame one pixel wide just inside the current r. A colour of -1 leaves that pair of
    // sides out; r itself is shrunk by the code that follows.
    auto ring = [&](int topLeft, int bottomRight) {
        if (topLeft >= 0) {
            HLine(dc, r.left, r.right, r.top, topLeft);
            VLine(dc, r.left, r.top, r.bottom, topLeft);
        }
        if (bottomRight >= 0) {
            HLine(dc, r.left, r.right, r.bottom - 1, bottomRight);
            VLine(dc, r.right - 1, r.top, r.bottom, bottomRight);
        }
    };
    // Pressed and checked buttons look sunken. The inner shadow lies on the left and top sides
    // alone, so just those two are cut from the face; the raised look below does the same on the
    // right and bottom.
    if (state == 1 || state == kToolCheckedItem) {
        ring(COLOR_BTNFACE, COLOR_BTNHIGHLIGHT);
        InflateRect(&r, -1, -1);
        ring(COLOR_BTNSHADOW, -1);
        r.left++;
        r.top++;
    } else if (state == 0x8000) {
        ring(COLOR_BTNHIGHLIGHT, COLOR_BTNFACE);
        InflateRect(&r, -1, -1);
        ring(-1, COLOR_BTNSHADOW);
        r.right--;
        r.bottom--;
    } else {
        // A flat button still paints its ring in the face colour, which wipes the edges left from
        // a raised or sunken state.
        ring(COLOR_BTNFACE, COLOR_BTNFACE);
        InflateRect(&r, -1, -1);
    }
    if (state == kToolCheckedItem) {
        ring(COLOR_BTNHIGHLIGHT, COLOR_BTNHIGHLIGHT);
        RECT inner = r;
        InflateRect(&inner, -1, -1);
        // The text and background colours are set for the checker fill and put back afterwards, so
        // the caller's device context keeps its own.
        const COLORREF text = SetTextColor(dc, GetSysColor(COLOR_BTNFACE));
        const COLORREF back = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        FillRect(dc, &inner, CheckerBrush().handle);
        SetTextColor(dc, text);
        SetBkColor(dc, back);
    } else {
        FillRect(dc, &r, SysColorBrush(COLOR_BTNFACE).handle);
    }
    if (picture && cell >= 0)
        picture->Draw(dc, r, cell, kAlignCentre | kAlignMiddle | (state == kToolDisabled ? kDisabledLook : 0));
}
