// The default frame: hit codes over the caption and the borders, the
// caption buttons and the commands they send, double clicks on the caption,
// the system menu from the keyboard, and the size/move loop driven by the
// mouse and by the keys.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/mdi.h"
#include "platform/menus.h"
#include "WindowFixture.h"

namespace {

// A 300 x 200 overlapped window at (100, 100): a 4-pixel sizing frame, then
// a 19-pixel caption whose buttons are 16 x 14 two pixels from its right.
constexpr int kLeft = 100, kTop = 100, kWidth = 300, kHeight = 200;
constexpr POINT kCaption{kLeft + 150, kTop + 12};
constexpr POINT kIcon{kLeft + 10, kTop + 12};
constexpr POINT kMin{kLeft + 251, kTop + 12};
constexpr POINT kMax{kLeft + 268, kTop + 12};
constexpr POINT kClose{kLeft + 286, kTop + 12};

class WindowFrameTest : public WindowTest {
protected:
    HWND Framed() {
        HWND w = Top(kLeft, kTop, kWidth, kHeight);
        SetActiveWindow(w);
        hl::Pump();
        hl::ClearReceived();
        return w;
    }
    static void Click(POINT p) { hl::Click(hl::Button::Left, p.x, p.y); }
    static void Drag(POINT from, POINT to) {
        hl::MouseDown(hl::Button::Left, from.x, from.y);
        hl::MouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        hl::MouseMove(to.x, to.y);
        hl::MouseUp(hl::Button::Left, to.x, to.y);
    }
    // The WM_SYSCOMMAND codes a window received, in order.
    static std::vector<WPARAM> Commands(HWND hwnd) {
        std::vector<WPARAM> out;
        for (const MSG& m : hl::Received(hwnd))
            if (m.message == WM_SYSCOMMAND) out.push_back(m.wParam);
        return out;
    }
    static RECT Rect(HWND hwnd) {
        RECT r;
        GetWindowRect(hwnd, &r);
        return r;
    }
    // Which of these messages arrived, in order.
    static std::vector<UINT> Only(HWND hwnd, std::vector<UINT> kinds) {
        std::vector<UINT> out;
        for (UINT id : hl::ReceivedIds(hwnd))
            for (UINT k : kinds)
                if (id == k) out.push_back(id);
        return out;
    }
    // A pixel of the window (window coordinates) as 0xRRGGBB.
    static DWORD WindowPixel(HWND hwnd, int x, int y) {
        POINT client{0, 0};
        ClientToScreen(hwnd, &client);
        RECT r = Rect(hwnd);
        return hl::PixelAt(hwnd, x - (client.x - r.left), y - (client.y - r.top)) & 0xFFFFFF;
    }
};

TEST_F(WindowFrameTest, HitCodesCoverTheCaptionItsButtonsAndTheBorders) {
    HWND w = Framed();
    const struct {
        int x, y, hit;
    } cases[] = {
        {150, 12, HTCAPTION}, {10, 12, HTSYSMENU},     {251, 12, HTMINBUTTON},   {268, 12, HTMAXBUTTON},
        {286, 12, HTCLOSE},   {286, 5, HTCLOSE},       {150, 100, HTCLIENT},     {1, 100, HTLEFT},
        {298, 100, HTRIGHT},  {150, 1, HTTOP},         {150, 198, HTBOTTOM},     {1, 1, HTTOPLEFT},
        {298, 1, HTTOPRIGHT}, {1, 198, HTBOTTOMLEFT},  {298, 198, HTBOTTOMRIGHT}, {300, 100, HTNOWHERE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(kLeft + c.x, kTop + c.y)), c.hit) << c.x << "," << c.y;
    // Without the boxes only the close button is left; a dialog frame has no icon.
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
    SetWindowLongA(w, GWL_EXSTYLE, WS_EX_DLGMODALFRAME);
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    RECT r = Rect(w);
    int dlgTop = r.top + 3 + 9;
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + 8, dlgTop)), HTCAPTION);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(r.right - 12, dlgTop)), HTCLOSE);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(r.right - 30, dlgTop)), HTCAPTION);
}

TEST_F(WindowFrameTest, CaptionButtonsSendTheirCommandsWhenReleasedOverThem) {
    HWND w = Framed();
    Click(kMax);
    hl::Pump();
    EXPECT_TRUE(IsZoomed(w));
    // Maximised, the window fills the screen and the same button restores.
    RECT r = Rect(w);
    Click(POINT{r.right - 4 - 10 - 18, r.top + 12});
    hl::Pump();
    EXPECT_FALSE(IsZoomed(w));
    Click(kMin);
    hl::Pump();
    EXPECT_TRUE(IsIconic(w));
    EXPECT_EQ(Commands(w), (std::vector<WPARAM>{SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE}));
    ShowWindow(w, SW_RESTORE);
    hl::Pump();

    // Pressed and dragged off before the release: nothing is sent.
    hl::ClearReceived();
    hl::MouseDown(hl::Button::Left, kClose.x, kClose.y);
    hl::MouseMove(kCaption.x, kCaption.y);
    hl::MouseUp(hl::Button::Left, kCaption.x, kCaption.y);
    hl::Pump();
    EXPECT_TRUE(Commands(w).empty());
    ASSERT_TRUE(IsWindow(w));

    // Held down, the button looks pushed (dark outer top-left edge) until
    // it is released; then close goes out and the window is gone.
    DWORD up = WindowPixel(w, 278, 6), down = 0;
    hl::MouseDown(hl::Button::Left, kClose.x, kClose.y);
    hl::SetIdleHook([&] {
        if (down) return false;
        down = WindowPixel(w, 278, 6);
        hl::MouseUp(hl::Button::Left, kClose.x, kClose.y);
        return true;
    });
    hl::Pump();
    hl::SetIdleHook(nullptr);
    EXPECT_EQ(up, 0xDFDFDFu);
    EXPECT_EQ(down, 0x000000u);
    EXPECT_FALSE(IsWindow(w));
    std::vector<UINT> ids = hl::ReceivedIds(w);
    EXPECT_NE(std::find(ids.begin(), ids.end(), WM_CLOSE), ids.end());
    EXPECT_EQ(Commands(w), (std::vector<WPARAM>{SC_CLOSE}));
}

TEST_F(WindowFrameTest, DoubleClickOnTheCaptionMaximisesAndRestores) {
    HWND w = Framed();
    Click(kCaption);
    Click(kCaption);
    hl::Pump();
    EXPECT_TRUE(IsZoomed(w));
    std::vector<UINT> ncClicks = Only(w, {WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK});
    EXPECT_EQ(ncClicks, (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK}));
    RECT r = Rect(w);
    POINT caption{(r.left + r.right) / 2, r.top + 12};
    Click(caption);
    Click(caption);
    hl::Pump();
    EXPECT_FALSE(IsZoomed(w));
    RECT back = Rect(w);
    EXPECT_EQ(back.left, kLeft);
    EXPECT_EQ(back.right - back.left, kWidth);
    // The first click of each pair asked to move (and moved nothing).
    const WPARAM move = SC_MOVE + WPARAM{HTCAPTION};
    EXPECT_EQ(Commands(w), (std::vector<WPARAM>{move, SC_MAXIMIZE, move, SC_RESTORE}));
    // Without a maximise box a double click does nothing.
    SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) & ~static_cast<LONG>(WS_MAXIMIZEBOX));
    Click(kCaption);
    Click(kCaption);
    hl::Pump();
    EXPECT_FALSE(IsZoomed(w));
}

TEST_F(WindowFrameTest, DraggingTheCaptionMovesTheWindowInsideTheSizeMoveLoop) {
    HWND w = Framed();
    std::vector<RECT> moving;
    onMessage = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_MOVING) moving.push_back(*reinterpret_cast<RECT*>(lParam));
        return std::nullopt;
    };
    Drag(kCaption, POINT{kCaption.x + 50, kCaption.y + 30});
    hl::Pump();
    RECT r = Rect(w);
    EXPECT_EQ(r.left, kLeft + 50);
    EXPECT_EQ(r.top, kTop + 30);
    EXPECT_EQ(r.right - r.left, kWidth);
    ASSERT_EQ(moving.size(), 3u);  // two moves and the release
    EXPECT_EQ(moving[0].left, kLeft + 25);
    EXPECT_EQ(Commands(w), (std::vector<WPARAM>{SC_MOVE + WPARAM{HTCAPTION}}));
    EXPECT_EQ(Only(w, {WM_ENTERSIZEMOVE, WM_MOVING, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_MOVING, WM_MOVING, WM_MOVING, WM_EXITSIZEMOVE}));
    EXPECT_EQ(GetCapture(), nullptr);

    // Esc puts the window back where the drag began, before the loop ends.
    hl::ClearReceived();
    RECT atExit{};
    onMessage = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_EXITSIZEMOVE) GetWindowRect(hwnd, &atExit);
        return std::nullopt;
    };
    POINT from{r.left + 150, r.top + 12};
    hl::MouseDown(hl::Button::Left, from.x, from.y);
    hl::MouseMove(from.x - 60, from.y + 40);
    hl::PressKey(VK_ESCAPE);
    hl::Pump();
    hl::MouseUp(hl::Button::Left, from.x - 60, from.y + 40);
    hl::Pump();
    EXPECT_TRUE(EqualRect(&atExit, &r));
    RECT now = Rect(w);
    EXPECT_TRUE(EqualRect(&now, &r));
    EXPECT_EQ(Only(w, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}), (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
}

TEST_F(WindowFrameTest, DraggingABorderSizesTheWindowWithinItsTrackSizes) {
    HWND w = Framed();
    std::vector<WPARAM> edges;
    onMessage = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_SIZING) edges.push_back(wParam);
        return std::nullopt;
    };
    Drag(POINT{kLeft + kWidth - 1, kTop + kHeight - 1}, POINT{kLeft + kWidth + 39, kTop + kHeight + 19});
    hl::Pump();
    RECT r = Rect(w);
    EXPECT_EQ(r.left, kLeft);
    EXPECT_EQ(r.right - r.left, kWidth + 40);
    EXPECT_EQ(r.bottom - r.top, kHeight + 20);
    EXPECT_EQ(Commands(w), (std::vector<WPARAM>{SC_SIZE + WPARAM{WMSZ_BOTTOMRIGHT}}));
    EXPECT_EQ(edges, (std::vector<WPARAM>(3, WMSZ_BOTTOMRIGHT)));
    // The left border dragged far right stops at the smallest width, and
    // the right border stays.
    Drag(POINT{kLeft + 1, kTop + 100}, POINT{kLeft + 330, kTop + 100});
    hl::Pump();
    RECT small = Rect(w);
    EXPECT_EQ(small.right, r.right);
    EXPECT_EQ(small.right - small.left, GetSystemMetrics(SM_CXMINTRACK));
    // A maximised window neither moves nor sizes.
    ShowWindow(w, SW_MAXIMIZE);
    RECT max = Rect(w);
    hl::ClearReceived();
    SendMessageA(w, WM_SYSCOMMAND, SC_MOVE, 0);
    EXPECT_TRUE(Only(w, {WM_ENTERSIZEMOVE}).empty());
    RECT still = Rect(w);
    EXPECT_TRUE(EqualRect(&still, &max));
}

TEST_F(WindowFrameTest, SizeAndMoveFromTheKeyboardFollowTheArrows) {
    HWND w = Framed();
    // SC_MOVE as the system menu sends it: arrows move by 8, Enter ends.
    hl::PressKey(VK_RIGHT);
    hl::PressKey(VK_RIGHT);
    hl::PressKey(VK_DOWN);
    hl::PressKey(VK_RETURN);
    SendMessageA(w, WM_SYSCOMMAND, SC_MOVE, 0);
    hl::Pump();
    RECT r = Rect(w);
    EXPECT_EQ(r.left, kLeft + 16);
    EXPECT_EQ(r.top, kTop + 8);
    // SC_SIZE: the first arrow picks the edge, the next ones move it.
    hl::PressKey(VK_LEFT);
    hl::PressKey(VK_LEFT);
    hl::PressKey(VK_LEFT);
    hl::PressKey(VK_RETURN);
    SendMessageA(w, WM_SYSCOMMAND, SC_SIZE, 0);
    hl::Pump();
    RECT s = Rect(w);
    EXPECT_EQ(s.right, r.right);
    EXPECT_EQ(s.left, r.left - 16);
    EXPECT_EQ(Only(w, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
}

TEST_F(WindowFrameTest, AltSpaceOpensTheSystemMenuWhoseChoiceComesBackAsACommand) {
    HWND w = Framed();
    std::vector<std::pair<WPARAM, LPARAM>> popups;
    onMessage = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_INITMENUPOPUP && hwnd == w) popups.emplace_back(wParam, lParam);
        return std::nullopt;
    };
    // The popup's loop takes the keys after Alt+Space: down to "Maximize"
    // would depend on the menu's items, so Esc closes it.
    hl::KeyDown(VK_MENU);
    hl::PressKey(VK_SPACE);
    hl::KeyUp(VK_MENU);
    hl::SetIdleHook([&] {
        hl::PressKey(VK_ESCAPE);
        hl::SetIdleHook(nullptr);
        return true;
    });
    hl::Pump();
    hl::SetIdleHook(nullptr);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HMENU>(popups[0].first), GetSystemMenu(w, FALSE));
    EXPECT_EQ(HIWORD(popups[0].second), 1);  // a system menu
    // A click on the icon opens the same menu.
    popups.clear();
    hl::SetIdleHook([&] {
        hl::PressKey(VK_ESCAPE);
        hl::SetIdleHook(nullptr);
        return true;
    });
    Click(kIcon);
    hl::Pump();
    hl::SetIdleHook(nullptr);
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(Commands(w), (std::vector<WPARAM>{SC_KEYMENU, SC_MOUSEMENU + WPARAM{HTSYSMENU}}));
}

// An MDI child's caption shows its own activation, and its buttons and
// system menu act on the child.
class MdiFrameTest : public WindowFrameTest {
protected:
    static inline HWND client = nullptr;
    static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        return DefFrameProcA(hwnd, client, msg, wParam, lParam);
    }
    static LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (onMessage)
            if (std::optional<LRESULT> r = onMessage(hwnd, msg, wParam, lParam)) return *r;
        return DefMDIChildProcA(hwnd, msg, wParam, lParam);
    }
    void SetUp() override {
        WindowFrameTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "Frame";
        ASSERT_NE(RegisterClassA(&wc), 0);
        wc.lpfnWndProc = ChildProc;
        wc.style = CS_DBLCLKS;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "Doc";
        ASSERT_NE(RegisterClassA(&wc), 0);
        frame = CreateWindowExA(0, "Frame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                nullptr, nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 100};
        RECT r;
        GetClientRect(frame, &r);
        client = CreateWindowExA(0, WC_MDICLIENTA, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, r.right,
                                 r.bottom, frame, nullptr, nullptr, &ccs);
        SetActiveWindow(frame);
        one = New("One", 10, 10);
        two = New("Two", 200, 120);
        hl::Pump();
        UpdateWindow(frame);
        hl::ClearReceived();
    }
    void TearDown() override {
        client = nullptr;
        WindowFrameTest::TearDown();
    }
    HWND New(const char* title, int x, int y) {
        MDICREATESTRUCTA mcs{"Doc", title, nullptr, x, y, 300, 200, 0, 0};
        return reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    // A point of a child's caption (window coordinates) on the screen.
    static POINT On(HWND child, int x, int y) {
        RECT r;
        GetWindowRect(child, &r);
        return POINT{r.left + x, r.top + y};
    }
    HWND Active() { return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)); }
    HWND frame = nullptr, one = nullptr, two = nullptr;
};

TEST_F(MdiFrameTest, EachChildsCaptionShowsItsMdiActivation) {
    ASSERT_EQ(Active(), two);
    EXPECT_EQ(WindowPixel(frame, 150, 6), 0x000080u);  // the active frame
    EXPECT_EQ(WindowPixel(two, 150, 6), 0x000080u);
    EXPECT_EQ(WindowPixel(one, 150, 6), 0x808080u);
    // A click on the other child's caption swaps them.
    Click(On(one, 150, 12));
    hl::Pump();
    UpdateWindow(frame);
    EXPECT_EQ(Active(), one);
    EXPECT_EQ(WindowPixel(one, 150, 6), 0x000080u);
    EXPECT_EQ(WindowPixel(two, 150, 6), 0x808080u);
    // The frame losing the activation takes its active child's along.
    HWND other = Top(700, 500, 200, 150);
    SetActiveWindow(other);
    hl::Pump();
    UpdateWindow(frame);
    EXPECT_EQ(WindowPixel(frame, 150, 6), 0x808080u);
    EXPECT_EQ(WindowPixel(one, 150, 6), 0x808080u);
}

TEST_F(MdiFrameTest, ChildButtonsAndCaptionActOnTheChild) {
    // Maximise button of the inactive child: it becomes the active,
    // maximised one.
    Click(On(one, 268, 12));
    hl::Pump();
    EXPECT_EQ(Active(), one);
    EXPECT_TRUE(IsZoomed(one));
    ShowWindow(one, SW_RESTORE);
    hl::Pump();
    // Dragging its caption moves it inside the MDI client.
    RECT before;
    GetWindowRect(one, &before);
    Drag(On(one, 150, 12), On(one, 170, 22));
    hl::Pump();
    RECT after;
    GetWindowRect(one, &after);
    EXPECT_EQ(after.left - before.left, 20);
    EXPECT_EQ(after.top - before.top, 10);
    // Alt+- opens the child's system menu, not the frame's.
    HMENU opened = nullptr;
    onMessage = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_INITMENUPOPUP && hwnd == one) opened = reinterpret_cast<HMENU>(wParam);
        return std::nullopt;
    };
    hl::SetIdleHook([&] {
        hl::PressKey(VK_ESCAPE);
        hl::SetIdleHook(nullptr);
        return true;
    });
    hl::KeyDown(VK_MENU);
    hl::PressKey(VK_OEM_MINUS);
    hl::KeyUp(VK_MENU);
    hl::Pump();
    hl::SetIdleHook(nullptr);
    EXPECT_EQ(opened, GetSystemMenu(one, FALSE));
    // Its close button closes the child only.
    Click(On(one, 286, 12));
    hl::Pump();
    EXPECT_FALSE(IsWindow(one));
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(Active(), two);
}

}  // namespace
