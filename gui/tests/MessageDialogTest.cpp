// Message boxes: layout to the text, answers of the styles, the question
// by string id, and the 3-D frame statics.
#include <string>

#include "DialogFixture.h"
#include "core/Resources.h"
#include "database/app/DataBaseHooks.h"
#include "gui/MessageDialog.h"
#include "platform/controls.h"
#include "platform/sysmetrics.h"
#include "testsupport/RaisedBy.h"

namespace gui_test {
namespace {

class MessageDialogTest : public DialogTest {
protected:
    // Runs a box, looks at it once it waits, then presses key.
    int RunBox(const char* text, unsigned style, UINT key, std::function<void(MessageDialog&)> look = nullptr) {
        // The step is queued before Run, because Run returns only when the box is answered; the
        // step then works inside the box's own loop. The look comes before the key, which closes
        // the box and ends its windows.
        Script({[&] {
            auto* box = dynamic_cast<MessageDialog*>(ModalDialog());
            ASSERT_NE(box, nullptr);
            if (look) look(*box);
            headless::PressKey(key);
        }});
        return MessageDialog::Run(text, "\xC2\xEE\xEF\xF0\xEE\xF1", style);  // Вопрос
    }
    // Gives screen coordinates, so rectangles of buttons and of the box can be compared directly.
    static RECT WindowRectOf(HWND hwnd) {
        RECT r;
        GetWindowRect(hwnd, &r);
        return r;
    }
};

TEST_F(MessageDialogTest, TheBoxFitsItsTextAndButtons) {
    const int frameW = GetSystemMetrics(SM_CXDLGFRAME), iconW = GetSystemMetrics(SM_CXICON);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    int shortWidth = 0, groupWidth = 0, oneLineHeight = 0, threeLineHeight = 0, manyLineHeight = 0;
    RunBox("\xC4\xE0?", kBoxYesNo | kBoxQuestion, VK_ESCAPE, [&](MessageDialog& box) {  // Да?
        // Controls 6 and 7 are the Yes and No buttons, and their ids are also the answers the box
        // returns.
        const RECT yes = WindowRectOf(GetDlgItem(box.handle, 6)), no = WindowRectOf(GetDlgItem(box.handle, 7));
        groupWidth = no.right - yes.left;
        const RECT r = WindowRectOf(box.handle);
        shortWidth = r.right - r.left;
        oneLineHeight = r.bottom - r.top;
        // The Cancel button is part of the dialog even in a Yes/No box, where it must stay hidden.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(box.handle, IDCANCEL)));
        // The buttons are centred in the box.
        const RECT client = WindowRectOf(box.handle);
        // The tolerance of 2 pixels allows for halves lost in the integer divisions.
        EXPECT_NEAR((yes.left + no.right) / 2, (client.left + client.right) / 2, 2);
    });
    // As wide as the button group plus the margins.
    EXPECT_EQ(shortWidth, groupWidth + iconW + 8 * frameW);
    RunBox("\xCE\xE4\xED\xE0\n\xC4\xE2\xE5\n\xD2\xF0\xE8", kBoxYesNo, VK_ESCAPE, [&](MessageDialog& box) {
        const RECT r = WindowRectOf(box.handle);
        threeLineHeight = r.bottom - r.top;
    });
    EXPECT_GT(threeLineHeight, oneLineHeight);
    std::string many;
    // Two hundred lines are far taller than the screen, and the box must stop at exactly the
    // screen height.
    for (int i = 0; i < 200; ++i) many += "\xF1\xF2\xF0\xEE\xEA\xE0\n";  // строка
    RunBox(many.c_str(), kBoxYesNo, VK_ESCAPE, [&](MessageDialog& box) {
        const RECT r = WindowRectOf(box.handle);
        manyLineHeight = r.bottom - r.top;
    });
    EXPECT_EQ(manyLineHeight, screenH);
}

TEST_F(MessageDialogTest, AnswersOfTheStyles) {
    struct Case {
        unsigned style;
        UINT key;
        int answer;
    };
    // Esc does not have one fixed answer: it gives 7 in the Yes/No and Continue/Cancel boxes, but
    // 2 in Yes/No/Cancel and in the box with Continue alone.
    const Case cases[] = {
        {kBoxYesNo, VK_ESCAPE, 7},         // Esc is No
        {kBoxYesNo, VK_RETURN, 6},         // the focused Yes
        {kBoxYesNoCancel, VK_ESCAPE, 2},   // Esc is Cancel
        {kBoxContinueCancel, VK_ESCAPE, 7},
        {kBoxContinue | kBoxError, VK_ESCAPE, 2},
    };
    for (const Case& c : cases) {
        std::string cancelText;
        // The button text is copied while the box is still up, since its windows are gone once
        // RunBox returns.
        EXPECT_EQ(RunBox("?", c.style, c.key,
                         [&](MessageDialog& box) { cancelText = TextOf(GetDlgItem(box.handle, IDCANCEL)); }),
                  c.answer)
            << c.style << " " << c.key;
        if (c.style == (kBoxContinue | kBoxError)) {
            // In the error box the Cancel button carries string 1 of the resources.
            EXPECT_EQ(cancelText, LoadResString(1));
        }
        // No box may be left behind, or the next row's step could find the wrong one.
        EXPECT_EQ(ModalDialog(), nullptr);
    }
}

TEST_F(MessageDialogTest, AskMessageFormatsAndCancelThrows) {
    SetStringOverride(50001, "\xD3\xE4\xE0\xEB\xE8\xF2\xFC %u \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xEE\xE2?");  // Удалить %u документов?
    SetStringOverride(50002, "");
    std::string caption, text;
    // Arms one step for one box, so it is called again before each question. The key is captured
    // by value because the step runs after this lambda has returned; caption and text belong to
    // the test and can be captured by reference.
    auto look = [&](UINT key) {
        Script({[&, key] {
            auto* box = dynamic_cast<MessageDialog*>(ModalDialog());
            ASSERT_NE(box, nullptr);
            caption = TextOf(box->handle);
            text = box->message;
            headless::PressKey(key);
        }});
    };
    look(VK_RETURN);
    // The 5 replaces %u in the string. The middle argument decides what Esc does: with 0 the call
    // returns 0, with 1 it throws ErrCancel.
    EXPECT_EQ(AskMessage(50001, 0, 5), 1);
    EXPECT_EQ(caption, "Tavrix");
    EXPECT_EQ(text, "\xD3\xE4\xE0\xEB\xE8\xF2\xFC 5 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xEE\xE2?");
    look(VK_ESCAPE);
    EXPECT_EQ(AskMessage(50001, 0, 5), 0);
    look(VK_ESCAPE);
    EXPECT_THROW(AskMessage(50001, 1, 5), ErrCancel);
    // The database engine's questions come here too.
    SetStringOverride(50002, "\xC2\xEE\xEF\xF0\xEE\xF1");  // Вопрос
    look(VK_RETURN);
    EXPECT_EQ(AskQuestion(50001, 3), 1);
    EXPECT_EQ(caption, "\xC2\xEE\xEF\xF0\xEE\xF1");
    // The overrides are kept outside this test, so they are removed for the tests that follow.
    RemoveStringOverride(50001);
    RemoveStringOverride(50002);
}

TEST_F(MessageDialogTest, FrameStaticsPaintTheirRingAndGiveTheProcedureBack) {
    Probe parent(log, "parent");
    parent.Make({10, 10, 300, 100});
    struct Case {
        DWORD kind;
        bool sunken;
    };
    // Kinds 4 and 7 are expected to look sunken, 6 and 9 raised.
    const Case cases[] = {{4, true}, {6, false}, {7, true}, {9, false}};
    std::vector<HWND> statics;
    for (int i = 0; i < 4; ++i)
        statics.push_back(CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | cases[i].kind, 10 + 70 * i, 10, 60,
                                          40, parent.handle, nullptr, nullptr, nullptr));
    // A static of another kind is left alone.
    HWND text = CreateWindowExA(0, "STATIC", "x", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 60, 60, 20, parent.handle,
                                nullptr, nullptr, nullptr);
    // Read before the subclassing, as the value to compare with later. The text static has the
    // same window class and so the same procedure, which must still be there after the call.
    const LONG_PTR original = GetWindowLongPtrA(statics[0], GWLP_WNDPROC);
    Subclass3DFrames(parent.handle);
    EXPECT_EQ(GetWindowLongPtrA(text, GWLP_WNDPROC), original);
    UpdateWindow(parent.handle);
    const uint32_t shadow = Sys(COLOR_BTNSHADOW), light = Sys(COLOR_BTNHIGHLIGHT);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GetWindowLongPtrA(statics[i], GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Frame3DProc));
        // A sunken ring is shadow at the top left and highlight at the bottom right, a raised one
        // the reverse. The statics are 60 by 40, so (59, 39) is the last pixel.
        EXPECT_EQ(Pixel(statics[i], 0, 0), cases[i].sunken ? shadow : light) << cases[i].kind;
        EXPECT_EQ(Pixel(statics[i], 59, 39), cases[i].sunken ? light : shadow) << cases[i].kind;
        // One ring only: inside it the static's own fill shows.
        EXPECT_EQ(Pixel(statics[i], 1, 1), Pixel(statics[i], 30, 20)) << cases[i].kind;
    }
    // WM_DESTROY is sent by hand so that the window still exists afterwards and can be asked for
    // its procedure and property. Both must be back as they were before the subclassing; the real
    // destruction comes with the parent.
    SendMessageA(statics[1], WM_DESTROY, 0, 0);
    EXPECT_EQ(GetWindowLongPtrA(statics[1], GWLP_WNDPROC), original);
    EXPECT_EQ(GetPropA(statics[1], "TavrixFrameProc"), nullptr);
    parent.DestroyWindow();
}

}  // namespace
}  // namespace gui_test
