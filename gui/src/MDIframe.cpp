// MDIframe, the base of the main frame: an MDI client laid out between the status bar, docked toolbars and the
// small-caption font, closing all children on request.
#include "gui/MDIframe.h"

#include <vector>

#include "core/Error.h"
#include "gui/DocWindowServices.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MenuCfg.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/SysFont.h"
#include "platform/fonts.h"
#include "platform/sysmetrics.h"
#include "platform/input.h"
#include "platform/menus.h"
#include "platform/modules.h"
#include "platform/paint.h"

namespace {

constexpr int32_t kErrCreateWindow = 685;
constexpr WPARAM kClientTakeFocus = 0xFF00;  // posted to the client when the frame gets the focus

// Takes a snapshot of the client's direct children in Z order, so callers can act on each one
// without following a sibling chain that may change under them. A null client gives an empty list.
std::vector<HWND> MdiChildren(HWND client) {
    std::vector<HWND> children;
    if (!client) return children;
    for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
    return children;
}

}  // namespace

LRESULT MDIClient::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && wParam == kClientTakeFocus) {
        // While a modal dialog runs the request is swallowed, so the focus stays with the dialog.
        if (!ModalDialog()) ::SetFocus(handle);
        return 0;
    }
    return Window::HandleMessage(msg, wParam, lParam);
}

LRESULT MDIframe::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!handle) ThrowError(kErrInternal, 0, "DefaultProc");
    return DefFrameProcA(handle, client.handle, msg, wParam, lParam);
}

void MDIframe::Create(const RECT& rect, HWND parent) {
    HMENU menu = frameMenu ? frameMenu->GetHandle() : nullptr;
    const char* className = ClassName();
    // The last two members of rect are passed on as width and height, not as a corner: {10, 20,
    // 640, 480} asks for a 640 by 480 window at (10, 20).
    HWND hwnd = CreateWindowExA(WS_EX_APPWINDOW, className, text ? text : "", style, rect.left, rect.top, rect.right,
                                rect.bottom, parent, menu, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) ThrowError(kErrCreateWindow, 0, className);
    Attach(hwnd);
}

void MDIframe::OnCreate() {
    created = 1;
    Window::OnCreate();
    if (!client.handle) {
        // The shell may make the client itself; else an empty one is made here.
        CLIENTCREATESTRUCT ccs{nullptr, kFirstChildId};
        // Made with no size at all; the LayoutClient call at the end of this method gives it its
        // real place.
        HWND hwnd = CreateWindowExA(0, WC_MDICLIENTA, "", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, handle, nullptr,
                                    GetModuleHandleA(nullptr), &ccs);
        if (!hwnd) ThrowError(kErrCreateWindow, 0, WC_MDICLIENTA);
        client.Attach(hwnd);
    }
    ShowWindow(client.handle, SW_SHOW);
    LayoutClient();
}

void MDIframe::OnSetFocus() {
    // Posted rather than sent, so the focus change under way finishes before
    // MDIClient::HandleMessage moves the focus again.
    if (client.handle) PostMessageA(client.handle, WM_COMMAND, kClientTakeFocus, 0);
}

void MDIframe::LayoutClient() {
    // A minimised frame has no client area worth dividing; restoring it brings a new WM_SIZE.
    if (!handle || IsIconic(handle)) return;
    RECT rc;
    GetClientRect(handle, &rc);
    if (statusBar && statusBar->handle) {
        RECT bar;
        GetWindowRect(statusBar->handle, &bar);
        const int height = bar.bottom - bar.top;
        // The bar keeps its height and takes the bottom strip. With a client area 600 high and a
        // bar of 20, rc.bottom becomes 580, which is both the bar's top and the lower limit for
        // what follows.
        rc.bottom -= height;
        MoveWindow(statusBar->handle, rc.left, rc.bottom, rc.right - rc.left, height, TRUE);
    }
    // Order matters: the status bar is taken off rc before the toolbars are placed, and the MDI
    // client comes last, filling whatever rc then holds.
    Shell().PlaceToolBars(*this, rc);
    if (client.handle) MoveWindow(client.handle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, FALSE);
}

void MDIframe::OnResize() {
    RedrawLock lock(this);
    LayoutClient();
}

int MDIframe::PreTranslate(MSG* msg, int* handled, int fromHook) {
    // MDI keys such as Ctrl+F4 and Ctrl+F6 are tried first; when one matches, the message is used
    // up and handled stays untouched.
    if (client.handle && TranslateMDISysAccel(client.handle, msg)) return 1;
    return Window::PreTranslate(msg, handled, fromHook);
}

// Returns 0 at the first child that refuses and 1 when none does, which includes a frame without
// children. Child windows that have no Window object get no say.
int MDIframe::QueryCloseAll() {
    // Collected first, in Z order: a child asked may close others.
    for (HWND child : MdiChildren(client.handle)) {
        if (!IsWindow(child)) continue;
        Window* w = FromHandle(child);
        if (w && !w->Notify(kMayClose, 0, 0)) return 0;
    }
    return 1;
}

MDIframe::~MDIframe() {
    if (captionFont) DeleteObject(captionFont);
}

// Font and height are made together on first use and kept until OnStyleChanged drops them. The
// frame owns the font, so a caller must neither delete it nor hold it across a style change.
HFONT MDIframe::SmallCaptionFont() {
    if (captionFont) return captionFont;
    LOGFONTA lf{};
    SysFont* style = DisplayStyles().Style(2);
    if (style && style->logFont) lf = *style->logFont;
    else GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    // A positive height asks for a cell height: a caption of 23 gives 23 / 2 + 2 = 13. Width 0
    // lets GDI choose the matching width.
    lf.lfHeight = GetSystemMetrics(SM_CYCAPTION) / 2 + 2;
    lf.lfWidth = 0;
    captionFont = CreateFontIndirectA(&lf);
    WindowDC dc(nullptr, captionFont);
    SIZE s{0, 0};
    // The height is measured because the font GDI finds may not have exactly the height asked for.
    GetTextExtentPoint32A(dc.dc, "A", 1, &s);
    captionHeight = s.cy;
    return captionFont;
}

int MDIframe::SmallCaptionHeight() {
    // Called for its side effect: captionHeight is filled in only when the font is made.
    SmallCaptionFont();
    return captionHeight;
}

void MDIframe::OnStyleChanged(int code, intptr_t number) {
    if (code == 1001 && number == 2 && styleObject) {
        DeleteObject(styleObject);
        styleObject = nullptr;
    }
    // The font is derived from display style 2, so a change of that style makes it stale. The next
    // SmallCaptionFont call builds it again.
    if (code == 1001 && number == 2 && captionFont) {
        DeleteObject(captionFont);
        captionFont = nullptr;
        captionHeight = 0;
    }
    Window::OnStyleChanged(code, number);
}

LRESULT MDIframe::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY:
        // Windows destroys a menu still attached to a dying window. Detaching it first leaves the
        // handle to the menu object, whose destructor destroys it.
        if (frameMenu && GetMenu(handle)) SetMenu(handle, nullptr);
        PostQuitMessage(0);
        break;
    case WM_SIZE: {
        LRESULT r;
        {
            // The inner scope ends the lock before the children are invalidated below.
            RedrawLock lock(this);
            r = Window::HandleMessage(msg, wParam, lParam);
        }
        for (HWND child : MdiChildren(client.handle)) InvalidateRect(child, nullptr, FALSE);
        return r;
    }
    case WM_CLOSE:
        // Returning 0 here keeps the frame open. SetClosing comes only after the children have
        // agreed, so a refusal leaves the shell's state as it was.
        if (!QueryCloseAll()) return 0;
        Shell().SetClosing();
        break;
    case WM_QUERYENDSESSION: return QueryCloseAll();
    case WM_ERASEBKGND:
        if (IsIconic(handle)) return DefaultProc(WM_ICONERASEBKGND, wParam, lParam);
        return 1;
    case WM_ACTIVATEAPP:
        SetAppActive(static_cast<int>(wParam));
        appActive = wParam != 0;
        // When the program comes back to the front, the focus belongs to the running modal dialog
        // and not to the frame behind it.
        if (wParam && ModalDialog() && ModalDialog()->handle) ::SetFocus(ModalDialog()->handle);
        break;
    case WM_SETCURSOR:
        // A zero mouse message in the high word means that a menu has just been entered, so the
        // help cursor covers menus as well.
        if (HelpMode() && (LOWORD(lParam) == HTCLIENT || LOWORD(lParam) == HTMENU || HIWORD(lParam) == 0)) {
            HCURSOR help = LoadCursorA(nullptr, IDC_HELP);
            SetCursor(help ? help : LoadCursorA(nullptr, IDC_ARROW));
            return 1;
        }
        break;
    case WM_SYSCOLORCHANGE:
    case WM_WININICHANGE:
    case WM_FONTCHANGE: NotifySysObjects(static_cast<int>(msg)); break;
    case WM_MOUSEACTIVATE:
        if (ActivateModalDialog(handle)) {
            MessageBeep(0);
            return MA_NOACTIVATEANDEAT;
        }
        break;
    case WM_NCHITTEST:
        if (!IsZoomed(handle) && statusBar && statusBar->handle) {
            RECT frame, bar;
            GetWindowRect(handle, &frame);
            GetWindowRect(statusBar->handle, &bar);
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            // The grip is as wide as a vertical scroll bar and as high as the status bar, in
            // screen coordinates. With the frame ending at (1000, 700), a scroll bar of 17 and a
            // bar of 20, it covers x 983 to 999 and y 680 to 699.
            if (x >= frame.right - GetSystemMetrics(SM_CXVSCROLL) && x < frame.right &&
                y >= frame.bottom - (bar.bottom - bar.top) && y < frame.bottom)
                return HTBOTTOMRIGHT;  // the size grip
        }
        return DefaultProc(msg, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
        // The system-menu icon of a maximised MDI child, shown as the first
        // (bitmap) item of the menu bar, closes that child.
        if (wParam == HTMENU && frameMenu) {
            RECT frame;
            GetWindowRect(handle, &frame);
            const int x = GET_X_LPARAM(lParam) - frame.left;
            HMENU bar = GetMenu(handle);
            // A bitmap at position 0 tells the child's icon from an ordinary first popup, which
            // would also lie within this distance of the left edge.
            if (bar && x >= 0 && x <= GetSystemMetrics(SM_CXSIZE) && (GetMenuState(bar, 0, MF_BYPOSITION) & MF_BITMAP)) {
                if (HWND active = reinterpret_cast<HWND>(SendMessageA(client.handle, WM_MDIGETACTIVE, 0, 0)))
                    PostMessageA(active, WM_CLOSE, 0, 0);
                return 0;
            }
        }
        break;
    case WM_TIMER:
        if (wParam == kFrameTimer) {
            // A Windows timer repeats until killed, so the first tick stops it and makes it a
            // one-shot. Clearing timerRunning tells StartFrameTimer that nothing is pending.
            KillTimer(handle, kFrameTimer);
            timerRunning = 0;
        }
        break;
    case WM_ENTERIDLE:
        if (wParam == MSGF_DIALOGBOX && lParam) SendMessageA(reinterpret_cast<HWND>(lParam), WM_ENTERIDLE, 0, 0);
        break;
    case WM_MDIDESTROY:
    case WM_MDIGETACTIVE: return client.handle ? client.HandleMessage(msg, wParam, lParam) : 0;
    case WM_PALETTECHANGED:
        // Realizing a palette itself causes this message; ignoring the frame's own one keeps the
        // two from triggering each other without end.
        if (reinterpret_cast<HWND>(wParam) == handle) break;
        [[fallthrough]];
    case WM_QUERYNEWPALETTE: {
        if (!client.handle) return 0;
        HWND active = reinterpret_cast<HWND>(client.HandleMessage(WM_MDIGETACTIVE, 0, 0));
        auto* palette = dynamic_cast<PaletteHandler*>(FromHandle(active));
        if (!palette) return 0;
        const int realized = palette->Realize();
        if (realized) InvalidateRect(handle, nullptr, FALSE);
        return realized;
    }
    default: break;
    }
    return Window::HandleMessage(msg, wParam, lParam);
}

void StartFrameTimer(UINT delay) {
    MDIframe* frame = Shell().MainWindow();
    if (!frame || !frame->handle) return;
    // A pending timer is stopped first, so each call starts the full delay anew.
    if (frame->timerRunning) KillTimer(frame->handle, MDIframe::kFrameTimer);
    SetTimer(frame->handle, MDIframe::kFrameTimer, delay, nullptr);
    frame->timerRunning = 1;
}

// --- Palettes of windows that show pictures ---

int LayoutSuspended = 0;

int PaletteHandler::Realize() {
    if (!palette) return 0;
    MDIframe* frame = Shell().MainWindow();
    HWND where = frame && frame->handle ? frame->handle : nullptr;
    HDC dc = GetDC(where);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    const UINT changed = RealizePalette(dc);
    // A nonzero count means that palette entries were mapped anew, so pixels already drawn may
    // show wrong colours and the windows below are told.
    if (changed && window && window->handle) {
        // The handles are collected before anyone is notified, since a notified window may create
        // or destroy others. Unlike MdiChildren, the enumeration also reaches grandchildren.
        std::vector<HWND> children;
        EnumChildWindows(
            window->handle,
            [](HWND child, LPARAM list) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&children));
        for (HWND child : children)
            if (Window* w = Window::FromHandle(child)) w->Notify(25648, 0, 0);
    }
    // The old palette goes back in before the release, so that the DC no longer holds this one.
    SelectPalette(dc, old, FALSE);
    ReleaseDC(where, dc);
    return changed ? 1 : 0;
}
