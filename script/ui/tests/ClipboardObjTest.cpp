// "Clipboard" on the headless backend: data another window put there, and
// data a script offers another window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ClipboardMainWindow.h"
#include "LibraryTestSupport.h"
#include "core/VirtualText.h"
#include "core/LangDll.h"
#include "core/Resources.h"
#include "platform/bitmaps.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "platform/modules.h"
#include "platform/window.h"
#include "scriptui/ShellObj.h"

namespace {

// Checks script Clipboard objects in both directions against a plain second window that plays the
// other program. For reading, the test places data as that window and the script opens an input
// stream on it by format name. For writing, the script fills an output stream and the test takes
// the data back through the clipboard calls, then looks at the copy the main window holds. Each
// test starts with an empty clipboard and its own main window, script run and second window.
class ClipboardObjTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BindLanguage(0);
        // The classes must exist before a fixture object is built, because its frame member
        // creates the main window in its constructor, ahead of SetUp.
        RegisterAppClasses(GetModuleHandleA(nullptr));
    }
    void SetUp() override {
        LinkScriptUiClasses();
        other = CreateWindowExA(0, "TavrixWin", "other", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(other, nullptr);
        // Start empty.
        OpenClipboard(other);
        EmptyClipboard();
        CloseClipboard();
    }
    void TearDown() override { DestroyWindow(other); }

    // Another window puts bytes of a format.
    void PutFromOther(UINT format, const void* data, size_t n) {
        ASSERT_TRUE(OpenClipboard(other));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
        memcpy(GlobalLock(block), data, n);
        GlobalUnlock(block);
        // From here the clipboard owns the block, so it is neither freed nor used again.
        SetClipboardData(format, block);
        CloseClipboard();
    }

    HWND other = nullptr;
    // Members are destroyed in reverse order, so run and the script objects it holds go before the
    // frame withdraws the shell services.
    librarytest::ClipboardMainWindow frame;
    librarytest::SourceRun run;
};

TEST_F(ClipboardObjTest, ReadsWhatAnotherWindowPut) {
    // Six bytes are five letters and the closing null. The stream's length counts the null, while
    // readLine returns the text without it.
    PutFromOther(CF_TEXT, "hello", 6);
    EXPECT_EQ(run.Text("var c = new Clipboard(); var f = c.Format(); return f.join(',') + ' ' + f.length;"), "TEXT 1");
    EXPECT_EQ(run.Text("var s = new Clipboard().GetInputStream('TEXT'); return s.length() + ' ' + s.readLine();"),
              "6 hello");
    const struct {
        const char* source;
        int32_t code;
    } failures[] = {
        {"new Clipboard().GetInputStream();", 755},  // no "Rich Text Format"
        {"new Clipboard().GetInputStream('PNG');", 7001},
        {"new Clipboard().GetInputStream('TEXT', 1);", 7020},
        {"new Clipboard(1);", 7020},
        {"new Clipboard().toString();", 7010},
        {"new Clipboard().Format = 1;", 7010},
    };
    for (const auto& f : failures) EXPECT_EQ(run.Fails(f.source), f.code) << f.source;

    // A bitmap: the 20-byte header, then GetBitmapBits' bytes (readByte
    // answers signed bytes).
    const uint8_t bits[] = {0xF0, 0, 0x0F, 0};
    HBITMAP bitmap = CreateBitmap(8, 2, 1, 1, bits);
    ASSERT_TRUE(OpenClipboard(other));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
    EXPECT_EQ(run.Fails("new Clipboard().GetInputStream('FILE_BITMAP');"), 755);
    // The 24 values are 20 of header and 4 of pixels. Low bytes come first: width 8, height 2, 2
    // bytes per row, 1 plane, 1 bit per pixel. The pixel byte 0xF0 reads as -16.
    EXPECT_EQ(run.Text("var s = new Clipboard().GetInputStream('BITMAP'); var t = '';"
                       "for (var i = 0; i < s.length(); i++) t += s.readByte() + ' '; return t;"),
              "0 0 0 0 8 0 0 0 2 0 0 0 2 0 0 0 1 0 1 0 -16 0 15 0 ");
}

TEST_F(ClipboardObjTest, OffersWhatTheScriptWrites) {
    EXPECT_EQ(run.Text("var s = new Clipboard().GetOutputStream('TEXT'); s.write('abc'); return s != undefined;"),
              "True");
    ASSERT_TRUE(OpenClipboard(other));
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    // The handle still belongs to the clipboard, so it is only locked and unlocked here, and that
    // has to happen before CloseClipboard.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "abc");
    GlobalUnlock(data);
    EXPECT_NE(GetClipboardData(CF_LOCALE), nullptr);
    CloseClipboard();
    // The text is the main window's clipboard content.
    EXPECT_EQ(GetClipboardOwner(), frame.main->handle);
    VirtualText* held = frame.main->clipboard->GetPlainText();
    ASSERT_NE(held, nullptr);
    // Three bytes are read into four zeroed ones, which leaves the null that the string comparison
    // needs.
    char bytes[4] = {};
    held->Seek(0);
    held->Read(bytes, 3, MustFill::Yes);
    EXPECT_STREQ(bytes, "abc");
}

}  // namespace
