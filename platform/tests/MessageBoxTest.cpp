// MessageBoxA as a real modal dialog: its answers to Enter and Esc, and
// its loop keeping the owner's idle messages going.
#include "DialogFixture.h"

namespace {

class MessageBoxTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        hl::ShowMessageBoxes(true);
    }
};

TEST_F(MessageBoxTest, AnswersFollowTheButtonsOfTheType) {
    HWND owner = Parent();
    struct Case {
        UINT type;
        UINT key;
        int answer;
    } cases[] = {
        {MB_YESNO, VK_ESCAPE, IDNO},
        {MB_YESNO | MB_ICONQUESTION, VK_RETURN, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, VK_RETURN, IDNO},
        {MB_YESNOCANCEL, VK_ESCAPE, IDCANCEL},
        {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
        {MB_OK | MB_ICONHAND, VK_ESCAPE, IDOK},
        {MB_YESNO, 'N', IDNO},  // the mnemonic of "&No"
    };
    for (const Case& c : cases) {
        hl::PressKey(c.key);
        EXPECT_EQ(MessageBoxA(owner, "Save the changes?", "Tavrix", c.type), c.answer) << c.type << " " << c.key;
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(GetActiveWindow(), owner);
    }
    std::vector<hl::MessageBoxRecord> boxes = hl::MessageBoxes();
    ASSERT_EQ(boxes.size(), std::size(cases));
    EXPECT_EQ(boxes[0].text, "Save the changes?");
    EXPECT_EQ(boxes[0].reply, IDNO);
}

TEST_F(MessageBoxTest, IdleMessagesReachTheDisabledOwnerWhileTheBoxWaits) {
    HWND owner = Parent();
    HWND box = nullptr;
    int idles = 0;
    bool ownerEnabled = true;
    std::string shownText;
    onMessage = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (hwnd != owner || msg != WM_ENTERIDLE) return std::nullopt;
        EXPECT_EQ(wParam, MSGF_DIALOGBOX);
        box = reinterpret_cast<HWND>(lParam);
        ownerEnabled = IsWindowEnabled(owner);
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (GetDlgCtrlID(c) == 0xFFFF) shownText = Text(c);
        // Work done at the first idle makes the queue run empty again, and
        // idle comes again; then the user answers.
        if (++idles == 1) PostMessageA(owner, WM_USER + 7, 0, 0);
        else hl::PressKey(VK_RETURN);
        return 0;
    };
    EXPECT_EQ(MessageBoxA(owner, "Done.", "Tavrix", MB_OK), IDOK);
    EXPECT_EQ(idles, 2);
    EXPECT_EQ(hl::ReceivedIds(owner, WM_USER + 7, WM_USER + 7).size(), 1u);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(shownText, "Done.");
    EXPECT_FALSE(IsWindow(box));
    EXPECT_TRUE(IsWindowEnabled(owner));
}

}  // namespace

namespace {

// A run without a person: no box waits, each is told on standard error and
// answered with its default button, and nothing waits for input for ever.
TEST_F(MessageBoxTest, AnUnattendedRunAnswersEveryBoxAtOnceAndEndsWhenIdle) {
    hl::SetUnattended(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Volume x.db4 is damaged", "Tavrix", MB_OK | MB_ICONHAND), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Tavrix", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION), IDNO);
    // Only a far timer (a watch) is left: the loop ends instead of waiting.
    SetTimer(nullptr, 0, 30000, nullptr);
    MSG msg;
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Tavrix: Volume x.db4 is damaged"), std::string::npos) << err;
    EXPECT_NE(err.find("Tavrix: Go on?"), std::string::npos) << err;
    EXPECT_EQ(hl::UnattendedErrors(), 1);
    EXPECT_EQ(hl::MessageBoxes().size(), 2u);
}

}  // namespace
