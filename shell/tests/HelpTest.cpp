// Help: topics by number and language, context help by hit code, the
// viewer's history (links inside a topic, going back, trimming), record 78
// with damaged histories, and the help search.
#include <cstring>
#include <iterator>
#include <sstream>

#include "HelpFixture.h"
#include "core/StreamInts.h"
#include "database/app/DataBaseHooks.h"
#include "database/fields/TermWeights.h"
#include "gui/Dialog.h"
#include "platform/sysmetrics.h"
#include "search/ContextCondition.h"
#include "search/DictionaryFromFile.h"
#include "search/DictionaryWriter.h"
#include "search/WeightedWordsQuery.h"
#include "shell/History.h"
#include "viewer/LinkTarget.h"
#include "viewer/ScrObjList.h"
#include "viewer/Viewer.h"

namespace shell_test {
namespace {

// ---- Topics ----

TEST_F(HelpTest, TopicsByNumberAndLanguage) {
    // report is turned round into helpFlagged: 1 here means helpFlagged 0, so a missing topic
    // gives 1752, while 0 keeps it quiet.
    struct Case {
        int topic;
        int report;
        uint32_t expected;  // 0: nothing shown
        std::vector<int> errors;
    };
    const Case cases[] = {
        {1, 1, contents, {}},
        {62, 1, mainWindow, {}},
        {7, 1, otherOnly, {}},   // only in the other language
        {8, 1, ownEight, {}},    // ours before the other's
        {99, 1, 0, {1752}},
        {99, 0, 0, {}},               // the database says not to report
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        shell.errors.clear();
        dbaseStyles.helpFlagged = c.report ? 0 : 1;
        // Stays 0 when no viewer opens, as the step then has no modal run to call it. Script comes
        // before ShowHelpTopic because that call returns only after the viewer closes.
        uint32_t shown = 0;
        Script({Record(&shown)});
        ShowHelpTopic(c.topic);
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(shell.errors, c.errors);
        EXPECT_FALSE(HelpViewerOpen());
    }
}

// Without a help volume each help command (Contents, Search, F1) says so,
// once, naming the files looked for and where.
TEST_F(HelpTest, WithoutAHelpVolumeEachHelpCommandNamesTheMissingFile) {
    dbaseStyles.helpAttached = 0;
    for (int topic : {int(kTopicContents), -1, 62}) {
        SCOPED_TRACE(topic);
        shell.errors.clear();
        shell.texts.clear();
        ShowHelpTopic(topic);
        EXPECT_EQ(shell.errors, std::vector<int>{1764});
        ASSERT_EQ(shell.texts.size(), 1u);
        EXPECT_NE(shell.texts[0].find("*.h__"), std::string::npos) << shell.texts[0];
        EXPECT_FALSE(HelpViewerOpen());
    }
}

TEST_F(HelpTest, SecondTopicWhileOpenAndTopicZero) {
    uint32_t shown = 0, nested = 0;
    // Topic 0 with an empty history is the contents.
    Script({[&] {
                // A second request while the viewer runs does nothing.
                HelpDlg* first = Viewer();
                // Called from inside the first viewer's modal run. It must return at once and
                // leave the viewer and its document alone; the next step then closes that same
                // viewer.
                ShowHelpTopic(62);
                EXPECT_EQ(Viewer(), first);
                nested = first && first->Document() ? first->Document()->Number() : 0;
            },
            Record(&shown)});
    ShowHelpTopic(0);
    EXPECT_EQ(nested, contents);
    EXPECT_EQ(shown, contents);
    // Closing kept it; another topic, then topic 0 shows the last one seen.
    Script({Record(&shown)});
    ShowHelpTopic(62);
    EXPECT_EQ(shown, mainWindow);
    Script({Record(&shown)});
    ShowHelpTopic(0);
    EXPECT_EQ(shown, mainWindow);
}

// ---- Context help ----

class HitWindow : public Window {
public:
    HitWindow(int hit_, int topic) : Window(nullptr, "hit", WS_OVERLAPPEDWINDOW | WS_VISIBLE), hit(hit_) {
        helpTopic = topic;
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // A fixed answer makes the result independent of the point asked about; hit 0 would leave
        // the hit test to Window.
        if (msg == WM_NCHITTEST && hit) return hit;
        return Window::HandleMessage(msg, wParam, lParam);
    }
    int hit;
};

TEST_F(HelpTest, ContextTopicsByHitCodeThenTheWindows) {
    struct Case {
        int hit;
        int topic;
        int expected;
    };
    // The first nine windows have no topic of their own, so the number comes from the hit code;
    // HTCLIENT has none, and the window's 620 answers.
    const Case cases[] = {
        {HTVSCROLL, 0, 63}, {HTHSCROLL, 0, 63}, {HTCAPTION, 0, 65}, {HTLEFT, 0, 64}, {HTBORDER, 0, 64},
        {HTMAXBUTTON, 0, 66}, {HTMINBUTTON, 0, 67}, {HTHELP, 0, 68}, {HTCLOSE, 0, 69}, {HTCLIENT, 620, 620},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        HitWindow w(c.hit, c.topic);
        w.Create(RECT{10, 10, 300, 200}, nullptr);
        EXPECT_EQ(ContextHelpTopic(w.handle, POINT{50, 50}), c.expected);
        w.DestroyWindow();
    }
    // Without a topic of its own the parent's answers; none at the top: 0.
    HitWindow parent(HTCLIENT, 777), top(HTCLIENT, 0);
    parent.Create(RECT{10, 10, 300, 200}, nullptr);
    top.Create(RECT{10, 10, 300, 200}, nullptr);
    // HTERROR is not one of the codes with a topic, so the search goes on to the child's own
    // topic, 0, and from there to the parent's 777.
    HitWindow child(HTERROR, 0);
    // The constructor gives an overlapped style, so it must be changed before Create for the
    // window to become a child.
    child.style = WS_CHILD | WS_VISIBLE;
    child.Create(RECT{0, 0, 50, 50}, parent.handle);
    EXPECT_EQ(ContextHelpTopic(child.handle, POINT{20, 40}), 777);
    EXPECT_EQ(ContextHelpTopic(top.handle, POINT{20, 40}), 0);
    // A dialog's topic is 20000 + its id; its caption is the caption's.
    Dialog dialog(31);
    dialog.Create(RECT{0, 0, 0, 0}, nullptr);
    RECT r;
    GetWindowRect(dialog.handle, &r);
    // Dialog has no fixed hit code, so the point counts here: the centre is client area and gives
    // 20000 + 31, while 8 pixels below the top edge lies in the caption.
    EXPECT_EQ(ContextHelpTopic(dialog.handle, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), 20031);
    EXPECT_EQ(ContextHelpTopic(dialog.handle, POINT{(r.left + r.right) / 2, r.top + 8}), 65);
    dialog.DestroyWindow();
    child.DestroyWindow();
    parent.DestroyWindow();
    top.DestroyWindow();
}

TEST_F(HelpTest, AHelpModeClickShowsTheTopicUnderIt) {
    MainWindow main(nullptr);
    main.Show(SW_SHOW);
    RECT r;
    GetWindowRect(main.handle, &r);
    SetHelpMode(true);
    uint32_t shown = 0;
    // Set before the click, since HelpModeClick would run a viewer before returning. No viewer
    // opens here, so the step is not run and shown keeps 0.
    Script({Record(&shown)});
    main.HelpModeClick(POINT{(r.left + r.right) / 2, r.top + 6});
    EXPECT_FALSE(HelpMode());
    // The caption's topic 65 is not in the volume.
    EXPECT_EQ(shown, 0u);
    EXPECT_EQ(shell.errors, std::vector<int>{1752});
    main.DestroyWindow();
}

// ---- The viewer's history ----

class ViewerRun : public HelpTest {
protected:
    // A viewer on topic number, made without its modal run.
    std::unique_ptr<HelpDlg> Open(uint32_t number) {
        // The dialog takes over the document. As there is no modal run, messages sent by the test
        // are handled at once and the state can be checked after each of them.
        auto doc = std::make_unique<ScreenDoc>(database.get());
        doc->Read(number, nullptr);
        auto v = std::make_unique<HelpDlg>(doc.release());
        v->Show(SW_SHOW);
        Pump();
        return v;
    }
    // Walks from the end to the front. HelpEntryBefore returns its argument when there is nothing
    // before it: entries of 40 and 30 bytes give 70, 40, 0 and 0 again, so n is 2.
    int Entries() {
        int n = 0;
        for (uint32_t end = HelpHistory().Size();; ++n) {
            const uint32_t start = HelpEntryBefore(HelpHistory(), end);
            if (start == end) return n;
            end = start;
        }
    }
};

TEST_F(ViewerRun, LinksInsideATopicAndGoingBack) {
    auto v = Open(contents);
    ScreenDoc* shown = v->Document();
    char title[64] = "";
    GetWindowTextA(v->handle, title, sizeof title);
    EXPECT_STREQ(title, "Help: Contents");
    // Esc on an empty history does nothing.
    SendMessageA(v->handle, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(v->Document(), shown);
    // A link into the same topic pushes and keeps the document read.
    LinkTarget& t = TheLinkTarget();
    std::memset(&t, 0, sizeof t);
    t.document = contents;
    t.busy = 1;
    SendMessageA(v->handle, WM_USER, kCmdOpenLink, 0);
    EXPECT_EQ(v->Document(), shown);
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(t.busy, 0u);
    // A link elsewhere reads the target.
    t.document = mainWindow;
    SendMessageA(v->handle, WM_USER, kCmdOpenLink, 0);
    t.document = ownEight;
    SendMessageA(v->handle, WM_USER, kCmdOpenLink, 0);
    ASSERT_NE(v->Document(), nullptr);
    EXPECT_EQ(v->Document()->Number(), ownEight);
    // The entries are now contents, contents and the main window: each link pushed the topic it
    // left, even the first, which led to the same topic.
    EXPECT_EQ(Entries(), 3);
    // A missing document is dropped silently (603).
    t.document = 987654;
    // The failed link must not leave an entry either: the count below goes from 3 to 2 with one
    // step back.
    SendMessageA(v->handle, WM_USER, kCmdOpenLink, 0);
    EXPECT_EQ(v->Document()->Number(), ownEight);
    EXPECT_TRUE(shell.errors.empty());
    // 2603 steps back one; row 1 of the back list two more.
    SendMessageA(v->handle, WM_COMMAND, HelpDlg::kCmdBack, 0);
    EXPECT_EQ(v->Document()->Number(), mainWindow);
    EXPECT_EQ(Entries(), 2);
    // Row 0 would be the newer of the two contents entries; row 1 takes the older one and drops
    // the newer with it, leaving none.
    SendMessageA(v->handle, WM_USER, 2604, 1);
    EXPECT_EQ(v->Document()->Number(), contents);
    EXPECT_EQ(Entries(), 0);
    // Closing keeps the topic.
    SendMessageA(v->handle, WM_CLOSE, 0, 0);
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(HistoryLabel(HelpHistory(), 0), "Contents");
    v.reset();
    EXPECT_FALSE(HelpViewerOpen());
}

// Appends a well-formed entry of total length bytes (at least 10).
void AppendEntry(VirtualText& history, uint32_t length, const char* title = "x") {
    // The layout is length (4), title length (2), title, filler and a trailer (4) that holds
    // length - 4. For 40 and "first" the filler is 40 - 10 - 5 = 25 bytes and the trailer 36, so
    // stepping back from 40 gives 40 - 4 - 36 = 0. length must be at least 10 plus the title, or
    // the unsigned filler size wraps to a huge one.
    const uint16_t n = uint16_t(std::strlen(title));
    history.Seek(history.Size());
    WriteU32(history, length);
    WriteU16(history, n);
    history.Write(title, n);
    std::vector<uint8_t> filler(length - 10 - n, 0);
    if (!filler.empty()) history.Write(filler.data(), uint32_t(filler.size()));
    WriteU32(history, length - 4);
}

TEST_F(ViewerRun, AHistoryOf70000BytesIsCutByWholeEntries) {
    // Seven entries make 70000 bytes, and the push adds one more. Dropping the oldest leaves 60000
    // and the new one, which is below 65536.
    for (int i = 0; i < 7; ++i) AppendEntry(HelpHistory(), 10000);
    ASSERT_EQ(HelpHistory().Size(), 70000u);
    auto v = Open(contents);
    v->PushHistory();
    EXPECT_LT(HelpHistory().Size(), 65536u);
    EXPECT_TRUE(HelpHistoryConsistent(HelpHistory()));
    // Whole entries went from the front: the newest is the contents.
    EXPECT_EQ(HistoryLabel(HelpHistory(), HelpEntryBefore(HelpHistory(), HelpHistory().Size())), "Contents");
    // A single entry larger than the limit stays.
    HelpHistory().Clear();
    AppendEntry(HelpHistory(), 70000);
    // The limit gives way here: cutting by whole entries would leave nothing, so the newest one is
    // kept.
    TrimHelpHistory(HelpHistory());
    EXPECT_EQ(HelpHistory().Size(), 70000u);
    HelpHistory().Clear();
}

// ---- Record 78 ----

class HelpRecord : public HelpTest {
protected:
    // Four 16-bit coordinates and a 32-bit history length come to 12 bytes before the history.
    // claimed replaces that length to make a record lie about its size; -1 writes the true one.
    void Record78(VirtualText& s, const RECT& rect, const std::vector<uint8_t>& history, int64_t claimed = -1) {
        WriteU16(s, uint16_t(rect.left)), WriteU16(s, uint16_t(rect.top));
        WriteU16(s, uint16_t(rect.right)), WriteU16(s, uint16_t(rect.bottom));
        WriteU32(s, claimed < 0 ? uint32_t(history.size()) : uint32_t(claimed));
        if (!history.empty()) s.Write(history.data(), uint32_t(history.size()));
    }
    void Load(VirtualText& s) {
        SavedHeader header{uint32_t(s.Size() + sizeof(SavedHeader)), HelpDlgState::kId, 0};
        s.Seek(0);
        TheHelpDlgState().Load(header, s);
    }
    static std::vector<uint8_t> Bytes(VirtualText& t) {
        std::vector<uint8_t> b(t.Size());
        t.Seek(0);
        if (!b.empty()) t.Read(b.data(), uint32_t(b.size()), MustFill::Yes);
        return b;
    }
};

TEST_F(HelpRecord, RoundTripsAndConfigCarriesNoHistory) {
    sysStyles.available = 1;
    AppendEntry(HelpHistory(), 40, "first");
    AppendEntry(HelpHistory(), 30, "second");
    TheHelpDlgState().rect = RECT{100, 50, 600, 500};
    const std::vector<uint8_t> before = Bytes(HelpHistory());
    VirtualText saved;
    SavedHeader header{};
    TheHelpDlgState().Save(header, saved);
    // Cleared so that the bytes compared below can come from the record alone.
    HelpHistory().Clear();
    Load(saved);
    EXPECT_EQ(Bytes(HelpHistory()), before);
    EXPECT_EQ(TheHelpDlgState().rect.left, 100);
    EXPECT_EQ(TheHelpDlgState().rect.bottom, 500);
    shell.config = 1;
    VirtualText config;
    TheHelpDlgState().Save(header, config);
    // In config mode just the fixed part is left: four coordinates of 2 bytes and a length of 4.
    EXPECT_EQ(config.Size(), 12u);
    // Before the system settings the record waits.
    sysStyles.available = 0;
    // A result of 0 means not done yet; once the settings are there the call gives 1 and sets the
    // rectangle, its left edge at half the screen width.
    EXPECT_EQ(TheHelpDlgState().SetDefaults(), 0);
    sysStyles.available = 1;
    EXPECT_EQ(TheHelpDlgState().SetDefaults(), 1);
    const int w = GetSystemMetrics(SM_CXSCREEN);
    EXPECT_EQ(TheHelpDlgState().rect.left, w / 2);
}

TEST_F(HelpRecord, DamagedHistoriesAreDroppedWholeAndTheRectangleKept) {
    sysStyles.available = 1;
    // Writes what it is told without checking, so length and trailer can disagree. A sound entry
    // of 20 has the trailer 16; the buffer has at least 10 bytes, so the fixed fields fit.
    auto entry = [](uint32_t length, uint32_t trailer, uint16_t title) {
        std::vector<uint8_t> b(std::max<uint32_t>(length, 10), 0);
        std::memcpy(b.data(), &length, 4);
        std::memcpy(b.data() + 4, &title, 2);
        std::memcpy(b.data() + b.size() - 4, &trailer, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> history;
        int64_t claimed;
    };
    std::vector<uint8_t> good = entry(20, 16, 2);
    std::vector<uint8_t> goodThenBad = good;
    for (uint8_t b : entry(20, 99, 0)) goodThenBad.push_back(b);
    // The cases claim 5000 bytes with 20 there, put a title of 8 in an entry of 10 that would need
    // 18, cut an entry of 20 to 12, and use trailers of 1000 and 99 in place of 16. goodThenBad
    // shows that a sound first entry does not save the rest.
    const Case cases[] = {
        {"length past the record", good, 5000},
        {"entry below its fields", entry(10, 6, 8), -1},
        {"entry past the history", entry(20, 16, 0), 12},
        {"trailer before the start", entry(20, 1000, 0), -1},
        {"second entry's trailer wrong", goodThenBad, -1},
        {"three stray bytes", std::vector<uint8_t>{1, 2, 3}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> history = c.history;
        // Cuts the data to a smaller claim, but leaves it alone for 5000, where the point is that
        // the bytes are missing.
        if (c.claimed >= 0 && c.claimed < int64_t(history.size())) history.resize(size_t(c.claimed));
        VirtualText record;
        Record78(record, RECT{10, 20, 400, 300}, history, c.claimed);
        // An entry from before must go as well, so the size of 0 below is a result of the load and
        // not the starting state.
        AppendEntry(HelpHistory(), 12);
        Load(record);
        EXPECT_EQ(HelpHistory().Size(), 0u);
        EXPECT_EQ(TheHelpDlgState().rect.left, 10);
        EXPECT_EQ(TheHelpDlgState().rect.top, 20);
        // Stepping back finds nothing to leave the history by.
        EXPECT_EQ(HelpEntryBefore(HelpHistory(), HelpHistory().Size()), 0u);
    }
    // A sound one loads.
    VirtualText record;
    Record78(record, RECT{10, 20, 400, 300}, good);
    Load(record);
    EXPECT_EQ(HelpHistory().Size(), 20u);
}

// ---- Help search ----

TEST_F(HelpTest, SearchResultsAndErrors) {
    // Returns the code of the Error thrown, or 0 when a result was made, which is deleted at once.
    auto code = [](const char* phrase) {
        try {
            delete MakeHelpSearchResult(phrase, nullptr);
        } catch (const Error& e) {
            return int(e.Code());
        }
        return 0;
    };
    EXPECT_EQ(code("the"), 952);
    EXPECT_EQ(code("unicorn"), 1602);
    std::unique_ptr<ScreenDoc> result(MakeHelpSearchResult("eight language", nullptr));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Area(), 0);
    char name[64] = "";
    ASSERT_NE(result->FindField(kStringFieldType, 1), nullptr);
    result->FindField(kStringFieldType, 1)->GetText(name, sizeof name);
    EXPECT_STREQ(name, "eight language");
    auto* body = dynamic_cast<SDocTextField*>(result->GetTextField(kHelpTextField, 0));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->Count(), 1u);
    auto* list = dynamic_cast<ScrObjList*>(body->ObjectAt(0));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->Weights(), nullptr);
    // Both topics numbered 8 contain the two words, one in each language, so at least two
    // documents are found.
    EXPECT_GE(list->Weights()->Count(), 2u);
    const Template* query = list->GetTemplate();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->Area(), kHelpArea);
    auto* words = dynamic_cast<ContextCondition*>(const_cast<Template*>(query)->FindField(kContextConditionType, 0xFFFE));
    ASSERT_NE(words, nullptr);
    EXPECT_STREQ(words->GetPattern(0), "eight language");
}

// Windows-1251 of UTF-8 text: ASCII and the Russian letters.
std::string Cp1251(const char* utf8) {
    std::string out;
    // Handles ASCII and two-byte sequences only. П is D0 9F: 0x10 << 6 | 0x1F = 0x41F, and 0x41F -
    // 0x410 + 0xC0 = 0xCF. Ё and ё lie outside that run and are mapped by hand.
    for (const auto* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
        if (*p < 0x80) {
            out += char(*p++);
            continue;
        }
        const unsigned code = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        p += 2;
        out += char(code == 0x401 ? 0xA8 : code == 0x451 ? 0xB8 : code - 0x410 + 0xC0);
    }
    return out;
}

// A topic whose name holds a form of a query word, or the stem the
// dictionary gives it ("Печать" for "напечатать", which the dictionary keeps
// apart), goes before the topics that only mention as many of the words, a
// rarer word of the name first; among the others the plain ranking's order
// stays, ties included.
TEST_F(HelpTest, ATitledTopicRanksAboveTopicsThatOnlyMentionTheWords) {
    RegisterDictionaryReader();
    // Each line becomes one group of forms. НАПЕЧАТАТЬ and ПЕЧАТЬ are in different groups, so a
    // query for the one reaches the title Печать through the stem and not through the forms.
    std::vector<DictionaryGroup> groups;
    for (const char* line : {"НАПЕЧАТАТЬ НАПЕЧАТАЮ НАПЕЧАТАЕТ НАПЕЧАТАЛ НАПЕЧАТАЙТЕ",
                             "ПЕЧАТЬ ПЕЧАТИ ПЕЧАТЬЮ ПЕЧАТЕЙ", "ДОКУМЕНТ ДОКУМЕНТА ДОКУМЕНТЫ ДОКУМЕНТОВ"}) {
        std::istringstream words(Cp1251(line));
        groups.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    const std::string dictionary = folder.SystemPath("forms.spl");
    WriteDictionary(dictionary.c_str(), groups);
    database->Dictionaries().Load(dictionary.c_str());

    auto topic = [&](unsigned number, const char* name, const char* text) {
        return Topic(number, language, Cp1251(name).c_str(), Cp1251(text).c_str());
    };
    const uint32_t printing = topic(2105, "Печать", "Команда Print, команда Preview, команда Setup: напечатать документ.");
    const uint32_t documents = topic(62, "Документы", "Документы и документ.");
    const uint32_t workspace = topic(60, "Рабочая область", "Напечатайте документ, напечатайте документы.");
    const std::vector<uint32_t> mentions = {
        workspace,
        topic(61, "Главное окно", "Документ, документы, документа."),
        topic(2210, "Поиск", "Документ, документ."),
        topic(2613, "Папки", "Документ, документ."),
    };
    // The topics were added after the fixture's flush, so they need their own before a search.
    FlushDocUpdates();

    // Limits the plain query to the topics made here, so that its weights can be set against the
    // help search; the fixture's topics have none of the words.
    DocArray topics;
    for (uint32_t t : mentions) topics.Insert(t);
    topics.Insert(printing);
    topics.Insert(documents);
    for (const char* phrase : {"как напечатать документ", "напечатать"}) {
        SCOPED_TRACE(phrase);
        const std::string words = Cp1251(phrase);
        TermWeights plain;
        WeightedWordsQuery(database.get(), &topics).Evaluate(words.c_str(), plain, nullptr);
        // Without its name the topic ranks below one that mentions the words more.
        ASSERT_LT(plain.Find(printing), plain.Find(workspace));

        std::unique_ptr<ScreenDoc> result(MakeHelpSearchResult(words.c_str(), nullptr));
        auto* body = dynamic_cast<SDocTextField*>(result->GetTextField(kHelpTextField, 0));
        ASSERT_NE(body, nullptr);
        auto* list = dynamic_cast<ScrObjList*>(body->ObjectAt(0));
        ASSERT_NE(list, nullptr);
        const TermWeights& ranked = *list->Weights();
        ASSERT_EQ(ranked.Count(), plain.Count());
        EXPECT_EQ(list->DocumentAt(0), printing);
        EXPECT_EQ(ranked.Find(printing), 100u);
        // For the phrase with one word the topic Документы does not match and has weight 0, so the
        // checks against it are skipped.
        const bool both = plain.Find(documents) != 0;
        if (both) {
            EXPECT_GT(ranked.Find(printing), ranked.Find(documents));
        }
        for (uint32_t a : mentions) {
            if (!plain.Find(a)) continue;
            // A weight of 0 means not found, so lowering a topic below the titled ones must stop
            // at 1.
            EXPECT_GE(ranked.Find(a), 1u);
            EXPECT_GT(ranked.Find(printing), ranked.Find(a));
            // One that holds more of the words stays above.
            if (both && a != workspace) {
                EXPECT_GT(ranked.Find(documents), ranked.Find(a));
            }
            for (uint32_t b : mentions) {
                if (!plain.Find(b)) continue;
                // Comparing both < and == for each pair fixes the order without fixing the
                // weights. A tie, which the equal texts of 2210 and 2613 may give, must stay a
                // tie.
                EXPECT_EQ(plain.Find(a) < plain.Find(b), ranked.Find(a) < ranked.Find(b)) << a << " " << b;
                EXPECT_EQ(plain.Find(a) == plain.Find(b), ranked.Find(a) == ranked.Find(b)) << a << " " << b;
            }
        }
    }
}

TEST_F(HelpTest, NothingFoundKeepsTheDialogOpen) {
    HelpFindDlg find;
    bool open = false;
    Script({[&] {
                SetDlgItemTextA(find.handle, HelpFindDlg::kCombo, "unicorn");
                // Sent, not posted, so the search has run to its end when the next line looks at
                // the window. That check belongs in this step, as the window is closed by the time
                // Execute returns.
                SendMessageA(find.handle, WM_COMMAND, IDOK, 0);
                open = find.handle != nullptr && IsWindow(find.handle);
                EXPECT_EQ(find.animation, 0);
            },
            [&] { PostMessageA(find.handle, WM_COMMAND, IDCANCEL, 0); }});
    find.Execute();
    EXPECT_TRUE(open);
    EXPECT_EQ(shell.errors, std::vector<int>{1602});
    EXPECT_EQ(find.TakeResult(), nullptr);
}

// A real click on "Abort" while the search runs (at its first yield) ends
// the dialog without a result and without a message.
struct AbortClick {
    // Static because pumpMessage is a plain function pointer and cannot carry a captured dialog.
    static inline HelpFindDlg* dialog = nullptr;
    static inline std::string label;  // the button's text when clicked
    static inline void (*pump)() = nullptr;
    static void Pump() {
        HWND abort = dialog ? GetDlgItem(dialog->handle, IDCANCEL) : nullptr;
        // An empty label marks the first call; filling it before the click keeps later calls from
        // clicking again. searching holds the click back until the search has begun.
        if (label.empty() && abort && dialog->searching) {
            char text[64] = "";
            GetWindowTextA(abort, text, sizeof text);
            label = text;
            RECT r;
            GetWindowRect(abort, &r);
            headless::Click(headless::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        // The earlier pump still runs, so that messages such as the click get handled during the
        // search.
        if (pump) pump();
    }
};

TEST_F(HelpTest, AbortEndsARunningSearch) {
    HelpFindDlg find;
    DataBaseHooks& hooks = GetDataBaseHooks();
    AbortClick::dialog = &find;
    AbortClick::label.clear();
    // Saved for two uses: Pump calls it, and it is put back after the run, so that later tests do
    // not go through AbortClick.
    AbortClick::pump = hooks.pumpMessage;
    hooks.pumpMessage = AbortClick::Pump;
    // One step is enough: should the abort fail, the dialog still waits and Script's hook reports
    // it and closes it.
    Script({[&] {
        SetDlgItemTextA(find.handle, HelpFindDlg::kCombo, "eight language");
        RECT r;
        GetWindowRect(GetDlgItem(find.handle, IDOK), &r);
        headless::Click(headless::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }});
    find.Execute();
    hooks.pumpMessage = AbortClick::pump;
    AbortClick::dialog = nullptr;
    EXPECT_EQ(AbortClick::label, LoadResString(9111));
    EXPECT_EQ(find.handle, nullptr);
    EXPECT_EQ(find.searching, 0);
    EXPECT_EQ(find.TakeResult(), nullptr);
    EXPECT_TRUE(shell.errors.empty());
}

}  // namespace
}  // namespace shell_test
