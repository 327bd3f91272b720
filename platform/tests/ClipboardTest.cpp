// The clipboard and global memory, headless: formats in order, delayed
// rendering, owners, and what belongs to whom.
#include <algorithm>
#include <cstring>
#include <string>

#include "clipboard/Bridge.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "WindowFixture.h"

namespace {

// Drives the clipboard and global memory calls directly and checks their results, last errors,
// window messages and the number of live global blocks. TextBlock builds the blocks handed to
// SetClipboardData, and TextOf reads blocks back. The fixture supplies two windows, one that fills
// the clipboard and one that reads it or takes it over, while the onMessage hook lets a test
// answer as the owner. Block counts are compared with a figure taken beforehand, so a leaked
// block, or one the clipboard failed to free, shows up as a difference.
HGLOBAL TextBlock(const std::string& text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return h;
}

// Takes the length from GlobalSize, not from the first zero, so the terminator is part of the
// result: a block made from "one" gives 4 bytes. A null handle gives "<null>", which turns a
// failed read into a readable mismatch.
std::string TextOf(HANDLE h) {
    if (!h) return "<null>";
    std::string s(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
    GlobalUnlock(h);
    return s;
}

class ClipboardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Must come before a test allocates anything, since later counts are judged relative to
        // it.
        blocksBefore = platform::GlobalBlockCount();
        owner = Top(0, 0, 200, 100);
        reader = Top(0, 0, 200, 100);
    }
    size_t blocksBefore = 0;
    HWND owner = nullptr;
    HWND reader = nullptr;
};

TEST_F(ClipboardTest, FormatsKeepTheOrderTheyWereFirstPutIn) {
    UINT rtf = RegisterClipboardFormatA("Rich Text Format");
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    // A null handle only announces a format. It still takes its place in the order, which is why
    // rtf stays first when real data arrives after CF_TEXT.
    SetClipboardData(rtf, nullptr);
    SetClipboardData(CF_LOCALE, nullptr);
    SetClipboardData(CF_TEXT, TextBlock("one"));
    SetClipboardData(rtf, TextBlock("{\\rtf1}"));  // replaces, keeps its place
    std::vector<UINT> order;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) order.push_back(f);
    EXPECT_EQ(order, (std::vector<UINT>{rtf, CF_LOCALE, CF_TEXT}));
    // EnumClipboardFormats returns 0 both at the end of the list and on failure; only the last
    // error tells the two apart.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GetClipboardOwner(), owner);
}

TEST_F(ClipboardTest, RefusalsNameTheirReason) {
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_TRUE(OpenClipboard(owner));  // the same window again
    EXPECT_FALSE(OpenClipboard(reader));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetClipboardData(0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseClipboard();

    // Emptied by no window, the clipboard has no owner to answer for data.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL h = TextBlock("x");
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr);
    // A refused SetClipboardData leaves the block with the caller, so it has to be freed here for
    // the count below to match.
    GlobalFree(h);
    CloseClipboard();
    EXPECT_EQ(platform::GlobalBlockCount(), blocksBefore);
}

TEST_F(ClipboardTest, AnnouncedFormatIsRenderedByTheOwnerWhenRead) {
    int renders = 0;
    // Returning 0 ends the message here, while nullopt passes it on. A request for CF_DIB takes
    // the second way, so that format stays without data.
    onMessage = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == owner && msg == WM_RENDERFORMAT && wParam == CF_TEXT) {
            ++renders;
            // The owner answers without opening the clipboard.
            SetClipboardData(CF_TEXT, TextBlock("rendered"));
            return 0;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, nullptr);
    SetClipboardData(CF_DIB, nullptr);  // announced, never rendered
    CloseClipboard();

    ASSERT_TRUE(OpenClipboard(reader));
    // The first read makes the owner render; the second finds the stored block, so renders stays
    // at 1. The explicit length 9 keeps the terminator, which a plain literal would drop.
    EXPECT_EQ(TextOf(GetClipboardData(CF_TEXT)), std::string("rendered\0", 9));
    EXPECT_EQ(TextOf(GetClipboardData(CF_TEXT)), std::string("rendered\0", 9));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    CloseClipboard();
    EXPECT_EQ(GetClipboardOwner(), owner);  // reading changes no owner
}

TEST_F(ClipboardTest, NewOwnerEmptyingTellsTheOldOneAndFreesItsData) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, TextBlock("old"));
    CloseClipboard();
    // SetClipboardData handed the block to the clipboard, so it is still alive although the test
    // never frees it.
    EXPECT_EQ(platform::GlobalBlockCount(), blocksBefore + 1);

    // Forgets earlier messages so that the checks below see only what the takeover by reader
    // caused.
    hl::ClearReceived();
    ASSERT_TRUE(OpenClipboard(reader));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(Got(owner, WM_DESTROYCLIPBOARD, WM_DESTROYCLIPBOARD).size(), 1u);
    EXPECT_TRUE(Got(reader, WM_DESTROYCLIPBOARD, WM_DESTROYCLIPBOARD).empty());
    EXPECT_EQ(GetClipboardOwner(), reader);
    EXPECT_EQ(platform::GlobalBlockCount(), blocksBefore);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(ClipboardTest, DestroyedOwnerRendersAllOrLosesWhatItAnnounced) {
    onMessage = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == owner && msg == WM_RENDERALLFORMATS) {
            // Unlike WM_RENDERFORMAT, this message arrives with the clipboard closed, so the
            // handler opens and closes it itself. It must not empty it, as that would discard the
            // announced formats.
            OpenClipboard(hwnd);
            SetClipboardData(CF_TEXT, TextBlock("kept"));
            CloseClipboard();
            return 0;
        }
        return std::nullopt;
    };
    UINT own = RegisterClipboardFormatA("Tavrix Text");
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // Announced first but never rendered. If it survived the owner, the enumeration below would
    // start with it instead of CF_TEXT.
    SetClipboardData(own, nullptr);
    SetClipboardData(CF_TEXT, nullptr);
    CloseClipboard();
    DestroyWindow(owner);

    EXPECT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_TRUE(OpenClipboard(reader));
    EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
    EXPECT_EQ(TextOf(GetClipboardData(CF_TEXT)), std::string("kept\0", 5));
    CloseClipboard();
}

TEST_F(ClipboardTest, RegisteredFormatsAreNamedAndShared) {
    UINT a = RegisterClipboardFormatA("Tavrix List 7");
    EXPECT_GE(a, 0xC000u);
    // Names are compared without regard to case, so this yields the same number.
    EXPECT_EQ(RegisterClipboardFormatA("TAVRIX LIST 7"), a);
    EXPECT_NE(RegisterClipboardFormatA("Tavrix List Without Area"), a);
    char name[64];
    // The result is the length without the terminator. A predefined format such as CF_TEXT has no
    // registered name and gives 0.
    EXPECT_EQ(GetClipboardFormatNameA(a, name, sizeof name), 13);
    EXPECT_STREQ(name, "Tavrix List 7");
    EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
}

TEST(GlobalMemoryTest, BlocksAndLockCounts) {
    size_t before = platform::GlobalBlockCount();
    HGLOBAL m = GlobalAlloc(GHND, 10);
    ASSERT_NE(m, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(m));
    EXPECT_EQ(std::count(p, p + 10, 0), 10);
    EXPECT_NE(static_cast<void*>(p), m);  // a moveable handle is no address
    EXPECT_EQ(GlobalLock(m), p);
    EXPECT_TRUE(GlobalUnlock(m));  // still locked once
    // FALSE here means the lock count reached zero, not that the call failed; ERROR_SUCCESS
    // confirms it. Two locks therefore need two unlocks.
    EXPECT_FALSE(GlobalUnlock(m));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GlobalSize(m), 10u);

    HGLOBAL f = GlobalAlloc(GPTR, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GlobalLock(f), f);  // a fixed block's handle is its address
    EXPECT_EQ(GlobalSize(f), 0u);

    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(m), nullptr);
    EXPECT_EQ(GlobalFree(f), nullptr);
    EXPECT_EQ(GlobalFree(m), m);  // twice: refused, not freed again
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(m), 0u);
    EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
    EXPECT_EQ(platform::GlobalBlockCount(), before);
}

// One character becomes one '?', however many bytes it has: E4 B8 AD gives a single mark, and the
// cut-off C3 another. Byte B9 is № in Windows-1251, so it has no Latin-1 form even though Latin-1
// uses that byte for something else. The literals are split because a following 'a' or 'b' would
// be read as part of the hex escape.
TEST(ClipboardTextTest, Windows1251CrossesAsUtf8) {
    const std::string ru = "\xCF\xF0\xE8\xE2\xE5\xF2, \xB9 1\r\n";  // Windows-1251 bytes
    std::string utf8 = platform::clip::Utf8From1251(ru);
    EXPECT_EQ(utf8, "Привет, № 1\r\n");
    EXPECT_EQ(platform::clip::Cp1251FromUtf8(utf8), ru);
    // Characters Windows-1251 lacks, and broken sequences, become '?'.
    EXPECT_EQ(platform::clip::Cp1251FromUtf8("a\xE4\xB8\xAD"
                                             "b\xC3"),
              "a?b?");
    // Latin-1 keeps what it shares with Windows-1251 (« » § ©, NBSP) and
    // only the rest becomes '?'; the unassigned 0x98 too.
    EXPECT_EQ(platform::clip::Latin1From1251("\xAB\xBB\xA7\xA9\xA0"
                                             "a\xCF\xB9\x98"),
              "\xAB\xBB\xA7\xA9\xA0"
              "a???");
}

}  // namespace
