// Scroll bars: the SCROLLBAR control and a window's own bar. A vertical bar
// 16 x 216 has 16-pixel arrows and a 184-pixel shaft from y 16 to 200.
#include "DialogFixture.h"

namespace {

class ScrollBarTest : public DialogTest {
protected:
    // What reached the parent: code and position of each WM_VSCROLL.
    std::vector<std::pair<int, int>> reports;
    std::vector<DWORD> times;
    HWND parent = nullptr;

    void Record(std::function<void(WORD code)> also = nullptr) {
        onMessage = [this, also](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (hwnd != parent || msg != WM_VSCROLL) return std::nullopt;
            reports.emplace_back(LOWORD(wParam), HIWORD(wParam));
            times.push_back(hl::Now());
            if (also) also(LOWORD(wParam));
            return 0;
        };
    }
    HWND Bar() {
        parent = Parent();
        HWND bar = Control(parent, WC_SCROLLBARA, "", SBS_VERT, RECT{10, 10, 26, 226}, 5);
        SetScrollRange(bar, SB_CTL, 0, 1000, FALSE);
        return bar;
    }
};

TEST_F(ScrollBarTest, DraggingTheThumbTracksThenReportsThePositionAtRelease) {
    HWND bar = Bar();
    int trackPos = -1;
    Record([&](WORD code) {
        SCROLLINFO si{sizeof si, SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
        GetScrollInfo(bar, SB_CTL, &si);
        if (code == SB_THUMBTRACK && trackPos < 0) {
            trackPos = si.nTrackPos;
            EXPECT_EQ(si.nPos, 0);  // the bar never moves its position itself
        }
    });
    // The square thumb at 16..32 is grabbed 8 pixels down; dragged to 100,
    // it is half-way along the 168 pixels it can travel.
    POINT grab = At(bar, 8, 24), middle = At(bar, 8, 108), beyond = At(bar, 8, 400);
    hl::MouseDown(hl::Button::Left, grab.x, grab.y);
    hl::MouseMove(middle.x, middle.y);
    hl::MouseMove(middle.x + 3, middle.y);  // the same position: no report
    hl::MouseMove(beyond.x, beyond.y);
    hl::MouseUp(hl::Button::Left, beyond.x, beyond.y);
    hl::Pump();
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{
                           {SB_THUMBTRACK, 500}, {SB_THUMBTRACK, 1000}, {SB_THUMBPOSITION, 1000}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(trackPos, 500);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(hl::ReceivedIds(parent, WM_VSCROLL, WM_VSCROLL).size(), 4u);
}

TEST_F(ScrollBarTest, PageMakesTheThumbProportionalAndLimitsThePosition) {
    HWND bar = Bar();
    SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, 250, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 900, TRUE), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 751);  // 1000 - (250 - 1)
    // The thumb is 184 * 250 / 1001 = 45 pixels long, at the shaft's end.
    UpdateWindow(parent);
    EXPECT_EQ(hl::PixelAt(bar, 2, 200 - 45), 0xFFFFFFFFu);   // its light top edge
    EXPECT_NE(hl::PixelAt(bar, 2, 200 - 46), 0xFFFFFFFFu);
}

TEST_F(ScrollBarTest, ArrowRepeatsWhileHeldAndThePageRepeatStopsAtTheThumb) {
    HWND bar = Bar();
    Record([&](WORD code) {
        if (code == SB_LINEDOWN && reports.size() == 3) {
            POINT p = At(bar, 8, 208);
            hl::MouseUp(hl::Button::Left, p.x, p.y);
        }
    });
    POINT arrow = At(bar, 8, 208);
    hl::MouseDown(hl::Button::Left, arrow.x, arrow.y);
    hl::Pump();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports.back().first, SB_ENDSCROLL);
    EXPECT_EQ(times[1] - times[0], 200u);  // the first repeat
    EXPECT_EQ(times[2] - times[1], 50u);   // then faster

    // Pressed at y 150 below the thumb, each page moves the position by 250
    // until the thumb lies under the mouse (at 750: pixels 142..158).
    reports.clear();
    Record([&](WORD code) {
        if (code == SB_PAGEDOWN) SetScrollPos(bar, SB_CTL, GetScrollPos(bar, SB_CTL) + 250, TRUE);
    });
    SetScrollPos(bar, SB_CTL, 0, TRUE);
    // A timer of the parent's, long after, lets go of the mouse.
    SetTimer(parent, 1, 2000, nullptr);
    auto record = onMessage;
    onMessage = [&, record](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (hwnd == parent && msg == WM_TIMER) {
            POINT p = At(bar, 8, 150);
            hl::MouseUp(hl::Button::Left, p.x, p.y);
            KillTimer(parent, 1);
            return 0;
        }
        return record(hwnd, msg, wParam, lParam);
    };
    POINT shaft = At(bar, 8, 150);
    hl::MouseDown(hl::Button::Left, shaft.x, shaft.y);
    hl::Pump();
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{
                           {SB_PAGEDOWN, 0}, {SB_PAGEDOWN, 0}, {SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 750);
}

TEST_F(ScrollBarTest, KeysOfAFocusedBar) {
    HWND bar = Bar();
    Record();
    SetFocus(bar);
    const std::pair<UINT, int> keys[] = {{VK_UP, SB_LINEUP},     {VK_RIGHT, SB_LINEDOWN}, {VK_PRIOR, SB_PAGEUP},
                                         {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP},       {VK_END, SB_BOTTOM}};
    for (const auto& [vk, code] : keys) {
        reports.clear();
        hl::PressKey(vk);
        hl::Pump();
        EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{code, 0}, {SB_ENDSCROLL, 0}})) << vk;
    }
}

TEST_F(ScrollBarTest, AWindowsOwnBarIsTrackedInItsFrame) {
    parent = CreateWindowExA(0, "Parent", "", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 216, nullptr, nullptr,
                             nullptr, nullptr);
    SetActiveWindow(parent);
    RECT client;
    GetClientRect(parent, &client);
    EXPECT_EQ(client.right, 184);
    SetScrollRange(parent, SB_VERT, 0, 100, TRUE);
    Record();
    hl::MouseDown(hl::Button::Left, 192, 24);
    hl::MouseMove(192, 108);
    hl::MouseUp(hl::Button::Left, 192, 108);
    hl::Pump();
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{
                           {SB_THUMBTRACK, 50}, {SB_THUMBPOSITION, 50}, {SB_ENDSCROLL, 0}}));
    for (const MSG& m : hl::Received(parent))
        if (m.message == WM_VSCROLL) {
            EXPECT_EQ(m.lParam, 0);
        }
    // Set by the window, the thumb is drawn at its new place.
    SetScrollPos(parent, SB_VERT, 50, TRUE);
    UpdateWindow(parent);
    EXPECT_EQ(hl::PixelAt(parent, 186, 100), 0xFFFFFFFFu);
    EXPECT_NE(hl::PixelAt(parent, 186, 16), 0xFFFFFFFFu);
    // A range without anything to scroll takes the bar away.
    SetScrollRange(parent, SB_VERT, 0, 0, TRUE);
    GetClientRect(parent, &client);
    EXPECT_EQ(client.right, 200);
}

}  // namespace
