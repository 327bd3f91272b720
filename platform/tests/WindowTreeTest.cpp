// Window classes, the window tree, subclassing, properties, placement and
// message boxes.
#include <string>
#include <utility>

#include "WindowFixture.h"

namespace {

TEST_F(WindowTest, CreatingSendsTheCreationMessagesAndBuildsTheTree) {
    HWND top = Top(100, 100, 300, 200);
    ASSERT_NE(top, nullptr);
    // Drops what creating the top window produced, so that the lists below begin with the
    // children.
    hl::ClearReceived();
    HWND a = Child(top, 1, RECT{0, 0, 50, 50});
    HWND b = Child(top, 2, RECT{60, 0, 110, 50});
    HWND a1 = Child(a, 3, RECT{5, 5, 20, 20});
    std::vector<UINT> ids = hl::ReceivedIds(a);
    // Makes sure the range of five below exists. Only the start of the list is compared, as more
    // messages may follow the creation, for instance when a gets a child of its own.
    ASSERT_GE(ids.size(), 5u);
    std::vector<UINT> first5(ids.begin(), ids.begin() + 5);
    EXPECT_EQ(first5, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // Children enumerate in creation order; GetParent of a child is its parent.
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetParent(a1), a);
    EXPECT_EQ(GetDlgItem(top, 2), b);
    EXPECT_EQ(GetDlgCtrlID(a1), 3);
    EXPECT_TRUE(IsChild(top, a1));
    // The class is registered as "TestWin" and still found in lower case: class names are compared
    // without regard to case.
    EXPECT_EQ(FindWindowA("testwin", "top"), top);
    char name[16];
    // The result is the length without the terminating zero, 7 for "TestWin".
    EXPECT_EQ(GetClassNameA(a1, name, sizeof name), 7);
    EXPECT_STREQ(name, "TestWin");
    // A child needs a parent; an unknown class fails.
    EXPECT_EQ(CreateWindowExA(0, "TestWin", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Both failures return a null handle, so the error code is what tells a missing parent from an
    // unknown class.
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
    EXPECT_EQ(CreateWindowExA(0, "NoSuch", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, DestroyingTheParentDestroysEveryWindowInOrder) {
    HWND top = Top(100, 100, 300, 200);
    HWND a = Child(top, 1, RECT{0, 0, 50, 50});
    HWND b = Child(top, 2, RECT{60, 0, 110, 50});
    HWND a1 = Child(a, 3, RECT{5, 5, 20, 20});
    std::vector<std::pair<HWND, UINT>> order;
    onMessage = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_DESTROY || msg == WM_NCDESTROY) {
            // The handle must stay valid through both messages, so that a procedure can still use
            // its window during WM_NCDESTROY. It becomes invalid only afterwards, as checked
            // below.
            EXPECT_TRUE(IsWindow(h));
            order.emplace_back(h, msg);
        }
        return std::nullopt;
    };
    ASSERT_TRUE(DestroyWindow(top));
    // WM_DESTROY from the top down, WM_NCDESTROY children first.
    std::vector<std::pair<HWND, UINT>> expected{{top, WM_DESTROY},  {a, WM_DESTROY},    {a1, WM_DESTROY},
                                                {b, WM_DESTROY},    {a1, WM_NCDESTROY}, {a, WM_NCDESTROY},
                                                {b, WM_NCDESTROY},  {top, WM_NCDESTROY}};
    // The complete order matters: each branch is finished before its sibling, a with a1 before b,
    // and the top window is first in one pass and last in the other.
    EXPECT_EQ(order, expected);
    for (HWND h : {top, a, b, a1}) EXPECT_FALSE(IsWindow(h));
    // This child went with its parent, so destroying it again must fail with an error and do
    // nothing.
    EXPECT_FALSE(DestroyWindow(a));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // The class is free again.
    EXPECT_TRUE(UnregisterClassA("TestWin", nullptr));
}

// A window procedure is a plain function without room for captured state, so the saved procedures
// and the call record live at namespace level. The test fills them before it sends WM_USER.
WNDPROC previous1, previous2;
std::vector<std::string> trail;

// Notes its name before passing the message on, so trail lists the procedures from the outermost
// to the innermost.
LRESULT CALLBACK Sub1(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) trail.push_back("sub1");
    return CallWindowProcA(previous1, h, msg, wParam, lParam);
}
LRESULT CALLBACK Sub2(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) trail.push_back("sub2");
    return CallWindowProcA(previous2, h, msg, wParam, lParam);
}

TEST_F(WindowTest, StackedSubclassesChainAndUnwindToTheOriginalProcedure) {
    HWND w = Top(0, 0, 200, 100);
    onMessage = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_USER) return std::nullopt;
        trail.push_back("base");
        return 42;
    };
    auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWL_WNDPROC));
    // SetWindowLongPtrA returns the procedure it replaces, and each subclass needs that value to
    // pass messages on. No message may reach the window between the exchange and the assignment.
    previous1 = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Sub1)));
    previous2 = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Sub2)));
    EXPECT_EQ(previous1, original);
    EXPECT_EQ(previous2, Sub1);
    trail.clear();
    // The 42 comes from the innermost handler, so it also shows that both subclasses hand the
    // result back unchanged.
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 42);
    EXPECT_EQ(trail, (std::vector<std::string>{"sub2", "sub1", "base"}));
    // Text goes through the chain to the default procedure.
    ASSERT_TRUE(SetWindowTextA(w, "\xD4\xE0\xE9\xEB"));
    char text[8];
    // Counts one byte for each character and leaves out the terminating zero: 4 for the four bytes
    // set above.
    EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 4);
    EXPECT_STREQ(text, "\xD4\xE0\xE9\xEB");

    // Unbinding in reverse order gives back exactly the original procedure.
    EXPECT_EQ(SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous2)),
              reinterpret_cast<LONG_PTR>(Sub2));
    // This works only after Sub2 is gone. Storing previous1 while Sub2 was still installed would
    // have cut both subclasses out of the chain at once.
    EXPECT_EQ(SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous1)),
              reinterpret_cast<LONG_PTR>(Sub1));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWL_WNDPROC)), original);
    trail.clear();
    SendMessageA(w, WM_USER, 0, 0);
    EXPECT_EQ(trail, (std::vector<std::string>{"base"}));
    // A pointer does not fit the 32-bit form.
    EXPECT_EQ(GetWindowLongA(w, GWL_WNDPROC), 0);
    // A return value of 0 could also be a genuine value, so the refusal is recognised by the error
    // code.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(WindowTest, PropertiesHoldWholePointersByNameOrAtom) {
    HWND w = Top(0, 0, 200, 100);
    // The value needs more than 32 bits, so any place that cuts a property to 32 bits would show.
    // It is only compared, never dereferenced.
    auto* object = reinterpret_cast<HANDLE>(uintptr_t(0x7F1234567890));
    ATOM lptr = AddAtomA("LPTR");
    // Atoms made from strings start at 0xC000; the values below stand for integers. Adding the
    // name in another case finds the same atom and raises its count to 2.
    ASSERT_GE(lptr, 0xC000);
    EXPECT_EQ(AddAtomA("lptr"), lptr);
    ASSERT_TRUE(SetPropA(w, "LPTR", object));
    // The atom is passed in place of the name pointer and must lead to the same entry as the
    // string.
    EXPECT_EQ(GetPropA(w, MAKEINTATOM(lptr)), object);
    EXPECT_EQ(GetPropA(w, "Lptr"), object);
    EXPECT_EQ(GetPropA(w, "HPTR"), nullptr);
    EXPECT_EQ(RemovePropA(w, "LPTR"), object);
    EXPECT_EQ(GetPropA(w, "LPTR"), nullptr);
    char name[8];
    // The atom keeps the spelling it was first added with, although "lptr" was added later.
    EXPECT_EQ(GetAtomNameA(lptr, name, sizeof name), 4u);
    EXPECT_STREQ(name, "LPTR");
    // Zero means success here, while the zero of FindAtomA below means not found. Two deletions
    // free the name, so the removed property holds no reference to it either.
    EXPECT_EQ(DeleteAtom(lptr), 0);
    EXPECT_EQ(DeleteAtom(lptr), 0);  // it was added twice
    EXPECT_EQ(FindAtomA("LPTR"), 0);
    UINT wheel = RegisterWindowMessageA("MSH_WHEELSUPPORT_MSG");
    EXPECT_GE(wheel, 0xC000u);
    // Registered messages share a number by name, again regardless of case; this is how separate
    // components agree on one.
    EXPECT_EQ(RegisterWindowMessageA("msh_wheelsupport_msg"), wheel);
}

TEST_F(WindowTest, PlacementSendsSizeMessagesAndKeepsTrackSizes) {
    // A client strip of 20 pixels taken on the right, as edit fields with a
    // button do, and a minimum client width of 200.
    onMessage = [](HWND h, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        // The default handling runs first and takes off the frame, then the strip is cut from what
        // remains. lParam may be read as a RECT in both forms of this message, since the longer
        // structure begins with one.
        if (msg == WM_NCCALCSIZE) {
            DefWindowProcA(h, msg, wParam, lParam);
            reinterpret_cast<RECT*>(lParam)->right -= 20;
            return 0;
        }
        // Only one field is changed in place, and the message then goes on to the normal handling.
        if (msg == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize.x = 208;
        return std::nullopt;
    };
    const int frame = GetSystemMetrics(SM_CXFRAME);
    HWND w = Top(50, 40, 300, 200, WS_POPUP | WS_THICKFRAME | WS_VISIBLE);
    RECT client, window;
    GetClientRect(w, &client);
    GetWindowRect(w, &window);
    EXPECT_EQ(window.right - window.left, 300);
    // Frame on both sides and the strip come off the window width. A frame of 4, for example,
    // would leave 300 - 8 - 20 = 272.
    EXPECT_EQ(client.right, 300 - 2 * frame - 20);
    hl::ClearReceived();
    ASSERT_TRUE(MoveWindow(w, 10, 20, 100, 150, TRUE));
    GetWindowRect(w, &window);
    EXPECT_EQ(window.left, 10);
    // A width of 100 was asked for, but the minimum track size raises it to 208. The height of 150
    // has no such limit here and stays.
    EXPECT_EQ(window.right - window.left, 208);
    std::vector<MSG> sizes = Got(w, WM_SIZE, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    // WM_SIZE reports the client area and not the window, so frame and strip are taken off again,
    // now from the raised width.
    EXPECT_EQ(LOWORD(sizes[0].lParam), 208 - 2 * frame - 20);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 150 - 2 * frame);
    EXPECT_EQ(Got(w, WM_MOVE, WM_MOVE).size(), 1u);

    // Non-client hit testing.
    GetClientRect(w, &client);
    POINT inClient = hl::ScreenPoint(w, 5, 5);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(inClient.x, inClient.y)), HTCLIENT);
    POINT inStrip = hl::ScreenPoint(w, client.right + 5, 5);
    // The strip belongs to the window but not to its client area, so a point 5 pixels past the
    // client edge counts as border.
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(inStrip.x, inStrip.y)), HTBORDER);
    // The right and bottom of a window rectangle are exclusive; one less on each is the last pixel
    // of the corner.
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(window.right - 1, window.bottom - 1)), HTBOTTOMRIGHT);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(window.left + 100, window.top + 1)), HTTOP);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(window.right + 5, window.top)), HTNOWHERE);

    // Maximized: the frame lies outside the screen; restored: back again.
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(w));
    GetClientRect(w, &client);
    // With the frame beyond the screen edges on both sides, the client area spans the screen width
    // less the strip of 20.
    EXPECT_EQ(client.right, GetSystemMetrics(SM_CXSCREEN) - 20);
    // The list still holds the WM_SIZE of the move above, so the latest entry is the one to look
    // at.
    EXPECT_EQ(Got(w, WM_SIZE, WM_SIZE).back().wParam, SIZE_MAXIMIZED);
    ShowWindow(w, SW_RESTORE);
    GetWindowRect(w, &window);
    // Restoring returns to the place and the raised width of the last MoveWindow, not to those of
    // the creation.
    EXPECT_EQ(window.left, 10);
    EXPECT_EQ(window.right - window.left, 208);
}

TEST_F(WindowTest, MessageBoxRecordsTheTextAndAnswersTheScriptedReply) {
    // The reply serves one box only. The first call uses it up, and the later ones fall back to
    // their default button.
    hl::QueueMessageBoxReply(IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "\xD3\xE4\xE0\xEB\xE8\xF2\xFC?", "Tavrix", MB_YESNO | MB_ICONQUESTION), IDNO);
    // Without a script: the default button.
    EXPECT_EQ(MessageBoxA(nullptr, "b", "Tavrix", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // Without a default-button flag the first button counts, OK in this case. A null caption is
    // accepted too.
    EXPECT_EQ(MessageBoxA(nullptr, "c", nullptr, MB_OKCANCEL), IDOK);
    std::vector<hl::MessageBoxRecord> boxes = hl::MessageBoxes();
    // Scripted and unscripted boxes are both recorded, in the order of the calls.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "\xD3\xE4\xE0\xEB\xE8\xF2\xFC?");
    EXPECT_EQ(boxes[0].caption, "Tavrix");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    MessageBeep(MB_ICONWARNING);
    EXPECT_EQ(hl::Beeps(), std::vector<UINT>{MB_ICONWARNING});
}

}  // namespace
