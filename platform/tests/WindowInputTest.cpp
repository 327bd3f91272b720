// Keyboard and mouse: characters through TranslateMessage, key state,
// double clicks, capture, activation by the mouse, focus and the wheel.
#include "WindowFixture.h"

namespace {

// TypeChar turns one character into a whole key sequence: Shift goes down, the A key is pressed,
// and Shift is up again when the pump ends. The repeat count travels inside the messages and does
// not multiply them.
TEST_F(WindowTest, CyrillicKeyWithRepeatGivesKeyDownAndCharWithTheCount) {
    HWND w = Top(0, 0, 200, 100);
    SetFocus(w);
    hl::Pump();
    bool shiftSeen = false;
    // Shift has to be sampled while the key message is being handled. Once Pump returns, the
    // release has been processed too, and GetKeyState reports Shift as up, which the last check of
    // the test relies on.
    onMessage = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_KEYDOWN && wParam == 'A') shiftSeen = GetKeyState(VK_SHIFT) & 0x8000;
        return std::nullopt;
    };
    hl::ClearReceived();
    hl::TypeChar(0xD4, 3);  // Ф: Shift + the A key in the Russian layout
    hl::Pump();
    // The range also takes in WM_KEYUP, which lies between the two constants, and the key down of
    // Shift itself. That is why the next step searches for 'A' and does not take the first entry.
    std::vector<MSG> keys = Got(w, WM_KEYDOWN, WM_CHAR);
    auto down = std::find_if(keys.begin(), keys.end(), [](const MSG& m) { return m.message == WM_KEYDOWN && m.wParam == 'A'; });
    ASSERT_NE(down, keys.end());
    // The low word of lParam is the repeat count, so three typed characters arrive as one message
    // with 3 in it.
    EXPECT_EQ(LOWORD(down->lParam), 3);
    // Guards the reads of down + 1 below. The character must follow its key down directly, ahead
    // of the key up that is in the same list.
    ASSERT_NE(down + 1, keys.end());
    EXPECT_EQ((down + 1)->message, WM_CHAR);
    EXPECT_EQ((down + 1)->wParam, 0xD4u);
    EXPECT_EQ(LOWORD((down + 1)->lParam), 3);
    EXPECT_TRUE(shiftSeen);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

TEST_F(WindowTest, KeysGiveTheCharactersOfTheLayout) {
    HWND w = Top(0, 0, 200, 100);
    SetFocus(w);
    hl::Pump();
    // vk is the key's position and ch the character code expected in WM_CHAR. The same 'A' key
    // without Shift gives 'a' in the Latin layout and 0xF4 in the Russian one.
    struct Case {
        hl::Layout layout;
        UINT vk;
        bool shift;
        WPARAM ch;
    } cases[] = {
        {hl::Layout::Latin, 'A', false, 'a'},         {hl::Layout::Latin, 'A', true, 'A'},
        {hl::Layout::Latin, '1', true, '!'},          {hl::Layout::Latin, VK_OEM_2, false, '/'},
        {hl::Layout::Russian, 'A', false, 0xF4},      {hl::Layout::Russian, VK_OEM_3, true, 0xA8},
        {hl::Layout::Russian, '3', true, 0xB9},       {hl::Layout::Russian, VK_RETURN, false, '\r'},
    };
    for (const Case& c : cases) {
        // The layout stays set after a case. The last one leaves Russian behind, so the Alt+F part
        // selects Latin again before it expects 'f'.
        hl::SetKeyboardLayout(c.layout);
        hl::ClearReceived();
        if (c.shift) hl::KeyDown(VK_SHIFT);
        hl::PressKey(c.vk);
        if (c.shift) hl::KeyUp(VK_SHIFT);
        hl::Pump();
        std::vector<MSG> chars = Got(w, WM_CHAR, WM_CHAR);
        // Exactly one character also shows that pressing Shift produces none of its own.
        ASSERT_EQ(chars.size(), 1u) << c.vk;
        EXPECT_EQ(chars[0].wParam, c.ch) << c.vk;
    }
    // Alt+letter is a system key with a system character.
    hl::SetKeyboardLayout(hl::Layout::Latin);
    hl::ClearReceived();
    hl::KeyDown(VK_MENU);
    hl::PressKey('F');
    hl::KeyUp(VK_MENU);
    hl::Pump();
    // At least three entries: Alt down, F down and the system character. The key-up messages fall
    // into this range as well, hence a lower bound and no exact count.
    std::vector<MSG> sys = Got(w, WM_SYSKEYDOWN, WM_SYSCHAR);
    ASSERT_GE(sys.size(), 3u);
    EXPECT_EQ(Got(w, WM_SYSCHAR, WM_SYSCHAR).at(0).wParam, static_cast<WPARAM>('f'));
    EXPECT_TRUE(Got(w, WM_CHAR, WM_CHAR).empty());
    // The system character is not the end of the path: it leads on to a menu command. at(0) throws
    // on an empty list, so a missing message fails the test instead of reading past the end.
    EXPECT_EQ(Got(w, WM_SYSCOMMAND, WM_SYSCOMMAND).at(0).wParam, SC_KEYMENU);
}

TEST_F(WindowTest, SecondClickIsADoubleClickOnlyWithinTimeDistanceAndClassStyle) {
    // The rows change one condition at a time around a passing case. They place the limits between
    // 100 and 600 milliseconds and between 1 and 3 pixels.
    struct Case {
        const char* cls;
        DWORD gap;
        int dx;
        UINT second;
    } cases[] = {
        {"TestWin", 100, 1, WM_LBUTTONDBLCLK},
        {"TestWin", 600, 0, WM_LBUTTONDOWN},   // too late
        {"TestWin", 100, 3, WM_LBUTTONDOWN},   // too far
        {"PlainWin", 100, 0, WM_LBUTTONDOWN},  // no CS_DBLCLKS
    };
    // The clock is not advanced between cases, yet each first click must be a plain
    // WM_LBUTTONDOWN. Every case therefore clicks on a window of its own, destroyed at the end of
    // the round.
    for (const Case& c : cases) {
        HWND w = Top(100, 100, 200, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE, c.cls);
        hl::Pump();
        hl::ClearReceived();
        POINT p = hl::ScreenPoint(w, 20, 20);
        hl::Click(hl::Button::Left, p.x, p.y);
        hl::AdvanceClock(c.gap);
        hl::Click(hl::Button::Left, p.x + c.dx, p.y);
        hl::Pump();
        // The double click replaces the second WM_LBUTTONDOWN and does not come in addition to it;
        // both releases stay.
        EXPECT_EQ(hl::ReceivedIds(w, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK),
                  (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, c.second, WM_LBUTTONUP}))
            << c.cls << " " << c.gap << " " << c.dx;
        // at(0) is the first click in every case, as a double click is not in this one-message
        // range. Its position is in client coordinates, (20, 20), although the window stands at
        // (100, 100).
        std::vector<MSG> downs = Got(w, WM_LBUTTONDOWN, WM_LBUTTONDOWN);
        EXPECT_EQ(downs.at(0).lParam, MAKELPARAM(20, 20));
        EXPECT_EQ(downs.at(0).wParam, static_cast<WPARAM>(MK_LBUTTON));
        DestroyWindow(w);
    }
}

TEST_F(WindowTest, CaptureRoutesTheMouseToTheCaptor) {
    HWND a = Top(100, 100, 200, 150);
    HWND b = Top(400, 100, 200, 150);
    hl::Pump();
    hl::ClearReceived();
    EXPECT_EQ(SetCapture(a), nullptr);
    POINT inB = hl::ScreenPoint(b, 10, 10);
    hl::MouseMove(inB.x, inB.y);
    hl::Pump();
    std::vector<MSG> moves = Got(a, WM_MOUSEMOVE, WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    POINT inA = inB;
    ScreenToClient(a, &inA);
    // The captor gets the position relative to its own client area, even when that lies outside
    // it. Both windows have the same size and style and stand 300 pixels apart, so (10, 10) in b
    // becomes (310, 10) in a.
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(inA.x, inA.y));
    EXPECT_TRUE(Got(b, WM_MOUSEFIRST, WM_MOUSELAST).empty());

    // SetCapture returns the previous captor. WM_CAPTURECHANGED is sent at once, so the checks
    // need no Pump; its lParam names the window that gains the capture, or is 0 after a release.
    EXPECT_EQ(SetCapture(b), a);
    ASSERT_EQ(Got(a, WM_CAPTURECHANGED, WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(Got(a, WM_CAPTURECHANGED, WM_CAPTURECHANGED)[0].lParam, reinterpret_cast<LPARAM>(b));
    EXPECT_TRUE(ReleaseCapture());
    ASSERT_EQ(Got(b, WM_CAPTURECHANGED, WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(Got(b, WM_CAPTURECHANGED, WM_CAPTURECHANGED)[0].lParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // Released, a click goes to the window under the mouse; WM_CANCELMODE
    // ends a capture.
    POINT p = hl::ScreenPoint(a, 10, 10);
    hl::Click(hl::Button::Left, p.x, p.y);
    hl::Pump();
    EXPECT_EQ(Got(a, WM_LBUTTONDOWN, WM_LBUTTONDOWN).size(), 1u);
    SetCapture(a);
    SendMessageA(a, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, MouseActivationAnswersDecideActivationAndThePress) {
    // Activation and delivery of the press are independent of each other, and the four answers
    // cover all four combinations.
    struct Case {
        LRESULT answer;
        bool activates;
        bool pressArrives;
    } cases[] = {{MA_ACTIVATE, true, true},
                 {MA_NOACTIVATE, false, true},
                 {MA_NOACTIVATEANDEAT, false, false},
                 {MA_ACTIVATEANDEAT, true, false}};
    for (const Case& c : cases) {
        HWND frame = Top(0, 0, 300, 300);
        HWND popup = Top(400, 0, 100, 100, WS_POPUP);
        // Showing the popup without activation keeps the frame active. Otherwise the popup would
        // already be active before the click, and the check below would prove nothing.
        ShowWindow(popup, SW_SHOWNOACTIVATE);
        hl::Pump();
        ASSERT_EQ(GetActiveWindow(), frame);
        onMessage = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (h == popup && msg == WM_MOUSEACTIVATE) return c.answer;
            return std::nullopt;
        };
        POINT p = hl::ScreenPoint(popup, 5, 5);
        hl::Click(hl::Button::Left, p.x, p.y);
        hl::Pump();
        EXPECT_EQ(GetActiveWindow() == popup, c.activates) << c.answer;
        EXPECT_EQ(!Got(popup, WM_LBUTTONDOWN, WM_LBUTTONDOWN).empty(), c.pressArrives) << c.answer;
        // The handler refers to c and popup, which end with this round of the loop. It must be
        // gone before the windows are destroyed and the next round sends messages.
        onMessage = nullptr;
        DestroyWindow(popup);
        DestroyWindow(frame);
        hl::ClearReceived();
    }
}

TEST_F(WindowTest, SetCursorAsksTheParentFirstThenTakesTheClassCursor) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
    wc.lpszClassName = "TextWin";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND top = Top(100, 100, 300, 200);
    HWND text = Child(top, 1, RECT{10, 10, 110, 60}, WS_CHILD | WS_VISIBLE, "TextWin");
    hl::Pump();
    bool parentDecides = false;
    onMessage = [&](HWND h, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        // The parent is asked about a cursor over its child, so wParam names the child and not the
        // parent. The low word of lParam is the hit-test code, the high word the mouse message
        // that led to the question.
        if (h == top && msg == WM_SETCURSOR) {
            EXPECT_EQ(wParam, reinterpret_cast<WPARAM>(text));
            EXPECT_EQ(LOWORD(lParam), HTCLIENT);
            EXPECT_EQ(HIWORD(lParam), WM_MOUSEMOVE);
            if (parentDecides) return TRUE;
        }
        return std::nullopt;
    };
    // Starting without a cursor makes the result visible: the I-beam can only come from the class
    // of the child.
    SetCursor(nullptr);
    POINT p = hl::ScreenPoint(text, 5, 5);
    hl::MouseMove(p.x, p.y);
    hl::Pump();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_IBEAM));
    parentDecides = true;
    // The cursor is cleared again, and the parent answers TRUE without setting one. If it is still
    // null after the move, the class cursor was skipped.
    SetCursor(nullptr);
    hl::MouseMove(p.x + 1, p.y);
    hl::Pump();
    EXPECT_EQ(GetCursor(), nullptr);
    // The mouse stays inside a clip rectangle.
    RECT clip{0, 0, 50, 40};
    ClipCursor(&clip);
    hl::MouseMove(500, 500);
    POINT at;
    GetCursorPos(&at);
    // The right and bottom edges of the clip are exclusive, so a move to (500, 500) ends at (49,
    // 39) and not at (50, 40).
    EXPECT_EQ(at.x, 49);
    EXPECT_EQ(at.y, 39);
    ClipCursor(nullptr);
}

TEST_F(WindowTest, FocusMessagesNameTheOtherWindowAndTheWheelGoesToTheFocus) {
    HWND top = Top(0, 0, 300, 200);
    HWND a = Child(top, 1, RECT{0, 0, 50, 50});
    HWND b = Child(top, 2, RECT{60, 0, 110, 50});
    SetFocus(a);
    hl::ClearReceived();
    EXPECT_EQ(SetFocus(b), a);
    // Both focus messages are sent inside SetFocus, so they are checked without a Pump. The loser
    // is told who gains the focus, the winner who had it.
    ASSERT_EQ(Got(a, WM_KILLFOCUS, WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(Got(a, WM_KILLFOCUS, WM_KILLFOCUS)[0].wParam, reinterpret_cast<WPARAM>(b));
    ASSERT_EQ(Got(b, WM_SETFOCUS, WM_SETFOCUS).size(), 1u);
    EXPECT_EQ(Got(b, WM_SETFOCUS, WM_SETFOCUS)[0].wParam, reinterpret_cast<WPARAM>(a));
    // The wheel turns at (5, 5), well away from b, which starts at client x 60. Two notches of 120
    // arrive as one message of 240.
    hl::Wheel(240, 5, 5);
    hl::Pump();
    std::vector<MSG> wheel = Got(b, WM_MOUSEWHEEL, WM_MOUSEWHEEL);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), 240);
    // A disabled window loses the focus; a destroyed focus child gives it to
    // its parent.
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    SetFocus(a);
    DestroyWindow(a);
    EXPECT_EQ(GetFocus(), top);
}

}  // namespace
