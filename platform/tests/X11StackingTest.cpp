// Windows on a real X server as a desktop expects them, with openbox and
// without a window manager: a combo box's list, an owned popup (a toolbar's
// drop-down, a tool tip) and a popup menu are stacked above their dialog or
// frame and a key chooses an item; dialogs and message boxes are transient
// for their owner; a box shown while the splash is up is above it; a
// maximised MDI child follows the client when the frame is resized (by an
// outside XResizeWindow and, with a window manager, by maximising and
// restoring through it); a minimised frame is iconified by the window
// manager, and only without one drawn as a bar of its own, which a restore
// at once, before X reports the bar, leaves for good.
//
// The X side runs in a child of this program under xvfb-run; it writes one
// "name value" line per finding and the test compares them. Every wait is on
// a condition, polled within a bound.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/combobox.h"
#include "platform/dialogs.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/menus.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/window.h"
#include "testsupport/TestFolder.h"
#include "testsupport/WindowManager.h"
#include "testsupport/XvfbChild.h"

// Xlib after the platform headers: its macros would rename their words.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

HWND gClient = nullptr;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(hwnd, gClient, msg, wParam, lParam);
}
LRESULT CALLBACK DocProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

void PumpOnce() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    Sleep(5);
}

// Pumps until the condition holds, for at most 20 s.
bool PumpUntil(const std::function<bool()>& condition) {
    for (DWORD start = GetTickCount(); !condition();) {
        if (GetTickCount() - start > 20000) return false;
        PumpOnce();
    }
    return true;
}

// Errors of this connection's requests (a window manager's window gone
// between two requests) count as not found, while a guard lives.
int IgnoreError(Display*, XErrorEvent*) { return 0; }
class Guard {
public:
    explicit Guard(Display* d) : d_(d) {
        XSync(d_, False);
        old_ = XSetErrorHandler(IgnoreError);
    }
    ~Guard() {
        XSync(d_, False);
        XSetErrorHandler(old_);
    }

private:
    Display* d_;
    XErrorHandler old_;
};

// The X side's view of the server, through a connection of its own.
class Server {
public:
    Server() : d_(XOpenDisplay(nullptr)) {}
    ~Server() {
        if (d_) XCloseDisplay(d_);
    }
    Display* d() { return d_; }
    ::Window Root() { return DefaultRootWindow(d_); }

    // The X window whose WM_CLASS is cls (and name, when given), anywhere
    // below the root; 0 when none is.
    ::Window Find(const std::string& cls, const std::string& name = "") {
        Guard g(d_);
        return Find(Root(), cls, name);
    }

    // Where the root's child holding xid is among the root's children,
    // counted from the bottom; -1 when none holds it.
    int StackIndex(::Window xid) {
        Guard g(d_);
        XSync(d_, False);
        std::vector<::Window> top = Children(Root());
        for (size_t i = 0; i < top.size(); ++i)
            if (Holds(top[i], xid)) return static_cast<int>(i);
        return -1;
    }
    bool IsAbove(::Window upper, ::Window lower) {
        const int u = StackIndex(upper), l = StackIndex(lower);
        return upper && lower && u >= 0 && l >= 0 && u > l;
    }
    bool Viewable(::Window xid) {
        Guard g(d_);
        XWindowAttributes a{};
        XSync(d_, False);
        return xid && XGetWindowAttributes(d_, xid, &a) && a.map_state == IsViewable;
    }
    ::Window TransientFor(::Window xid) {
        Guard g(d_);
        ::Window owner = 0;
        return xid && XGetTransientForHint(d_, xid, &owner) ? owner : 0;
    }
    long WmState(::Window xid) {
        Guard g(d_);
        Atom type;
        int format;
        unsigned long n, left;
        unsigned char* data = nullptr;
        long state = -1;
        const Atom wmState = XInternAtom(d_, "WM_STATE", False);
        if (XGetWindowProperty(d_, xid, wmState, 0, 2, False, wmState, &type, &format, &n, &left, &data) ==
                Success &&
            data && n >= 1)
            state = reinterpret_cast<long*>(data)[0];
        if (data) XFree(data);
        return state;
    }
    std::string WindowType(::Window xid) {
        Guard g(d_);
        Atom type;
        int format;
        unsigned long n, left;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(d_, xid, XInternAtom(d_, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM, &type,
                               &format, &n, &left, &data) == Success &&
            data && n == 1) {
            char* text = XGetAtomName(d_, reinterpret_cast<Atom*>(data)[0]);
            name = text ? text : "";
            if (text) XFree(text);
        }
        if (data) XFree(data);
        return name;
    }
    bool OverrideRedirect(::Window xid) {
        XWindowAttributes a{};
        return xid && XGetWindowAttributes(d_, xid, &a) && a.override_redirect;
    }
    // Asks a window manager to add (1) or remove (0) both maximised states.
    void Maximize(::Window xid, long add) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid;
        e.xclient.message_type = XInternAtom(d_, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = add;
        e.xclient.data.l[1] = static_cast<long>(XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        e.xclient.data.l[2] = static_cast<long>(XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        e.xclient.data.l[3] = 1;
        XSendEvent(d_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d_, False);
    }

private:
    std::vector<::Window> Children(::Window parent) {
        ::Window root, up, *kids = nullptr;
        unsigned n = 0;
        std::vector<::Window> list;
        if (XQueryTree(d_, parent, &root, &up, &kids, &n)) list.assign(kids, kids + n);
        if (kids) XFree(kids);
        return list;
    }
    bool Holds(::Window at, ::Window xid) {
        if (at == xid) return true;
        for (::Window k : Children(at))
            if (Holds(k, xid)) return true;
        return false;
    }
    ::Window Find(::Window parent, const std::string& cls, const std::string& name) {
        for (::Window k : Children(parent)) {
            XClassHint hint{};
            bool match = false;
            if (XGetClassHint(d_, k, &hint)) {
                match = hint.res_class && cls == hint.res_class;
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
                if (match && !name.empty()) {
                    char* title = nullptr;
                    match = XFetchName(d_, k, &title) && title && name == title;
                    if (title) XFree(title);
                }
            }
            if (match) return k;
            if (::Window below = Find(k, cls, name)) return below;
        }
        return 0;
    }

    Display* d_;
};

// Keys through the X server, as a user types them.
void Keys(const std::string& keys) { std::system(("xdotool key --delay 30 " + keys).c_str()); }

// Runs check once from inside a modal loop (a message box, a popup menu):
// the first timer tick after the loop started.
std::function<void()> gInModal;
void CALLBACK ModalTick(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    std::function<void()> run;
    run.swap(gInModal);
    if (run) run();
}
void InModal(std::function<void()> check) {
    gInModal = std::move(check);
    SetTimer(nullptr, 0, 50, ModalTick);
}

RECT ScreenClient(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string Text(const RECT& r) {
    std::ostringstream s;
    s << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    return s.str();
}

}  // namespace

// The X side; started by the tests below with TAVRIX_X11_OUT set.
TEST(StackingChild, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by X11Stacking";
    ASSERT_FALSE(platform::headless::Active());
    const fs::path dir(out);
    std::ofstream result(dir / "result.txt");
    auto note = [&](const std::string& name, const std::string& value) { result << name << " " << value << "\n"; };
    auto yes = [&](const std::string& name, bool value) { note(name, value ? "yes" : "no"); };

    Server s;
    ASSERT_NE(s.d(), nullptr);
    pid_t manager = 0;
    if (fs::exists(dir / "openbox")) {
        manager = StartOpenbox(dir / "openbox");
        ASSERT_NE(manager, 0);
    }

    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "StackFrame";
    ASSERT_NE(RegisterClassA(&wc), 0);
    wc.lpfnWndProc = DocProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "StackDoc";
    ASSERT_NE(RegisterClassA(&wc), 0);
    wc.lpfnWndProc = DefWindowProcA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "StackDlg";
    ASSERT_NE(RegisterClassA(&wc), 0);
    wc.lpszClassName = "StackPopup";
    ASSERT_NE(RegisterClassA(&wc), 0);
    wc.lpszClassName = "StackSplash";
    ASSERT_NE(RegisterClassA(&wc), 0);

    // A splash up while a box is asked, before any frame shows.
    HWND splash = CreateWindowExA(0, "StackSplash", "", WS_POPUP | WS_BORDER | WS_VISIBLE, 100, 80, 440, 300,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return s.Viewable(s.Find("StackSplash")); }));
    bool boxAboveSplash = false;
    InModal([&] {
        ::Window box = 0;
        PumpUntil([&] { return s.Viewable(box = s.Find("#32770", "Start-up box")); });
        boxAboveSplash = PumpUntil([&] { return s.IsAbove(box, s.Find("StackSplash")); });
        Keys("Return");
    });
    const int startAnswer = MessageBoxA(nullptr, "Damaged volume", "Start-up box", MB_OK);
    yes("box-above-splash", boxAboveSplash);
    note("start-up-answer", std::to_string(startAnswer));
    DestroyWindow(splash);

    HWND frame = CreateWindowExA(0, "StackFrame", "Stack frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 520, 380,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    CLIENTCREATESTRUCT ccs{nullptr, 100};
    RECT area;
    GetClientRect(frame, &area);
    gClient = CreateWindowExA(0, WC_MDICLIENTA, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, area.right,
                              area.bottom, frame, nullptr, nullptr, &ccs);
    ASSERT_NE(gClient, nullptr);
    MDICREATESTRUCTA doc{"StackDoc", "Document", nullptr, 10, 10, 200, 150, WS_MAXIMIZE, 0};
    HWND child = reinterpret_cast<HWND>(SendMessageA(gClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&doc)));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(IsZoomed(child));
    ::Window frameX = 0;
    ASSERT_TRUE(PumpUntil([&] { return s.Viewable(frameX = s.Find("StackFrame")); }));
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == frame; }));
    note("frame-type", s.WindowType(frameX));

    // The maximised child fills the MDI client, whatever sizes the frame.
    auto follows = [&] {
        const RECT a = ScreenClient(child), b = ScreenClient(gClient);
        return EqualRect(&a, &b) != 0;
    };
    std::vector<std::pair<std::string, std::function<void()>>> sizings = {
        {"resize", [&] { XResizeWindow(s.d(), frameX, 600, 420); }},
        {"resize-smaller", [&] { XResizeWindow(s.d(), frameX, 450, 330); }},
    };
    if (manager) {
        sizings.push_back({"wm-maximise", [&] { s.Maximize(frameX, 1); }});
        sizings.push_back({"wm-restore", [&] { s.Maximize(frameX, 0); }});
    }
    for (auto& [name, act] : sizings) {
        RECT before;
        GetWindowRect(frame, &before);
        act();
        XSync(s.d(), False);
        const bool resized = PumpUntil([&] {
            RECT now;
            GetWindowRect(frame, &now);
            return !EqualRect(&now, &before);
        });
        PumpUntil(follows);
        yes("sized-" + name, resized);
        yes("follows-" + name, follows());
        if (!follows())
            note("rects-" + name, Text(ScreenClient(child)) + " " + Text(ScreenClient(gClient)));
    }
    // The frame's own restore and maximise.
    ShowWindow(frame, SW_MAXIMIZE);
    PumpUntil(follows);
    yes("follows-maximise", follows());
    ShowWindow(frame, SW_RESTORE);
    PumpUntil(follows);
    yes("follows-restore", follows());

    // A dialog owned by the frame with a drop-down list.
    HWND dialog = CreateWindowExA(WS_EX_DLGMODALFRAME, "StackDlg", "Stack dialog",
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 120, 100, 300, 200, frame, nullptr,
                                  nullptr, nullptr);
    HWND combo = CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 20, 20,
                                 200, 120, dialog, reinterpret_cast<HMENU>(100), nullptr, nullptr);
    for (const char* item : {"one", "two", "three"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    ::Window dialogX = 0;
    ASSERT_TRUE(PumpUntil([&] { return s.Viewable(dialogX = s.Find("StackDlg")); }));
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == dialog; }));
    note("dialog-transient", s.TransientFor(dialogX) == frameX ? "frame" : "other");
    note("dialog-type", s.WindowType(dialogX));

    Keys("F4");
    ::Window listX = 0;
    const bool dropped = PumpUntil([&] {
        return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) && s.Viewable(listX = s.Find("LISTBOX"));
    });
    yes("combo-dropped", dropped);
    yes("combo-list-above", PumpUntil([&] { return s.IsAbove(listX, dialogX); }));
    note("combo-list-type", s.WindowType(listX));
    Keys("Down Return");
    yes("combo-key-chose", PumpUntil([&] {
            return !SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) && SendMessageA(combo, CB_GETCURSEL, 0, 0) == 1;
        }));

    // A message box owned by the dialog.
    bool boxTransient = false, boxAbove = false;
    InModal([&] {
        ::Window box = 0;
        PumpUntil([&] { return s.Viewable(box = s.Find("#32770", "Owned box")); });
        boxTransient = s.TransientFor(box) == dialogX;
        boxAbove = PumpUntil([&] { return s.IsAbove(box, dialogX); });
        Keys("Return");
    });
    note("owned-box-answer", std::to_string(MessageBoxA(dialog, "Cannot find", "Owned box", MB_OK)));
    yes("owned-box-transient", boxTransient);
    yes("owned-box-above", boxAbove);
    yes("dialog-active-after-box", PumpUntil([&] { return GetActiveWindow() == dialog; }));
    DestroyWindow(dialog);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == frame; }));

    // A drop-down of the frame's (as a toolbar's) and a tool tip: owned
    // popups shown without activation.
    for (auto [popupName, style] : {std::pair<const char*, DWORD>{"drop-down", WS_POPUP | WS_BORDER},
                                    std::pair<const char*, DWORD>{"tool-tip", WS_POPUP}}) {
        const char* name = popupName;  // a lambda may not capture a structured binding
        HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "StackPopup", name, style, 60, 60, 150, 60,
                                     frame, nullptr, nullptr, nullptr);
        ShowWindow(popup, SW_SHOWNOACTIVATE);
        ::Window popupX = 0;
        yes(std::string(name) + "-shown", PumpUntil([&] { return s.Viewable(popupX = s.Find("StackPopup", name)); }));
        yes(std::string(name) + "-above", PumpUntil([&] { return s.IsAbove(popupX, frameX); }));
        yes(std::string(name) + "-frame-active", GetActiveWindow() == frame);
        DestroyWindow(popup);
    }

    // A popup menu: above the frame, and a key chooses its item.
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 11, "&First");
    AppendMenuA(menu, MF_STRING, 12, "&Second");
    bool menuAbove = false;
    InModal([&] {
        ::Window menuX = 0;
        PumpUntil([&] { return s.Viewable(menuX = s.Find("#32768")); });
        menuAbove = PumpUntil([&] { return s.IsAbove(menuX, frameX); });
        Keys("Down Down Return");
    });
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, 100, 100, 0, frame, nullptr);
    DestroyMenu(menu);
    yes("menu-above", menuAbove);
    note("menu-chose", std::to_string(chosen));

    // Minimised: iconified by a window manager; a bar of its own without.
    ShowWindow(frame, SW_MINIMIZE);
    if (manager) {
        yes("iconified", PumpUntil([&] { return s.WmState(frameX) == IconicState && !s.Viewable(frameX); }));
    } else {
        XWindowAttributes a{};
        PumpUntil([&] { return XGetWindowAttributes(s.d(), frameX, &a) && a.width == GetSystemMetrics(SM_CXMINIMIZED); });
        yes("iconified", a.width == GetSystemMetrics(SM_CXMINIMIZED) && s.Viewable(frameX));
    }
    ShowWindow(frame, SW_RESTORE);
    yes("restored", PumpUntil([&] {
            XWindowAttributes a{};
            return s.Viewable(frameX) && XGetWindowAttributes(s.d(), frameX, &a) && a.width > 300 && !IsIconic(frame);
        }));
    yes("follows-after-restore", PumpUntil(follows));

    if (!manager) {
        // Minimised and restored before X reports the bar: its late size is
        // old news, and the frame keeps its own.
        RECT before, now;
        GetWindowRect(frame, &before);
        ShowWindow(frame, SW_MINIMIZE);
        ShowWindow(frame, SW_RESTORE);
        auto same = [&] {
            XWindowAttributes a{};
            GetWindowRect(frame, &now);
            return EqualRect(&now, &before) && XGetWindowAttributes(s.d(), frameX, &a) &&
                   a.width == before.right - before.left && a.height == before.bottom - before.top;
        };
        PumpUntil(same);
        // Once X shows a title set after that, it has seen whatever the
        // program asked while catching up; what it reports back is pumped.
        SetWindowTextA(frame, "Stack frame again");
        const bool seen = PumpUntil([&] {
            char* title = nullptr;
            const bool again = XFetchName(s.d(), frameX, &title) && title && strstr(title, "again");
            if (title) XFree(title);
            return again;
        });
        for (int i = 0; i < 10; ++i) PumpOnce();
        yes("restored-at-once", seen && same());
        if (!same()) note("rects-restored-at-once", Text(before) + "/" + Text(now));
    }

    DestroyWindow(frame);
    result.close();
    StopOpenbox(manager);
}

class X11Stacking : public ::testing::TestWithParam<bool> {};

TEST_P(X11Stacking, PopupsBoxesAndSizesFollowTheirOwners) {
    const bool openbox = GetParam();
    if (!HaveXvfbTools() || !InPath("xdotool")) GTEST_SKIP() << "needs xvfb-run, xwd and xdotool";
    if (openbox && !InPath("openbox")) GTEST_SKIP() << "needs openbox";
    TestFolder folder;
    const fs::path dir = folder.HostPath("x11");
    fs::create_directories(dir);
    if (openbox) fs::create_directories(dir / "openbox");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "StackingChild.DISABLED_Run", &log, "800x600x24"), 0) << log;
    std::map<std::string, std::string> found;
    std::ifstream in(dir / "result.txt");
    for (std::string name, value; in >> name >> value;) found[name] = value;

    std::vector<std::pair<std::string, std::string>> expected = {
        {"box-above-splash", "yes"},
        {"start-up-answer", std::to_string(IDOK)},
        {"frame-type", "_NET_WM_WINDOW_TYPE_NORMAL"},
        {"sized-resize", "yes"},
        {"follows-resize", "yes"},
        {"sized-resize-smaller", "yes"},
        {"follows-resize-smaller", "yes"},
        {"follows-maximise", "yes"},
        {"follows-restore", "yes"},
        {"dialog-transient", "frame"},
        {"dialog-type", "_NET_WM_WINDOW_TYPE_DIALOG"},
        {"combo-dropped", "yes"},
        {"combo-list-above", "yes"},
        {"combo-list-type", "_NET_WM_WINDOW_TYPE_COMBO"},
        {"combo-key-chose", "yes"},
        {"owned-box-answer", std::to_string(IDOK)},
        {"owned-box-transient", "yes"},
        {"owned-box-above", "yes"},
        {"dialog-active-after-box", "yes"},
        {"drop-down-shown", "yes"},
        {"drop-down-above", "yes"},
        {"drop-down-frame-active", "yes"},
        {"tool-tip-shown", "yes"},
        {"tool-tip-above", "yes"},
        {"tool-tip-frame-active", "yes"},
        {"menu-above", "yes"},
        {"menu-chose", "12"},
        {"iconified", "yes"},
        {"restored", "yes"},
        {"follows-after-restore", "yes"},
    };
    if (!openbox) expected.push_back({"restored-at-once", "yes"});
    if (openbox) {
        expected.push_back({"sized-wm-maximise", "yes"});
        expected.push_back({"follows-wm-maximise", "yes"});
        expected.push_back({"sized-wm-restore", "yes"});
        expected.push_back({"follows-wm-restore", "yes"});
    }
    for (const auto& [name, value] : expected) EXPECT_EQ(found[name], value) << name << "\n" << log;
    for (const auto& [name, value] : found)
        if (name.rfind("rects-", 0) == 0) ADD_FAILURE() << name << " " << value;
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, X11Stacking, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "Bare"; });
