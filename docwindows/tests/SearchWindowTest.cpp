// Search windows over a query list, the kept maximised state of the MDI
// children, pane regeneration keeping the scroll position, a link into the
// shown document, and a document file opened through the outside-file
// loader.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "DocWindowFixture.h"
#include "core/DocArray.h"
#include "core/File.h"
#include "docwindows/SaveDocument.h"
#include "output/OutsideFile.h"
#include "database/fields/DateField.h"
#include "database/fields/LinkField.h"
#include "database/fields/MarkField.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "shell/MainWindow.h"
#include "viewer/LinkTarget.h"
#include "viewer/ScrObjList.h"

namespace docwindows_test {
namespace {

// Yields null unless text field 4 holds exactly one object and that object is a list, so callers
// can tell a search document from any other. The pointer belongs to the document and must not
// outlive it.
ScrObjList* QueryListOf(ScreenDoc& doc) {
    auto* body = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
    return body && body->Count() == 1 ? dynamic_cast<ScrObjList*>(body->ObjectAt(0)) : nullptr;
}

// What the registered search card saw, and its answer.
struct CardRecord {
    int calls = 0;
    int searchArg = -1;
    // Stays 0 when the card gets a document without a query list, which no expected kind (1 or
    // 257) can be mistaken for.
    uint16_t kind = 0;
    std::string words;
    // Returned to the caller as it stands: 0 lets the search window open, 1 counts as a cancelled
    // card.
    int answer = 0;
};
// Shared state, because the hook is a plain function with no context argument; SetUp resets it so
// counts start at 0 in each test.
CardRecord card;

// Looks at the query document while the search is being opened, before a window need exist, and
// copies what it needs instead of keeping the document pointer.
int RecordCard(ScreenDoc* doc, int searchArg, int*) {
    card.calls++;
    card.searchArg = searchArg;
    ScrObjList* list = QueryListOf(*doc);
    card.kind = list ? list->Flags() : 0;
    // Cleared on every call, so a search without a text can't pass on the words of the call
    // before.
    card.words.clear();
    if (list && list->GetTemplate())
        if (auto* c = dynamic_cast<ContextCondition*>(list->GetTemplate()->FindField(kContextConditionType, 0xFFFE)))
            card.words = c->GetPattern(0) ? c->GetPattern(0) : "";
    return card.answer;
}

class SearchWindowTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        card = CardRecord{};
        SetSearchCardHook(RecordCard);
    }
    void TearDown() override {
        // The hook outlives the fixture object, so it is taken out here; otherwise a later test
        // that sets no card would still run this one.
        SetSearchCardHook(nullptr);
        DocWindowTest::TearDown();
    }
};

TEST_F(SearchWindowTest, TheSearchDocumentHoldsOneQueryListOfItsKind) {
    struct Case {
        // Decides whether the text counts at all: with 0 even "ignored" gives no query. With 1 the
        // kind becomes 257, that is 1 + 256, and only a non-empty text adds a query.
        int natural;
        const char* text;
        uint16_t kind;
        const char* words;  // the whole-text condition's words; null: no query
    } cases[] = {
        {0, nullptr, 1, nullptr},
        {0, "ignored", 1, nullptr},
        {1, nullptr, 257, nullptr},
        {1, "", 257, nullptr},
        {1, "land lease", 257, "land lease"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ScreenDoc> doc(MakeSearchScreenDoc(c.natural, c.text));
        ASSERT_TRUE(doc);
        // Area 0 and number 0 mark a document that is not a stored one; the go-back test below
        // relies on area 0 to recognise the list.
        EXPECT_EQ(doc->Area(), 0);
        EXPECT_EQ(doc->Number(), 0u);
        EXPECT_FALSE(doc->IsModified());
        ScrObjList* list = QueryListOf(*doc);
        ASSERT_NE(list, nullptr) << c.natural;
        EXPECT_EQ(list->Flags(), c.kind);
        EXPECT_EQ(list->holder, doc.get());
        Template* query = list->GetTemplate();
        if (!c.words) {
            EXPECT_EQ(query, nullptr);
            // A null query is the full expectation for these cases; the checks below would
            // dereference it.
            continue;
        }
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->Area(), 0xFFFF);
        EXPECT_EQ(query->FieldCount(), 1u);
        auto* words = dynamic_cast<ContextCondition*>(query->FindField(kContextConditionType, 0xFFFE));
        ASSERT_NE(words, nullptr);
        EXPECT_STREQ(words->GetPattern(0), c.words);
    }
}

TEST_F(SearchWindowTest, TheCardRunsFirstAndItsCancelOpensNothing) {
    // Without the search cards every card counts as cancelled.
    SetSearchCardHook(nullptr);
    EXPECT_EQ(OpenSearchWindow(1, 0, nullptr), 0);
    EXPECT_TRUE(AllDocWindows().empty());

    SetSearchCardHook(RecordCard);
    card.answer = 1;
    EXPECT_EQ(OpenSearchWindow(1, 0, nullptr), 0);
    Loop();
    // One call, not two: the first attempt ran with no hook set, and the cancelled one still
    // reached the card.
    EXPECT_EQ(card.calls, 1);
    EXPECT_EQ(card.searchArg, 1);
    EXPECT_TRUE(AllDocWindows().empty());

    card.answer = 0;
    // The second recorded call. The return value tells opened (1) from cancelled (0).
    EXPECT_EQ(OpenSearchWindow(1, 0, nullptr), 1);
    Loop();
    auto all = AllDocWindows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->Kind(), 1);
    EXPECT_EQ(Caption(all[0]), "Query");
    EXPECT_EQ(State(all[0], kDocCmdSave), 0);
    EXPECT_TRUE(shell.errors.empty());

    // A natural-language search for a text asked from a window.
    char* text = static_cast<char*>(std::malloc(16));
    // Ten characters and the terminator fit the 16 bytes. The buffer comes from malloc and is not
    // freed here after it goes out as LPARAM, so don't swap it for a local array without checking
    // the receiver.
    std::strcpy(text, "land lease");
    SendMessageA(all[0]->handle, WM_USER, 2220, LPARAM(text));
    Loop();
    // Cancelled, opened, and now asked from the window: three calls. Kind 257 shows that message
    // 2220 takes the natural-language way.
    EXPECT_EQ(card.calls, 3);
    EXPECT_EQ(card.kind, 257);
    EXPECT_EQ(card.words, "land lease");

    // The main window's 2210 and 2220.
    const ShellCommands saved = GetShellCommands();
    RegisterDocWindows();
    ASSERT_TRUE(GetShellCommands().openSearchWindow);
    GetShellCommands().openSearchWindow(1, 0);
    EXPECT_EQ(card.kind, 1);
    // The second argument picks the natural-language kind, 257 instead of 1. With this call the
    // card has run 3 + 2 = 5 times.
    GetShellCommands().openSearchWindow(1, 1);
    EXPECT_EQ(card.kind, 257);
    EXPECT_EQ(card.calls, 5);
    GetShellCommands() = saved;
}

TEST_F(SearchWindowTest, ANewChildFollowsTheKeptMaximisedStateAlsoWhenItIsTheFirst) {
    const uint32_t n = Store("Kept");
    // Set before any child exists, so the first window can only learn the state from the kept
    // value, not from a maximised neighbour.
    ChildrenMaximised() = 1;
    DocWindow* first = Open(n);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsZoomed(first->handle));

    // Restoring the active child keeps the children restored.
    SendMessageA(frame.client.handle, WM_MDIRESTORE, WPARAM(first->handle), 0);
    Loop();
    EXPECT_FALSE(IsZoomed(first->handle));
    EXPECT_EQ(ChildrenMaximised(), 0);
    // Closing the only child makes the next window a first one again; it must then follow the kept
    // 0 rather than the 1 set at the start.
    SendMessageA(first->handle, WM_CLOSE, 0, 0);
    Loop();
    ASSERT_TRUE(AllDocWindows().empty());
    DocWindow* second = Open(n);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(IsZoomed(second->handle));
}

TEST_F(SearchWindowTest, RegeneratingAPaneKeepsItsScrollPosition) {
    // Eighty paragraphs give the pane enough length to scroll well away from the top.
    const uint32_t n = Store("Scrolled", kArea, 80);
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    Viewer* text = w->PaneViewer(0);
    ASSERT_NE(text, nullptr);
    text->SetTop(40, 0);
    Loop();
    // The top is read back instead of assuming 40, since the viewer may settle elsewhere. It must
    // be above 0, or a regeneration that jumps to the start would pass unnoticed.
    const int top = text->topObject;
    ASSERT_GT(top, 0);
    SendMessageA(w->handle, WM_USER, 777, kMainText);
    Loop();
    // The viewer object itself must survive regeneration, not just its position: pointers to it
    // held elsewhere stay usable.
    EXPECT_EQ(w->PaneViewer(0), text);
    EXPECT_EQ(text->topObject, top);
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(SearchWindowTest, ADocumentFileOpensThroughTheLoaderInAFileBoundWindow) {
    const uint32_t n = Store("Saved to a file");
    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    const std::string name = folder.SystemPath("act.tav");
    {
        // The inner block ends the life of the File object before the loader opens the same path.
        File file;
        file.Create(name.c_str(), 1);
        WriteDocumentFile(file, *w->Document());
    }
    // The loader shows documents through this hook, so it is set just around the call and removed
    // before the checks.
    SetScreenDocShower(ShowScreenDocInWindow);
    // Chosen as any file: recognised by its first word.
    OpenOutsideFile(name.c_str(), kOutsideAny, DocWindow::kFileBound, nullptr, 1);
    SetScreenDocShower(nullptr);
    Loop();
    ASSERT_TRUE(shell.errors.empty()) << shell.errors.front();
    auto all = AllDocWindows();
    ASSERT_EQ(all.size(), 2u);
    // Takes whichever of the two windows is not the original, so the order of the window list
    // doesn't matter.
    DocWindow* opened = all.front() == w ? all.back() : all.front();
    EXPECT_TRUE(opened->flags & DocWindow::kFileBound);
    // The file carries the document's number and area, yet the loaded copy belongs to no volume.
    // Code that finds a document by number alone would mix it up with the stored one.
    EXPECT_EQ(opened->Document()->Number(), n);
    EXPECT_EQ(opened->Document()->Area(), kArea);
    EXPECT_EQ(opened->Document()->VolumeNumber(), Doc::kNoVolumeNumber);
    EXPECT_EQ(opened->Count(), 2);
    // The caption takes the file name without its folder, then the document's title.
    EXPECT_EQ(Caption(opened), "act.tav : Saved to a file");
    EXPECT_FALSE(opened->Document()->IsModified());
}

TEST_F(SearchWindowTest, ALinkIntoTheShownDocumentScrollsThePaneHoldingThePlace) {
    const uint32_t n = Store("Places", kArea, 60);
    DocWindow* w = Open(n, 0);
    ASSERT_NE(w, nullptr);
    Viewer* text = w->PaneViewer(0);
    ASSERT_NE(text, nullptr);
    // The place: the words of paragraph 40 of the main text.
    SDocTextField* field = text->Field();
    WordAnchor place;
    VMapText& words = field->Text();
    // HashWords reads on from the current position, so the seek to the start of paragraph 40
    // decides which place the anchor describes.
    words.Seek(field->ObjectAt(40)->GetText(0)->Start());
    ASSERT_GT(words.HashWords(place.hashes, 200, CurrentLanguageInfo()), 0);
    // Without this starting point the later check on the top could pass with no scrolling done.
    ASSERT_EQ(text->topObject, 0);

    LinkTarget& t = TheLinkTarget();
    t.document = n;
    std::memcpy(t.place, place.hashes, sizeof place.hashes);
    std::snprintf(t.text, sizeof t.text, "paragraph 40");
    t.busy = 1;
    // SendMessageA returns only after the window has handled the link, so the results can be
    // checked at once without running the loop. The handler must clear busy whether or not the
    // place is found.
    SendMessageA(w->handle, WM_USER, kCmdOpenLink, 0);
    EXPECT_EQ(t.busy, 0u);
    // The index of the pane that holds the place; the failed link below leaves -1 here.
    EXPECT_EQ(w->paneToShow, 0);
    // The top goes to the place (the object ending just before it may stay
    // the top one when the place starts at their border).
    // (Or the last top position, when the document's end is on the screen.)
    const int top = text->topObject;
    // If the last possible top were 35, the target would be min(40, 35) = 35 and 34 to 36 would
    // pass; in a short window the target is 40 itself.
    EXPECT_NEAR(top, std::min(40, text->LastTopObject()), 1);
    EXPECT_EQ(w->Document()->Number(), n);
    // A jump inside the same document is also recorded, so the user can go back from it.
    EXPECT_GT(w->history.Size(), 0u);

    // A place no pane holds moves nothing.
    WordAnchor nowhere;
    nowhere.hashes[0] = 12345;
    std::memcpy(t.place, nowhere.hashes, sizeof nowhere.hashes);
    t.busy = 1;
    SendMessageA(w->handle, WM_USER, kCmdOpenLink, 0);
    EXPECT_EQ(w->paneToShow, -1);
    // Compared with the top left by the first link, not with 0: a miss must not even reset the
    // pane.
    EXPECT_EQ(text->topObject, top);
    EXPECT_EQ(t.busy, 0u);
}

// Bookmarks: area 1001 with the bookmarked document in link 3, the place
// in mark 4 and the words marked in field 7, beside the documents' area.
class BookmarkTest : public DocWindowTest {
protected:
    static constexpr uint16_t kMarks = 1001;

    void SetUp() override {
        DocWindowTest::SetUp();
        RegisterSearchEngine();
        // The application's pointer is cleared before the fixture's database is destroyed, so it
        // never points to a dead object while the new volume is built.
        SetAppDataBase(nullptr);
        database.reset();
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
        fields->AddAttribute(kMainText, new DefNumField("Text", kTextFieldType, 0));
        fields->AddAttribute(kAnnex, new DefNumField("Annex", kTextFieldType, 0));
        structure->AddArea(kArea, fields);
        auto* marks = new DefFields;
        marks->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
        marks->AddAttribute(3, new DefNumField("Document", kLinkFieldType, DefNumField::kIndexed));
        marks->AddAttribute(4, new DefNumField("Place", kMarkFieldType, 0));
        // Despite its date type this field carries a plain count: Bookmark stores 2 in it for a
        // mark of two words.
        marks->AddAttribute(7, new DefNumField("Words", kDateFieldType, 0));
        structure->AddArea(kMarks, marks);
        // Names the same attribute that is flagged kIndexed above, the link from a bookmark to its
        // document; keep the two in step.
        const IndexedAttribute indexed[] = {{kMarks, 3}};
        MakeVolumeFile(folder.SystemPath("m.db4"), structure, indexed, 1);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("m.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
    }

    // A bookmark of two words from the second word of paragraph `paragraph`
    // of the main text ("Paragraph n of the text.").
    uint32_t Bookmark(uint32_t document, int paragraph) {
        ScreenDoc target(database.get());
        target.Read(document, nullptr);
        auto* text = dynamic_cast<DocTextField*>(target.FindField(kTextFieldType, kMainText));
        WordAnchor place;
        VMapText& words = text->Text();
        // "Paragraph " is ten characters long, so Start() + 10 lands on the number: for paragraph
        // 40 the marked words are "40 of".
        words.Seek(text->ObjectAt(uint32_t(paragraph))->GetText(0)->Start() + 10);
        words.HashWords(place.hashes, 200, CurrentLanguageInfo());
        Doc mark(database.get());
        mark.SetArea(kMarks);
        mark.SetStringField(1, "mark");
        mark.AddField(new LinkField(3, document));
        mark.AddField(new MarkField(4, place));
        mark.AddField(new DateField(7, 2));
        // Saving goes in the order BeginSave, Store, EndSave, and the number is read only
        // afterwards, as the caller uses it to find the stored bookmark.
        mark.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        mark.Store(nullptr);
        mark.EndSave();
        return mark.Number();
    }

    // The bookmarks noted in a pane's paragraphs: {paragraph, bookmark}.
    static std::vector<std::pair<int, uint32_t>> Notes(Viewer* view) {
        std::vector<std::pair<int, uint32_t>> found;
        // Index i serves the viewer and its field alike. Only the low byte of a marker's kind is
        // compared, so its upper bits don't matter, and objects that are not text are passed over.
        for (int i = 0; i < view->ObjectCount(); i++)
            if (auto* p = dynamic_cast<DocObjText*>(view->Field()->ObjectAt(uint32_t(i))))
                for (uint32_t k = 0; k < p->Markers().Count(); k++)
                    if (const DocMarker m = p->Markers()[k]; (m.kind & 0xFF) == kMarkNote)
                        found.emplace_back(i, uint32_t(m.value));
        return found;
    }
};

TEST_F(BookmarkTest, TheDocumentsBookmarksAreMarkedAndTheOpenedOneIsShown) {
    const uint32_t n = Store("Marked", kArea, 60);
    // Both are stored before the document is opened, so opening alone has to find and mark them.
    const uint32_t early = Bookmark(n, 10), late = Bookmark(n, 40);

    DocWindow* w = Open(n);
    ASSERT_NE(w, nullptr);
    using Notes_ = std::vector<std::pair<int, uint32_t>>;
    EXPECT_EQ(Notes(w->PaneViewer(0)), (Notes_{{10, early}, {40, late}}));
    EXPECT_EQ(w->PaneViewer(0)->topObject, 0);  // marked, not scrolled to
    // The notes are put into the shown paragraphs, but that must not count as an edit and ask for
    // a save.
    EXPECT_FALSE(w->Document()->IsModified());

    // Opening a bookmark opens its document at the bookmark.
    ASSERT_NE(Open(late), nullptr);
    DocWindow* opened = nullptr;
    // The window is looked for by excluding the first one, so the test needs a second window and
    // not a reuse of w.
    for (DocWindow* o : AllDocWindows())
        if (o != w) opened = o;
    ASSERT_NE(opened, nullptr);
    // The window shows the bookmarked document although Open was given the bookmark's own number.
    EXPECT_EQ(opened->Document()->Number(), n);
    EXPECT_EQ(Notes(opened->PaneViewer(0)), (Notes_{{10, early}, {40, late}}));
    EXPECT_NEAR(opened->PaneViewer(0)->topObject, std::min(40, opened->PaneViewer(0)->LastTopObject()), 1);
    // Back to 0 once the place has been shown, so the request is used up by this opening.
    EXPECT_EQ(opened->openedBookmark, 0u);
    EXPECT_FALSE(opened->Document()->IsModified());
    EXPECT_TRUE(shell.errors.empty());
}

}  // namespace
}  // namespace docwindows_test

namespace docwindows_test {
namespace {

// The card of the next search window: a context query on the whole text and
// the documents it found.
std::string foundWords;
DocArray foundDocs;

// Plays the user filling in the card. It runs no search: the results are handed over ready-made,
// so the list can hold a document without the word. Returning 1 when there is no list counts as a
// cancel.
int FillCard(ScreenDoc* doc, int, int*) {
    ScrObjList* list = QueryListOf(*doc);
    if (!list) return 1;
    Template query(kArea);
    auto words = std::make_unique<ContextCondition>();
    words->SetFieldNumber(0xFFFE);
    words->AddPattern(foundWords.c_str());
    // The query takes over the condition here, hence release(); a unique_ptr still holding it
    // would delete it a second time.
    query.AddField(words.release());
    list->SetQueryConditions(&query, nullptr, &foundDocs);
    return 0;
}

// Counts start marks only, so a hit with a start and an end counts once. Fields without a mark
// table add nothing.
size_t HitMarks(ScreenDoc& doc) {
    size_t n = 0;
    for (uint16_t field : {kMainText, kAnnex})
        if (auto* text = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, field)))
            if (gsTable* marks = text->Text().marks)
                for (uint32_t i = 0; i < marks->Count(); i++) n += (*marks)[i].code == kMarkHitStart;
    return n;
}

TEST_F(SearchWindowTest, ADocumentOpenedFromAContextListShowsItsFirstHitAndGoesBackToTheList) {
    // One word the context query finds, in paragraph 40 of the main text.
    uint32_t first = 0;
    {
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(1, "First");
        auto* text = new DocTextField(kMainText);
        doc.AddField(text);
        // Only paragraph 40 contains the word, so exactly one hit is expected and its position is
        // known.
        for (int i = 0; i < 60; i++)
            AddParagraph(*text, i == 40 ? "The zebra paragraph." : "Paragraph " + std::to_string(i) + " of the text.");
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        first = doc.Number();
    }
    // Its paragraphs lack the word, yet it goes into the results, which gives a listed document
    // with no hit to show.
    const uint32_t second = Store("Second", kArea, 60);
    foundWords = "zebra";
    foundDocs = DocArray();
    foundDocs.Insert(first);
    foundDocs.Insert(second);
    SetSearchCardHook(FillCard);
    ASSERT_EQ(OpenSearchWindow(0, 0, nullptr), 1);
    Loop();
    auto all = AllDocWindows();
    ASSERT_EQ(all.size(), 1u);
    DocWindow* w = all[0];
    // Kind 1 although the search was asked with 0 as first argument: the window's kind does not
    // come from that argument.
    ASSERT_EQ(w->Kind(), 1);
    Viewer* pane = w->PaneViewer(0);
    ASSERT_NE(pane, nullptr);
    auto* list = dynamic_cast<ScrObjList*>(pane->ObjectAt(0));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Lines(), 2);

    // The first line opens in the same window, its hit marked and on top.
    list->SetCurrentLink(1);
    list->Command(kCmdOpenLink);
    Loop();
    EXPECT_EQ(TheLinkTarget().busy, 0u);
    // The query lent to the shared link target must be gone after the jump, or the next link would
    // carry it along.
    EXPECT_EQ(TheLinkTarget().query, nullptr);
    ASSERT_EQ(AllDocWindows().size(), 1u);
    ScreenDoc* shown = w->Document();
    ASSERT_EQ(shown->Number(), first);
    // The neighbour bits (a next line) reach the document, not the window's kind.
    EXPECT_EQ(w->Kind(), 0);
    EXPECT_EQ(shown->openerWord, 2);
    ASSERT_NE(shown->ContextQuery(), nullptr);
    // Kept to compare with the second document: going back and opening another line of the same
    // query must give the same key.
    const int32_t key = shown->ContextKey();
    EXPECT_NE(key, 0);
    EXPECT_EQ(HitMarks(*shown), 1u);
    Viewer* text = w->PaneViewer(0);
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(text->topObject, std::min(40, text->LastTopObject()), 1);
    EXPECT_TRUE(shell.errors.empty());

    // Back: the list again, its query kept.
    w->OnCommand(kDocCmdGoBack);
    Loop();
    ASSERT_EQ(w->Document()->Area(), 0);
    EXPECT_EQ(w->Kind(), 1);
    // The list is fetched anew because the window has shown another document since; the earlier
    // list pointer must not be used any more.
    auto* again = dynamic_cast<ScrObjList*>(w->PaneViewer(0)->ObjectAt(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Lines(), 2);
    ASSERT_NE(again->GetTemplate(), nullptr);

    // The second line: the same key, no hit to show, the top stays.
    again->SetCurrentLink(2);
    again->Command(kCmdOpenLink);
    Loop();
    ASSERT_EQ(w->Document()->Number(), second);
    EXPECT_EQ(w->Document()->ContextKey(), key);
    EXPECT_EQ(w->Kind(), 0);
    // The last of two lines has only a previous neighbour, giving 1, where the first line with
    // only a next one gave 2.
    EXPECT_EQ(w->Document()->openerWord, 1);
    EXPECT_EQ(HitMarks(*w->Document()), 0u);
    EXPECT_EQ(w->PaneViewer(0)->topObject, 0);
    EXPECT_TRUE(shell.errors.empty());
}

}  // namespace
}  // namespace docwindows_test
