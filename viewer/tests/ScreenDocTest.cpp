// The screen document over a real volume: documents read into screen
// objects, the state its lists and tables store before a save, and the
// context-hit marks of its text fields with the viewer's walk over them.
#include <climits>

#include "DataBaseFixture.h"
#include "TestLanguage.h"
#include "TextVolume.h"
#include "ViewerWindowFixture.h"
#include "database/app/AppDataBase.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjPict.h"
#include "search/Conditions.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"
#include "viewer/ContextHits.h"

namespace viewer_window_test {
namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;
constexpr uint16_t kText = 5;
constexpr uint16_t kForeignCode = 41;

// A document object that only the document list knows.
class Foreign : public DocObject {
public:
    // Stored with the object and looked up on reading, so the code decides which registry entry
    // recreates it.
    uint16_t TypeCode() const override { return kForeignCode; }
};
DocObject* MakeForeign(DocObjOwner*) { return new Foreign; }

class ScreenDocTest : public ViewerTest {
protected:
    // The registrations come before the volume is opened, so field types, the word index and the
    // search engine are in place for whatever a test does with the database.
    void SetUp() override {
        ViewerTest::SetUp();
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterWordIndex();
        RegisterSearchEngine();
        RegisterScreenFieldTypes();
        database = OpenTextVolume(folder.SystemPath("v.db4"), kArea, kText);
        database->GetLanguageInfo()->SetLanguageBlock(TestLanguage().LanguageBlock());
        // The table is shared by the whole process. It is emptied here and again in TearDown, so
        // that ids one test sets under a key cannot choose terms in the next.
        CntIDs::Table().Clear();
    }
    void TearDown() override {
        CntIDs::Table().Clear();
        // The application's pointer to the database is dropped before the object is destroyed, so
        // it never refers to a freed one.
        SetAppDataBase(nullptr);
        database.reset();
        SetMainKeyFactory(nullptr);
        ViewerTest::TearDown();
    }

    // A screen document of area 10 whose text field 5 holds the paragraphs.
    std::unique_ptr<ScreenDoc> Make(const std::vector<std::string>& paragraphs) {
        auto doc = std::make_unique<ScreenDoc>(database.get());
        doc->SetArea(kArea);
        doc->SetStringField(kName, "TEST");
        // The second argument 1 asks for the field to be made when the document has none, as here
        // in a new document; TextOf passes 0 and only looks it up.
        auto* field = dynamic_cast<SDocTextField*>(doc->GetTextField(kText, 1));
        EXPECT_NE(field, nullptr);
        for (const std::string& text : paragraphs) {
            // Count is read before the insertion, so it equals the index the paragraph is about to
            // get: 0 for the first, 1 for the second. The -1 below appends, which keeps the two in
            // step.
            auto* p = new ScrObjText(field, int32_t(field->Count()));
            field->InsertObject(static_cast<DocObjText*>(p), -1);
            StringsUser* c = p->GetText(0);
            c->Write(text.data(), uint32_t(text.size()));
        }
        return doc;
    }
    // The three calls belong together in this order: the save is begun with a lock, the document
    // stored, the save ended. The number returned is what Read takes to load the document again.
    static uint32_t Save(Doc& doc) {
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
    static SDocTextField* TextOf(ScreenDoc& doc) { return dynamic_cast<SDocTextField*>(doc.GetTextField(kText, 0)); }
    // The context marks of the field: (offset, kind).
    static std::vector<std::pair<uint32_t, uint16_t>> Marks(SDocTextField& field) {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        // Copied out first: the packed record's fields may sit unaligned.
        for (const gsPtr& m : *field.Text().marks) out.push_back({uint32_t(m.offset), uint16_t(m.code)});
        return out;
    }
    // A query of context patterns (each its own condition) and other
    // conditions when asked.
    static Fields* Query(std::initializer_list<const char*> patterns, bool others = false) {
        auto* query = new Fields;
        // Numbers count down from 0xFFFF, so two patterns get 0xFFFF and 0xFFFE. Distinct numbers
        // keep each pattern a condition of its own, away from kName and 3 used below.
        uint16_t number = 0xFFFF;
        for (const char* p : patterns) {
            auto* c = new ContextCondition;
            c->SetFieldNumber(number--);
            c->AddPattern(p);
            query->AddField(c);
        }
        if (others) {
            auto* s = new StringCondition;
            s->SetFieldNumber(kName);
            s->AddPattern("BETA");
            query->AddField(s);
            auto* d = new DateCondition;
            d->SetFieldNumber(3);
            query->AddField(d);
        }
        return query;
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
};

using Marked = std::vector<std::pair<uint32_t, uint16_t>>;

TEST_F(ScreenDocTest, ADocumentFromAVolumeOpensAsScreenObjects) {
    auto made = Make({"ALPHA BETA", "GAMMA"});
    auto* heading = new DocObjHeader(TextOf(*made));
    heading->SetName("ONE");
    // Index 1 puts the heading between the two paragraphs, so after reading the texts stand at 0
    // and 2.
    TextOf(*made)->InsertObject(heading, 1);
    const uint32_t number = Save(*made);
    ScreenDoc doc(database.get());
    doc.Read(number);
    SDocTextField* field = TextOf(doc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->document, &doc);
    ASSERT_EQ(field->Count(), 3u);
    for (uint32_t i : {0u, 2u}) EXPECT_NE(dynamic_cast<ScrObjText*>(field->ObjectAt(i)), nullptr) << i;
    EXPECT_NE(ScreenFace(field->ObjectAt(1)), nullptr);  // a heading has a screen face too
    EXPECT_EQ(std::string(doc.GetNameText(0)), "TEST");
    // A text field the structure does not have is still a screen field.
    auto* extra = dynamic_cast<SDocTextField*>(doc.GetTextField(0xF002, 1));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->document, &doc);
    EXPECT_EQ(doc.GetTextField(0xF002, 0), extra);
}

TEST_F(ScreenDocTest, AnUnknownObjectCodeRaises615ToTheReader) {
    // Only the document list gets the code. Doc reads its objects through that list and ScreenDoc
    // through the screen list, so the same stored document opens in one and raises in the other.
    DocObjectRegistry node(kForeignCode, MakeForeign, DocObjectRegistry::DocumentList());
    Doc plain(database.get());
    plain.SetArea(kArea);
    auto field = std::make_unique<DocTextField>(kText);
    field->InsertObject(new Foreign, -1);
    // The field passes to the document here, hence the release.
    plain.AddField(field.release());
    const uint32_t number = Save(plain);

    Doc again(database.get());
    EXPECT_EQ(CodeOf([&] { again.Read(number); }), 0);  // the document list knows it
    ScreenDoc doc(database.get());
    EXPECT_EQ(CodeOf([&] { doc.Read(number); }), kErrInvalidFieldType);
}

TEST_F(ScreenDocTest, FieldsAboveEFFFStoreTheirObjectsStateBeforeASave) {
    DocObjectRegistry node(kBlockCode, MakeBlock, DocObjectRegistry::DocumentList());
    auto doc = Make({"ALPHA"});
    auto* low = new Block(1);
    TextOf(*doc)->InsertObject(low, -1);
    auto* generated = dynamic_cast<SDocTextField*>(doc->GetTextField(0xF001, 1));
    ASSERT_NE(generated, nullptr);
    auto* high = new Block(1);
    generated->InsertObject(high, -1);
    Save(*doc);
    // Both blocks go through the same save; only the one in field 0xF001 is asked to store its
    // state, and just once. Field 5 lies below the limit, so its block stays at 0.
    EXPECT_EQ(high->stored, 1);
    EXPECT_EQ(low->stored, 0);
}

TEST_F(ScreenDocTest, MarkingTwiceWithTheSameKeyChangesNothingUnlessForced) {
    // The running text joins the paragraphs as they are: a blank ends one.
    auto doc = Make({"ALPHA BETA ALPHA ", "GAMMA ALPHA"});
    doc->SetQuery(Query({"ALPHA"}));
    // Id 0 under key 7 chooses the query's first term; without an entry for the key nothing would
    // be marked.
    CntIDs::Table().SetIds(7, {0});
    doc->MarkContextHits(7, 0);
    SDocTextField& field = *TextOf(*doc);
    // Kind 7 starts a hit and kind 8 ends it, one past its last character. The first paragraph is
    // 17 characters long, so the ALPHA at 6 in the second starts at 17 + 6 = 23 and ends at 28.
    const Marked hits{{0, 7}, {5, 8}, {11, 7}, {16, 8}, {23, 7}, {28, 8}};
    EXPECT_EQ(Marks(field), hits);

    field.RemoveContextMarks();
    // The key is still 7, so this call returns without looking at the text, even though the marks
    // are gone. Only a nonzero second argument forces the work.
    doc->MarkContextHits(7, 0);
    EXPECT_TRUE(Marks(field).empty());
    doc->MarkContextHits(7, 1);
    EXPECT_EQ(Marks(field), hits);
}

TEST_F(ScreenDocTest, OnlyContextConditionsMarkHits) {
    auto doc = Make({"ALPHA BETA ", "BETA ALPHA"});
    doc->SetQuery(Query({"ALPHA"}, true));
    CntIDs::Table().SetIds(3, {0});
    doc->MarkContextHits(3, 0);
    // BETA stands at 6 and 11 and the string condition asks for it, yet neither place is marked.
    EXPECT_EQ(Marks(*TextOf(*doc)), (Marked{{0, 7}, {5, 8}, {16, 7}, {21, 8}}));
}

TEST_F(ScreenDocTest, ADocumentWithoutAQueryLosesItsMarks) {
    auto doc = Make({"ALPHA BETA"});
    SDocTextField& field = *TextOf(*doc);
    // The marks are put in by hand: a hit's start and end, and one of kind 3 that highlighting
    // must not touch.
    for (gsPtr m : {gsPtr{0, 7, 0}, gsPtr{5, 8, 0}, gsPtr{6, 3, 9}}) field.Text().marks->InsertSorted(&m, m);
    doc->MarkContextHits(1, 1);
    EXPECT_EQ(Marks(field), (Marked{{6, 3}}));  // marks of other kinds stay
}

TEST_F(ScreenDocTest, TwoHitsAtOnePlaceLeaveOneStartAndOneEnd) {
    auto doc = Make({"OMEGA ALPHA"});
    doc->SetQuery(Query({"ALPHA", "ALPHA | DELTA"}));
    CntIDs::Table().SetIds(2, {0, 1});
    doc->MarkContextHits(2, 0);
    // Ids 0 and 1 each find the same word at 6 to 11, but equal marks are not doubled.
    EXPECT_EQ(Marks(*TextOf(*doc)), (Marked{{6, 7}, {11, 8}}));
}

TEST_F(ScreenDocTest, AKeyAbove65535StillHighlights) {
    auto doc = Make({"ALPHA BETA"});
    doc->SetQuery(Query({"ALPHA"}));
    // This is 4464, what 70000 becomes when cut to 16 bits. Marking with it first means that a key
    // kept in 16 bits would look unchanged at the second call, and the hits would be missed.
    const int32_t low = 70000 - 65536;
    CntIDs::Table().SetIds(70000, {0});
    doc->MarkContextHits(low, 0);
    EXPECT_TRUE(Marks(*TextOf(*doc)).empty());  // no terms chosen for that key
    doc->MarkContextHits(70000, 0);
    EXPECT_EQ(doc->ContextKey(), 70000);
    EXPECT_EQ(Marks(*TextOf(*doc)), (Marked{{0, 7}, {5, 8}}));
}

TEST_F(ScreenDocTest, TheViewerStepsThroughHitsInTheirDirection) {
    auto doc = Make({"ALPHA BETA ALPHA ", "GAMMA ALPHA"});
    doc->SetQuery(Query({"ALPHA"}));
    CntIDs::Table().SetIds(4, {0});
    doc->MarkContextHits(4, 0);
    Viewer v(nullptr, doc.get(), TextOf(*doc), nullptr);
    auto selected = [&] {
        const SelectionEl& e = v.selection[0];
        return std::vector<int>{e.startObject, int(e.startOffset), e.endObject, int(e.endOffset)};
    };
    auto at = [&](int object, int offset) {
        v.selection.Clear();
        v.selection.SetPoint(object, offset, 1, 0);
    };
    using Place = std::vector<int>;
    ASSERT_EQ(v.FindNextContextHit(0), 1);
    // Selection offsets count from 1 inside a paragraph, marks from 0 in the running text. The
    // mark at 0 gives 1, the one at 11 gives 12, and 23 in the second paragraph gives 23 - 17 + 1
    // = 7.
    EXPECT_EQ(selected(), (Place{0, 1, 0, 6}));
    ASSERT_EQ(v.FindNextContextHit(1), 1);
    EXPECT_EQ(selected(), (Place{0, 12, 0, 17}));
    ASSERT_EQ(v.FindNextContextHit(1), 1);
    EXPECT_EQ(selected(), (Place{1, 7, 1, 12}));
    // Past the last hit the walk reports 0 and does not wrap round.
    EXPECT_EQ(v.FindNextContextHit(1), 0);

    // Mode 1 never goes back: from inside the second hit of object 0.
    at(0, 13);
    ASSERT_EQ(v.FindNextContextHit(1), 1);
    EXPECT_EQ(selected(), (Place{1, 7, 1, 12}));
    // Mode 2 never reaches the current place.
    at(0, 12);
    ASSERT_EQ(v.FindNextContextHit(2), 1);
    EXPECT_EQ(selected(), (Place{0, 1, 0, 6}));
    at(0, 1);
    // The point is on the first hit's own start, which does not count, and nothing lies before it.
    EXPECT_EQ(v.FindNextContextHit(2), 0);
    // Mode 3 starts over.
    at(1, 9);
    ASSERT_EQ(v.FindNextContextHit(3), 1);
    EXPECT_EQ(selected(), (Place{0, 1, 0, 6}));
}

TEST_F(ScreenDocTest, RefreshingTheHitsMarksAgainAndSelectsTheFirstWithTheFocus) {
    auto doc = Make({"OMEGA OMEGA ", "BETA ALPHA ", "ALPHA"});
    doc->SetQuery(Query({"ALPHA | BETA"}));
    CntIDs::Table().SetIds(6, {0});
    doc->MarkContextHits(6, 0);
    SDocTextField& field = *TextOf(*doc);
    // The paragraphs start at 0, 12 and 23. Id 0 is ALPHA alone, so the BETA at 12 stays unmarked.
    EXPECT_EQ(Marks(field), (Marked{{17, 7}, {22, 8}, {23, 7}, {28, 8}}));

    Frame frame;
    FrameShell shell;
    frame.Create(RECT{0, 0, 600, 400}, nullptr);
    shell.frame = &frame;
    // The services are held by pointer to a local object, so they must be reset before the test
    // returns.
    SetShellServices(&shell);
    {
        // The inner block ends the viewer and then the pane while the frame still exists.
        DocPane pane(frame);
        pane.Create(RECT{0, 0, 500, 300}, nullptr);
        Viewer v(&pane, doc.get(), &field, nullptr);
        v.MoveChild(RECT{0, 0, 400, 200});
        EXPECT_EQ(v.GoToFirstContextMark(), 1);
        // The first mark, at 17, falls in the paragraph that starts at 12, which is object 1.
        EXPECT_EQ(v.topObject, 1);

        // The other term too, with the view focused: its first hit is chosen.
        CntIDs::Table().SetIds(6, {0, 1});
        ShowWindow(v.handle, SW_SHOW);
        SetActiveWindow(frame.handle);
        SetFocus(v.handle);
        // The key is still 6 and only its ids have changed, so a plain MarkContextHits(6, 0) would
        // do nothing; the refresh has to mark regardless.
        v.RefreshContextHits();
        EXPECT_EQ(Marks(field), (Marked{{12, 7}, {16, 8}, {17, 7}, {22, 8}, {23, 7}, {28, 8}}));
        ASSERT_EQ(v.selection.Count(), 1u);
        EXPECT_EQ(v.selection[0].startObject, 1);
        // BETA starts its paragraph: 12 - 12 + 1 = 1, and its end mark at 16 gives 5.
        EXPECT_EQ(uint32_t{v.selection[0].startOffset}, 1u);
        EXPECT_EQ(uint32_t{v.selection[0].endOffset}, 5u);
        v.ShowFoundContextHit();
        // The hit's paragraph is the top, unless the text's end is already
        // on the screen.
        EXPECT_EQ(v.topObject, std::min(1, v.LastTopObject()));
        pane.DestroyWindow();
    }
    frame.DestroyWindow();
    SetShellServices(nullptr);
}

}  // namespace
}  // namespace viewer_window_test
