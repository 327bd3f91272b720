// MDI: a frame with a client and two children; activation, the keyboard
// switches, and the maximised child sharing the frame's menu bar.
#include <string>

#include "platform/mdi.h"
#include "platform/menus.h"
#include "platform/sysmetrics.h"
#include "WindowFixture.h"

namespace {

// Builds an MDI frame, its client and two children afresh for each test, then drives them with
// WM_MDI messages or simulated keys and checks what the windows and the shared menu bar report.
// SetUp depends on its order: window classes, menus, frame, client, children. The static client
// handle ties the parts together, since FrameProc passes it on to DefFrameProcA. Sent messages
// have done their work when SendMessageA returns, while keys need PumpLoop to carry them from the
// queue to the windows.
class MdiTest : public WindowTest {
protected:
    // Static because FrameProc is a plain callback with no fixture object to ask. It is still null
    // while the frame is being created, so DefFrameProcA sees a null client for those first
    // messages; TearDown clears it so that the next test starts the same way.
    static inline HWND client = nullptr;

    static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        return DefFrameProcA(hwnd, client, msg, wParam, lParam);
    }
    static LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        return DefMDIChildProcA(hwnd, msg, wParam, lParam);
    }

    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "MdiFrame";
        ASSERT_NE(RegisterClassA(&wc), 0);
        wc.lpfnWndProc = ChildProc;
        wc.lpszClassName = "MdiChild";
        ASSERT_NE(RegisterClassA(&wc), 0);

        bar = CreateMenu();
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&File");
        windowMenu = CreatePopupMenu();
        AppendMenuA(windowMenu, MF_STRING, 2401, "&Cascade");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(windowMenu), "&Window");
        frame = CreateWindowExA(0, "MdiFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, bar,
                                nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        // The client adds its list of children to windowMenu and numbers them from 10100, so "One"
        // becomes 10100 and "Two" 10101. The same numbers serve as child window ids and as menu
        // commands, so they must stay clear of other commands such as 2401.
        CLIENTCREATESTRUCT ccs{windowMenu, 10100};
        RECT r;
        GetClientRect(frame, &r);
        client = CreateWindowExA(0, WC_MDICLIENTA, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, r.right, r.bottom,
                                 frame, reinterpret_cast<HMENU>(intptr_t(1)), nullptr, &ccs);
        ASSERT_NE(client, nullptr);
        SetActiveWindow(frame);
        one = NewChild("One");
        two = NewChild("Two");
        ASSERT_TRUE(one && two);
    }
    void TearDown() override {
        client = nullptr;
        WindowTest::TearDown();
    }
    // Asks the client to make the child, so the client gives it its id and its cascade place. The
    // structure may live on the stack because SendMessageA returns only after the child is made; a
    // failed creation gives null.
    HWND NewChild(const char* title) {
        MDICREATESTRUCTA mcs{"MdiChild",    title, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, 0,     0};
        return reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    // The client returns the active child and, when a pointer is passed, also writes whether that
    // child is maximised. Null means the caller does not need the state.
    HWND Active(BOOL* maximized = nullptr) {
        return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    }
    // The program's loop: the MDI keys before translation.
    void PumpLoop() {
        // PeekMessageA returns at once when the queue is empty, so the loop ends there instead of
        // waiting; a WM_QUIT ends it too.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT)
            if (!TranslateMDISysAccel(client, &msg)) {
                // Reached only for messages the MDI accelerator did not take. Dispatching a taken
                // Ctrl+F6 as well would hand the child a key that has already done its work.
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
    }
    // Ctrl is up again before PumpLoop runs, so the accelerator has to go by the key state that
    // belongs to the message being read, not by the state at that moment.
    static void CtrlKey(UINT vk) {
        hl::KeyDown(VK_CONTROL);
        hl::PressKey(vk);
        hl::KeyUp(VK_CONTROL);
    }
    std::string Title(HWND hwnd) {
        char text[128];
        GetWindowTextA(hwnd, text, sizeof text);
        return text;
    }
    HMENU bar = nullptr, windowMenu = nullptr;
    HWND frame = nullptr, one = nullptr, two = nullptr;
};

TEST_F(MdiTest, NewestChildIsActiveAndActivationIsAnnounced) {
    EXPECT_EQ(Active(), two);
    EXPECT_EQ(GetFocus(), two);
    EXPECT_EQ(GetDlgCtrlID(one), 10100);
    EXPECT_EQ(GetDlgCtrlID(two), 10101);
    // Creating the children already sent activation messages; without dropping them the counts of
    // one below would not hold.
    hl::ClearReceived();
    SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_EQ(Active(), one);
    EXPECT_EQ(GetFocus(), one);
    EXPECT_EQ(GetWindow(client, GW_CHILD), one);  // on top
    // Both children receive the same pair: wParam is the child losing activation, lParam the one
    // gaining it.
    for (HWND h : {one, two}) {
        std::vector<MSG> got = Got(h, WM_MDIACTIVATE, WM_MDIACTIVATE);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].wParam, reinterpret_cast<WPARAM>(two));
        EXPECT_EQ(got[0].lParam, reinterpret_cast<LPARAM>(one));
    }
    // The Window popup lists the children, the active one checked.
    EXPECT_EQ(GetMenuItemCount(windowMenu), 4);
    char text[64];
    // An entry is found by its child's id, and its text is the child's number as mnemonic followed
    // by the title.
    GetMenuStringA(windowMenu, 10100, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&1 One");
    EXPECT_EQ(GetMenuState(windowMenu, 10100, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    // Choosing an entry activates its child.
    SendMessageA(frame, WM_COMMAND, MAKEWPARAM(10101, 0), 0);
    EXPECT_EQ(Active(), two);
}

TEST_F(MdiTest, CtrlF6SwitchesAndCtrlF4Closes) {
    HWND three = NewChild("Three");
    // The newest child, three, starts out active, so the presses walk three, two, one and back to
    // three.
    CtrlKey(VK_F6);
    PumpLoop();
    EXPECT_EQ(Active(), two);
    CtrlKey(VK_F6);
    PumpLoop();
    EXPECT_EQ(Active(), one);
    CtrlKey(VK_F6);
    PumpLoop();
    EXPECT_EQ(Active(), three);  // round all three
    CtrlKey(VK_F4);
    PumpLoop();
    EXPECT_FALSE(IsWindow(three));
    // Which neighbour takes over after a close is left open here, so either one passes.
    EXPECT_TRUE(Active() == one || Active() == two);
    // Three had the last id, 10102, so closing it leaves 10100 and 10101 as they were.
    EXPECT_EQ(GetDlgCtrlID(two), 10101);
    // Without Ctrl, F6 is an ordinary key.
    HWND before = Active();
    hl::PressKey(VK_F6);
    PumpLoop();
    EXPECT_EQ(Active(), before);
}

TEST_F(MdiTest, MaximisedChildLeadsTheBarAndKeepsTheStateAcrossSwitches) {
    // The bar holds File and Window, so items is 2 and the maximised bar has 6 entries.
    int items = GetMenuItemCount(bar);
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(two), 0);
    BOOL maximized = FALSE;
    EXPECT_EQ(Active(&maximized), two);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(GetMenuItemCount(bar), items + 4);  // system item, then three buttons at the end
    // The child's system menu takes position 0, which moves File to 1 and Window to 2 for as long
    // as the child is maximised.
    EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(two, FALSE));
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & (MF_BITMAP | MF_POPUP), static_cast<UINT>(MF_BITMAP | MF_POPUP));
    EXPECT_EQ(GetMenuItemID(bar, items + 3), static_cast<UINT>(SC_CLOSE));
    EXPECT_EQ(Title(frame), "Frame - [Two]");
    RECT inner, area;
    GetClientRect(two, &inner);
    GetClientRect(client, &area);
    // Client rectangles start at 0,0, so equal ones mean equal sizes: the child's caption and
    // borders lie outside the visible area.
    EXPECT_TRUE(EqualRect(&inner, &area));

    // A zero wParam starts from the active child and a zero lParam goes forward, here from two to
    // one.
    SendMessageA(client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(&maximized), one);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(IsZoomed(one));
    EXPECT_FALSE(IsZoomed(two));
    EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(one, FALSE));
    // An unchanged count shows that the old child's four entries were replaced, not added to.
    EXPECT_EQ(GetMenuItemCount(bar), items + 4);

    // Closing the maximised active child leaves the next one maximised.
    SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_EQ(Active(&maximized), two);
    EXPECT_TRUE(maximized);
    EXPECT_EQ(GetSubMenu(bar, 0), GetSystemMenu(two, FALSE));
    EXPECT_EQ(GetMenuItemCount(bar), items + 4);

    SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(two), 0);
    EXPECT_EQ(Active(&maximized), two);
    EXPECT_FALSE(maximized);
    EXPECT_EQ(GetMenuItemCount(bar), items);
    EXPECT_EQ(Title(frame), "Frame");
    // The system menu must be detached from the bar with RemoveMenu; DeleteMenu would destroy it
    // while its child still needs it.
    EXPECT_TRUE(IsMenu(GetSystemMenu(two, FALSE)));
}

}  // namespace

namespace {

// A child made maximised at no size of its own (straight through
// CreateWindowExA with the defaults, as the program's document windows are)
// is restored to the client's default place, not to a sliver.
// A child made directly with the default place and size gets what
// WM_MDICREATE gives: the next cascade place and three quarters of the
// client, never a caption-only window at the corner.
TEST_F(MdiTest, AChildMadeDirectlyWithDefaultsGetsTheClientsDefaultRectangle) {
    RECT area;
    GetClientRect(client, &area);
    // Each cascade place lies one caption plus one sizing border further right and down, so the
    // third child starts at twice that.
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    HWND direct = CreateWindowExA(WS_EX_MDICHILD, "MdiChild", "Direct", WS_CHILD | WS_CAPTION | WS_THICKFRAME,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, client, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(direct, nullptr);
    RECT r;
    GetWindowRect(direct, &r);
    // GetWindowRect answers in screen coordinates, while the cascade is measured from the client's
    // corner.
    POINT at{r.left, r.top};
    ScreenToClient(client, &at);
    EXPECT_EQ(at.x, 2 * step);  // two children before it
    EXPECT_EQ(at.y, 2 * step);
    EXPECT_EQ(r.right - r.left, area.right * 3 / 4);
    EXPECT_EQ(r.bottom - r.top, area.bottom * 3 / 4);
    // A given rectangle stays as given.
    HWND placed = CreateWindowExA(WS_EX_MDICHILD, "MdiChild", "Placed", WS_CHILD | WS_CAPTION | WS_THICKFRAME, 5, 6,
                                  300, 200, client, nullptr, nullptr, nullptr);
    ASSERT_NE(placed, nullptr);
    GetWindowRect(placed, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
}

TEST_F(MdiTest, AChildRestoredToNoSizeGetsAWorkableRectangle) {
    RECT area;
    GetClientRect(client, &area);
    HWND direct = CreateWindowExA(WS_EX_MDICHILD, "MdiChild", "Direct", WS_CHILD | WS_CAPTION | WS_THICKFRAME,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, client, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(direct, nullptr);
    // The child was created without WS_VISIBLE, so it is shown first, without taking activation.
    ShowWindow(direct, SW_SHOWNOACTIVATE);
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(direct), 0);
    ASSERT_TRUE(IsZoomed(direct));
    SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(direct), 0);
    ASSERT_FALSE(IsZoomed(direct));
    RECT r;
    GetWindowRect(direct, &r);
    EXPECT_EQ(r.right - r.left, area.right * 3 / 4);
    EXPECT_EQ(r.bottom - r.top, area.bottom * 3 / 4);
    // A child with a place of its own goes back to it.
    RECT before;
    // Taken before maximising; screen coordinates can be compared later because the frame does not
    // move in between.
    GetWindowRect(one, &before);
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(one), 0);
    SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(one), 0);
    GetWindowRect(one, &r);
    EXPECT_TRUE(EqualRect(&r, &before));
}

// Maximised, the active child follows every size of the client.
TEST_F(MdiTest, MaximisedChildFollowsTheClientsSize) {
    SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(two), 0);
    ASSERT_TRUE(IsZoomed(two));
    // The sizes go up and down, so a child that followed only growth or only shrinking would fail.
    // MoveWindow sends its size messages directly, so nothing has to be pumped.
    for (SIZE s : {SIZE{500, 300}, SIZE{700, 460}, SIZE{200, 120}}) {
        MoveWindow(client, 0, 0, s.cx, s.cy, TRUE);
        RECT inner, outer;
        GetClientRect(two, &inner);
        GetClientRect(client, &outer);
        EXPECT_EQ(inner.right, outer.right) << s.cx;
        EXPECT_EQ(inner.bottom, outer.bottom) << s.cy;
    }
}

}  // namespace
