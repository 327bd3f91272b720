// The embedded document list over a test volume: building with the user's
// edits, following changes, line texts and screen lines, painting, the
// status line, opening a line, keys, mouse, removals and text output.
#include <gtest/gtest.h>

#include "DataBaseFixture.h"
#include "ViewerWindowFixture.h"
#include "core/IdleLoop.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/TermWeights.h"
#include "platform/input.h"
#include "testsupport/TestFolder.h"
#include "search/Conditions.h"
#include "search/SearchEngine.h"
#include "search/ContextCondition.h"
#include "testsupport/RaisedBy.h"
#include "gui/Edit.h"
#include "gui/Gdi.h"
#include "platform/bitmaps.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "viewer/ViewerClipboard.h"
#include "searchui/CfgOrder.h"
#include "searchui/SortDialog.h"
#include <algorithm>
#include <cstring>
#include "viewer/LinkTarget.h"
#include "viewer/PrintContext.h"
#include "viewer/ScrObjList.h"
#include "viewer/ViewerHooks.h"
#include "viewer/EditUndo.h"
#include "viewer/Viewer.h"
#include "database/app/Update.h"
#include "database/fields/LinkField.h"

namespace scr_obj_list_test {
namespace {

using namespace viewer_window_test;

constexpr uint16_t kArea = 10;
constexpr uint16_t kLinkAttr = 2;

class ScrObjListTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterScrObjList();
        RegisterSearchEngine();  // sort-key arrays for long lists
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("Doc");
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, 0));
        fields->AddAttribute(kLinkAttr, new DefNumField("link", kLinkFieldType, DefNumField::kIndexed));
        structure->AddArea(kArea, fields);
        const IndexedAttribute indexed[] = {{kArea, kLinkAttr}};
        MakeVolumeFile(folder.SystemPath("v.db4"), structure, indexed, 1);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        const char* names[] = {"Alpha", "Beta", "Gamma\rsecond", "Delta", "Epsilon"};
        for (const char* name : names) numbers.push_back(Store(name));
    }
    void TearDown() override {
        ViewerWindowTest::TearDown();
        SetAppDataBase(nullptr);
        database.reset();
        UpdList::Instance().Free();  // deletions queued that nobody delivered
        SetVisitedDocHook(nullptr);
        TheLinkTarget() = LinkTarget{};
    }
    uint32_t Store(const std::string& name) {
        ScreenDoc made(database.get());
        made.SetArea(kArea);
        made.SetStringField(1, name.c_str());
        made.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        made.Store(nullptr);
        made.EndSave();
        return made.Number();
    }
    // A query list of the documents given, in the text field.
    ScrObjList* List(std::initializer_list<uint32_t> documents, uint16_t kind = 0) {
        auto* list = static_cast<ScrObjList*>(CreateScrObjList(&text));
        list->SetQuery(kArea, 0, kind);
        for (uint32_t d : documents) list->Documents().Insert(d);
        text.InsertObject(list, -1);
        return list;
    }
    ScrObjList* AllDocuments(uint16_t kind = 0) {
        ScrObjList* list = List({}, kind);
        for (uint32_t d : numbers) list->Documents().Insert(d);
        return list;
    }

    // A database of 260 documents "Name 000" .. "Name 259", stored out of
    // order, whose names are indexed: long lists sort through key arrays, a
    // window at a time. Answers the sort by name.
    ShortArray UseIndexedNames() {
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("Doc");
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        structure->AddArea(kArea, fields);
        const IndexedAttribute indexed[] = {{kArea, 1}};
        MakeVolumeFile(folder.SystemPath("w.db4"), structure, indexed, 1);
        structure->Release();
        SetAppDataBase(nullptr);
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("w.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        numbers.clear();
        for (int i = 0; i < 260; i++) {
            char name[32];
            snprintf(name, sizeof name, "Name %03d", (i * 37) % 260);
            numbers.push_back(Store(name));
        }
        database->FlushIndexes(nullptr);
        FlushDocUpdates();  // the stores' news, before any list is made
        ShortArray byName;
        byName.area = kArea;
        byName.Append(1);
        return byName;
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    std::vector<uint32_t> numbers;
};

std::string Bytes(VirtualText& t) {
    std::string s(t.Size(), '\0');
    t.Seek(0);
    if (!s.empty()) t.Read(s.data(), uint32_t(s.size()));
    return s;
}

TEST_F(ScrObjListTest, QueryAndLinkListsLoadAndStoreBackUnchanged) {
    ScrObjList* query = List({numbers[0], numbers[2]});
    auto* link = static_cast<ScrObjList*>(CreateScrObjList(&text));
    link->SetQuery(kArea, 1, ScrObjList::kKindLink);
    text.InsertObject(link, -1);
    VirtualText stored;
    text.Write(stored, nullptr);
    SDocTextField loaded{5};
    stored.Seek(0);
    loaded.Read(stored);
    ASSERT_EQ(loaded.Count(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        ASSERT_NE(dynamic_cast<ScrObjList*>(loaded.ObjectAt(i)), nullptr);
        VirtualText o1, t1, o2, t2;
        text.ObjectAt(i)->Save(o1, t1);
        loaded.ObjectAt(i)->Save(o2, t2);
        EXPECT_EQ(Bytes(o1), Bytes(o2)) << i;
    }
    EXPECT_EQ(query->Lines(), 2);
    loaded.DeleteAll();
}

TEST_F(ScrObjListTest, BuildingAppliesTheEditsAndDropsMissingDocuments) {
    ScrObjList* list = List({numbers[0], numbers[1], 999});
    list->removed = std::make_unique<DocArray>();
    list->removed->Insert(numbers[0]);
    list->added = std::make_unique<DocArray>();
    list->added->Insert(numbers[3]);
    list->EnsureBuilt();
    EXPECT_EQ(list->Documents().Count(), 2);
    EXPECT_TRUE(list->Documents().Contains(numbers[1]));
    EXPECT_TRUE(list->Documents().Contains(numbers[3]));
    EXPECT_FALSE(list->Documents().Contains(999));
}

TEST_F(ScrObjListTest, ChangesFollowTheListAndADeletionLeavesEveryBuiltList) {
    ScrObjList* list = AllDocuments();
    ScrObjList* noArea = List({numbers[1]});
    noArea->SetQuery(0xFFFF, 0, 0);
    noArea->Documents().Insert(numbers[1]);
    // A stored document of the area while the list was never sorted only
    // marks it unbuilt.
    list->EnsureBuilt();
    list->OnDocumentChanged(numbers[0], kArea);
    EXPECT_FALSE(list->Built());
    EXPECT_EQ(list->Lines(), 5);
    // A deletion reaches both lists through the change queue (bit 15).
    FlushDocUpdates();  // the stores' news
    list->EnsureBuilt();
    noArea->EnsureBuilt();
    DeleteDocument(numbers[1], database.get(), nullptr, nullptr, 0);
    EXPECT_TRUE(list->Documents().Contains(numbers[1]));  // news come when idle
    FlushDocUpdates();
    EXPECT_FALSE(list->Documents().Contains(numbers[1]));
    EXPECT_EQ(noArea->Documents().Count(), 0);
    EXPECT_EQ(list->Lines(), 4);
}

TEST_F(ScrObjListTest, AListThatEndsWhileHearingANoticeLetsTheBatchGoOn) {
    // An owner that ends the list when the list asks for a new layout.
    struct Ending : TestOwner {
        using TestOwner::TestOwner;
        ScrObjList* doomed = nullptr;
        void RelayoutObject(ScreenObj* object) override {
            if (!doomed || object != static_cast<ScreenObj*>(doomed)) return;
            ScrObjList* d = doomed;
            doomed = nullptr;
            delete d;
        }
    } ending(&text);
    ScrObjList* survivor = List({numbers[0]});
    auto* doomed = static_cast<ScrObjList*>(CreateScrObjList(&text));  // made after: hears first
    doomed->SetQuery(kArea, 0, 0);
    doomed->Documents().Insert(numbers[0]);
    doomed->owner = &ending;
    ending.doomed = doomed;
    ASSERT_EQ(doomed->Lines(), 1);
    ASSERT_EQ(survivor->GetLineText(0), "Alpha");
    FlushDocUpdates();
    ScreenDoc doc(database.get());
    doc.Read(numbers[0]);
    doc.SetStringField(1, "Aleph");
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kNo);
    doc.Store(nullptr);
    doc.EndSave();
    FlushDocUpdates();
    EXPECT_EQ(ending.doomed, nullptr);  // it ended inside its notice
    EXPECT_EQ(survivor->GetLineText(0), "Aleph");
    // The orphaned listener goes at a batch's end; later batches run.
    Store("Zeta");
    EXPECT_EQ(FlushDocUpdates(), 0);
    Store("Eta");
    EXPECT_EQ(FlushDocUpdates(), 0);
}

TEST_F(ScrObjListTest, AnEmptiedLinkListThatWasBuiltTellsItsWindow) {
    TestViewer& v = Open();
    auto* link = static_cast<ScrObjList*>(CreateScrObjList(&text));
    link->SetQuery(kArea, 1, ScrObjList::kKindLink | ScrObjList::kKindNeverEditable);
    link->SetLinkTarget(numbers[1]);  // a document nothing links to
    link->Documents().Insert(numbers[0]);
    text.InsertObject(link, -1);
    v.Relayout();
    link->EnsureBuilt();  // nothing links: built once and empty
    pane.posted.clear();
    link->Documents().Insert(numbers[0]);
    link->OnDocumentChanged(numbers[0], uint16_t(0x8000 | kArea));
    headless::Pump();
    ASSERT_EQ(pane.posted.size(), 1u);
    EXPECT_EQ(pane.posted[0].first, ScrObjList::kNotifyEmptied);
    EXPECT_EQ(pane.posted[0].second, 5);
}

TEST_F(ScrObjListTest, LinesComeFromTheDocumentsAndLineEndsBreakScreenLines) {
    Open();
    ScrObjList* list = AllDocuments();
    ASSERT_EQ(list->Lines(), 5);
    EXPECT_EQ(list->GetLineText(0), "Alpha");
    EXPECT_EQ(list->ScreenLines(0), 1);
    EXPECT_EQ(list->ScreenLines(2), 2);  // byte 13 ends a screen line
    const int h = list->LineHeight();
    EXPECT_EQ(list->OneLineHeight(2), 2 * h + h / 4);
    EXPECT_EQ(list->YOfLine(3), 3 * (h + h / 4) + h);
    EXPECT_EQ(list->LineAtY(list->YOfLine(3)), 3);
    // Weights: a weight line and an empty screen line after it; none with
    // option 0x02.
    auto* weights = new TermWeights;
    weights->Add({numbers[0], 7}, 0);
    list->SetQueryWeighted(weights, nullptr, nullptr);
    ASSERT_EQ(list->Lines(), 1);
    EXPECT_NE(list->GetLineText(0).find('\n'), std::string::npos);
    EXPECT_EQ(list->ScreenLines(0), 3);
    list->SetOptions(list->Options() | ScrObjList::kOptNoWeight);
    list->Refresh();
    EXPECT_EQ(list->GetLineText(0), "Alpha");
    EXPECT_EQ(list->ScreenLines(0), 1);
}

TEST_F(ScrObjListTest, UpdatingTheViewerMovesItsTopAndScrollBarToTheLine) {
    ScrObjList* list = AllDocuments();
    Paragraph("after the list");
    Paragraph("and more lines");  // enough below for the second object to be the top
    Paragraph("to the end");
    TestViewer& v = Open(400, 40);  // about two lines high
    ASSERT_EQ(v.topObject, 0);
    ASSERT_EQ(v.topLine, 0);
    const int before = v.vertPos;
    list->UpdateViewer(3, 1);
    EXPECT_EQ(v.topObject, 0);
    EXPECT_EQ(v.topLine, 3);
    EXPECT_GT(v.vertPos, before);  // the scroll bar follows
    // -1 keeps the viewer's top line.
    list->UpdateViewer(-1, 1);
    EXPECT_EQ(v.topLine, 3);
    // A list below the top object does not move the top.
    v.SetTop(1, 0);
    list->UpdateViewer(2, 1);
    EXPECT_EQ(v.topObject, 1);
    EXPECT_EQ(v.topLine, 0);
}

TEST_F(ScrObjListTest, TheLineHeightEstimateMeasuresWhereTheWindowGrows) {
    // Seven one-line names sort before five two-line ones.
    std::vector<uint32_t> made;
    for (int i = 0; i < 7; i++) made.push_back(Store("A0" + std::to_string(i)));
    for (int i = 0; i < 5; i++) made.push_back(Store("Z0" + std::to_string(i) + "\rmore"));
    ShortArray byName;
    byName.area = kArea;
    byName.Append(1);
    Open();
    const int h = ScrObjList(&text).LineHeight();
    struct Case {
        const char* what;
        SortAnchor anchor;
        int estimate;
    };
    const Case cases[] = {
        {"growing down: the first six lines", kHeadAnchor, h + h / 4},
        {"growing up: the last five lines", kTailAnchor, 2 * h + h / 4},
    };
    for (const Case& c : cases) {
        ScrObjList* list = List({});
        for (uint32_t d : made) list->Documents().Insert(d);
        list->SetSortFields(byName);
        list->anchor = c.anchor;
        ASSERT_EQ(list->LineCount(), 12) << c.what;
        // The view state keeps the estimate after the sort fields, the
        // context key and the anchor.
        VirtualText state;
        list->SaveViewState(state);
        state.Seek(4 + 2);
        ShortArray skip;
        skip.Read(state);
        state.Seek(state.Tell() + 2 + 14);
        EXPECT_EQ(ReadU16(state), c.estimate) << c.what;
    }
}

TEST_F(ScrObjListTest, TabsWidenTheMeasuredLine) {
    ScrObjList* tabbed = List({Store("Tab\there")});
    ScrObjList* plain = List({Store("Tabhere")});
    EXPECT_EQ(tabbed->WidestLine(), -1);  // nothing measured yet
    Open();
    ASSERT_EQ(tabbed->ScreenLines(0), 1);
    ASSERT_EQ(plain->ScreenLines(0), 1);
    const int w = FontMetrics().averageCharWidth;
    EXPECT_GT(plain->WidestLine(), 0);
    // The tab reaches the next stop: wider than the five characters gone.
    EXPECT_GT(tabbed->WidestLine(), plain->WidestLine() + 3 * w);
}

uint32_t gVisitedLine = 0;

TEST_F(ScrObjListTest, CursorKindsAndTheLinkCursorFollowTheLines) {
    gVisitedLine = numbers[1];
    SetVisitedDocHook([](uint32_t document, uint16_t) { return document == gVisitedLine; });
    Blocks(1, 1);
    ScrObjList* list = List({numbers[0], numbers[1]});
    Blocks(1, 40);
    ScrObjList* below = List({numbers[3]});
    TestViewer& v = Open(400, 200);
    v.Relayout();
    ASSERT_TRUE(v.IsVisible(list));
    // Points in the list's own coordinates: the middle of each line.
    const int left = v.LeftOf(list) + 14;
    auto middle = [&](int line) { return list->YOfLine(line) + list->OneLineHeight(line) / 2; };
    for (int line = 0; line < 2; line++) {
        const bool visited = list->DocumentAt(line) == numbers[1];
        EXPECT_EQ(list->AreaKindAt(left + 2, middle(line)), visited ? 10 : 5) << line;
        // Resource 11 over the text only: not in the margin, not past it.
        EXPECT_NE(list->CursorAt(left + 2, middle(line)), nullptr) << line;
        EXPECT_EQ(list->CursorAt(left - 4, middle(line)), nullptr) << line;
        EXPECT_EQ(list->CursorAt(390, middle(line)), nullptr) << line;
    }
    // Past the last line, and a list below the screen.
    EXPECT_EQ(list->AreaKindAt(left + 2, list->YOfLine(2) + 2), 0);
    ASSERT_FALSE(v.IsVisible(below));
    EXPECT_EQ(below->AreaKindAt(left + 2, 2), 0);
    EXPECT_EQ(below->CursorAt(left + 2, 2), nullptr);
    // New fonts forget the widest line; the relayout measures it again.
    EXPECT_GT(list->WidestLine(), 0);
    for (ScrObjList* l : {list, below}) {
        l->Invalidate(kInvalidateWidth, 0, 0);
        EXPECT_EQ(l->WidestLine(), -1);
        l->Width();
        EXPECT_GT(l->WidestLine(), 0);
    }
}

TEST_F(ScrObjListTest, EmptyListsPaintAPlaceholderOnlyWhenEditable) {
    TestViewer& v = Open();
    ScrObjList* editable = List({});
    ScrObjList* fixed = List({}, ScrObjList::kKindNeverEditable);
    v.Relayout();
    EXPECT_EQ(editable->LineCount(), 1);
    EXPECT_GT(editable->LinesHeight(0, -1, -1, nullptr, 1), 0);
    EXPECT_EQ(fixed->LineCount(), 0);
    EXPECT_EQ(fixed->LinesHeight(0, -1, -1, nullptr, 1), 0);
}

TEST_F(ScrObjListTest, StatusLineForms) {
    ScrObjList* list = AllDocuments();
    Open();
    char word[64];
    const std::string plural = PluralForm("Doc", 5, word, sizeof word);
    EXPECT_EQ(list->StatusText(0), "5 " + plural);
    list->SetCurrentLink(2);
    EXPECT_EQ(list->StatusText(1), "2/5 " + plural);
    EXPECT_EQ(list->StatusText(0), "5 " + plural);
    EXPECT_EQ(list->ShowStatus(1), 1);
    EXPECT_EQ(shell.status, "2/5 " + plural);
    ScrObjList* none = List({}, ScrObjList::kKindNeverEditable);
    EXPECT_EQ(none->ShowStatus(1), 0);
}

TEST_F(ScrObjListTest, OpeningFillsTheLinkTargetWithNeighbourBitsAndWaitsWhileBusy) {
    ScrObjList* list = AllDocuments();
    ScrObjList* one = List({numbers[4]});
    Open();
    struct Case {
        ScrObjList* list;
        int line;
        uint32_t bits;
    } cases[] = {{list, 1, 2}, {list, 5, 1}, {list, 3, 3}, {one, 1, 0}};
    for (const Case& c : cases) {
        TheLinkTarget() = LinkTarget{};
        pane.posted.clear();
        c.list->SetCurrentLink(c.line);
        c.list->Command(kCmdOpenLinkNewWindow);
        headless::Pump();
        EXPECT_EQ(TheLinkTarget().openingFlags, c.bits) << c.line;
        EXPECT_EQ(TheLinkTarget().busy, 1u);
        ASSERT_EQ(pane.posted.size(), 1u);
        EXPECT_EQ(pane.posted[0].first, kCmdOpenLinkNewWindow);
    }
    EXPECT_EQ(TheLinkTarget().document, numbers[4]);
    // Busy: 2601 and 2356 leave the request on its way alone.
    list->SetCurrentLink(1);
    for (int id : {kCmdOpenLink, 2356}) {
        pane.posted.clear();
        list->Command(id);
        headless::Pump();
        EXPECT_TRUE(pane.posted.empty()) << id;
        EXPECT_EQ(TheLinkTarget().document, numbers[4]);
    }
}

TEST_F(ScrObjListTest, ABookmarkListOpensTheCurrentBookmarksFolder) {
    // A bookmark whose link field 6 names its folder, and one without.
    ScreenDoc marked(database.get());
    marked.SetArea(kArea);
    marked.SetStringField(1, "bookmark");
    marked.AddField(new ::LinkField(6, numbers[3]));
    marked.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    marked.Store(nullptr);
    marked.EndSave();
    ScrObjList* bookmarks = List({marked.Number(), numbers[0]});
    bookmarks->SetQuery(ScrObjList::kAreaBookmarks, 0, 0);
    bookmarks->Documents().Insert(marked.Number());
    bookmarks->Documents().Insert(numbers[0]);
    ScrObjList* plain = List({numbers[0]});
    Open();
    int state = 1;
    plain->SetCurrentLink(1);
    plain->CommandState(2356, &state);
    EXPECT_EQ(state, 0);  // not a bookmark list
    ASSERT_EQ(bookmarks->Lines(), 2);
    const int markedLine = bookmarks->DocumentAt(0) == marked.Number() ? 1 : 2;
    bookmarks->SetCurrentLink(3 - markedLine);  // the one without a folder
    EXPECT_EQ(bookmarks->Command(2356), 1);
    headless::Pump();
    EXPECT_TRUE(pane.posted.empty());
    EXPECT_EQ(TheLinkTarget().busy, 0u);
    bookmarks->SetCurrentLink(markedLine);
    bookmarks->CommandState(2356, &state);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(bookmarks->Command(2356), 1);
    headless::Pump();
    ASSERT_EQ(pane.posted.size(), 1u);
    EXPECT_EQ(pane.posted[0].first, kCmdOpenLink);  // in the same window
    EXPECT_EQ(TheLinkTarget().document, numbers[3]);
    EXPECT_EQ(TheLinkTarget().busy, 1u);
    EXPECT_EQ(TheLinkTarget().openingFlags, 0u);
}

TEST_F(ScrObjListTest, ABookmarksCommentShowsInANote) {
    // A bookmark with a comment in its text field 5, and one without.
    ScreenDoc commented(database.get());
    commented.SetArea(kArea);
    commented.SetStringField(1, "with a comment");
    auto* field = dynamic_cast<SDocTextField*>(commented.GetTextField(5, 1));
    ASSERT_TRUE(field);
    auto* p = new ScrObjText(field, 0);
    field->InsertObject(static_cast<DocObjText*>(p), -1);
    p->Text().Write("note", 4);
    commented.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    commented.Store(nullptr);
    commented.EndSave();
    ScrObjList* bookmarks = List({});
    bookmarks->SetQuery(ScrObjList::kAreaBookmarks, 0, 0);
    bookmarks->Documents().Insert(commented.Number());
    bookmarks->Documents().Insert(numbers[0]);
    Open();
    ASSERT_EQ(bookmarks->Lines(), 2);
    const int commentedLine = bookmarks->DocumentAt(0) == commented.Number() ? 1 : 2;
    int state = 1;
    bookmarks->SetCurrentLink(3 - commentedLine);
    bookmarks->CommandState(2966, &state);
    EXPECT_EQ(state, 0);
    bookmarks->SetCurrentLink(commentedLine);
    bookmarks->CommandState(2966, &state);
    EXPECT_EQ(state, 1);
    // The request with code 0 asks the viewer for a note at the current
    // object with the bookmark's number.
    TestOwner recorder(&text);
    ScrObjOwner* viewer = bookmarks->owner;
    bookmarks->owner = &recorder;
    EXPECT_EQ(bookmarks->Command(2966), 1);
    bookmarks->owner = viewer;
    ASSERT_EQ(recorder.requests.size(), 1u);
    EXPECT_EQ(recorder.requests[0].first, 0);
    EXPECT_EQ(recorder.requests[0].second, intptr_t(commented.Number()));
}

TEST_F(ScrObjListTest, KeysAndMouse) {
    ScrObjList* list = AllDocuments();
    TestViewer& v = Open(400, 300);
    v.Relayout();
    int key = VK_DOWN;
    list->KeyDown(&key);
    EXPECT_EQ(list->CurrentLink(), 1);
    key = VK_END;
    list->KeyDown(&key);
    EXPECT_EQ(list->CurrentLink(), 5);
    // Ctrl+double click selects without opening.
    headless::KeyDown(VK_CONTROL);
    headless::Pump();
    pane.posted.clear();
    EXPECT_EQ(list->Mouse(515, 20, list->YOfLine(1) + 1), 1);
    headless::KeyUp(VK_CONTROL);
    headless::Pump();
    EXPECT_EQ(list->CurrentLink(), 2);
    EXPECT_TRUE(pane.posted.empty());
    TheLinkTarget() = LinkTarget{};
    list->Mouse(515, 20, list->YOfLine(3) + 1);
    headless::Pump();
    ASSERT_EQ(pane.posted.size(), 1u);
    EXPECT_EQ(pane.posted[0].first, kCmdOpenLink);
    EXPECT_EQ(TheLinkTarget().document, numbers[3]);
}

ScrObjList* choiceAskedFor = nullptr;
void AskChoice(ScrObjList& list) { choiceAskedFor = &list; }

// The search document a command posted to the pane (owned from here) and
// its list.
std::unique_ptr<ScreenDoc> PostedSearch(DocPane& pane, ScrObjList** list) {
    headless::Pump();
    if (pane.posted.empty() || pane.posted.back().first != 2211) return nullptr;
    std::unique_ptr<ScreenDoc> doc(reinterpret_cast<ScreenDoc*>(pane.posted.back().second));
    pane.posted.pop_back();
    auto* body = dynamic_cast<SDocTextField*>(doc->GetTextField(4, 0));
    *list = body && body->Count() == 1 ? dynamic_cast<ScrObjList*>(body->ObjectAt(0)) : nullptr;
    return doc;
}

TEST_F(ScrObjListTest, TheQueryAndFilterCommandsPostANewSearchDocument) {
    ScrObjList* list = AllDocuments();
    Open();
    // The query's conditions decide whether the new document is weighted.
    struct Case {
        const char* what;
        uint16_t contextField;  // 0: none
        bool parentLink, name;
        uint16_t kind;
    };
    const Case cases[] = {
        {"natural language", 0xFFFE, false, false, 0x0101},
        {"natural language within parents", 0xFFFE, true, false, 0x0101},
        {"words of one attribute", 1, false, false, 0x0001},
        {"a name only", 0, false, true, 0x0001},
    };
    for (const Case& c : cases) {
        auto* query = new Template(kArea);
        if (c.contextField) {
            auto* words = new ContextCondition;
            words->SetFieldNumber(c.contextField);
            words->AddPattern("alpha");
            query->AddField(words);
        }
        if (c.parentLink) {
            auto* up = new LinkCondition(2);
            up->Targets().Insert(numbers[0]);
            query->AddField(up);
        }
        if (c.name) {
            auto* name = new StringCondition(1);
            name->AddPattern("Al");
            query->AddField(name);
        }
        list->SetTemplate(query);
        int state = 0;
        ASSERT_EQ(list->CommandState(2211, &state), 1);
        EXPECT_EQ(state, 1) << c.what;
        EXPECT_EQ(list->Command(2211), 1);
        ScrObjList* made = nullptr;
        std::unique_ptr<ScreenDoc> doc = PostedSearch(pane, &made);
        ASSERT_TRUE(doc) << c.what;
        ASSERT_TRUE(made) << c.what;
        EXPECT_EQ(doc->Area(), 0);
        EXPECT_EQ(made->Flags(), c.kind) << c.what;
        EXPECT_EQ(made->Area(), kArea);
        ASSERT_TRUE(made->GetTemplate());
        EXPECT_EQ(made->Documents().Count(), 0);
    }
    // The filter takes the list's documents and weights.
    auto* weights = new TermWeights;
    weights->Add({numbers[0], 7}, 0);
    weights->Add({numbers[1], 3}, 0);
    list->SetQueryWeighted(weights, list->GetTemplate(), nullptr);
    ASSERT_EQ(list->Lines(), 2);
    EXPECT_EQ(list->Command(2607), 1);
    ScrObjList* filtered = nullptr;
    std::unique_ptr<ScreenDoc> doc = PostedSearch(pane, &filtered);
    ASSERT_TRUE(filtered);
    EXPECT_EQ(filtered->Flags(), ScrObjList::kKindNewSearch);
    EXPECT_EQ(filtered->Documents().Count(), 2);
    ASSERT_TRUE(filtered->Weights());
    EXPECT_EQ(filtered->Weights()->Find(numbers[0]), 7u);
    // Without lines there is nothing to filter or sort.
    ScrObjList* empty = List({});
    int state = 1;
    empty->CommandState(2607, &state);
    EXPECT_EQ(state, 0);
    empty->CommandState(2606, &state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(empty->Command(2606), 0);
    list->CommandState(2606, &state);
    EXPECT_EQ(state, 1);
    // A link list other than 129 has no query to show; 2211 on a list with
    // neither a query nor a link is not the list's.
    ScrObjList* linking = List({}, ScrObjList::kKindLink);
    linking->CommandState(2211, &state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(empty->Command(2211), 0);
    // No folder dialog registered: 2616 is off; a list of documents has no
    // bookmark comment.
    list->CommandState(2616, &state);
    EXPECT_EQ(state, 0);
    list->CommandState(2966, &state);
    EXPECT_EQ(state, 0);
    headless::Pump();
    EXPECT_TRUE(pane.posted.empty());
}

struct FolderCall {
    ScrObjList* list = nullptr;
    int32_t documents = -1;
    uint32_t folder = 1;
} folderCall;

TEST_F(ScrObjListTest, PuttingInAFolderNeedsTheDialogAndTheUsersVolume) {
    ScrObjList* list = AllDocuments();
    Open();
    SetMakeFolderDialog([](ScrObjList& l, const DocArray& documents, int, uint32_t folder) {
        folderCall = {&l, documents.Count(), folder};
    });
    int state = 1;
    list->CommandState(2616, &state);
    EXPECT_EQ(state, 0);  // no user's volume yet
    MakeVolumeFile(folder.SystemPath("user.db4"));
    database->AddVolume(folder.SystemPath("user.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite,
                        kVolumeUser);
    list->CommandState(2616, &state);
    EXPECT_EQ(state, 1);
    list->currentLine = 2;
    EXPECT_EQ(list->Command(2616), 1);
    EXPECT_EQ(folderCall.list, list);
    EXPECT_EQ(folderCall.folder, 0u);  // the list is no folder's
    EXPECT_GE(folderCall.documents, 0);
    SetMakeFolderDialog(nullptr);
    list->CommandState(2616, &state);
    EXPECT_EQ(state, 0);
}

TEST_F(ScrObjListTest, EnterOnAnEditableListInEditModeAsksTheChoiceDialog) {
    ScrObjList* list = List({numbers[0], numbers[1]});
    TestViewer& v = Open(400, 300);
    v.Relayout();
    list->SetCurrentLink(1);
    pane.edit = 1;
    choiceAskedFor = nullptr;
    int key = VK_RETURN;
    list->KeyDown(&key);  // nothing registered: nothing opens
    EXPECT_EQ(key, 0);
    SetListChoiceDialog(&AskChoice);
    key = VK_RETURN;
    list->KeyDown(&key);
    EXPECT_EQ(choiceAskedFor, list);
    headless::Pump();
    EXPECT_TRUE(pane.posted.empty());  // no document was opened
    // Out of edit mode Enter opens the document as before.
    pane.edit = 0;
    choiceAskedFor = nullptr;
    key = VK_RETURN;
    list->KeyDown(&key);
    EXPECT_EQ(choiceAskedFor, nullptr);
    SetListChoiceDialog(nullptr);
}

TEST_F(ScrObjListTest, RemovingAnAddedLineOnlyShrinksTheAddedSet) {
    ScrObjList* list = List({numbers[0], numbers[1]});
    list->added = std::make_unique<DocArray>();
    list->added->Insert(numbers[2]);
    ASSERT_EQ(list->Lines(), 3);
    list->RemoveLines(2, 2);  // the added document sorts last
    EXPECT_FALSE(list->added);  // an emptied set goes
    EXPECT_FALSE(list->removed);
    list->RemoveLines(0, 0);
    ASSERT_TRUE(list->removed);
    EXPECT_TRUE(list->removed->Contains(numbers[0]));
    EXPECT_EQ(list->Lines(), 1);
}

TEST_F(ScrObjListTest, PlainTextOfALineWithAnInnerLineEnd) {
    ScrObjList* list = List({numbers[0], numbers[2]});
    VirtualText out;
    list->WriteText(out, 1, -1, 0);
    EXPECT_EQ(Bytes(out), "Alpha\r\nGamma second\r\n");
}

TEST_F(ScrObjListTest, VisitedLinesPaintInTheirStyle) {
    SetVisitedDocHook([](uint32_t, uint16_t) { return true; });
    ScrObjList* list = List({numbers[0]});
    TestViewer& v = Open(400, 100);
    v.Relayout();
    EXPECT_TRUE(list->IsVisited(numbers[0]));
    InvalidateRect(v.handle, nullptr, TRUE);
    UpdateWindow(v.handle);
    int magenta = 0;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 200; x++) magenta += (headless::PixelAt(v.handle, x, y) & 0xFFFFFF) == 0xFF00FF;
    EXPECT_GT(magenta, 5);
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

// Date conditions by mode: 0 exact, 1 up to, 2 from, 3 range.
std::unique_ptr<DateCondition> Date(uint16_t mode, uint32_t first, uint32_t second = 0) {
    auto c = std::make_unique<DateCondition>();
    c->SetFieldNumber(3);
    c->SetMode(mode);
    c->SetFirstDate(first);
    c->SetSecondDate(second);
    return c;
}

TEST(QueryMerge, DatesIntersect) {
    constexpr uint32_t kMarch1 = 20260301, kMarch10 = 20260310;
    struct Case {
        uint16_t mode1;
        uint32_t a1, b1;
        uint16_t mode2;
        uint32_t a2, b2;
        uint16_t mode;
        uint32_t first, second;
    } cases[] = {
        {2, kMarch1, 0, 1, kMarch10, 0, 3, kMarch1, kMarch10},     // from 1 March, up to 10 March
        {1, kMarch10, 0, 1, kMarch1, 0, 1, kMarch1, kMarch1},      // two up-to: the earlier
        {2, kMarch1, 0, 2, kMarch10, 0, 2, kMarch10, 0x7FFFFFFF},  // two from: the later
        {0, kMarch1, 0, 0, kMarch10, 0, 3, kMarch10, kMarch1},     // exact dates that differ
        {0, kMarch1, 0, 0, kMarch1, 0, 0, kMarch1, kMarch1},
        {3, kMarch1, kMarch10, 4, kMarch1 + 2, kMarch10 + 5, 4, kMarch1 + 2, kMarch10},
    };
    for (const Case& c : cases) {
        auto into = Date(c.mode1, c.a1, c.b1);
        MergeDateCondition(*into, *Date(c.mode2, c.a2, c.b2));
        EXPECT_EQ(into->GetMode(), c.mode) << c.a1 << " " << c.a2;
        EXPECT_EQ(into->FirstDate(), c.first) << c.a1 << " " << c.a2;
        EXPECT_EQ(into->SecondDate(), c.second) << c.a1 << " " << c.a2;
        // Exact dates that differ select nothing.
        if (c.first > c.second) {
            EXPECT_FALSE(into->Selects(c.first));
            EXPECT_FALSE(into->Selects(c.second));
        }
    }
}

TEST(QueryMerge, LinksUniteStringsAndContextReplace) {
    Template query(kArea), card(kArea);
    auto* link = new LinkCondition(2);
    link->Targets().Insert(5);
    query.AddField(link);
    auto* cardLink = new LinkCondition(2);
    cardLink->Targets().Insert(7);
    card.AddField(cardLink);
    auto* text = new StringCondition(1);
    text->SetMode(3);
    text->AddPattern("one");
    query.AddField(text);
    auto* cardText = new StringCondition(1);
    cardText->SetMode(6);
    cardText->AddPattern("two");
    card.AddField(cardText);
    auto* context = new ContextCondition;
    context->AddPattern("old");
    query.AddField(context);
    auto* cardContext = new ContextCondition;
    cardContext->AddPattern("new");
    cardContext->SetMode(2);
    card.AddField(cardContext);
    const uint16_t contextField = context->FieldNumber();
    MergeQuery(query, card);
    auto* l = static_cast<LinkCondition*>(query.FindField(kLinkConditionType, 2));
    EXPECT_TRUE(l->Targets().Contains(5) && l->Targets().Contains(7));
    auto* s = static_cast<StringCondition*>(query.FindField(kStringConditionType, 1));
    EXPECT_EQ(s->GetMode(), 2);
    ASSERT_EQ(s->GetPatternCount(), 2u);
    EXPECT_STREQ(s->GetPattern(1), "two");
    auto* c = static_cast<ContextCondition*>(query.FindField(kContextConditionType, contextField));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetPatternCount(), 1u);
    EXPECT_STREQ(c->GetPattern(0), "new");
    EXPECT_EQ(c->GetMode(), 2);
}

TEST_F(ScrObjListTest, SortFieldsOnASortedListWithoutLinesAreKept) {
    ScrObjList* list = List({});
    ASSERT_EQ(list->Lines(), 0);
    ShortArray old(list->SortFields());
    ShortArray fields;
    fields.Append(1);
    EXPECT_EQ(list->SetListSortFields(fields), 0);
    EXPECT_TRUE(list->SortFields() == old);
    // A list with lines takes them.
    ScrObjList* full = AllDocuments();
    ASSERT_EQ(full->Lines(), 5);
    EXPECT_EQ(full->SetListSortFields(fields), 1);
    EXPECT_EQ(full->GetLineText(0), "Alpha");
    EXPECT_EQ(full->GetLineText(1), "Beta");
}

TEST_F(ScrObjListTest, SafeRequestRetriesOnlyWithTheRetryFlag) {
    ScrObjList* list = List({numbers[0]});
    EXPECT_EQ(CodeOf([&] { list->SafeRequest(3); }), 600);
    list->retry = 1;
    EXPECT_EQ(list->SafeRequest(0), numbers[0]);
    EXPECT_EQ(CodeOf([&] { list->SafeRequest(3); }), 600);
}

TEST_F(ScrObjListTest, AWeightedListWithoutFieldsSortsByWeight) {
    ScrObjList* list = List({});
    auto* weights = new TermWeights;
    weights->Add({numbers[0], 5}, 0);
    weights->Add({numbers[1], 50}, 0);
    weights->Add({numbers[3], 20}, 0);
    list->SetOptions(list->Options() | ScrObjList::kOptNoWeight);
    list->SetQueryWeighted(weights, nullptr, nullptr);
    ASSERT_EQ(list->Lines(), 3);
    EXPECT_EQ(list->DocumentAt(0), numbers[1]);
    EXPECT_EQ(list->DocumentAt(2), numbers[0]);
    EXPECT_EQ(list->SortFields().Count(), 1);
    EXPECT_EQ(list->SortFields().At(0), ShortArray::kByWeight);
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

std::vector<uint8_t> Block(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(w >> (8 * i)));
    return b;
}

TEST(ListBlock, CountMustFitAndNumbersAscend) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool usable;
        int count;
    } cases[] = {
        {Block({2, 5, 9}), true, 2},
        {Block({0}), true, 0},
        {Block({3, 5, 9}), false, 0},           // count passes the size
        {Block({0x40000000, 5}), false, 0},     // 4 + 4 x count overflows 32 bits
        {Block({2, 9, 5}), false, 0},           // descending
        {Block({2, 5, 5}), false, 0},           // repeated
        {{1, 0, 0}, false, 0},                  // no count
    };
    for (const Case& c : cases) {
        DocArray out;
        EXPECT_EQ(ParseListBlock(c.bytes.data(), c.bytes.size(), out), c.usable) << c.bytes.size();
        EXPECT_EQ(out.Count(), c.count);
    }
}

TEST_F(ScrObjListTest, CombiningWithTheClipboardListKeepsTheEditsInStep) {
    ScrObjList* list = List({numbers[0], numbers[1], numbers[2]});
    // The rendered block is the whole result ascending, whatever the sort.
    auto* weights = new TermWeights;
    weights->Add({numbers[0], 1}, 0);
    weights->Add({numbers[1], 9}, 0);
    weights->Add({numbers[2], 5}, 0);
    list->SetQueryWeighted(weights, nullptr, nullptr);
    ASSERT_EQ(list->DocumentAt(0), numbers[1]);
    EXPECT_EQ(list->ListBlock(), Block({3, numbers[0], numbers[1], numbers[2]}));
    // Union with its own documents: both sets stay empty.
    const std::vector<uint8_t> own = list->ListBlock();
    EXPECT_EQ(list->CombineWithBlock(own.data(), own.size(), ScrObjList::kCmdUnion), 1);
    EXPECT_FALSE(list->removed);
    EXPECT_FALSE(list->added);
    EXPECT_EQ(list->lastCombination, 2);
    // Intersection with a disjoint list: 1612, and nothing changes.
    list->SetCurrentLink(2);
    const std::vector<uint8_t> disjoint = Block({1, numbers[4]});
    EXPECT_EQ(CodeOf([&] { list->CombineWithBlock(disjoint.data(), disjoint.size(), ScrObjList::kCmdIntersect); }),
              1612);
    EXPECT_EQ(list->Documents().Count(), 3);
    EXPECT_FALSE(list->removed);
    EXPECT_FALSE(list->added);
    EXPECT_EQ(list->Lines(), 3);
    EXPECT_EQ(list->CurrentLink(), 2);
    // A difference removes, a union adds; a bad block changes nothing.
    const std::vector<uint8_t> some = Block({1, numbers[0]});
    list->CombineWithBlock(some.data(), some.size(), ScrObjList::kCmdDifference);
    ASSERT_TRUE(list->removed);
    EXPECT_TRUE(list->removed->Contains(numbers[0]));
    const std::vector<uint8_t> more = Block({2, numbers[0], numbers[3]});
    list->CombineWithBlock(more.data(), more.size(), ScrObjList::kCmdUnion);
    EXPECT_FALSE(list->removed);
    ASSERT_TRUE(list->added);
    EXPECT_TRUE(list->added->Contains(numbers[3]));
    const std::vector<uint8_t> bad = Block({5, numbers[4]});
    EXPECT_EQ(list->CombineWithBlock(bad.data(), bad.size(), ScrObjList::kCmdUnion), 0);
    EXPECT_EQ(list->Lines(), 4);
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

TEST_F(ScrObjListTest, TheViewersUnionCommandReachesTheList) {
    ScrObjList* list = List({numbers[0]});
    ScrObjList* fixed = List({numbers[0]}, ScrObjList::kKindNeverEditable);
    ListFormats::RegisterArea(kArea);
    const UINT format = ListFormats::FormatOfArea(kArea);
    ASSERT_NE(format, 0u);
    TestViewer& v = Open();
    const std::vector<uint8_t> block = Block({2, numbers[1], numbers[3]});
    ASSERT_TRUE(OpenClipboard(v.handle));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size());
    std::memcpy(GlobalLock(h), block.data(), block.size());
    GlobalUnlock(h);
    SetClipboardData(format, h);
    CloseClipboard();
    // A list that cannot be edited combines only when it writes back.
    v.SetCurrent(1);
    int state = 0;
    v.CommandState(ScrObjList::kCmdUnion, &state);
    EXPECT_EQ(state & 1, 0);
    fixed->SetOptions(fixed->Options() | ScrObjList::kOptEdit);
    state = 0;
    v.CommandState(ScrObjList::kCmdUnion, &state);
    EXPECT_EQ(state & 1, 1);
    // The editable list, current in the viewer, takes the union.
    v.SetCurrent(0);
    state = 0;
    v.CommandState(ScrObjList::kCmdUnion, &state);
    EXPECT_EQ(state & 1, 1);
    EXPECT_EQ(v.OnCommand(ScrObjList::kCmdUnion), 1);
    EXPECT_EQ(list->Lines(), 3);
    EXPECT_TRUE(list->Documents().Contains(numbers[3]));
    ASSERT_TRUE(list->added);
    EXPECT_EQ(list->added->Count(), 2);
    EXPECT_EQ(list->lastCombination, 2);
    EXPECT_EQ(fixed->Lines(), 1);
}

TEST_F(ScrObjListTest, RemovalsAskOnlyListsThatWriteBack) {
    // The question's object: the area and the name, or the count.
    ScrObjList* list = AllDocuments(ScrObjList::kKindNeverEditable);
    TestViewer& v = Open();
    v.Relayout();
    char one[64], three[64];
    PluralForm("Doc", -1, one, sizeof one);
    PluralForm("Doc", 3, three, sizeof three);
    EXPECT_EQ(list->RemovalText(1, 1), std::string(one) + " \"Beta\"");
    EXPECT_EQ(list->RemovalText(0, 2), "3 " + std::string(three));
    EXPECT_FALSE(list->DeletingMode());
    // Without option 0x01 nothing can be removed.
    EXPECT_EQ(list->DeleteLines(0, 0, 1), 0);
    EXPECT_EQ(list->Lines(), 5);
    // An editable list removes without asking (a question would fail the
    // run: no modal loop answers it) and writes nothing back.
    ScrObjList* editable = List({numbers[0], numbers[1]});
    EXPECT_TRUE(editable->IsEditable());
    EXPECT_EQ(editable->DeleteLines(0, 0, 1), 1);
    EXPECT_EQ(editable->Lines(), 1);
    ASSERT_TRUE(editable->removed);
    EXPECT_TRUE(editable->removed->Contains(numbers[0]));
    // A kind-130 list deletes what it removes.
    auto* deleting = static_cast<ScrObjList*>(CreateScrObjList(&text));
    deleting->SetQuery(kArea, 1, ScrObjList::kKindDeleting);
    text.InsertObject(deleting, -1);
    EXPECT_TRUE(deleting->DeletingMode());
    deleting->removed = std::make_unique<DocArray>();
    deleting->removed->Insert(numbers[4]);
    deleting->StoreEdits();
    EXPECT_FALSE(deleting->removed);
    EXPECT_EQ(deleting->IsModified(), 0);
    DocArray existing, asked;
    asked.Insert(numbers[4]);
    database->SelectExistingDocuments(existing, asked);
    EXPECT_EQ(existing.Count(), 0);
}

TEST_F(ScrObjListTest, ADeletingListLeavesNoEarlierCopyBehind) {
    // A later volume holds a newer copy of a document of the first one.
    {
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->SetName("Doc");
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, 0));
        fields->AddAttribute(kLinkAttr, new DefNumField("link", kLinkFieldType, DefNumField::kIndexed));
        structure->AddArea(kArea, fields);
        const IndexedAttribute indexed[] = {{kArea, kLinkAttr}};
        MakeVolumeFile(folder.SystemPath("late.db4"), structure, indexed, 1);
        structure->Release();
    }
    database->AddVolume(folder.SystemPath("late.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    ScreenDoc copy(database.get());
    copy.Read(numbers[2]);
    copy.SetStringField(1, "late copy");
    copy.BeginSave(nullptr, database->GetVolume(1), Doc::LockNumber::kYes);
    copy.Store(nullptr);
    copy.EndSave();
    auto* deleting = static_cast<ScrObjList*>(CreateScrObjList(&text));
    deleting->SetQuery(kArea, 1, ScrObjList::kKindDeleting);
    text.InsertObject(deleting, -1);
    deleting->removed = std::make_unique<DocArray>();
    deleting->removed->Insert(numbers[2]);
    deleting->StoreEdits();
    EXPECT_FALSE(deleting->removed);
    DocArray existing, asked;
    asked.Insert(numbers[2]);
    database->SelectExistingDocuments(existing, asked);
    EXPECT_EQ(existing.Count(), 0);
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

// The pages a list prints onto at 300 dpi, each page height high; the
// pages' first lines.
std::vector<int> PrintPages(ScrObjList& list, int height, int pageLimit = 50) {
    MemoryDC page;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 600, std::max(1, height));
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(page.dc, bitmap);
    PrintContext context;
    context.dc = page.dc;
    context.left = 0;
    context.right = 600;
    context.top = 0;
    context.bottom = height;
    context.logPixelsX = context.logPixelsY = 300;
    std::vector<int> starts;
    int start = 1;
    while (start >= 0 && int(starts.size()) < pageLimit) {
        starts.push_back(start);
        context.y = context.top;
        list.PrintPart(&context, &start, -1, 0, nullptr, 1);
    }
    SelectObject(page.dc, old);
    DeleteObject(bitmap);
    return starts;
}

TEST_F(ScrObjListTest, PrintingPaginatesAndMovesOnPastATallLine) {
    ScrObjList* list = AllDocuments();
    TestViewer& v = Open();
    v.Relayout();
    // One printed list line with the half line after it, measured on a
    // page of its own.
    int one = 0;
    {
        MemoryDC page;
        PrintContext context;
        context.dc = page.dc;
        context.right = 600;
        context.bottom = 10000;
        context.logPixelsX = context.logPixelsY = 300;
        int start = 1;
        list->PrintPart(&context, &start, 1, 0, nullptr, 0);
        one = context.y;
        EXPECT_EQ(start, 2);
    }
    ASSERT_GT(one, 0);
    // Room for two lines: Alpha+Beta, Gamma (its soft line end a blank)
    // with Delta, then Epsilon.
    EXPECT_EQ(PrintPages(*list, 2 * one + 1), (std::vector<int>{1, 3, 5}));
    // A page lower than a line: each line on its own page, and the walk ends.
    EXPECT_EQ(PrintPages(*list, one / 2), (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

TEST_F(ScrObjListTest, TypingFindsTheNextNameAndMenusFollowTheArea) {
    ScrObjList* list = AllDocuments();
    Open();
    list->SetCurrentLink(1);
    EXPECT_EQ(list->FindByText("de"), 1);
    EXPECT_EQ(list->CurrentLink(), 4);  // Delta
    EXPECT_EQ(list->FindByText("zz"), 0);
    EXPECT_EQ(list->CurrentLink(), 4);
    struct Case {
        uint16_t area;
        int menu;
    } cases[] = {{kArea, 103}, {1000, 107}, {1001, 119}};
    for (const Case& c : cases) {
        list->SetQuery(c.area, 0, 0);
        EXPECT_EQ(list->MenuId(), c.menu);
        EXPECT_NE(list->ContextMenu(0, 0, 0), nullptr);
    }
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

TEST_F(ScrObjListTest, ALineOfTwoThousandBytesPaintsWithinItsBuffers) {
    std::string name(2000, 'x');
    for (size_t i = 0; i < name.size(); i += 7) name[i] = ' ';
    const uint32_t n = Store(name);
    ScrObjList* list = List({n, numbers[0]});
    TestViewer& v = Open(400, 200);
    v.Relayout();
    ASSERT_EQ(list->DocumentAt(1), n);
    ASSERT_GE(list->GetLineText(1).size(), 1000u);
    InvalidateRect(v.handle, nullptr, TRUE);
    UpdateWindow(v.handle);
    VirtualText out;
    list->WriteText(out, 2, 2, 0);
    EXPECT_EQ(out.Size(), list->GetLineText(1).size() + 2);
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

// Records errors instead of showing a box (no modal loop answers one).
class RecordingShell : public FrameShell {
public:
    void ShowError(const Error& e) override { errors.push_back(e.Code()); }
    std::vector<int> errors;
};

std::vector<uint32_t> InOrder(ScrObjList& list) {
    std::vector<uint32_t> out;
    for (int i = 0; i < list.Lines(); i++) out.push_back(list.DocumentAt(i));
    return out;
}

TEST_F(ScrObjListTest, ALongSortedListMovesItsWindowToTheEndAndBack) {
    const ShortArray byName = UseIndexedNames();
    // The whole order, sorted at once, to compare with.
    ScrObjList* whole = AllDocuments();
    whole->SetSortFields(byName);
    whole->EnsureSorted();
    whole->FinishSort();
    const std::vector<uint32_t> order = InOrder(*whole);
    ASSERT_EQ(order.size(), numbers.size());

    ScrObjList* list = AllDocuments();
    list->SetSortFields(byName);
    list->EnsureSorted();
    ASSERT_FALSE(list->SortFinished());
    const int last = int(order.size()) - 1;
    // Measuring a line far from the window leaves the window where it is.
    ASSERT_TRUE(list->anchor == kHeadAnchor);
    EXPECT_GT(list->OneLineHeight(last), 0);
    EXPECT_GT(list->LinesHeight(last, -1, last - 20, nullptr, -1), 0);
    EXPECT_TRUE(list->anchor == kHeadAnchor);
    // Without the retry flag the re-anchoring's 600 reaches the caller.
    EXPECT_EQ(CodeOf([&] { list->SafeRequest(last); }), 600);
    EXPECT_TRUE(list->anchor == kTailAnchor);
    list->retry = 1;
    EXPECT_EQ(list->SafeRequest(last), order[size_t(last)]);
    EXPECT_EQ(list->SafeRequest(last - 3), order[size_t(last - 3)]);
    // Back at the top the window follows.
    EXPECT_EQ(list->SafeRequest(0), order[0]);
    EXPECT_TRUE(list->anchor == kHeadAnchor);
    // A line's text asks again by itself after the window moved.
    EXPECT_EQ(list->GetLineText(last), "Name 259");
    EXPECT_EQ(list->GetLineText(0), "Name 000");
    // Collecting a range outside the window still gives its documents.
    DocArray range;
    list->AddRangeDocs(range, last, last + 1);  // 1-based: the last two lines
    EXPECT_EQ(range.Count(), 2);
    EXPECT_TRUE(range.Contains(order[size_t(last)]));
    EXPECT_TRUE(range.Contains(order[size_t(last - 1)]));
    // The whole range is the result.
    DocArray all;
    list->AddRangeDocs(all, 1, last + 1);
    EXPECT_EQ(all.Count(), list->Documents().Count());
    list->Documents().ForEach([&](uint32_t d) { EXPECT_TRUE(all.Contains(d)) << d; });
    // Left alone, the window fills in idle steps and the sort stops there
    // with the rest unsorted; refreshes asked for meanwhile have run, and
    // the lists' one wait cursor is gone.
    ScrObjList* idle = AllDocuments();
    idle->SetSortFields(byName);
    idle->EnsureSorted();
    idle->retry = 1;
    EXPECT_EQ(idle->SafeRequest(last), order[size_t(last)]);  // re-anchors a walking sort
    EXPECT_TRUE(ListWaitShown());
    for (int i = 0; i < 2000; i++)
        for (IdleLoop* h = IdleLoop::First(); h; h = h->Next()) h->Step();
    EXPECT_FALSE(ListWaitShown());
    EXPECT_EQ(idle->sort->State(), SortDocs::kIdle);
    EXPECT_FALSE(idle->SortFinished());
    EXPECT_EQ(idle->busy, 0);
    EXPECT_EQ(idle->pendingRefresh, 0);
    // Every line still comes, the window moving as the walk goes down.
    std::vector<uint32_t> walked;
    for (int i = 0; i <= last; i++) walked.push_back(idle->SafeRequest(i));
    EXPECT_EQ(walked, order);
    // Finishing makes the whole order final.
    idle->FinishSort();
    EXPECT_TRUE(idle->SortFinished());
    EXPECT_EQ(InOrder(*idle), order);
}

// A long list shown before its sort window is placed measures its far
// lines at one screen line each: a click lands on the line under it, far
// lines stand where a screen line each puts them, and a paint draws one
// window of lines, not every line a pixel apart. Placing the first line
// measures none.
TEST_F(ScrObjListTest, AFreshLongSortedListEstimatesOneScreenLineALine) {
    const ShortArray byName = UseIndexedNames();
    ScrObjList* list = AllDocuments();
    list->SetSortFields(byName);
    const int h = list->LineHeight();
    const int line = h + h / 4;
    TestViewer& v = Open(400, 20 * line);
    RECT client{};
    GetClientRect(v.handle, &client);
    ASSERT_EQ(list->Lines(), 260);
    ASSERT_FALSE(list->SortFinished()) << "the list sorts a window at a time";
    EXPECT_EQ(list->YOfLine(200), 200 * line);
    // The line whose middle is at y: its document is the tenth by name.
    ASSERT_EQ(list->Mouse(513, 20, 9 * line + line / 2), 1);
    EXPECT_EQ(list->CurrentLink(), 10);
    EXPECT_EQ(list->GetLineText(list->CurrentLink() - 1), "Name 009");
    // A repaint of the whole window formats only the lines it shows.
    static int formatted;
    formatted = 0;
    SetListLineWriter([](Doc& document, std::string& out, uint16_t) {
        formatted++;
        if (const char* name = document.GetNameText(0)) out += name;
        return 1;
    });
    struct Restore {
        ~Restore() { SetListLineWriter(nullptr); }
    } restore;
    list->ClearLineCache();
    // The top of the first line needs no line measured.
    EXPECT_EQ(list->YOfLine(0), 0);
    EXPECT_EQ(formatted, 0);
    InvalidateRect(v.handle, nullptr, TRUE);
    UpdateWindow(v.handle);
    EXPECT_GT(formatted, 0);
    EXPECT_LE(formatted, client.bottom / line + 2);
}

TEST_F(ScrObjListTest, ListsWithoutFieldsTakeTheAreasDefaultOrder) {
    // Without a default order: number order, anchored at the top, sorted
    // whole before it is shown.
    ScrObjList* plain = AllDocuments();
    ASSERT_EQ(plain->Lines(), 5);
    EXPECT_EQ(InOrder(*plain), numbers);
    EXPECT_TRUE(plain->anchor == kHeadAnchor);
    EXPECT_TRUE(plain->SortFinished());
    // The area's order by name.
    SortStyle::Instance().AddArea(kArea);
    SortStyle::Instance().FindArea(kArea)->Add(AttrEntry{1, "", 0}, true);
    ScrObjList* byDefault = AllDocuments();
    ASSERT_EQ(byDefault->Lines(), 5);
    EXPECT_EQ(InOrder(*byDefault), (std::vector<uint32_t>{numbers[0], numbers[1], numbers[3], numbers[4], numbers[2]}));
    EXPECT_EQ(byDefault->SortFields().area, kArea);
    ASSERT_EQ(byDefault->SortFields().Count(), 1);
    EXPECT_EQ(byDefault->SortFields().At(0), 1);
    SortStyle::Instance().Rebuild();
}

TEST_F(ScrObjListTest, TheViewStateComesBack) {
    ScrObjList* list = AllDocuments();
    ShortArray byName;
    byName.area = kArea;
    byName.Append(1);
    list->SetSortFields(byName);
    ASSERT_EQ(list->Lines(), 5);
    list->currentLine = 3;
    list->lastCombination = 2;
    VirtualText state;
    list->SaveViewState(state);
    ScrObjList* other = List({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]});
    state.Seek(0);
    other->RestoreViewState(state);
    EXPECT_EQ(state.Tell(), state.Size());
    EXPECT_EQ(other->currentLine, 3);
    EXPECT_EQ(other->lastCombination, 2);
    EXPECT_TRUE(other->SortFields() == list->SortFields());
    EXPECT_FALSE(other->Sorted());
    EXPECT_EQ(other->GetLineText(0), "Alpha");
}

TEST_F(ScrObjListTest, OneUndoBringsRemovedLinesBack) {
    EditUndo::Init();
    pane.edit = 1;
    ScrObjList* list = List({numbers[0], numbers[1], numbers[3]});
    list->added = std::make_unique<DocArray>();
    list->added->Insert(numbers[3]);
    TestViewer& v = Open();
    pane.undoView = &v;
    v.Relayout();
    ASSERT_TRUE(list->IsEditable());
    ASSERT_EQ(list->Lines(), 3);
    // Lines 2 and 3: Beta and the added Delta.
    EXPECT_EQ(list->DeleteLines(1, 2, 1), 1);
    EXPECT_EQ(list->Lines(), 1);
    ASSERT_TRUE(list->removed);
    EXPECT_TRUE(list->removed->Contains(numbers[1]));
    EXPECT_FALSE(list->removed->Contains(numbers[3]));
    EXPECT_FALSE(list->added);
    EXPECT_EQ(list->currentLine, 1);
    ASSERT_GT(pane.undoStream.Size(), 0u);
    pane.UndoStep();
    headless::Pump();
    EXPECT_EQ(list->Lines(), 3);
    EXPECT_FALSE(list->removed);
    ASSERT_TRUE(list->added);
    EXPECT_TRUE(list->added->Contains(numbers[3]));
}

TEST_F(ScrObjListTest, WritingLinksBackKeepsWhatFailed) {
    RecordingShell recording;
    recording.frame = &frame;
    SetShellServices(&recording);
    Doc holderDoc(database.get());
    holderDoc.Read(numbers[0]);
    auto* link = static_cast<ScrObjList*>(CreateScrObjList(&text));
    link->SetQuery(kArea, kLinkAttr, ScrObjList::kKindLink);
    link->SetLinkTarget(numbers[0]);
    text.InsertObject(link, -1);
    link->added = std::make_unique<DocArray>();
    link->added->Insert(numbers[1]);
    link->added->Insert(numbers[2]);
    link->added->Insert(999);  // cannot be read: its store fails
    link->SetModified(1);
    link->StoreEdits(&holderDoc);
    ASSERT_TRUE(link->added);
    EXPECT_EQ(link->added->Count(), 1);
    EXPECT_TRUE(link->added->Contains(999));
    EXPECT_EQ(link->IsModified(), 1);
    EXPECT_EQ(recording.errors.size(), 1u) << (recording.errors.empty() ? 0 : recording.errors[0]);
    // The others link to the holder now, and the list finds them.
    Doc linked(database.get());
    linked.Read(numbers[1]);
    TavrixField* f = linked.FindField(kLinkFieldType, kLinkAttr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetValue(), numbers[0]);
    // Removing writes back the other way.
    link->added.reset();
    link->removed = std::make_unique<DocArray>();
    link->removed->Insert(numbers[2]);
    link->StoreEdits(&holderDoc);
    EXPECT_FALSE(link->removed);
    EXPECT_EQ(link->IsModified(), 0);
    Doc unlinked(database.get());
    unlinked.Read(numbers[2]);
    EXPECT_EQ(unlinked.FindField(kLinkFieldType, kLinkAttr), nullptr);
    SetShellServices(&shell);
}

TEST_F(ScrObjListTest, AForwardListWritesIntoItsDocument) {
    Doc holderDoc(database.get());
    holderDoc.Read(numbers[0]);
    holderDoc.AddField(new LinkField(kLinkAttr, numbers[2]));
    auto* forward = static_cast<ScrObjList*>(CreateScrObjList(&text));
    forward->SetQuery(kArea, kLinkAttr, ScrObjList::kKindForward);
    text.InsertObject(forward, -1);
    forward->added = std::make_unique<DocArray>();
    forward->added->Insert(numbers[1]);
    forward->removed = std::make_unique<DocArray>();
    forward->removed->Insert(numbers[2]);
    forward->SetModified(1);
    forward->StoreEdits(&holderDoc);
    std::vector<uint32_t> links;
    for (TavrixField* f = holderDoc.FirstField(); f; f = holderDoc.NextField(f))
        if (f->TypeCode() == kLinkFieldType && f->FieldNumber() == kLinkAttr) links.push_back(f->GetValue());
    EXPECT_EQ(links, std::vector<uint32_t>{numbers[1]});
    EXPECT_FALSE(forward->added);
    EXPECT_FALSE(forward->removed);
    EXPECT_EQ(forward->IsModified(), 0);
}

TEST_F(ScrObjListTest, SplittingAndCopyingRanges) {
    ScrObjList* list = AllDocuments();
    ASSERT_EQ(list->Lines(), 5);
    int flag = 0;
    EXPECT_EQ(list->SplitAfter(0, &flag), list);
    EXPECT_EQ(flag, 1);
    TestViewer& v = Open();
    v.Relayout();
    ScrObjList* after = list->SplitAfter(3, &flag);
    EXPECT_EQ(flag, 0);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(text.ObjectAt(1), static_cast<DocObject*>(after));
    EXPECT_EQ(after->Lines(), 2);
    EXPECT_EQ(after->IsModified(), 1);
    // A link list is never split; a part of one is a plain list.
    auto* link = static_cast<ScrObjList*>(CreateScrObjList(&text));
    link->SetQuery(kArea, kLinkAttr, ScrObjList::kKindLink | ScrObjList::kKindWeighted);
    for (int i = 0; i < 3; i++) link->Documents().Insert(numbers[size_t(i)]);
    text.InsertObject(link, -1);
    link->Refresh();
    EXPECT_EQ(link->SplitAfter(1, &flag), nullptr);
    SDocTextField into{6};
    ScrObjList* part = link->Split(1, 2, &into, -1, 0);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Flags(), ScrObjList::kKindWeighted);
    EXPECT_EQ(part->Documents().Count(), 2);
    ScrObjList* whole = link->Split(0, 0, &into, -1, 1);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Flags() & ScrObjList::kKindLink, ScrObjList::kKindLink);
    EXPECT_EQ(link->Split(0, 1, &into, -1, 0), nullptr);
    into.DeleteAll();
}

TEST_F(ScrObjListTest, SelectionStepsAndTheSelectedDocumentsRequest) {
    ScrObjList* list = AllDocuments();
    TestViewer& v = Open();
    v.Relayout();
    struct Step {
        int from, up, test, answer, to;
    } steps[] = {{1, 1, 0, 0, 1}, {3, 1, 0, 1, 2}, {0, 0, 0, 1, 2}, {2, 0, 0, 1, 3},
                 {5, 0, 0, 0, 5}, {3, 0, 1, 1, 3}, {9, 1, 0, 1, 5}};
    for (const Step& s : steps) {
        int position = s.from;
        EXPECT_EQ(list->MoveLine(&position, s.up, s.test), s.answer) << s.from << " " << s.up;
        EXPECT_EQ(position, s.to) << s.from << " " << s.up;
    }
    // Lines 2 to 3 selected: their documents.
    v.StartSelection(2, 3, list, 0);
    DocArray set;
    EXPECT_EQ(v.Notify(kRequestSelectedDocs, intptr_t(&set), 0), list->Area());
    EXPECT_EQ(set.Count(), 2);
    EXPECT_TRUE(set.Contains(list->DocumentAt(1)));
    EXPECT_TRUE(set.Contains(list->DocumentAt(2)));
}

TEST_F(ScrObjListTest, DeleteInReadModeReachesTheListsSelectedLines) {
    ScrObjList* list = List({numbers[0], numbers[1], numbers[2]});
    TestViewer& v = Open();
    v.Relayout();
    pane.edit = 0;
    ASSERT_TRUE(list->IsEditable());
    v.StartSelection(1, 2, list, 0);
    int state = 0;
    v.CommandState(kCmdDelete, &state);
    EXPECT_EQ(state & 1, 1);
    v.OnCommand(kCmdDelete);
    EXPECT_EQ(list->Lines(), 1);
    ASSERT_TRUE(list->removed);
    EXPECT_EQ(list->removed->Count(), 2);
    EXPECT_EQ(list->DocumentAt(0), numbers[2]);
    // A list that neither is editable nor writes back keeps its lines.
    ScrObjList* fixed = List({numbers[0], numbers[1]}, ScrObjList::kKindNeverEditable);
    v.Relayout();
    v.StartSelection(1, 1, fixed, 0);
    v.OnCommand(kCmdDelete);
    EXPECT_EQ(fixed->Lines(), 2);
}

TEST_F(ScrObjListTest, ARtfLineIsTheLinesText) {
    ScrObjList* list = AllDocuments();
    VirtualText out;
    EXPECT_EQ(list->WriteRtfLine(out, 2), 1);
    EXPECT_EQ(Bytes(out), "Gamma\rsecond");
    EXPECT_EQ(list->WriteRtfLine(out, 9), 0);
}

TEST_F(ScrObjListTest, SavedDocumentsReachTheListThroughTheChangeQueue) {
    ScrObjList* list = List({numbers[0]});
    ASSERT_EQ(list->Lines(), 1);
    const std::string before = list->GetLineText(0);
    ScreenDoc doc(database.get());
    doc.Read(numbers[0]);
    doc.SetStringField(1, "Aleph");
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kNo);
    doc.Store(nullptr);
    doc.EndSave();
    FlushDocUpdates();
    EXPECT_EQ(before, "Alpha");
    EXPECT_EQ(list->GetLineText(0), "Aleph");
}

// What the administration's list-command hook was handed.
struct ListCommandCalls {
    std::vector<int> commands;
    std::vector<int32_t> counts;
    uint16_t area = 0;
    DataBase* database = nullptr;
};
ListCommandCalls& Calls() {
    static ListCommandCalls calls;
    return calls;
}

TEST_F(ScrObjListTest, TheListCommandsHandTheSelectedDocumentsToTheirHook) {
    Calls() = ListCommandCalls{};
    Calls().database = database.get();
    ScrObjList* list = AllDocuments();
    TestViewer& v = Open();
    v.Relayout();
    int state = 0;
    EXPECT_EQ(v.CommandState(2935, &state), 1);
    EXPECT_EQ(state & 1, 0) << "disabled without the hook";
    SetListCommandHook([](int command, const DocArray& documents, uint16_t area) {
        Calls().commands.push_back(command);
        Calls().counts.push_back(documents.Count());
        Calls().area = area;
        // An erase that leaves the documents nowhere.
        if (command == 2936)
            documents.ForEach([](uint32_t n) { DeleteDocument(n, Calls().database, nullptr, nullptr, 1); });
    });
    state = 0;
    v.CommandState(2935, &state);
    EXPECT_EQ(state & 1, 0) << "grey: nothing to act on";
    EXPECT_EQ(v.OnCommand(2935), 1);
    EXPECT_TRUE(Calls().commands.empty()) << "nothing selected";
    v.StartSelection(2, 3, list, 0);
    for (int id : {2352, 2377}) {
        state = 0;
        v.CommandState(id, &state);
        EXPECT_EQ(state & 1, 1) << id;
    }
    for (int id : {2352, 2377, 2935, 2936}) EXPECT_EQ(v.OnCommand(id), 1) << id;
    EXPECT_EQ(Calls().commands, (std::vector<int>{2352, 2377, 2935, 2936}));
    EXPECT_EQ(Calls().counts, (std::vector<int32_t>{2, 2, 2, 2}));
    EXPECT_EQ(Calls().area, kArea);
    EXPECT_EQ(list->Documents().Count(), 3) << "the erased documents left the list";
    // A list of every area runs none of them.
    list->SetQuery(0xFFFF, 0, 0);
    v.StartSelection(1, 2, list, 0);
    v.OnCommand(2377);
    EXPECT_EQ(Calls().commands.size(), 4u);
    SetListCommandHook(nullptr);
}

// Each list command is enabled exactly where it acts: on the selected lines,
// else the current line, of a list of one area. A list of every area, or
// one with nothing to act on, shows it grey.
TEST_F(ScrObjListTest, TheListCommandsAreGreyWhereTheyWouldDoNothing) {
    Calls() = ListCommandCalls{};
    SetListCommandHook([](int command, const DocArray& documents, uint16_t) {
        Calls().commands.push_back(command);
        Calls().counts.push_back(documents.Count());
    });
    const struct Case {
        const char* what;
        uint16_t area;
        bool select;   // lines 2 to 3 selected
        int current;   // the current line, 0 none
        int32_t acts;  // documents the command acts on, 0 grey
    } cases[] = {
        {"lines selected", kArea, true, 0, 2},
        {"a current line", kArea, false, 1, 1},
        {"nothing to act on", kArea, false, 0, 0},
        {"every area, lines selected", 0xFFFF, true, 0, 0},
        {"every area, a current line", 0xFFFF, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScrObjList* list = AllDocuments();
        list->SetQuery(c.area, 0, 0);
        for (uint32_t d : numbers) list->Documents().Insert(d);
        TestViewer& v = Open();
        v.Relayout();
        v.SetCurrent(v.IndexOf(list));
        list->currentLine = c.current;
        if (c.select) v.StartSelection(2, 3, list, 0);
        for (int id : {2352, 2377}) {
            Calls().commands.clear();
            Calls().counts.clear();
            int state = 0;
            EXPECT_EQ(v.CommandState(id, &state), 1) << id;
            EXPECT_EQ(state & 1, c.acts ? 1 : 0) << id;
            v.OnCommand(id);
            EXPECT_EQ(Calls().counts, c.acts ? std::vector<int32_t>{c.acts} : std::vector<int32_t>{}) << id;
        }
    }
    SetListCommandHook(nullptr);
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

// The current line's top and bottom in the viewer's client area.
std::pair<int, int> CurrentBand(Viewer& v, ScrObjList& list) {
    const int line = list.CurrentLink() - 1;
    int y = 0, first = 0;
    if (line < 0 || !v.VisiblePart(v.IndexOf(&list), &y, &first) || line < first) return {-1, -1};
    const int top = y + (line > first ? list.LinesHeight(first, -1, line - 1, nullptr, 1) : 0);
    return {top, top + list.OneLineHeight(line)};
}

// Every key that moves the current line of a long list shows that line; the
// last page stays full; Enter opens the line the user sees.
TEST_F(ScrObjListTest, KeysThatMoveTheCurrentLineOfALongListKeepItInView) {
    for (int i = 0; i < 495; i++) numbers.push_back(Store("Line " + std::to_string(i)));
    FlushDocUpdates();
    Paragraph("Heading");
    ScrObjList* list = AllDocuments();
    ASSERT_EQ(list->Lines(), 500);
    const int h = std::max(1, list->OneLineHeight(0));
    TestViewer& v = Open(400, 20 * h);
    v.Relayout();
    RECT client{};
    GetClientRect(v.handle, &client);
    v.SetCurrent(1);
    list->SetCurrentLink(1);
    struct Step {
        int key;
        bool ctrl;
        int expected;  // the current line afterwards; 0: anywhere, below the last one
    };
    const Step steps[] = {
        {VK_NEXT, false, 0}, {VK_NEXT, false, 0}, {VK_PRIOR, false, 0}, {VK_END, true, 500},
        {VK_HOME, true, 1},  {VK_END, false, 500}, {VK_HOME, false, 1}, {VK_NEXT, false, 0},
        {VK_DOWN, false, 0}, {VK_END, false, 500}, {VK_PRIOR, false, 0}, {VK_NEXT, false, 500},
        {VK_NEXT, false, 500}};
    int before = list->CurrentLink();
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.key << (s.ctrl ? " with Ctrl" : "") << " from " << before);
        if (s.ctrl) headless::KeyDown(VK_CONTROL);
        headless::Pump();
        unsigned key = unsigned(s.key);
        v.OnKeyDown(&key);
        if (s.ctrl) headless::KeyUp(VK_CONTROL);
        headless::Pump();
        ASSERT_EQ(v.current, 1) << "the list stays the current object";
        const int now = list->CurrentLink();
        if (s.expected) {
            EXPECT_EQ(now, s.expected);
        }
        if (s.key == VK_NEXT && before < 500) {
            EXPECT_GT(now, before);
        }
        if (s.key == VK_PRIOR) {
            EXPECT_LT(now, before);
        }
        const auto [top, bottom] = CurrentBand(v, *list);
        EXPECT_GE(top, 0);
        EXPECT_LE(bottom, client.bottom);
        // At the end of the list the page is full: the last line ends at
        // most a line above the window's bottom.
        if (now == 500) {
            EXPECT_GT(bottom, client.bottom - 2 * h);
        }
        before = now;
    }
    // Enter opens the line on the screen.
    TheLinkTarget() = LinkTarget{};
    unsigned key = VK_RETURN;
    v.OnKeyDown(&key);
    headless::Pump();
    EXPECT_EQ(TheLinkTarget().document, list->DocumentAt(list->CurrentLink() - 1));
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

// Lines wholly inside the viewer's client area.
std::vector<int> FullyShownLines(Viewer& v, ScrObjList& list) {
    std::vector<int> shown;
    int y = 0, first = 0;
    if (!v.VisiblePart(v.IndexOf(&list), &y, &first)) return shown;
    for (int line = first; line < list.Lines(); line++) {
        const int bottom = y + list.OneLineHeight(line);
        if (bottom > v.clientHeight) break;
        shown.push_back(line);
        y = bottom;
    }
    return shown;
}

// Paging through a freshly shown list of 500 one- or two-screen-line lines
// in a window of 20 shows every line once, with at most one line seen on
// two pages; the first line is current from the start, so End and PgDn act
// at once.
TEST_F(ScrObjListTest, PagingShowsEveryLineOnceAndAFreshListHasItsFirstLineCurrent) {
    struct Case {
        const char* tail;  // after each name
        int lines;         // screen lines of each line
    };
    const Case cases[] = {{"", 1}, {"\rsecond", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        text.DeleteAll();
        view.reset();
        std::vector<uint32_t> docs;
        for (int i = 0; i < 500; i++) docs.push_back(Store("Line " + std::to_string(1000 + i) + c.tail));
        FlushDocUpdates();
        ScrObjList* list = List({});
        for (uint32_t d : docs) list->Documents().Insert(d);
        ASSERT_EQ(list->Lines(), 500);
        const int h = list->OneLineHeight(0);
        ASSERT_GT(h, 0);
        TestViewer& v = Open(400, 20 * h);
        ::SetFocus(v.handle);
        headless::Pump();
        EXPECT_EQ(v.current, 0);
        EXPECT_EQ(list->CurrentLink(), 1) << "a fresh list's first line is current";
        std::vector<int> seen(500, 0);
        std::vector<int> previous;
        for (int page = 0; page < 600; page++) {
            const std::vector<int> shown = FullyShownLines(v, *list);
            ASSERT_FALSE(shown.empty());
            int repeated = 0;
            for (int line : shown) {
                seen[size_t(line)]++;
                if (std::find(previous.begin(), previous.end(), line) != previous.end()) repeated++;
            }
            // The last page is full: only it may show more lines again.
            if (shown.back() != 499) {
                EXPECT_LE(repeated, 1) << "page " << page << " from line " << shown.front();
            }
            const int current = list->CurrentLink() - 1;
            EXPECT_TRUE(std::find(shown.begin(), shown.end(), current) != shown.end()) << current;
            if (shown.back() == 499) break;
            previous = shown;
            unsigned key = VK_NEXT;
            v.OnKeyDown(&key);
            headless::Pump();
            ASSERT_EQ(v.current, 0);
        }
        for (int line = 0; line < 500; line++) EXPECT_GE(seen[size_t(line)], 1) << "line " << line << " never shown";
        // Up again: PgUp is the same step backwards.
        previous.clear();
        for (int page = 0; page < 600; page++) {
            const std::vector<int> shown = FullyShownLines(v, *list);
            int repeated = 0;
            for (int line : shown)
                if (std::find(previous.begin(), previous.end(), line) != previous.end()) repeated++;
            if (!previous.empty()) {
                if (shown.front() != 0) {
                    EXPECT_LE(repeated, 1) << "page up " << page;
                }
                EXPECT_LT(shown.front(), previous.front()) << "page up " << page;
                EXPECT_GE(shown.back() + 1, previous.front()) << "no line skipped going up, page " << page;
            }
            if (shown.front() == 0) break;
            previous = shown;
            unsigned key = VK_PRIOR;
            v.OnKeyDown(&key);
            headless::Pump();
        }
        // A fresh list: End goes to the last line at once.
        text.DeleteAll();
        view.reset();
        ScrObjList* fresh = List({});
        for (uint32_t d : docs) fresh->Documents().Insert(d);
        TestViewer& w = Open(400, 20 * h);
        ::SetFocus(w.handle);
        headless::Pump();
        unsigned key = VK_END;
        w.OnKeyDown(&key);
        headless::Pump();
        EXPECT_EQ(fresh->CurrentLink(), 500);
        const std::vector<int> shown = FullyShownLines(w, *fresh);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), 499);
    }
}

}  // namespace
}  // namespace scr_obj_list_test

namespace scr_obj_list_test {
namespace {

struct SeenByWriter {
    int calls = 0;
    int textFields = 0;
};
SeenByWriter seenByWriter;

int RecordingLineWriter(Doc& document, std::string& line, uint16_t) {
    seenByWriter.calls++;
    for (TavrixField* f = document.FirstField(); f; f = document.NextField(f))
        if (f->TypeCode() == kTextFieldType) seenByWriter.textFields++;
    if (const char* name = document.GetNameText(0)) line += name;
    return 1;
}

// A line needs the document's short fields only: its texts are not read.
TEST_F(ScrObjListTest, FormattingALineReadsNoTextField) {
    ScreenDoc long_(database.get());
    long_.SetArea(kArea);
    long_.SetStringField(1, "with a text");
    auto* field = dynamic_cast<SDocTextField*>(long_.GetTextField(5, 1));
    ASSERT_TRUE(field);
    auto* p = new ScrObjText(field, 0);
    field->InsertObject(static_cast<DocObjText*>(p), -1);
    const std::string body(20000, 'x');
    p->Text().Write(body.data(), uint32_t(body.size()));
    long_.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    long_.Store(nullptr);
    long_.EndSave();
    {
        Doc whole(database.get());
        whole.Read(long_.Number());
        ASSERT_TRUE(whole.FindField(kTextFieldType, 5)) << "the document holds a text";
    }
    seenByWriter = {};
    SetListLineWriter(RecordingLineWriter);
    struct Restore {
        ~Restore() { SetListLineWriter(nullptr); }
    } restore;
    ScrObjList* list = List({long_.Number()});
    Open();
    EXPECT_EQ(list->GetLineText(0), "with a text");
    EXPECT_EQ(seenByWriter.calls, 1);
    EXPECT_EQ(seenByWriter.textFields, 0);
}

}  // namespace
}  // namespace scr_obj_list_test
