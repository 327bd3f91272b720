// The X11 backend under Xvfb: a window's picture on the X server equals the
// headless rendering pixel for pixel, a Cyrillic key arrives as its
// Windows-1251 character, and wheel buttons as WM_MOUSEWHEEL of 120.
//
// The test runs the X side in a child process of this program started
// through xvfb-run, since the backend is chosen once per process; it is
// skipped when xvfb-run or xwd (x11-apps) is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/window.h"
#include "testsupport/TestFolder.h"
#include "testsupport/XvfbChild.h"

// Xlib after the platform headers: its macros would rename their words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Tavrix X11 test";
constexpr int kWidth = 160, kHeight = 100;

std::vector<MSG> gReceived;

void Paint(HDC dc) {
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 30));
    HGDIOBJ oldBrush = SelectObject(dc, red);
    Rectangle(dc, 5, 5, 50, 40);
    Ellipse(dc, 60, 5, 110, 45);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
    MoveToEx(dc, 120, 5, nullptr);
    LineTo(dc, 155, 45);
    LOGFONTA lf{};
    lf.lfHeight = -18;
    lf.lfCharSet = RUSSIAN_CHARSET;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 160));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 8, 55, "\xCF\xF0\xE8\xE2\xE5\xF2 X11", 10);  // "Привет X11"
    SelectObject(dc, oldFont);
    DeleteObject(font);
    RECT focus{4, 52, 150, 80};
    DrawFocusRect(dc, &focus);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_CHAR || msg == WM_MOUSEWHEEL) gReceived.push_back(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND OpenWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "GdiX11Test";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "GdiX11Test", kTitle, WS_POPUP | WS_VISIBLE, 10, 20, kWidth, kHeight, nullptr,
                                nullptr, nullptr, nullptr);
    SetFocus(hwnd);
    UpdateWindow(hwnd);
    return hwnd;
}

// Takes and dispatches messages for about ms milliseconds of real time.
void PumpFor(DWORD ms) {
    DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}

// The X window of our top-level window, found by its name.
::Window FindByName(Display* d, ::Window parent) {
    ::Window root, up, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, parent, &root, &up, &kids, &n)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, kids[i], &name) && name) {
            if (std::strcmp(name, kTitle) == 0) found = kids[i];
            XFree(name);
        }
        if (!found) found = FindByName(d, kids[i]);
    }
    if (kids) XFree(kids);
    return found;
}

}  // namespace

// The X side; started by the test below with TAVRIX_X11_OUT set.
TEST(X11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by X11Backend.ScreenshotAndInput";
    ASSERT_FALSE(platform::headless::Active());
    HWND hwnd = OpenWindow();
    PumpFor(300);
    fs::path dir(out);
    std::string shot = "xwd -silent -name '" + std::string(kTitle) + "' -out '" + (dir / "window.xwd").string() + "'";
    ASSERT_EQ(std::system(shot.c_str()), 0);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    ::Window xid = FindByName(d, DefaultRootWindow(d));
    ASSERT_NE(xid, 0u);
    // A key that types Cyrillic "з": a spare key code given that keysym.
    int lo, hi, per;
    XDisplayKeycodes(d, &lo, &hi);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(lo), hi - lo + 1, &per);
    int spare = 0;
    for (int k = hi; k >= lo && !spare; --k) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty &= map[(k - lo) * per + i] == NoSymbol;
        if (empty) spare = k;
    }
    XFree(map);
    ASSERT_NE(spare, 0);
    KeySym ze = XK_Cyrillic_ze;
    XChangeKeyboardMapping(d, spare, 1, &ze, 1);
    XSync(d, False);
    PumpFor(50);  // the backend reads the new mapping
    for (int type : {KeyPress, KeyRelease}) {
        XEvent e{};
        e.xkey = XKeyEvent{type, 0,  True, d,  xid, DefaultRootWindow(d),         0,   CurrentTime,
                           10,   10, 20,   30, 0,   static_cast<unsigned>(spare), True};
        XSendEvent(d, xid, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    for (unsigned button : {Button4, Button5}) {
        XEvent e{};
        e.xbutton = XButtonEvent{ButtonPress, 0,  True, d,      xid, DefaultRootWindow(d), 0, CurrentTime, 20, 20,
                                 30,          40, 0,    button, True};
        XSendEvent(d, xid, True, ButtonPressMask, &e);
    }
    XSync(d, False);
    XCloseDisplay(d);
    PumpFor(300);

    std::ofstream result(dir / "result.txt");
    for (const MSG& m : gReceived) {
        if (m.message == WM_CHAR) result << "char " << m.wParam << "\n";
        if (m.message == WM_MOUSEWHEEL) result << "wheel " << static_cast<SHORT>(HIWORD(m.wParam)) << "\n";
    }
    DestroyWindow(hwnd);
}

TEST(X11Backend, ScreenshotAndInput) {
    if (!InPath("xvfb-run") || !InPath("xwd")) GTEST_SKIP() << "needs xvfb-run and xwd";
    // The headless picture of the same window.
    namespace hl = platform::headless;
    ASSERT_TRUE(hl::Active());
    hl::Reset();
    HWND hwnd = OpenWindow();
    hl::Pump();
    std::vector<uint32_t> expected;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) expected.push_back(hl::PixelAt(hwnd, x, y) & 0xFFFFFF);
    DestroyWindow(hwnd);
    hl::Reset();

    TestFolder folder;  // its own, as test programs of other builds may run at the same time
    fs::path dir = folder.HostPath("x11");
    fs::create_directories(dir);
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "X11Child.DISABLED_Run", &log), 0) << log;

    int width = 0, height = 0;
    std::vector<uint32_t> shot;
    ASSERT_TRUE(ReadXwd(dir / "window.xwd", &width, &height, &shot)) << log;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    int different = 0;
    for (size_t i = 0; i < shot.size(); ++i) different += shot[i] != expected[i];
    EXPECT_EQ(different, 0);

    std::ifstream resultFile(dir / "result.txt");
    std::string result((std::istreambuf_iterator<char>(resultFile)), std::istreambuf_iterator<char>());
    // "з" is 0xE7 in Windows-1251; the wheel turned one notch each way.
    EXPECT_EQ(result, "char 231\nwheel 120\nwheel -120\n") << log;
}
