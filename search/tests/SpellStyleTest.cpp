// The spelling settings record over the application's database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseHooks.h"
#include "search/DictionaryFromFile.h"
#include "search/DictionaryWriter.h"
#include "search/SpellStyle.h"
#include "testsupport/TestFolder.h"

namespace {

// Checks how the spelling settings record is loaded and saved, with and without an application
// database. Each record is built by hand as a check number, a list length and the list of
// dictionary files, both numbers two bytes with the low byte first, and reaches the style through
// an in-memory text. The outcome is read from the style's flags, its stored list and the bytes it
// writes. The application database and the config hook are shared by the whole process, so a test
// that sets one clears it before it ends.
std::string Record(uint16_t check, const std::string& list) {
    std::string bytes;
    bytes += char(check & 0xFF);
    bytes += char(check >> 8);
    bytes += char(list.size() & 0xFF);
    bytes += char(list.size() >> 8);
    return bytes + list;
}

std::string ReadAll(VirtualText& text) {
    std::string out(text.Size(), 0);
    text.Seek(0);
    if (!out.empty()) text.Read(out.data(), uint32_t(out.size()));
    return out;
}

int LoadRecord(SpellStyle& style, const std::string& bytes) {
    VirtualText text;
    text.Write(bytes.data(), uint32_t(bytes.size()));
    text.Seek(0);
    SavedHeader header{uint32_t(bytes.size() + 8), kSpellStyleId, 0};
    return style.Load(header, text);
}

class SpellStyleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override {
        RegisterDictionaryReader();
        WriteDictionary(folder.SystemPath("a.spl").c_str(), {{"ALPHA"}});
        folder.Write("bad.spl", std::string(200, 'x'));
    }
    // Runs after each test, so no database pointer is carried over to the next one.
    void TearDown() override { SetAppDataBase(nullptr); }

    TestFolder folder;
    SpellStyle style;  // a second object of the id does not matter to these tests
};

TEST_F(SpellStyleTest, NothingWithoutADatabase) {
    SetAppDataBase(nullptr);
    EXPECT_EQ(style.SetDefaults(), 0);
    EXPECT_EQ(LoadRecord(style, Record(1, folder.SystemPath("a.spl"))), 0);
    EXPECT_EQ(style.dictionariesLoaded, 0);
    EXPECT_EQ(style.checkBeforeSaving, 0);
}

TEST_F(SpellStyleTest, RecordRoundTripsAndLoadsTheList) {
    myDataBase db;
    SetAppDataBase(&db);
    const std::string bytes = Record(1, folder.SystemPath("a.spl"));
    EXPECT_EQ(LoadRecord(style, bytes), 1);
    EXPECT_EQ(style.dictionariesLoaded, 1);
    EXPECT_EQ(style.checkBeforeSaving, 1);
    EXPECT_EQ(db.Dictionaries().ContainsWord("ALPHA"), 1);
    VirtualText out;
    SavedHeader header{};
    EXPECT_EQ(style.Save(header, out), 1);
    EXPECT_EQ(ReadAll(out), bytes);

    // A list naming a file that is no dictionary: the flag stays 0, quietly.
    EXPECT_EQ(LoadRecord(style, Record(0, folder.SystemPath("bad.spl"))), 1);
    // The good list above left 1 in this same style, so a load that returns 1 can still reset the
    // flag.
    EXPECT_EQ(style.dictionariesLoaded, 0);
    // An over-long stored list is cut to 259 characters and the stream left
    // after the record.
    EXPECT_EQ(LoadRecord(style, Record(0, std::string(400, 'z'))), 1);
    EXPECT_EQ(strlen(style.List()), 259u);
    // db is local to this test: the shared pointer must be cleared before db is destroyed.
    SetAppDataBase(nullptr);
}

TEST_F(SpellStyleTest, NothingIsWrittenUnderConfig) {
    // The hook would outlive the test and keep later saves from writing. The checks below are
    // EXPECT, not ASSERT, so a failure still reaches the reset.
    GetDataBaseHooks().configOption = [] { return true; };
    VirtualText out;
    SavedHeader header{};
    EXPECT_EQ(style.Save(header, out), 0);
    EXPECT_EQ(out.Size(), 0u);
    GetDataBaseHooks().configOption = nullptr;
}

}  // namespace
