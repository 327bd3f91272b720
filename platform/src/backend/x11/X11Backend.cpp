// The X11 backend: one X window per visible top-level window, showing the
// window's backing bitmap, and X input turned into the window manager's
// input events.
//
// The window manager paints every window, frame included, into the backing
// bitmap of its top-level window; this backend only copies the changed
// parts of those bitmaps to the screen (the bitmap's damage) whenever the
// program looks at its queue, and answers Expose from the bitmap without
// asking the program to paint. X windows carry no decorations of the X
// window manager, since the program draws its own frames; popups are
// override-redirect so that they appear exactly where placed.
//
// What a window manager needs to place windows as a desktop expects: an
// owned window (a dialog, a message box) is transient for its owner's X
// window and typed a dialog; popups carry the type of what they are (menu,
// combo list, drop-down, tool tip) and are raised again whenever the window
// manager has mapped a window of the program, so that they stay above
// their owner. An unowned popup (the splash) steps back below a window the
// window manager maps, so that a box asked during start-up is seen.
// Minimised, a top-level window is iconified through the window manager
// when one runs; only without one does the program's own bar show.
//
// Another process of the program on the same display reaches a top-level
// window through client messages: a request (_TAVRIX_REQUEST: operation and
// serial, message, wParam, lParam as 32-bit integers, and the window to
// answer to) and its answer (_TAVRIX_ANSWER: serial, result). Requests are
// carried out once the events at hand are taken, never inside Xlib's loop.
//
// The keyboard focus follows the program's active window: the backend puts
// the X input focus on that window's X window itself (and asks a window
// manager, when one runs, to make it the active one). Focus changes that X
// reports back are taken as the program's own activation only when they
// come from outside: another application took the focus (the program turns
// inactive) or gave it back. A focus event that lags behind the program's
// own activation, or a window manager focusing another of the program's
// windows, puts the focus back where the program has it.
//
// Chosen when DISPLAY names a display that opens, unless TAVRIX_HEADLESS
// is 1.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clipboard/Bridge.h"
#include "controls/Controls.h"
#include "gdi/Objects.h"
#include "platform/fonts.h"
#include "window/Manager.h"
#include "backend/x11/Keys.h"

// Last: Xlib defines macros (None, Bool, Status...) that the headers above
// use as names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <poll.h>

namespace platform::win {

namespace {

// Bits of the Motif hints property that turn the X window manager's
// decorations off.
constexpr long kMwmHintsDecorations = 1L << 1;

// X errors while another process's windows are looked at or written to
// (the window may be gone by then) are counted, not fatal.
int gTrappedErrors = 0;
int TrapError(Display*, XErrorEvent*) {
    ++gTrappedErrors;
    return 0;
}
class TrapErrors {
public:
    explicit TrapErrors(Display* d) : d_(d) {
        XSync(d_, False);
        gTrappedErrors = 0;
        old_ = XSetErrorHandler(TrapError);
    }
    ~TrapErrors() {
        XSync(d_, False);
        XSetErrorHandler(old_);
    }
    bool Failed() {
        XSync(d_, False);
        return gTrappedErrors != 0;
    }

private:
    Display* d_;
    XErrorHandler old_;
};

std::string Folded(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class X11 : public Backend {
public:
    explicit X11(Display* display) : d_(display) {
        screen_ = DefaultScreen(d_);
        root_ = RootWindow(d_, screen_);
        visual_ = DefaultVisual(d_, screen_);
        depth_ = DefaultDepth(d_, screen_);
        gc_ = XCreateGC(d_, root_, 0, nullptr);
        static const char kChecker[] = {0x01, 0x02};  // 2x2: the diagonal pixels
        grey_ = XCreateBitmapFromData(d_, root_, kChecker, 2, 2);
        wmProtocols_ = XInternAtom(d_, "WM_PROTOCOLS", False);
        wmDelete_ = XInternAtom(d_, "WM_DELETE_WINDOW", False);
        motifHints_ = XInternAtom(d_, "_MOTIF_WM_HINTS", False);
        netWmName_ = XInternAtom(d_, "_NET_WM_NAME", False);
        utf8_ = XInternAtom(d_, "UTF8_STRING", False);
        request_ = XInternAtom(d_, "_TAVRIX_REQUEST", False);
        answer_ = XInternAtom(d_, "_TAVRIX_ANSWER", False);
        netActive_ = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
        netWmType_ = XInternAtom(d_, "_NET_WM_WINDOW_TYPE", False);
        netWmCheck_ = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
        wmState_ = XInternAtom(d_, "WM_STATE", False);
        // Held keys repeat as presses only, as the program expects.
        XkbSetDetectableAutoRepeat(d_, True, nullptr);
        direct_ = visual_->c_class == TrueColor && visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 &&
                  visual_->blue_mask == 0xFF && (depth_ == 24 || depth_ == 32);
        platform::clip::StartX11Bridge(d_);  // the clipboard is this display's CLIPBOARD selection
    }
    ~X11() override {
        platform::clip::StopX11Bridge();
        for (auto& [h, top] : tops_) XDestroyWindow(d_, top.xid);
        if (replyWindow_) XDestroyWindow(d_, replyWindow_);
        for (auto& [c, xc] : cursors_) XFreeCursor(d_, xc);
        XFreePixmap(d_, grey_);
        XFreeGC(d_, gc_);
        XCloseDisplay(d_);
    }

    static bool Usable(Visual* v) { return v->c_class == TrueColor; }

    SIZE ScreenSize() override { return SIZE{DisplayWidth(d_, screen_), DisplayHeight(d_, screen_)}; }

    bool Wait(DWORD timeout) override {
        Poll();
        if (!M().input.empty() || !M().posted.empty()) return true;
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        timeout = std::min(timeout, UntilBlink());
        int ms = timeout == kForever ? -1 : static_cast<int>(std::min<DWORD>(timeout, 0x7FFFFFFF));
        int n = ::poll(&p, 1, ms);
        if (n > 0 && (p.revents & (POLLHUP | POLLERR))) return false;
        Poll();
        return true;
    }

    int WaitFd() override { return ConnectionNumber(d_); }

    void Sync() override {
        Flush();
        XSync(d_, False);
    }

    // Puts what changed on screen and takes the events that arrived.
    void Poll() override {
        Flush();
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            Handle(e);
        }
        AnswerRequests();
        Flush();
    }

    uint64_t FindForeign(const std::string& classKey) override {
        TrapErrors trap(d_);
        return FindByClass(root_, classKey, 0);
    }

    bool TellForeign(uint64_t id, const ForeignRequest& r) override { return SendRequest(id, r, 0); }

    bool AskForeign(uint64_t id, const ForeignRequest& r, DWORD timeout, LRESULT* result) override {
        if (!replyWindow_) {
            XSetWindowAttributes a{};
            replyWindow_ = XCreateWindow(d_, root_, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &a);
        }
        const long serial = nextSerial_++ & 0xFFFFFF;
        if (!SendRequest(id, r, serial)) return false;
        const DWORD start = GetTickCount();
        for (;;) {
            XEvent e;
            while (XCheckTypedWindowEvent(d_, replyWindow_, ClientMessage, &e))
                if (e.xclient.message_type == answer_ && e.xclient.data.l[0] == serial) {
                    *result = static_cast<LRESULT>(static_cast<int32_t>(e.xclient.data.l[1]));
                    return true;
                }
            const DWORD spent = GetTickCount() - start;
            if (spent >= timeout) return false;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<DWORD>(timeout - spent, 50)));
        }
    }

    void Beep(UINT) override {
        XBell(d_, 0);
        XFlush(d_);
    }

    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override {
        return platform::ctl::RunMessageBox(owner, text, caption, type);
    }

    void CursorChanged(HCURSOR cursor) override {
        current_ = XCursorOf(cursor);
        for (auto& [h, top] : tops_) XDefineCursor(d_, top.xid, current_);
        XFlush(d_);
    }

    void PointerMoved(POINT p) override {
        XWarpPointer(d_, None, root_, 0, 0, 0, 0, p.x, p.y);
        XFlush(d_);
    }

    void TopLevelChanged(Window* w) override {
        auto it = tops_.find(w->handle);
        if (Get(w->handle) != w || !IsTopLevel(w)) {
            if (it != tops_.end()) {
                if (caret_.xid == it->second.xid) caret_ = Shown{};
                XDestroyWindow(d_, it->second.xid);
                tops_.erase(it);
                XFlush(d_);
            }
            return;
        }
        Top& top = TopOf(w);
        SetOwner(w, top);
        bool show = (w->style & WS_VISIBLE) != 0;
        // Minimised under a window manager: iconified by it, the X window
        // keeping its size for the restore.
        const bool iconify = show && w->state == ShowState::Minimized && !top.popup && ManagerRuns();
        POINT o = WindowOrigin(w);
        RECT want{o.x, o.y, o.x + std::max(1, Width(w->rect)), o.y + std::max(1, Height(w->rect))};
        if (!iconify && !EqualRect(&want, &top.placed)) {
            top.placed = want;
            // A window manager keeps the place the program gave.
            XSizeHints hints{};
            hints.flags = USPosition | USSize | PPosition | PSize;
            hints.x = want.left;
            hints.y = want.top;
            hints.width = Width(want);
            hints.height = Height(want);
            XSetWMNormalHints(d_, top.xid, &hints);
            top.sized = NextRequest(d_);
            XMoveResizeWindow(d_, top.xid, want.left, want.top, static_cast<unsigned>(Width(want)),
                              static_cast<unsigned>(Height(want)));
        }
        if (w->text != top.title) {
            top.title = w->text;
            SetTitle(top.xid, w->text);
        }
        if (show != top.mapped) {
            top.mapped = show;
            if (show) {
                if (!iconify) XMapRaised(d_, top.xid);
            } else {
                XUnmapWindow(d_, top.xid);
                if (focused_ == top.xid) focused_ = 0;
                top.iconic = false;
            }
        }
        if (show && iconify != top.iconic) {
            top.iconic = iconify;
            if (iconify) {
                XIconifyWindow(d_, top.xid, screen_);
                if (focused_ == top.xid) focused_ = 0;
            } else {
                XMapRaised(d_, top.xid);
            }
        }
        if (show && top.popup) XRaiseWindow(d_, top.xid);
        if (show && w->handle == M().active) SyncFocus();
        XFlush(d_);
    }

    void ActiveChanged() override { SyncFocus(); }

private:
    struct Top {
        ::Window xid = 0;
        RECT placed{};  // screen rectangle last given to X
        std::string title;
        bool mapped = false;
        bool popup = false;   // override-redirect: placed by the program alone
        bool iconic = false;  // iconified through the window manager
        unsigned long sized = 0;  // serial of the last move and resize asked of X
        ::Window owner = 0;   // the X window it is transient for
    };

    // The top's entry, its X window made on first use.
    Top& TopOf(Window* w) {
        auto it = tops_.find(w->handle);
        if (it == tops_.end()) it = tops_.emplace(w->handle, Create(w)).first;
        return it->second;
    }

    // An owned window is transient for its owner's X window, so that a
    // window manager keeps it above the owner and with it.
    void SetOwner(Window* w, Top& top) {
        Window* owner = w->owner && w->owner->alive && IsTopLevel(w->owner) ? w->owner : nullptr;
        const ::Window want = owner ? TopOf(owner).xid : 0;
        if (want == top.owner) return;
        top.owner = want;
        if (want) {
            XSetTransientForHint(d_, top.xid, want);
        } else {
            XDeleteProperty(d_, top.xid, XA_WM_TRANSIENT_FOR);
        }
    }

    // Whether a window manager runs: its check window is named on the root.
    bool ManagerRuns() {
        Atom type;
        int format;
        unsigned long n = 0, left;
        unsigned char* data = nullptr;
        const bool runs = XGetWindowProperty(d_, root_, netWmCheck_, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                             &left, &data) == Success &&
                          data && n == 1;
        if (data) XFree(data);
        return runs;
    }

    // The root's child holding xid: a window manager's frame around it, or
    // the window itself.
    ::Window FrameOf(::Window xid) {
        for (int depth = 0; xid && depth < 8; ++depth) {
            ::Window rootReturn, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d_, xid, &rootReturn, &parent, &children, &count)) return 0;
            if (children) XFree(children);
            if (parent == root_) return xid;
            xid = parent;
        }
        return 0;
    }

    // A window the window manager placed is on the screen: the splash steps
    // back under it and the popups come up above it again.
    void ManagedMapped(::Window xid) {
        TrapErrors trap(d_);
        const ::Window frame = FrameOf(xid);
        for (auto& [h, top] : tops_) {
            if (!top.popup || !top.mapped) continue;
            Window* w = Get(h);
            if (w && !w->owner && frame && frame != top.xid) {
                XWindowChanges below{};
                below.sibling = frame;
                below.stack_mode = Below;
                XConfigureWindow(d_, top.xid, CWSibling | CWStackMode, &below);
            } else if (w && w->owner) {
                XRaiseWindow(d_, top.xid);
            }
        }
    }

    Top Create(Window* w) {
        XSetWindowAttributes a{};
        a.background_pixmap = None;
        a.bit_gravity = NorthWestGravity;
        // A caption (border and dialog frame both) makes a window of its own;
        // a popup with a plain border (a list, a drop-down, a tip) is not one.
        a.override_redirect = (w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION ? True : False;
        a.cursor = current_;
        a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       PointerMotionMask | StructureNotifyMask | FocusChangeMask;
        Top top;
        top.xid = XCreateWindow(d_, root_, 0, 0, 1, 1, 0, depth_, InputOutput, visual_,
                                CWBackPixmap | CWBitGravity | CWOverrideRedirect | CWEventMask | CWCursor, &a);
        top.popup = a.override_redirect;
        Atom type = XInternAtom(d_, TypeOf(w, top.popup), False);
        XChangeProperty(d_, top.xid, netWmType_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type),
                        1);
        XSetWMProtocols(d_, top.xid, &wmDelete_, 1);
        // The window takes keys: a window manager may give it the focus.
        XWMHints wmHints{};
        wmHints.flags = InputHint | StateHint;
        wmHints.input = True;
        wmHints.initial_state = NormalState;
        XSetWMHints(d_, top.xid, &wmHints);
        long hints[5] = {kMwmHintsDecorations, 0, 0, 0, 0};
        XChangeProperty(d_, top.xid, motifHints_, motifHints_, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
        // The window class travels as WM_CLASS, so that another process (a
        // second copy of the program, a test) can find the window by it.
        std::string className = w->cls ? w->cls->name : std::string("Tavrix");
        XClassHint cls{const_cast<char*>(className.c_str()), const_cast<char*>(className.c_str())};
        XSetClassHint(d_, top.xid, &cls);
        top.title = w->text;
        SetTitle(top.xid, w->text);
        return top;
    }

    // What the window is, for a window manager and a compositor.
    static const char* TypeOf(Window* w, bool popup) {
        const std::string cls = w->cls ? Folded(w->cls->name.c_str()) : std::string();
        if (!popup) return w->owner ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL";
        if (cls == "#32768") return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
        if (cls == "listbox") return "_NET_WM_WINDOW_TYPE_COMBO";
        if (!w->owner) return "_NET_WM_WINDOW_TYPE_SPLASH";
        return (w->style & WS_BORDER) ? "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU" : "_NET_WM_WINDOW_TYPE_TOOLTIP";
    }

    // The title as UTF-8 for window managers that read it, and in Latin-1
    // (WM_NAME's STRING) for those that do not.
    void SetTitle(::Window xid, const std::string& text) {
        std::string utf8, plain = platform::clip::Latin1From1251(text);
        for (unsigned char c : text) {
            char16_t u = platform::gdi::UnicodeOf1251(c);
            if (u < 0x80) {
                utf8 += static_cast<char>(u);
            } else if (u < 0x800) {
                utf8 += static_cast<char>(0xC0 | (u >> 6));
                utf8 += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | (u >> 12));
                utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        XStoreName(d_, xid, plain.c_str());
        XChangeProperty(d_, xid, netWmName_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    }

    Window* WindowOf(::Window xid, Top** top = nullptr) {
        for (auto& [h, t] : tops_)
            if (t.xid == xid) {
                if (top) *top = &t;
                return Get(h);
            }
        return nullptr;
    }

    // Copies a part of the window's bitmap to its X window.
    void Put(const Top& top, Bitmap& b, RECT r) {
        r = Intersection(r, b.Bounds());
        if (Empty(r) || !top.mapped) return;
        int w = Width(r), h = Height(r);
        if (direct_) {
            // The bitmap's 0xAARRGGBB words are the visual's pixels.
            XImage* image =
                XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, reinterpret_cast<char*>(b.Row(0)),
                             static_cast<unsigned>(b.Width()), static_cast<unsigned>(b.Height()), 32, b.Width() * 4);
            if (!image) return;
            XPutImage(d_, top.xid, gc_, image, r.left, r.top, r.left, r.top, static_cast<unsigned>(w),
                      static_cast<unsigned>(h));
            image->data = nullptr;  // the bitmap's, not the image's
            XDestroyImage(image);
            return;
        }
        XImage* image = XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                     static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
        if (!image) return;
        image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) XPutPixel(image, x, y, PixelOf(b.Pixel(r.left + x, r.top + y)));
        XPutImage(d_, top.xid, gc_, image, 0, 0, r.left, r.top, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XDestroyImage(image);
    }

    unsigned long PixelOf(uint32_t argb) const {
        auto channel = [](uint32_t v, unsigned long mask) {
            if (!mask) return 0ul;
            int shift = 0, bits = 0;
            while (!((mask >> shift) & 1)) ++shift;
            while ((mask >> (shift + bits)) & 1) ++bits;
            unsigned long c = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8) : v >> (8 - bits);
            return (c << shift) & mask;
        };
        return channel((argb >> 16) & 0xFF, visual_->red_mask) | channel((argb >> 8) & 0xFF, visual_->green_mask) |
               channel(argb & 0xFF, visual_->blue_mask);
    }

    void Flush() {
        bool any = false;
        for (auto& [h, top] : tops_) {
            Window* w = Get(h);
            if (!w || !w->backing) continue;
            RECT damage = w->backing->TakeDamage();
            if (!Empty(damage) && top.mapped) {
                Put(top, *w->backing, damage);
                // New pixels over the caret wiped it out.
                if (caret_.xid == top.xid && !Empty(Intersection(caret_.rect, damage))) caret_ = Shown{};
                any = true;
            }
        }
        any |= ShowCaret();
        if (any) XFlush(d_);
    }

    // The caret is not part of any bitmap: it is inverted on the X window
    // over the pixels, and taken off again by putting them back.
    struct Shown {
        ::Window xid = 0;
        RECT rect{};
        bool grey = false;
    };

    // Where the caret shows now, if it does (blinking on the caret's time).
    Shown WantedCaret() {
        Manager& m = M();
        const Caret& c = m.caret;
        Window* owner = Get(c.owner);
        DWORD blink = std::max<UINT>(m.caretBlinkTime, 1);
        if (!owner || c.hideCount != 0 || !Visible(owner) || ((GetTickCount() - c.blinkStart) / blink) % 2 != 0)
            return Shown{};
        auto it = tops_.find(Root(owner)->handle);
        if (it == tops_.end() || !it->second.mapped) return Shown{};
        POINT o = OriginInRoot(owner);
        int x = o.x + owner->client.left + c.pos.x, y = o.y + owner->client.top + c.pos.y;
        return Shown{it->second.xid, RECT{x, y, x + c.width, y + c.height}, c.bitmap == reinterpret_cast<HBITMAP>(1)};
    }

    bool ShowCaret() {
        Shown want = WantedCaret();
        if (want.xid == caret_.xid && EqualRect(&want.rect, &caret_.rect) && want.grey == caret_.grey) return false;
        if (caret_.xid)
            for (auto& [h, top] : tops_)
                if (top.xid == caret_.xid)
                    if (Window* w = Get(h); w && w->backing) Put(top, *w->backing, caret_.rect);
        if (want.xid) {
            XSetFunction(d_, gc_, GXinvert);
            if (want.grey) {
                // Every other pixel, counted from the caret's corner.
                XSetStipple(d_, gc_, grey_);
                XSetTSOrigin(d_, gc_, want.rect.left, want.rect.top);
                XSetFillStyle(d_, gc_, FillStippled);
            }
            XFillRectangle(d_, want.xid, gc_, want.rect.left, want.rect.top, static_cast<unsigned>(Width(want.rect)),
                           static_cast<unsigned>(Height(want.rect)));
            XSetFillStyle(d_, gc_, FillSolid);
            XSetFunction(d_, gc_, GXcopy);
        }
        caret_ = want;
        return true;
    }

    // How long until the caret blinks next; kForever without one.
    DWORD UntilBlink() {
        Manager& m = M();
        if (!Get(m.caret.owner) || m.caret.hideCount != 0) return kForever;
        DWORD blink = std::max<UINT>(m.caretBlinkTime, 1);
        return blink - (GetTickCount() - m.caret.blinkStart) % blink;
    }

    POINT ScreenPoint(Window* w, int x, int y) {
        POINT o = WindowOrigin(w);
        return POINT{o.x + x, o.y + y};
    }

    void Handle(XEvent& e) {
        switch (e.type) {
            case Expose: {
                Top* top = nullptr;
                Window* w = WindowOf(e.xexpose.window, &top);
                if (w && w->backing) {
                    const RECT exposed{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                       e.xexpose.y + e.xexpose.height};
                    Put(*top, *w->backing, exposed);
                    // The bitmap's pixels went over the caret: it is drawn again.
                    if (caret_.xid == top->xid && !Empty(Intersection(caret_.rect, exposed))) caret_ = Shown{};
                }
                break;
            }
            case ConfigureNotify: Configure(e.xconfigure); break;
            case MappingNotify: XRefreshKeyboardMapping(&e.xmapping); break;
            case KeyPress:
            case KeyRelease: Key(e.xkey); break;
            case ButtonPress:
            case ButtonRelease: {
                Window* w = WindowOf(e.xbutton.window);
                if (!w) break;
                POINT pt = ScreenPoint(w, e.xbutton.x, e.xbutton.y);
                bool down = e.type == ButtonPress;
                switch (e.xbutton.button) {
                    case Button1:
                        InjectMouse(down ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp, VK_LBUTTON, pt, 0);
                        break;
                    case Button2:
                        InjectMouse(down ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp, VK_MBUTTON, pt, 0);
                        break;
                    case Button3:
                        InjectMouse(down ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp, VK_RBUTTON, pt, 0);
                        break;
                    // The wheel: one notch of 120 per press, positive away from the user.
                    case Button4:
                        if (down) InjectMouse(InputEvent::Kind::Wheel, 0, pt, 120);
                        break;
                    case Button5:
                        if (down) InjectMouse(InputEvent::Kind::Wheel, 0, pt, -120);
                        break;
                    default: break;
                }
                break;
            }
            case MotionNotify: {
                // Only the last of a run of moves matters.
                XEvent next;
                while (XCheckTypedWindowEvent(d_, e.xmotion.window, MotionNotify, &next)) e = next;
                if (Window* w = WindowOf(e.xmotion.window))
                    InjectMouse(InputEvent::Kind::MouseMove, 0, ScreenPoint(w, e.xmotion.x, e.xmotion.y), 0);
                break;
            }
            case FocusIn: FocusCame(e.xfocus); break;
            case FocusOut: FocusLeft(e.xfocus); break;
            case MapNotify: {
                Top* top = nullptr;
                Window* w = WindowOf(e.xmap.window, &top);
                if (!w) break;
                if (!top->popup) ManagedMapped(e.xmap.window);
                if (w->state == ShowState::Minimized) {
                    // Brought back through the window manager (a task bar).
                    if (top->iconic && top->mapped) {
                        top->iconic = false;
                        PostMessageA(w->handle, WM_SYSCOMMAND, SC_RESTORE, 0);
                    }
                    break;
                }
                // Mapped by a window manager: now it can take the focus.
                if (e.xmap.window != focused_) SyncFocus();
                break;
            }
            case UnmapNotify: {
                // Iconified by the window manager on its own (a task bar): the
                // program's window is minimised too.
                Top* top = nullptr;
                Window* w = WindowOf(e.xunmap.window, &top);
                if (w && top->mapped && !top->iconic && !top->popup && w->state != ShowState::Minimized &&
                    WmStateOf(e.xunmap.window) == IconicState) {
                    top->iconic = true;
                    PostMessageA(w->handle, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                }
                break;
            }
            case SelectionRequest:
            case SelectionClear: platform::clip::X11SelectionEvent(&e); break;
            case ClientMessage:
                if (e.xclient.message_type == wmProtocols_ && static_cast<Atom>(e.xclient.data.l[0]) == wmDelete_)
                    if (Window* w = WindowOf(e.xclient.window)) PostMessageA(w->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
                if (e.xclient.message_type == request_ && e.xclient.format == 32) requests_.push_back(e.xclient);
                break;
            default: break;
        }
    }

    // A size or place the X window manager gave the window.
    void Configure(const XConfigureEvent& c) {
        Top* top = nullptr;
        Window* w = WindowOf(c.window, &top);
        if (!w) return;
        // An event from before the last move and resize tells of a place the
        // program has since left (a minimised bar's when restored at once):
        // taken as news, it would undo the newer request.
        if (static_cast<long>(c.serial - top->sized) < 0) return;
        RECT now = top->placed;
        // Real events give the size; the window manager's synthetic ones the
        // place on the screen.
        if (c.send_event) {
            now = RECT{c.x, c.y, c.x + Width(now), c.y + Height(now)};
        } else {
            now.right = now.left + c.width;
            now.bottom = now.top + c.height;
        }
        if (EqualRect(&now, &top->placed)) return;
        top->placed = now;
        SetPosition(w, nullptr, now.left, now.top, Width(now), Height(now), SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void Key(XKeyEvent& k) {
        KeySym typed = NoSymbol;
        char buffer[16];
        XLookupString(&k, buffer, sizeof buffer, &typed, nullptr);
        // The key's own name on the first layout gives the virtual key, as
        // the physical key does on the system the program was written for.
        KeySym base = XkbKeycodeToKeysym(d_, static_cast<KeyCode>(k.keycode), 0, 0);
        UINT vk = platform::x11::VirtualKeyOf(base);
        if (!vk) vk = platform::x11::VirtualKeyOf(typed);
        int ch = platform::x11::CharOf(typed);
        if (!vk && ch < 0) return;
        if (!vk) vk = VK_PACKET;
        // Control combinations are worked out from the key state.
        if (k.state & ControlMask) ch = -1;
        InjectKey(vk, k.type == KeyPress, 1, ch);
    }

    // Gives the X input focus to the active window's X window once it is
    // on the screen, and tells a window manager that runs (the request is
    // harmless without one).
    void SyncFocus() {
        Window* w = Get(M().active);
        auto it = w ? tops_.find(w->handle) : tops_.end();
        if (it == tops_.end() || !it->second.mapped || it->second.iconic || it->second.xid == focused_) return;
        const ::Window xid = it->second.xid;
        {
            TrapErrors trap(d_);
            XSetInputFocus(d_, xid, RevertToPointerRoot, CurrentTime);
            // Not viewable yet (a window manager maps it): MapNotify tries again.
            if (!trap.Failed()) focused_ = xid;
        }
        TrapErrors trap(d_);
        AskActive(xid, 1);  // a request of the application's
    }

    // Asks a window manager to make the X window the active one; source 1
    // is the application, 2 the user.
    void AskActive(::Window xid, long source) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid;
        e.xclient.message_type = netActive_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = source;
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    long WmStateOf(::Window xid) {
        Atom type;
        int format;
        unsigned long n = 0, left;
        unsigned char* data = nullptr;
        long state = -1;
        TrapErrors trap(d_);
        if (XGetWindowProperty(d_, xid, wmState_, 0, 2, False, wmState_, &type, &format, &n, &left, &data) ==
                Success &&
            data && n >= 1)
            state = reinterpret_cast<long*>(data)[0];
        if (data) XFree(data);
        return state;
    }

    ::Window CurrentFocus() {
        ::Window focus = 0;
        int revert;
        XGetInputFocus(d_, &focus, &revert);
        return focus;
    }

    void FocusCame(const XFocusChangeEvent& f) {
        // Events of the pointer-root mode say where the pointer is, not the focus.
        if ((f.mode != NotifyNormal && f.mode != NotifyWhileGrabbed) || f.detail == NotifyPointer) return;
        Window* w = WindowOf(f.window);
        if (!w) return;
        if (M().active == w->handle) {
            focused_ = f.window;
        } else if (!Get(M().active)) {
            // Back from another application.
            focused_ = f.window;
            ActivateWindow(w, WA_ACTIVE);
        } else if (M().active != w->handle && CurrentFocus() == f.window) {
            // Not the program's choice: the focus goes back to its active window.
            focused_ = f.window;
            SyncFocus();
        }
    }

    void FocusLeft(const XFocusChangeEvent& f) {
        if (f.mode != NotifyNormal || f.detail == NotifyInferior || f.detail == NotifyPointer) return;
        const ::Window now = CurrentFocus();
        if (WindowOf(now)) return;  // to another window of the program: its FocusIn decides
        if (focused_ == f.window) focused_ = 0;
        if (now == None || now == PointerRoot || now == root_) {
            // The focused X window went away under it: the active window keeps it.
            SyncFocus();
        } else if (M().active) {
            ActivateWindow(nullptr, WA_INACTIVE);  // another application's window has it
        }
    }

    Cursor XCursorOf(HCURSOR cursor) {
        auto it = cursors_.find(cursor);
        if (it != cursors_.end()) return it->second;
        static const struct {
            const char* id;
            unsigned shape;
        } shapes[] = {{IDC_ARROW, XC_left_ptr},
                      {IDC_IBEAM, XC_xterm},
                      {IDC_WAIT, XC_watch},
                      {IDC_CROSS, XC_crosshair},
                      {IDC_UPARROW, XC_sb_up_arrow},
                      {IDC_SIZENWSE, XC_bottom_right_corner},
                      {IDC_SIZENESW, XC_bottom_left_corner},
                      {IDC_SIZEWE, XC_sb_h_double_arrow},
                      {IDC_SIZENS, XC_sb_v_double_arrow},
                      {IDC_SIZEALL, XC_fleur},
                      {IDC_NO, XC_X_cursor},
                      {IDC_HAND, XC_hand2},
                      {IDC_APPSTARTING, XC_watch},
                      {IDC_HELP, XC_question_arrow}};
        Cursor made = None;
        for (const auto& s : shapes)
            if (LoadCursorA(nullptr, s.id) == cursor) made = XCreateFontCursor(d_, s.shape);
        if (made == None) made = PictureCursor(cursor);
        cursors_[cursor] = made;
        return made;
    }

    // A cursor of the program's own (a resource): two colours and its mask.
    Cursor PictureCursor(HCURSOR cursor) {
        std::shared_ptr<platform::gdi::IconObject> icon = platform::gdi::FindIcon(cursor);
        if (!icon || !icon->image) return None;
        const Bitmap& image = *icon->image;
        int w = image.Width(), h = image.Height();
        int stride = (w + 7) / 8;
        std::string source(static_cast<size_t>(stride) * h, '\0'), mask(source);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = image.Pixel(x, y);
                bool opaque = icon->mask ? !(icon->mask->Pixel(x, y) & 0xFFFFFF) : (p >> 24) >= 128;
                unsigned sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                size_t at = static_cast<size_t>(y) * stride + x / 8;
                if (opaque) mask[at] = static_cast<char>(mask[at] | (1 << (x % 8)));
                if (opaque && sum < 383) source[at] = static_cast<char>(source[at] | (1 << (x % 8)));
            }
        Pixmap src =
            XCreateBitmapFromData(d_, root_, source.data(), static_cast<unsigned>(w), static_cast<unsigned>(h));
        Pixmap msk = XCreateBitmapFromData(d_, root_, mask.data(), static_cast<unsigned>(w), static_cast<unsigned>(h));
        XColor black{}, white{};
        white.red = white.green = white.blue = 0xFFFF;
        Cursor c = XCreatePixmapCursor(d_, src, msk, &black, &white, static_cast<unsigned>(icon->hotspot.x),
                                       static_cast<unsigned>(icon->hotspot.y));
        XFreePixmap(d_, src);
        XFreePixmap(d_, msk);
        return c;
    }

    // The first window below parent (depth first, at most a few levels: a
    // window manager puts its frame between the root and the window) whose
    // WM_CLASS names the class, leaving this process's own.
    uint64_t FindByClass(::Window parent, const std::string& classKey, int depth) {
        ::Window rootReturn, parentReturn, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d_, parent, &rootReturn, &parentReturn, &children, &count)) return 0;
        std::vector<::Window> list(children, children + count);
        if (children) XFree(children);
        for (auto it = list.rbegin(); it != list.rend(); ++it) {  // topmost first
            if (WindowOf(*it) || *it == replyWindow_) continue;
            XClassHint hint{};
            if (XGetClassHint(d_, *it, &hint)) {
                const bool match = Folded(hint.res_class) == classKey || Folded(hint.res_name) == classKey;
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
                if (match) return *it;
            } else if (depth < 3) {
                if (uint64_t found = FindByClass(*it, classKey, depth + 1)) return found;
            }
        }
        return 0;
    }

    bool SendRequest(uint64_t id, const ForeignRequest& r, long serial) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = static_cast<::Window>(id);
        e.xclient.message_type = request_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = (serial << 8) | (r.op & 0xFF);
        e.xclient.data.l[1] = static_cast<long>(r.msg);
        e.xclient.data.l[2] = static_cast<long>(static_cast<int32_t>(r.wParam));
        e.xclient.data.l[3] = static_cast<long>(static_cast<int32_t>(r.lParam));
        e.xclient.data.l[4] = serial ? static_cast<long>(replyWindow_) : 0;
        TrapErrors trap(d_);
        XSendEvent(d_, e.xclient.window, False, NoEventMask, &e);
        return !trap.Failed();
    }

    // Carries out the requests of other processes taken by Poll; a request
    // made while one runs waits for the next Poll.
    void AnswerRequests() {
        if (answering_ || requests_.empty()) return;
        answering_ = true;
        std::vector<XClientMessageEvent> now;
        now.swap(requests_);
        for (const XClientMessageEvent& c : now) {
            Top* top = nullptr;
            Window* w = WindowOf(c.window, &top);
            ForeignRequest r;
            r.op = static_cast<int>(c.data.l[0] & 0xFF);
            r.msg = static_cast<UINT>(c.data.l[1]);
            r.wParam = static_cast<WPARAM>(static_cast<uint32_t>(c.data.l[2]));
            r.lParam = static_cast<LPARAM>(static_cast<int32_t>(c.data.l[3]));
            const HWND hwnd = w ? w->handle : nullptr;
            const LRESULT result = hwnd ? AnswerForeign(hwnd, r) : 0;
            if (hwnd && (r.op == ForeignRequest::kToTop || r.op == ForeignRequest::kFocus)) BringForward(hwnd);
            if (const ::Window to = static_cast<::Window>(c.data.l[4])) {
                XEvent e{};
                e.xclient.type = ClientMessage;
                e.xclient.window = to;
                e.xclient.message_type = answer_;
                e.xclient.format = 32;
                e.xclient.data.l[0] = (c.data.l[0] >> 8) & 0xFFFFFF;
                e.xclient.data.l[1] = static_cast<long>(static_cast<int32_t>(result));
                TrapErrors trap(d_);
                XSendEvent(d_, to, False, NoEventMask, &e);
            }
        }
        answering_ = false;
    }

    // Raises the X window and gives it the input focus (through the window
    // manager when one runs).
    void BringForward(HWND hwnd) {
        auto it = tops_.find(hwnd);
        if (it == tops_.end() || !it->second.mapped) return;
        const ::Window xid = it->second.xid;
        TrapErrors trap(d_);
        XRaiseWindow(d_, xid);
        XSetInputFocus(d_, xid, RevertToParent, CurrentTime);
        AskActive(xid, 2);
    }

    Display* d_;
    int screen_;
    ::Window root_;
    Visual* visual_;
    int depth_;
    GC gc_;
    Pixmap grey_;  // the stipple of the grey caret
    bool direct_;
    Atom wmProtocols_, wmDelete_, motifHints_, netWmName_, utf8_, request_, answer_, netActive_, netWmType_,
        netWmCheck_, wmState_;
    ::Window replyWindow_ = 0;  // where other processes' answers arrive
    long nextSerial_ = 1;
    std::vector<XClientMessageEvent> requests_;  // of other processes, not yet carried out
    bool answering_ = false;
    std::map<HWND, Top> tops_;
    std::map<HCURSOR, Cursor> cursors_;
    Cursor current_ = None;
    Shown caret_;  // where the caret is inverted now
    ::Window focused_ = 0;  // the X window this backend last gave the input focus to
};

}  // namespace

std::unique_ptr<Backend> MakeX11Backend() {
    const char* headless = std::getenv("TAVRIX_HEADLESS");
    const char* display = std::getenv("DISPLAY");
    if ((headless && std::strcmp(headless, "1") == 0) || !display || !*display) return nullptr;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    if (!X11::Usable(DefaultVisual(d, DefaultScreen(d)))) {
        XCloseDisplay(d);
        return nullptr;
    }
    return std::make_unique<X11>(d);
}

}  // namespace platform::win
