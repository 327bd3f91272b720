// The MDI client's own object and the "Windows" dialog: the requests other
// windows post to the client (close or tile a list, close for "Original
// state", re-lay out), the uncovered part painted in the frame's colour, a
// maximised desktop kept maximised, and the dialog's buttons, item heights
// and the lists it posts.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "gui/Gdi.h"
#include "platform/listbox.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "shell/Mdi.h"

namespace shell_test {
namespace {

// A child that counts its re-layouts and may give a long title for lists.
class ListedChild : public Child {
public:
    using Child::Child;
    void OnResize() override {
        ++resized;
        Child::OnResize();
    }
    intptr_t Notify(int code, intptr_t a, intptr_t b) override {
        if (code == MoreWindowsDialog::kTitleRequest && !listTitle.empty()) {
            snprintf(reinterpret_cast<char*>(a), 512, "%s", listTitle.c_str());
            return 1;
        }
        return Child::Notify(code, a, b);
    }
    int resized = 0;
    std::string listTitle;
};

class MdiClientTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        main.Show(SW_SHOWNORMAL);
        Pump();
    }
    ListedChild& Add(const char* title) {
        children.push_back(std::make_unique<ListedChild>(main, title));
        children.back()->Show(SW_SHOWNORMAL);
        Pump();
        return *children.back();
    }
    HWND Client() { return main.client.handle; }
    int Count() {
        int n = 0;
        for (HWND h = GetWindow(Client(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) ++n;
        return n;
    }
    int State(int id) {
        int state = 0;
        main.CommandState(id, &state);
        return state;
    }
    MainWindow main{nullptr};
    std::vector<std::unique_ptr<ListedChild>> children;
};

TEST_F(MdiClientTest, RequestsToTheClientWindow) {
    ASSERT_EQ(Window::FromHandle(Client()), &main.mdi);
    ListedChild& a = Add("a");
    ListedChild& b = Add("b");
    ListedChild& c = Add("c");
    EXPECT_EQ(State(2405), 1);
    // The Window menu (and no other) gets the list when it opens.
    HMENU windowMenu = CreatePopupMenu(), other = CreatePopupMenu();
    AppendMenuA(windowMenu, MF_STRING, 2401, "&Cascade");
    AppendMenuA(other, MF_STRING, 2402, "&Arrange icons");
    SendMessageA(main.handle, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(windowMenu), 3);
    SendMessageA(main.handle, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(other), 4);
    EXPECT_EQ(GetMenuItemCount(windowMenu), 4);
    EXPECT_EQ(GetMenuItemCount(other), 1);
    DestroyMenu(windowMenu);
    DestroyMenu(other);
    // 1002: every listed window must agree first.
    c.mayClose = 0;
    EXPECT_EQ(SendMessageA(Client(), WM_USER, kCloseSelected, reinterpret_cast<LPARAM>(NewHandleList({a.handle, c.handle}))), 0);
    EXPECT_EQ(Count(), 3);
    c.mayClose = 1;
    EXPECT_EQ(SendMessageA(Client(), WM_USER, kCloseSelected, reinterpret_cast<LPARAM>(NewHandleList({a.handle, c.handle}))), 1);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(ClosingAll(), 0);
    // 1003 of one window: it takes the whole client.
    SendMessageA(Client(), WM_USER, kTileSelected, reinterpret_cast<LPARAM>(NewHandleList({b.handle})));
    RECT client, w;
    GetClientRect(Client(), &client);
    GetWindowRect(b.handle, &w);
    EXPECT_EQ(w.right - w.left, client.right);
    EXPECT_EQ(w.bottom - w.top, client.bottom);
    // 1025: the windows below the topmost lay themselves out again.
    ListedChild& d = Add("d");
    b.resized = d.resized = 0;
    SendMessageA(Client(), MDIclient::kRelayout, 0, 0);
    ListedChild& top = GetWindow(Client(), GW_CHILD) == b.handle ? b : d;
    ListedChild& below = &top == &b ? d : b;
    EXPECT_EQ(top.resized, 0);
    EXPECT_EQ(below.resized, 1);
    // 2403 from the update dialogs: closes without asking, the frame not told.
    b.mayClose = 0;
    headless::ClearReceived();
    EXPECT_EQ(SendMessageA(Client(), WM_USER, 2403, 0), 1);
    EXPECT_EQ(Count(), 0);
    for (const MSG& m : headless::Received(main.handle)) EXPECT_FALSE(m.message == WM_USER && m.wParam == 2403);
    EXPECT_EQ(State(2405), 0);
    EXPECT_EQ(State(2403), 1);
}

TEST_F(MdiClientTest, UncoveredPartInTheFramesColourAndAMaximisedDesktopStays) {
    main.background = &SysColorBrush(COLOR_APPWORKSPACE);
    ListedChild& a = Add("a");
    MoveWindow(a.handle, 0, 0, 120, 90, TRUE);
    InvalidateRect(Client(), nullptr, TRUE);
    Pump();
    const DWORD workspace = GetSysColor(COLOR_APPWORKSPACE);
    auto rgb = [](DWORD pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); };
    EXPECT_EQ(rgb(headless::PixelAt(Client(), 300, 200)), workspace);
    EXPECT_NE(rgb(headless::PixelAt(Client(), 60, 60)), workspace);  // the child's own

    ListedChild& b = Add("b");
    SendMessageA(Client(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b.handle), 0);
    Pump();
    main.placement.childrenMaximised = 0;
    SendMessageA(b.handle, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(IsZoomed(a.handle));
    EXPECT_EQ(main.placement.childrenMaximised, 1);
    main.background = nullptr;
}

TEST_F(MdiClientTest, WindowsDialogButtonsHeightsAndTheListItPosts) {
    std::vector<HWND> handles;
    for (int i = 0; i < 9; ++i) handles.push_back(Add(("window " + std::to_string(i)).c_str()).handle);
    for (int i = 0; i < 40; ++i) children[4]->listTitle += "long title ";
    ::SetFocus(handles[2]);
    Pump();

    MoreWindowsDialog dialog(Client());
    dialog.Show(SW_SHOW);
    Pump();
    HWND list = GetDlgItem(dialog.handle, MoreWindowsDialog::kList);
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 9);
    // Top of the Z order first: the focus window's item is selected.
    const std::vector<HWND> listed = ListedChildren(Client());
    ASSERT_EQ(dialog.Selected(), std::vector<HWND>{handles[2]});
    const int longItem = static_cast<int>(std::find(listed.begin(), listed.end(), handles[4]) - listed.begin());
    EXPECT_GT(SendMessageA(list, LB_GETITEMHEIGHT, static_cast<WPARAM>(longItem), 0),
              2 * SendMessageA(list, LB_GETITEMHEIGHT, longItem == 0 ? 1 : 0, 0));

    auto enabled = [&dialog] {
        std::string s;
        for (int id : {static_cast<int>(IDOK), MoreWindowsDialog::kClose, MoreWindowsDialog::kTile})
            s += IsWindowEnabled(GetDlgItem(dialog.handle, id)) ? '1' : '0';
        return s;
    };
    auto select = [&](std::vector<int> items) {
        SendMessageA(list, LB_SETSEL, FALSE, -1);
        for (int i : items) SendMessageA(list, LB_SETSEL, TRUE, i);
        dialog.list.OnNotify(LBN_SELCHANGE);
    };
    struct Case {
        std::vector<int> items;
        const char* buttons;  // Activate, Close, Tile
    } cases[] = {{{3}, "111"}, {{0, 5}, "011"}, {{0, 1, 2, 3, 4, 5, 6, 7}, "011"}, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, "010"}, {{}, "000"}};
    for (const Case& c : cases) {
        select(c.items);
        EXPECT_EQ(enabled(), c.buttons) << c.items.size();
    }

    // Close posts the selected handles in list order, ended by a null one.
    select({6, 1});
    dialog.OnCommand(MoreWindowsDialog::kClose);
    EXPECT_EQ(dialog.handle, nullptr);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, Client(), WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.wParam, kCloseSelected);
    HWND* posted = reinterpret_cast<HWND*>(msg.lParam);
    EXPECT_EQ(posted[0], listed[1]);
    EXPECT_EQ(posted[1], listed[6]);
    EXPECT_EQ(posted[2], nullptr);
    delete[] posted;

    // Activate restores a minimised window and gives it the focus.
    ShowWindow(handles[7], SW_MINIMIZE);
    Pump();
    MoreWindowsDialog again(Client());
    again.Show(SW_SHOW);
    Pump();
    const std::vector<HWND> now = ListedChildren(Client());
    const int item = static_cast<int>(std::find(now.begin(), now.end(), handles[7]) - now.begin());
    SendMessageA(again.list.handle, LB_SETSEL, FALSE, -1);
    SendMessageA(again.list.handle, LB_SETSEL, TRUE, item);
    again.OnCommand(IDOK);
    Pump();
    EXPECT_EQ(again.handle, nullptr);
    EXPECT_FALSE(IsIconic(handles[7]));
    EXPECT_EQ(GetFocusChild(Client()), handles[7]);
}

}  // namespace
}  // namespace shell_test
