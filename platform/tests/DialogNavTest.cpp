// Keyboard navigation in dialogs: Tab order, Enter and Esc, radio groups,
// mnemonics, the default push button and pages nested in a dialog.
#include "DialogFixture.h"
#include "platform/combobox.h"

namespace {

class DialogNavTest : public DialogTest {
protected:
    HWND Show(int id) {
        HWND dialog = Dialog(id);
        ShowWindow(dialog, SW_SHOW);
        Pump(dialog);
        return dialog;
    }
};

TEST_F(DialogNavTest, TabAndShiftTabCycleOverVisibleEnabledTabStops) {
    HWND dialog = Show(100);
    ASSERT_EQ(FocusId(), 201);  // activation put the focus on the first tab stop
    SetWindowTextA(GetDlgItem(dialog, 201), "abc");
    ShowWindow(GetDlgItem(dialog, 204), SW_HIDE);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);

    std::vector<int> forward, backward;
    for (int i = 0; i < 4; ++i) {
        Key(dialog, VK_TAB);
        forward.push_back(FocusId());
    }
    for (int i = 0; i < 4; ++i) {
        Key(dialog, VK_TAB, true);
        backward.push_back(FocusId());
    }
    EXPECT_EQ(forward, (std::vector<int>{202, IDOK, 201, 202}));
    EXPECT_EQ(backward, (std::vector<int>{201, IDOK, 202, 201}));
    // Tabbing onto an edit selects its text.
    DWORD from = 9, to = 9;
    SendDlgItemMessageA(dialog, 201, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 3u);
}

TEST_F(DialogNavTest, TheNextTabStopFromInsideAComboIsTheOneAfterTheCombo) {
    HWND dialog = Show(100);
    HWND combo = Control(dialog, WC_COMBOBOXA, "", CBS_DROPDOWN | WS_TABSTOP, RECT{10, 100, 200, 200}, 260);
    SetWindowPos(combo, GetDlgItem(dialog, 201), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND edit = GetWindow(combo, GW_CHILD);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog, edit, FALSE)), 202);
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog, edit, TRUE)), 201);
}

TEST_F(DialogNavTest, EnterSendsIdOkUnlessTheFocusWantsAllKeysAndEscSendsIdCancel) {
    HWND dialog = Show(100);
    HWND notes = Control(dialog, WC_EDITA, "", ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP, RECT{10, 100, 300, 130}, 250);
    struct Case {
        int focus;
        UINT key;
        std::vector<std::pair<int, int>> commands;
    } cases[] = {
        {201, VK_RETURN, {{IDOK, BN_CLICKED}}},
        {201, VK_ESCAPE, {{IDCANCEL, BN_CLICKED}}},
        {250, VK_RETURN, {}},  // the multi-line edit takes Enter
        {250, VK_ESCAPE, {{IDCANCEL, BN_CLICKED}}},
        {IDCANCEL, VK_RETURN, {{IDCANCEL, BN_CLICKED}}},  // the focused push button
    };
    for (const Case& c : cases) {
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, c.focus)), TRUE);
        hl::ClearReceived();
        Key(dialog, c.key);
        std::vector<std::pair<int, int>> buttons;  // leaving out the edits' notifications
        for (auto command : Commands(dialog))
            if (command.first == IDOK || command.first == IDCANCEL) buttons.push_back(command);
        EXPECT_EQ(buttons, c.commands) << c.focus << " " << c.key;
    }
    EXPECT_EQ(Text(notes), "\r\n");
}

TEST_F(DialogNavTest, DefaultPushButtonFollowsTheFocus) {
    HWND dialog = Show(100);
    HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
    auto kinds = [&] { return std::make_pair(Style(ok) & BS_TYPEMASK, Style(cancel) & BS_TYPEMASK); };
    EXPECT_EQ(kinds(), std::make_pair(DWORD{BS_DEFPUSHBUTTON}, DWORD{BS_PUSHBUTTON}));
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancel), TRUE);
    EXPECT_EQ(kinds(), std::make_pair(DWORD{BS_PUSHBUTTON}, DWORD{BS_DEFPUSHBUTTON}));
    Key(dialog, VK_TAB);  // back round to the edit
    EXPECT_EQ(FocusId(), 201);
    EXPECT_EQ(kinds(), std::make_pair(DWORD{BS_DEFPUSHBUTTON}, DWORD{BS_PUSHBUTTON}));
}

TEST_F(DialogNavTest, AutomaticRadioButtonsStayExclusiveInTheirGroup) {
    HWND dialog = Show(100);
    HWND all = GetDlgItem(dialog, 202), titles = GetDlgItem(dialog, 203), caseBox = GetDlgItem(dialog, 204);
    CheckDlgButton(dialog, 204, BST_CHECKED);
    auto checks = [&] {
        return std::vector<UINT>{IsDlgButtonChecked(dialog, 202), IsDlgButtonChecked(dialog, 203),
                                 IsDlgButtonChecked(dialog, 204)};
    };
    Click(titles, 4, 4);
    Pump(dialog);
    EXPECT_EQ(checks(), (std::vector<UINT>{0, 1, 1}));
    EXPECT_EQ(GetFocus(), titles);
    EXPECT_EQ(Commands(dialog).back(), std::make_pair(203, int{BN_CLICKED}));
    // The arrows move inside the group and check as they go; the check box
    // after the group is left alone.
    Key(dialog, VK_UP);
    EXPECT_EQ(GetFocus(), all);
    EXPECT_EQ(checks(), (std::vector<UINT>{1, 0, 1}));
    Key(dialog, VK_UP);  // wraps within the group
    EXPECT_EQ(GetFocus(), titles);
    EXPECT_EQ(checks(), (std::vector<UINT>{0, 1, 1}));
    // Only the checked radio button is its group's tab stop.
    EXPECT_TRUE(Style(titles) & WS_TABSTOP);
    EXPECT_FALSE(Style(all) & WS_TABSTOP);
    Key(dialog, VK_TAB);
    EXPECT_EQ(GetFocus(), caseBox);
    Key(dialog, VK_TAB, true);
    EXPECT_EQ(GetFocus(), titles);
}

TEST_F(DialogNavTest, MnemonicsClickButtonsAndLabelsFocusTheirControl) {
    HWND dialog = Show(100);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)), TRUE);
    hl::SetKeyboardLayout(hl::Layout::Russian);
    // Alt+З: the second radio button.
    hl::KeyDown(VK_MENU);
    hl::PressKey('P');  // з on the Russian layout
    hl::KeyUp(VK_MENU);
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 203), 1u);
    EXPECT_EQ(FocusId(), 203);
    // A plain letter works while the focus doesn't want characters.
    hl::TypeChar(0xF3);  // у: the check box
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 204), 1u);
    // The label's mnemonic focuses the edit after it.
    hl::KeyDown(VK_MENU);
    hl::PressKey('C');  // с
    hl::KeyUp(VK_MENU);
    Pump(dialog);
    EXPECT_EQ(FocusId(), 201);
    // In the edit the same letter is typed, not taken as a mnemonic.
    hl::TypeChar(0xF3);
    Pump(dialog);
    EXPECT_EQ(FocusId(), 201);
    EXPECT_EQ(Text(GetDlgItem(dialog, 201)), "\xF3");
}

TEST_F(DialogNavTest, PageControlsTakeTheirPlaceInTheHoldingDialogsTabOrder) {
    HWND holder = Show(102);
    HWND page = Dialog(101, holder);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(GetWindowLongA(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    // The page sits between the holder's two buttons.
    SetWindowPos(page, GetDlgItem(holder, 401), 0, 60, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(holder, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(holder, 401)), TRUE);
    std::vector<int> forward, backward;
    for (int i = 0; i < 4; ++i) {
        Key(holder, VK_TAB);
        forward.push_back(FocusId());
    }
    EXPECT_EQ(forward, (std::vector<int>{301, 302, 402, 401}));
    // Given the page's own handle, Tab leaves the page in the same order.
    SendMessageA(holder, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, 302)), TRUE);
    Key(page, VK_TAB);
    EXPECT_EQ(FocusId(), 402);
    for (int i = 0; i < 4; ++i) {
        Key(holder, VK_TAB, true);
        backward.push_back(FocusId());
    }
    EXPECT_EQ(backward, (std::vector<int>{302, 301, 401, 402}));
    // Enter in the page's edit is the holding dialog's IDOK.
    SendMessageA(holder, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, 301)), TRUE);
    hl::ClearReceived();
    Key(page, VK_RETURN);
    EXPECT_EQ(Commands(holder), (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}}));
    EXPECT_TRUE(Commands(page).empty());
}

TEST_F(DialogNavTest, PageInAWindowThatIsNoDialogKeepsItsDefaultButton) {
    HWND plain = Parent();
    HWND page = Dialog(103, plain);
    ASSERT_NE(page, nullptr);
    auto kind = [&](int id) { return Style(GetDlgItem(page, id)) & BS_TYPEMASK; };
    EXPECT_EQ(kind(312), BS_DEFPUSHBUTTON);
    // The focus on the edit leaves the page's default button its frame ...
    SendMessageA(page, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(page, 311)), TRUE);
    EXPECT_EQ(FocusId(), 311);
    EXPECT_EQ(kind(312), BS_DEFPUSHBUTTON);
    EXPECT_EQ(kind(313), BS_PUSHBUTTON);
    // ... a focused push button takes it while it has the focus ...
    Key(page, VK_TAB);
    Key(page, VK_TAB);
    EXPECT_EQ(FocusId(), 313);
    EXPECT_EQ(kind(312), BS_PUSHBUTTON);
    EXPECT_EQ(kind(313), BS_DEFPUSHBUTTON);
    // ... and gives it back when the focus moves on to the edit.
    Key(page, VK_TAB);
    EXPECT_EQ(FocusId(), 311);
    EXPECT_EQ(kind(312), BS_DEFPUSHBUTTON);
    EXPECT_EQ(kind(313), BS_PUSHBUTTON);
    // Enter in the edit is the page's default button.
    hl::ClearReceived();
    Key(page, VK_RETURN);
    EXPECT_EQ(Commands(page), (std::vector<std::pair<int, int>>{{312, BN_CLICKED}}));
}

}  // namespace
