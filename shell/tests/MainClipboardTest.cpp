// The main window holds the program's clipboard content: it owns what a copy
// announces, renders a format on request, drops the copy when another window
// takes the clipboard, and at closing asks 4026 whether the data stays when
// a clipboard manager can keep it.
#include <memory>
#include <string>

#include "ShellFixture.h"
#include "core/VirtualText.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "testsupport/ModalAnswers.h"
#include "viewer/ViewerClipboard.h"

namespace shell_test {
namespace {

ClipboardContent* NewContent() { return new ClipboardContent; }

std::string ClipData(UINT format) {
    std::string out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(format)) {
        out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

class MainClipboardTest : public ShellTest, public ModalAnswers {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        SetClipboardContentMaker(NewContent);
        headless::SetIdleHook([this] { return Answer(); });
        main = std::make_unique<MainWindow>(nullptr);
        main->Show(SW_SHOWNORMAL);
        Pump();
    }
    void TearDown() override {
        main.reset();
        headless::SetIdleHook(nullptr);
        SetClipboardContentMaker(nullptr);
        ShellTest::TearDown();
    }
    // A script-style plain copy of text with two formats announced.
    void Copy(const char* text) {
        ClipboardOpen open;
        ASSERT_TRUE(open.IsOpen());
        EmptyClipboard();
        open.DelayRender(CF_TEXT);
        open.DelayRender(CF_LOCALE);
        VirtualText* copy = GetClipboardText();
        ASSERT_NE(copy, nullptr);
        copy->Write(text, uint32_t(std::strlen(text)));
    }
    std::unique_ptr<MainWindow> main;
};

TEST_F(MainClipboardTest, TheMainWindowOwnsTheCopyAndRendersItOnRequest) {
    ASSERT_EQ(ClipboardOwnerWindow(), main->handle);
    ASSERT_EQ(MainClipboardContent(), main->clipboard.get());
    Copy("abc");
    EXPECT_EQ(GetClipboardOwner(), main->handle);
    EXPECT_EQ(ClipData(CF_TEXT), std::string("abc\0", 4));
    // CF_TEXT lines end with CR LF whatever the copy held.
    Copy("a\nb\r\nc\rd");
    EXPECT_EQ(ClipData(CF_TEXT), std::string("a\r\nb\r\nc\r\nd\0", 11));
    EXPECT_EQ(ClipData(CF_LOCALE).size(), 4u);
    EXPECT_EQ(main->Notify(kRequestClipboardDocText, 0, 0), 0) << "a plain copy has no document text";

    // Another window takes the clipboard: the copy goes, and closing asks nothing.
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(other));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_TRUE(main->clipboard->IsEmpty());
    SendMessageA(main->handle, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(asked.empty());
    ::DestroyWindow(other);
}

TEST_F(MainClipboardTest, ClosingAsksWhetherTheDataStaysWhenAManagerCanKeepIt) {
    const std::string question = LoadResString(4026);
    ASSERT_EQ(question, "Clipboard contains some data.\nLeave this data on the clipboard?");
    // No clipboard manager: the data cannot outlive the program, so nothing
    // is asked and the clipboard is emptied.
    headless::SetClipboardKeeper(false);
    Copy("lost");
    SendMessageA(main->handle, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    CloseClipboard();
    main = std::make_unique<MainWindow>(nullptr);
    main->Show(SW_SHOWNORMAL);
    Pump();

    // Yes: every announced format is rendered now and outlives the window.
    headless::SetClipboardKeeper(true);
    Copy("kept");
    answers = {IDYES};
    SendMessageA(main->handle, WM_CLOSE, 0, 0);
    Pump();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], question);
    main.reset();
    Pump();
    EXPECT_EQ(ClipData(CF_TEXT), std::string("kept\0", 5));
    EXPECT_EQ(ClipData(CF_LOCALE).size(), 4u);

    // No: the clipboard is emptied.
    main = std::make_unique<MainWindow>(nullptr);
    main->Show(SW_SHOWNORMAL);
    Pump();
    Copy("dropped");
    answers = {IDNO};
    SendMessageA(main->handle, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    CloseClipboard();
}

}  // namespace
}  // namespace shell_test
