// The table of highlighted context terms and its toolbar combo.
#include <gtest/gtest.h>

#include "core/LangDll.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "gui/Gui.h"
#include "gui/ShellServices.h"
#include "gui/Window.h"
#include "platform/headless.h"
#include "platform/modules.h"
#include "database/volume/LanguageBlock.h"
#include "search/ContextCondition.h"
#include "testsupport/RaisedBy.h"
#include "viewer/ContextHits.h"
#include "viewer/ScreenDoc.h"

namespace {

// Exercises the table that maps a key to the ids of highlighted terms, the combo that lists a
// query's terms and marks those in the table, and the toggle that adds or removes one id. They all
// work on the single table from CntIDs::Table(), so the fixture clears it before and after each
// test. The table counts entries as key and id pairs, which is what the size limit and the stream
// sizes below are measured in.
class ContextHitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BindLanguage(0);
        LoadLanguageTables(DefaultLanguageInfo());  // the letters of the query words
    }
    static void TearDownTestSuite() { UnbindLanguage(); }
    void SetUp() override { table.Clear(); }
    void TearDown() override {
        table.Clear();
        // Shells installed by tests are local objects, so the pointer must not stay set past the
        // test.
        SetShellServices(nullptr);
    }
    std::vector<int32_t> Ids(int32_t key) {
        std::vector<int32_t> out;
        table.GetIds(key, out);
        return out;
    }
    CntIDs& table = CntIDs::Table();
};

TEST_F(ContextHitsTest, KeysAndSets) {
    EXPECT_EQ(table.NewKey(), 1);
    table.SetIds(3, {0, 2});
    table.SetIds(7, {1});
    // A new key is one past the largest in use, here 7, and not the first gap; an empty table
    // gives 1.
    EXPECT_EQ(table.NewKey(), 8);
    EXPECT_EQ(Ids(3), (std::vector<int32_t>{0, 2}));
    table.SetIds(3, {0, 1, 4});  // more: the rest are added
    EXPECT_EQ(Ids(3), (std::vector<int32_t>{0, 1, 4}));
    table.SetIds(3, {4});        // fewer: the old ones go
    EXPECT_EQ(Ids(3), (std::vector<int32_t>{4}));
    table.SetIds(3, {});
    EXPECT_TRUE(Ids(3).empty());
    EXPECT_EQ(Ids(7), (std::vector<int32_t>{1}));
    // Keys past 16 bits keep their entries.
    table.SetIds(70000, {5, 6});
    EXPECT_EQ(Ids(70000), (std::vector<int32_t>{5, 6}));
}

TEST_F(ContextHitsTest, PastAThousandEntriesTheOldestKeyGoesOnce) {
    for (int32_t key = 1; key <= 100; key++) table.SetIds(key, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(table.Entries().size(), 1000u);
    // A hundred keys of ten ids fill the table exactly. Entry 1001 makes key 1 go with all ten of
    // its ids, leaving 991.
    table.SetIds(101, {0});
    EXPECT_EQ(table.Entries().size(), 991u);
    EXPECT_TRUE(Ids(1).empty());
    EXPECT_EQ(Ids(2).size(), 10u);
    EXPECT_EQ(Ids(101), (std::vector<int32_t>{0}));
    // The key just stored goes when it is itself the oldest.
    table.Clear();
    for (int32_t key = 2; key <= 101; key++) table.SetIds(key, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Oldest means the smallest key, not the one stored first: key 1 arrives last and is still the
    // one dropped, so 1001 falls back to 1000.
    table.SetIds(1, {0});
    EXPECT_TRUE(Ids(1).empty());
    EXPECT_EQ(table.Entries().size(), 1000u);
}

class ConfigShell : public ShellServices {
public:
    int ConfigMode() override { return 1; }
};

TEST_F(ContextHitsTest, WriteAndReadRoundTrip) {
    table.SetIds(2, {1, 3});
    table.SetIds(70000, {0});
    VirtualText stream;
    table.Write(stream);
    // A 4-byte count and 8 bytes for each of the three pairs, 28 in all.
    EXPECT_EQ(stream.Size(), 4u + 3 * 8);
    table.Clear();
    stream.Seek(0);
    table.Read(stream);
    EXPECT_EQ(Ids(2), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(Ids(70000), (std::vector<int32_t>{0}));

    ConfigShell config;
    SetShellServices(&config);
    VirtualText empty;
    // The table still holds its three pairs here, so a bare count shows that config mode withholds
    // them.
    table.Write(empty);
    EXPECT_EQ(empty.Size(), 4u);
    SetShellServices(nullptr);

    // A block shorter than its count fails.
    VirtualText shortBlock;
    // Announces three pairs but holds one, so the read runs out in the second. The table must end
    // up empty, with neither the earlier entries nor the pair already read.
    WriteU32(shortBlock, 3);
    WriteU32(shortBlock, 1);
    WriteU32(shortBlock, 2);
    shortBlock.Seek(0);
    EXPECT_NE(CodeOf([&] { table.Read(shortBlock); }), 0);
    EXPECT_TRUE(table.Entries().empty());
}

// A document window that answers request 25666 with its document.
class DocWindow : public Window {
public:
    DocWindow() : Window(nullptr, nullptr, WS_POPUP) {
        auto* query = new Fields;
        auto* condition = new ContextCondition;
        condition->AddPattern("CONTRACT LEASE");
        // The condition is prepared before it joins the query, and the query is set before hits
        // are marked. Key 5 is the one the test stores its ids under.
        condition->Prepare(nullptr);
        query->AddField(condition);
        document.SetQuery(query);
        document.MarkContextHits(5, 0);
        Create(RECT{0, 0, 100, 100}, nullptr);
    }
    intptr_t Notify(int code, intptr_t a, intptr_t b) override {
        // Answering 0 stands for a window without a document, which the test uses to empty the
        // combo.
        if (code == kRequestScreenDoc) return hasDocument ? reinterpret_cast<intptr_t>(&document) : 0;
        return Window::Notify(code, a, b);
    }
    ScreenDoc document;
    bool hasDocument = true;
};

TEST_F(ContextHitsTest, TheComboListsTheQueryTermsAndATermTogglesBack) {
    platform::headless::Reset();
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    DocWindow window;
    table.SetIds(5, {1});
    CntBtn combo;
    // The rows come from ItemCount(), which asks the window for its document; until it is called
    // there is no text to return.
    EXPECT_EQ(combo.ItemText(0), std::string());
    ASSERT_EQ(combo.ItemCount(&window), 2);
    EXPECT_EQ(combo.ItemText(0), std::string("CONTRACT"));
    EXPECT_EQ(combo.ItemText(1), std::string("LEASE"));
    // Key 5 holds id 1, so the second row is marked and the first is not.
    EXPECT_FALSE(combo.IsMarked(0));
    EXPECT_TRUE(combo.IsMarked(1));

    // A chosen row reaches the window as WM_USER 2231.
    combo.target = window.handle;
    ASSERT_TRUE(combo.Choose(0));
    MSG m;
    // The filter takes nothing but WM_USER from the queue. Its lParam carries the chosen row,
    // which is passed on as the term's id.
    ASSERT_TRUE(PeekMessageA(&m, window.handle, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(2231));
    EXPECT_EQ(m.lParam, LPARAM(0));
    // Term 0 is absent and so is added, giving 0 and 1; the second toggle finds it and takes it
    // out again.
    ToggleContextTerm(5, int32_t(m.lParam));
    EXPECT_EQ(Ids(5), (std::vector<int32_t>{0, 1}));
    ToggleContextTerm(5, 0);
    EXPECT_EQ(Ids(5), (std::vector<int32_t>{1}));

    window.hasDocument = false;
    // Asking again without a document must also drop the rows listed before.
    EXPECT_EQ(combo.ItemCount(&window), 0);
    EXPECT_EQ(combo.ItemText(0), std::string());
    window.DestroyWindow();
    platform::headless::Reset();
}

}  // namespace
