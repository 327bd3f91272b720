// The date entry field over the mask "__.__.____": typing, deleting,
// pasting, reading and a change of the date format.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "DataBaseFixture.h"
#include "DialogFixture.h"
#include "TestLanguage.h"
#include "database/app/AppDataBase.h"
#include "gui/DateEdit.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/globalmem.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "testsupport/TestFolder.h"

namespace gui_test {
namespace {

// Drives a date field through its own handlers and compares the text, caret and selection it
// shows. SetUp puts the short date format into a config folder of the test's own, then creates the
// field under a probe window, so each test starts from the same empty mask. Characters go straight
// to OnChar and show at once, while the notice to the owner is posted and needs Loop to reach the
// log.
class DateEditTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        std::filesystem::create_directories(temp.HostPath("config"));
        platform::SetConfigFolder(temp.HostPath("config").string());
        // The format is written and reloaded before the field is created, because the tests count
        // on its mask of two, two and four places.
        WriteProfileStringA("intl", "sShortDate", "dd.MM.yyyy");
        platform::ReloadUserLocale();
        parent.Make({20, 20, 400, 200});
        field.placeX = 10;
        field.placeY = 10;
        field.placeWidth = 200;
        field.placeHeight = 24;
        field.Create(RECT{}, nullptr);
        ShowWindow(field.handle, SW_SHOW);
        SetFocus(field.handle);
    }
    void TearDown() override {
        parent.DestroyWindow();
        // The config folder and the locale outlive the fixture, so both are put back before the
        // next test.
        platform::SetConfigFolder("");
        platform::ReloadUserLocale();
        DialogTest::TearDown();
    }
    std::string Text() { return TextOf(field.handle); }
    // Without a selection both ends are the caret; with one this gives its end.
    int Caret() {
        DWORD start = 0, end = 0;
        SendMessageA(field.handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return static_cast<int>(end);
    }
    void Type(const char* keys) {
        for (const char* p = keys; *p; ++p) {
            // The cast stops sign extension: 0xCF stays 0xCF instead of becoming 0xFFFFFFCF.
            unsigned key = static_cast<unsigned char>(*p);
            field.OnChar(&key);
        }
    }
    void PutClipboard(const char* text) {
        ASSERT_TRUE(OpenClipboard(parent.handle));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
        memcpy(GlobalLock(block), text, strlen(text) + 1);
        GlobalUnlock(block);
        // On success the system owns the block, so it is not freed here.
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }
    std::pair<int, int> Selection() {
        DWORD start = 0, end = 0;
        SendMessageA(field.handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {static_cast<int>(start), static_cast<int>(end)};
    }
    TestFolder temp;
    Probe parent{log, "parent", WS_POPUP | WS_VISIBLE};
    DateEdit field{&parent, 300};
};

TEST_F(DateEditTest, TypingFillsThePlacesAndSeparatorsJump) {
    EXPECT_EQ(Text(), "__.__.____");
    Type("15.3");
    EXPECT_EQ(Text(), "15.3_.____");
    EXPECT_EQ(Caret(), 4);
    // Backspace keeps the point.
    unsigned back = VK_BACK;
    // From caret 4 the first Backspace clears the 3 at place 3, the second the 5 at place 1.
    field.OnChar(&back);
    back = VK_BACK;
    field.OnChar(&back);
    EXPECT_EQ(Text(), "1_.__.____");  // the second one steps over the point
    EXPECT_EQ(Caret(), 1);
}

TEST_F(DateEditTest, AFullFieldBeepsAndDoesNotChange) {
    field.SetDate(MakePackedDate(2024, 3, 15));
    EXPECT_EQ(Text(), "15.03.2024");
    field.SetSel(10, 0);
    const size_t beeps = headless::Beeps().size();
    Type("7");
    EXPECT_EQ(Text(), "15.03.2024");
    EXPECT_EQ(headless::Beeps().size(), beeps + 1);
    // Delete on a place pulls the rest of its group left.
    field.SetSel(0, 0);
    unsigned del = VK_DELETE;
    field.OnKeyDown(&del);
    // The 5 moves from place 1 to place 0 and leaves a gap; month and year stay.
    EXPECT_EQ(Text(), "5_.03.2024");
}

TEST_F(DateEditTest, ReadingPastingAndAFormatChange) {
    EXPECT_EQ(field.ReadDate(0), 1);  // the bare mask: a valid empty date
    EXPECT_EQ(field.date, 0u);
    Type("15");
    EXPECT_EQ(field.ReadDate(0), 0);  // only the day
    field.SetFilteredText("\xCF\xF0\xE8\xEA\xE0\xE7 \xEE\xF2 15.03.2024 \xB9 12");  // Приказ от 15.03.2024 № 12
    EXPECT_EQ(Text(), "15.03.2024");
    EXPECT_EQ(field.ReadDate(0), 1);
    EXPECT_EQ(field.date, MakePackedDate(2024, 3, 15));

    WriteProfileStringA("intl", "sShortDate", "d.M.yy");
    platform::ReloadUserLocale();
    // The locale is reloaded first, since the field takes its new mask from it. A one-place day
    // still shows 15 in full, so the text is one character longer than the mask.
    field.OnSysChange(DateEdit::kDateFormatChanged);
    EXPECT_STREQ(field.mask, "_._.__");
    EXPECT_EQ(Text(), "15.3.24");
}

TEST_F(DateEditTest, APasteWithoutADateFillsTheSelectionPlaceByPlace) {
    struct Case {
        const char* before;
        // Given as start and length, while the expected selection below is start and end: 3, 2
        // comes back as 3, 5.
        int start, length;  // the selection; length 0: none
        const char* pasted;
        const char* after;
        std::pair<int, int> selected;
    };
    // In the last case the selection covers places 1 to 4: 9 lands on 1, the point on 2 and 1 on
    // 3, while place 4 is blanked and the year stays.
    const Case cases[] = {
        {"__.__.____", 0, 0, "1503", "15.03.____", {0, 10}},
        {"__.__.____", 0, 0, "1/2", "1_.2_.____", {0, 10}},  // "/" is no digit: a gap, then skipped at the point
        {"__.__.____", 0, 0, "_5", "_5.__.____", {0, 10}},
        {"__.__.____", 4, 0, "31 12", "31.12.____", {0, 10}},  // no selection: the whole field
        {"15.__.2024", 3, 2, "07", "15.07.2024", {3, 5}},
        {"15.03.2024", 1, 4, "9.1", "19.1_.2024", {1, 5}},
    };
    for (const Case& c : cases) {
        field.SetText(c.before);
        field.SetSel(c.start, c.length);
        field.SetFilteredText(c.pasted);
        EXPECT_EQ(Text(), c.after) << c.pasted;
        EXPECT_EQ(Selection(), c.selected) << c.pasted;
    }
}

TEST_F(DateEditTest, ClipboardCommandsAndTheChangeNotice) {
    // Without a selection cut and copy travel on; paste takes the whole field.
    field.SetDate(MakePackedDate(2024, 3, 15));
    field.SetSel(2, 0);
    EXPECT_EQ(field.OnCommand(kCmdCopy), 0);
    EXPECT_EQ(field.OnCommand(kCmdCut), 0);
    PutClipboard("01.02.1999");
    EXPECT_EQ(field.OnCommand(kCmdPaste), 1);
    EXPECT_EQ(Text(), "01.02.1999");
    // Cut clears the places and keeps the points and the selection.
    field.SetSel(1, 4);
    EXPECT_EQ(field.OnCommand(kCmdCut), 1);
    EXPECT_EQ(Text(), "0_.__.1999");
    EXPECT_EQ(Selection(), (std::pair<int, int>{1, 5}));

    // A change is posted to the owner as the field's command.
    Loop();
    log.clear();
    Type("3");
    Loop();
    EXPECT_NE(std::find(log.begin(), log.end(), "parent:command 300"), log.end());
}

TEST_F(DateEditTest, WithADatabaseOpenTheDateIsFoundByItsWordRules) {
    MakeVolumeFile(temp.SystemPath("v.db4"));
    myDataBase database;
    database.AddVolume(temp.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    database.GetLanguageInfo()->SetLanguageBlock(TestLanguage().LanguageBlock());
    SetAppDataBase(&database);
    field.SetFilteredText("Order No 12 of 15.03.2024, 16.03.2024");
    const std::string found = Text();
    field.SetFilteredText("No 1503");  // a leading non-digit leaves the day open
    const std::string filled = Text();
    // The database is a local, so the application's pointer to it is cleared before it is
    // destroyed.
    SetAppDataBase(nullptr);
    SetMainKeyFactory(nullptr);
    EXPECT_EQ(found, "15.03.2024");
    // N and o blank places 0 and 1, the space meets the point, 15 fills places 3 and 4, and 03
    // goes on behind the next point to 6 and 7.
    EXPECT_EQ(filled, "__.15.03__");
}

}  // namespace
}  // namespace gui_test
