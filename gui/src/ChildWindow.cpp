// Controls and panes: child windows that are also child objects of their
// owner, with Enter-as-Tab, a remembered placement and scroll bars on the
// scale 0-1000 that the owner may show in its place.
#include "gui/MessageLoop.h"
#include "gui/Window.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/scrollbars.h"

namespace {

// Gives child windows their shared behaviour: a window is created at its remembered placement, Tab
// and focus notices go up to the owner, and scroll bar state is held apart from the system's bars.
// ShowBar, SetBarPos and SetBarPage record a change first, then offer it to the owner through
// Notify, and touch the system bar only when the owner answers 0. Positions and pages are kept
// while a bar is hidden, so that ShowBar can apply them once it appears.
constexpr int kScale = 1000;
// Owner notices of the bars: show, position, page; the vertical one is the
// horizontal one + 1.
constexpr int kNoticeShow = 11000, kNoticePos = 11002, kNoticePage = 11004;

}  // namespace

ChildWindow::ChildWindow(Window* owner_, DWORD style_, int id)
    : Window(nullptr, "", style_ | WS_CHILD | WS_VISIBLE), ChildObject(owner_, id) {}

ChildWindow::~ChildWindow() { CancelDeferredLayout(this); }

void ChildWindow::AfterStart() {}
void ChildWindow::SaveDesktop(int) {}
int ChildWindow::OnClicked() { return 0; }
void ChildWindow::OnDoubleClicked() {}

// Maps both screen corners into the parent's client coordinates. A window at (150, 120)-(250, 160)
// whose parent's client area starts at (100, 100) is kept as x 50, y 20, width 100, height 40.
// Without a handle the earlier values stay.
void ChildWindow::RememberPlacement() {
    if (!handle) return;
    RECT r;
    GetWindowRect(handle, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, GetParent(handle), corners, 2);
    placeX = corners[0].x;
    placeY = corners[0].y;
    placeWidth = corners[1].x - corners[0].x;
    placeHeight = corners[1].y - corners[0].y;
}

RECT ChildWindow::GetPlacement() const { return RECT{placeX, placeY, placeX + placeWidth, placeY + placeHeight}; }

LRESULT ChildWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE:
        // The iconic rectangle of a minimized window must not replace the real placement.
        if (wParam != SIZE_MINIMIZED) RememberPlacement();
        break;
    case WM_MOVE: RememberPlacement(); break;
    // 0x80 is DLGC_WANTCHARS and 0x04 is DLGC_WANTALLKEYS. Dialog::WantsAllKeys tests the latter,
    // so Enter and Escape typed here do not press the dialog's buttons.
    case WM_GETDLGCODE: return 0x84;  // DLGC_WANTARROWS | DLGC_WANTCHARS
    case WM_COMMAND:
        // Matched by the whole handle, never by its low 16 bits.
        if (reinterpret_cast<HWND>(lParam) == handle && handle) OnNotify(HIWORD(wParam));
        break;
    default: break;
    }
    return Window::HandleMessage(msg, wParam, lParam);
}

// Ignores both arguments and uses the remembered placement and the owner. The last two members of
// the rectangle given to CreateHandle hold width and height, unlike GetPlacement, which returns
// right and bottom edges. For a child window the menu argument carries the control id.
void ChildWindow::Create(const RECT&, HWND) {
    const HWND parent = owner ? owner->handle : nullptr;
    CreateHandle(0, RECT{placeX, placeY, placeWidth, placeHeight}, parent,
                 reinterpret_cast<HMENU>(static_cast<intptr_t>(controlId)));
}

void ChildWindow::OnCreate() {
    Window::OnCreate();
    RememberPlacement();
}

void ChildWindow::OnSetFocus() {
    if (owner) owner->OnChildFocus(handle);
}

// Passes on this window's own handle instead of the inner one, so the owner hears of its direct
// child.
void ChildWindow::OnChildFocus(HWND) {
    if (owner) owner->OnChildFocus(handle);
}

int ChildWindow::HelpTopic(POINT* point) {
    if (helpTopic) return helpTopic;
    return owner ? owner->HelpTopic(point) : 0;
}

// The owner moves the focus. Tab is cleared even without an owner, while other keys stay in *key
// for the caller.
void ChildWindow::OnKeyDown(unsigned* key) {
    if (*key != VK_TAB) return;
    if (owner) owner->OnKeyDown(key);
    *key = 0;
}

void ChildWindow::OnChar(unsigned* key) {
    if (*key == VK_TAB) *key = 0;
}

int ChildWindow::PreTranslate(MSG* msg, int* handled, int fromHook) {
    // The key is rewritten in the message itself before the base class sees it, for press, release
    // and character alike. A Return character left over would be taken by Dialog::PreTranslate as
    // OK.
    if (enterAsTab && msg->wParam == VK_RETURN &&
        (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR))
        msg->wParam = VK_TAB;
    return Window::PreTranslate(msg, handled, fromHook);
}

const char* ChildWindow::TemplateClass(DLGITEMTEMPLATE* item) {
    // Takes over the template's style because ShowChild(kShowAsStyle) later reads WS_VISIBLE from
    // it.
    style = item->style;
    return ClassName();
}

int ChildWindow::ScrollBars() { return static_cast<int>(scrollFlags & (kHorzShown | kVertShown)); }
void ChildWindow::GetMinMaxInfo(int*, int*, int*, int*) {}
intptr_t ChildWindow::Notify(int code, intptr_t a, intptr_t b) { return Window::Notify(code, a, b); }
Window* ChildWindow::GetWindow() { return this; }

void ChildWindow::MoveChild(const RECT& rect) {
    if (!handle) Show(0);
    MoveWindow(handle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

int ChildWindow::FocusChild() {
    if (!handle) return 0;
    ::SetFocus(handle);
    return 1;
}

void ChildWindow::ShowChild(int cmdShow) {
    if (cmdShow == kShowAsStyle) cmdShow = (style & WS_VISIBLE) ? SW_SHOW : SW_HIDE;
    Show(cmdShow);
}

// --- Scroll bars ---

void ChildWindow::ShowBar(int bar, int show) {
    const bool vert = bar == SB_VERT;
    const uint32_t shownBit = vert ? kVertShown : kHorzShown;
    // A forced mode outranks the caller, and kForceShown wins if both bits are set. Under
    // kForceHidden alone, ShowBar(SB_VERT, 1) gives want 0.
    const int want = (scrollFlags & kForceShown) ? 1 : (scrollFlags & kForceHidden) ? 0 : (show != 0);
    if (((scrollFlags & shownBit) != 0) == (want != 0)) return;
    scrollFlags = want ? (scrollFlags | shownBit) : (scrollFlags & ~shownBit);
    const int v = vert ? 1 : 0;
    const intptr_t self = reinterpret_cast<intptr_t>(handle);
    // A nonzero answer means that the owner shows the bar. It then gets position and page too,
    // since changes made while the bar was hidden were not reported. For the vertical bar the
    // codes are 11001, 11003 and 11005.
    if (owner && owner->Notify(kNoticeShow + v, self, want)) {
        if (want) {
            owner->Notify(kNoticePos + v, self, vert ? vertPos : horzPos);
            owner->Notify(kNoticePage + v, self, vert ? vertPage : horzPage);
        }
        return;
    }
    if (!handle) return;
    const uint32_t rangeBit = vert ? kVertRangeSet : kHorzRangeSet;
    // The range is set once, at the first showing, because positions here run from 0 to 1000.
    if (want && !(scrollFlags & rangeBit)) {
        SetScrollRange(handle, bar, 0, kScale, FALSE);
        scrollFlags |= rangeBit;
    }
    ShowScrollBar(handle, bar, want);
    if (want) {
        SetScrollPos(handle, bar, vert ? vertPos : horzPos, TRUE);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_PAGE;
        info.nPage = static_cast<UINT>(vert ? vertPage : horzPage);
        SetScrollInfo(handle, bar, &info, TRUE);
    }
}

void ChildWindow::SetBarPos(int bar, int pos) {
    const bool vert = bar == SB_VERT;
    int& held = vert ? vertPos : horzPos;
    if (held == pos) return;
    held = pos;
    if (!(scrollFlags & (vert ? kVertShown : kHorzShown))) return;
    if (owner && owner->Notify(kNoticePos + (vert ? 1 : 0), reinterpret_cast<intptr_t>(handle), pos)) return;
    // The thumb's travel shrinks by its page, so the position is scaled to what is left: position
    // 500 with page 200 gives MulDiv(500, 800, 1000) = 400. The owner was given the unscaled 500.
    const int page = vert ? vertPage : horzPage;
    if (handle) SetScrollPos(handle, bar, MulDiv(pos, kScale - page, kScale), TRUE);
}

void ChildWindow::SetBarPage(int bar, int page) {
    const bool vert = bar == SB_VERT;
    int& held = vert ? vertPage : horzPage;
    if (held == page) return;
    held = page;
    if (!(scrollFlags & (vert ? kVertShown : kHorzShown))) return;
    if (owner && owner->Notify(kNoticePage + (vert ? 1 : 0), reinterpret_cast<intptr_t>(handle), page)) return;
    if (!handle) return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE;
    info.nPage = static_cast<UINT>(page);
    SetScrollInfo(handle, bar, &info, TRUE);
}

void ChildWindow::ShowHorzScroll(int show) { ShowBar(SB_HORZ, show); }
void ChildWindow::ShowVertScroll(int show) { ShowBar(SB_VERT, show); }
void ChildWindow::SetHorzPos(int pos) { SetBarPos(SB_HORZ, pos); }
void ChildWindow::SetVertPos(int pos) { SetBarPos(SB_VERT, pos); }
void ChildWindow::SetHorzPage(int page) { SetBarPage(SB_HORZ, page); }
void ChildWindow::SetVertPage(int page) { SetBarPage(SB_VERT, page); }

// Replaces the force bits and runs ShowBar with each bar's present state, so a forced mode works
// at once. Lifting the force changes nothing by itself: a bar that was forced on stays until the
// next call that hides it.
void ChildWindow::SetScrollMode(uint32_t flags) {
    scrollFlags = (scrollFlags & ~(kForceHidden | kForceShown)) | (flags & (kForceHidden | kForceShown));
    ShowBar(SB_HORZ, (scrollFlags & kHorzShown) != 0);
    ShowBar(SB_VERT, (scrollFlags & kVertShown) != 0);
}
