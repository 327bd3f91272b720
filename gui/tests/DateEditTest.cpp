// The date entry field over the mask "__.__.____": typing, deleting,
// pasting, reading and a change of the date format.
#include <filesystem>
#include <string>

#include "DialogFixture.h"
#include "gui/DateEdit.h"
#include "platform/controls.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "testsupport/TestFolder.h"

namespace gui_test {
namespace {

class DateEditTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        std::filesystem::create_directories(temp.HostPath("config"));
        platform::SetConfigFolder(temp.HostPath("config").string());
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
        platform::SetConfigFolder("");
        platform::ReloadUserLocale();
        DialogTest::TearDown();
    }
    std::string Text() { return TextOf(field.handle); }
    int Caret() {
        DWORD start = 0, end = 0;
        SendMessageA(field.handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return static_cast<int>(end);
    }
    void Type(const char* keys) {
        for (const char* p = keys; *p; ++p) {
            unsigned key = static_cast<unsigned char>(*p);
            field.OnChar(&key);
        }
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
    field.OnSysChange(DateEdit::kDateFormatChanged);
    EXPECT_STREQ(field.mask, "_._.__");
    EXPECT_EQ(Text(), "15.3.24");
}

}  // namespace
}  // namespace gui_test
