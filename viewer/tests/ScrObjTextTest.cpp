// The paragraph object: its pool, the range operations the selection,
// clipboard and link commands call, and its caret, status line and idle
// rewrap.
#include <algorithm>
#include <cstring>
#include <memory>

#include "ViewerFixture.h"
#include "core/Error.h"
#include "core/IdleLoop.h"
#include "core/PictureData.h"
#include "core/Resources.h"
#include "core/VirtualText.h"
#include "gui/MenuCfg.h"
#include "core/Stream.h"
#include "database/app/DataBaseYield.h"
#include "gui/ShellServices.h"
#include "gui/Window.h"
#include "platform/sysmetrics.h"
#include "testsupport/RaisedBy.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScrObjList.h"
#include "ScrObjStandIn.h"
#include "viewer/ScrObjText.h"

namespace viewer_test {
namespace {

// A text field whose objects come from the screen list, as the viewer's.
class ScreenField : public DocTextField {
public:
    ScreenField() : DocTextField(5) {}
    DocObject* CreateObject(uint16_t code) override { return ScrObjCreator(this).CreateObject(code); }
};

// A paragraph of the field, built piece by piece.
struct Built {
    Built(ScreenField& field, TestOwner& owner, uint16_t style = 0) {
        text = new ScrObjText(&field, int32_t(field.Count()));
        field.InsertObject(static_cast<DocObjText*>(text), -1);
        text->SetStyle(style);
        text->SetOwner(&owner);
    }
    Built& Put(const std::string& bytes) {
        StringsUser& c = text->Text();
        c.Seek(c.Length());
        c.Write(bytes.data(), uint32_t(bytes.size()));
        return *this;
    }
    Built& Run(uint16_t kind, uint32_t value, const std::string& bytes, char open = 0, char close = 1) {
        Put(std::string(1, open));
        auto& m = text->Markers();
        m.InsertAt(m.Count(), 1);
        m[m.Count() - 1] = DocMarker{kind, value};
        return Put(bytes + std::string(1, close));
    }
    Built& Link(uint32_t doc, const std::string& bytes) { return Run(kLinkKind, doc, bytes); }
    Built& Note(uint32_t doc, const std::string& bytes) { return Run(kRunMarker | kMarkNote, doc, bytes, 4, 5); }
    std::string Bytes() {
        const std::vector<uint8_t> b = text->Bytes();
        return std::string(b.begin(), b.end());
    }
    ScrObjText* text;
};

// A stream into a string.
class MemoryStream : public Stream {
public:
    uint32_t Read(void* buffer, uint32_t n, MustFill) override {
        n = std::min<uint32_t>(n, uint32_t(data.size()) - position);
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        return n;
    }
    uint32_t Write(const void* buffer, uint32_t n) override {
        data.replace(position, std::min<size_t>(n, data.size() - position), static_cast<const char*>(buffer), n);
        position += n;
        return n;
    }
    void Seek(uint32_t p) override { position = std::min<uint32_t>(p, uint32_t(data.size())); }
    uint32_t Tell() override { return position; }
    uint32_t Size() override { return uint32_t(data.size()); }
    const std::string& Contents() const { return data; }

private:
    std::string data;
    uint32_t position = 0;
};

std::string BytesOf(DocObject* object) {
    const std::vector<uint8_t> b = static_cast<DocObjText*>(object)->Bytes();
    return std::string(b.begin(), b.end());
}

class ScrObjTextTest : public ViewerTest {
protected:
    void TearDown() override {
        screen.DeleteAll();
        ViewerTest::TearDown();
    }
    ScreenField screen;
    TestOwner owner{&screen};
};

TEST_F(ScrObjTextTest, PoolGrowsBy256SlotBlocksAndReleasesEmptyOnes) {
    ScrObjTextAlloc& pool = ScrObjTextAlloc::Pool();
    ASSERT_EQ(pool.BlockCount(), 0u);
    std::vector<ScrObjText*> made;
    for (int i = 0; i < 257; i++) made.push_back(new ScrObjText(&screen, -1));
    EXPECT_EQ(pool.BlockCount(), 2u);
    delete made.back();  // the second block's only paragraph
    made.pop_back();
    EXPECT_EQ(pool.BlockCount(), 1u);
    made.push_back(new ScrObjText(&screen, -1));  // the freed slot, no new block
    EXPECT_EQ(pool.BlockCount(), 2u);
    for (ScrObjText* p : made) delete p;
    EXPECT_EQ(pool.BlockCount(), 0u);

    EXPECT_EQ(CodeOf([&] { pool.Allocate(sizeof(ScrObjText) + 8); }), 600);
    int local = 0;
    EXPECT_EQ(CodeOf([&] { pool.Free(&local); }), 600);
}

TEST_F(ScrObjTextTest, TheScreenListMakesParagraphsAndRefusesUnknownCodes) {
    DocObject* made = screen.CreateObject(kDocObjText);
    EXPECT_NE(dynamic_cast<ScrObjText*>(made), nullptr);
    delete made;
    EXPECT_EQ(CodeOf([&] { screen.CreateObject(99); }), 615);
}

TEST_F(ScrObjTextTest, RangeOperations) {
    // A copy starting inside a link opens with the same link type.
    Built linked(screen, owner);
    linked.Put("ab").Link(7, "link").Put("cd");
    DocObject* copy = linked.text->CopyRange(5, kEndPosition, &screen, -1, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(BytesOf(copy), std::string("\0ink\1cd", 7));
    auto* c = static_cast<ScrObjText*>(static_cast<DocObjText*>(copy));
    ASSERT_EQ(c->Markers().Count(), 1u);
    const DocMarker first = c->Markers()[0];
    EXPECT_EQ(int(first.kind), int(kLinkKind));
    EXPECT_EQ(int(first.value), 7);
    // A copy ending inside it is closed.
    copy = linked.text->CopyRange(1, 5, &screen, -1, 0);
    EXPECT_EQ(BytesOf(copy), std::string("ab\0l\1", 5));

    // A copy over a note has neither its delimiters nor its marker.
    Built noted(screen, owner);
    noted.Put("ab").Note(9, "note").Put("cd");
    copy = noted.text->CopyRange(1, kEndPosition, &screen, -1, 0);
    EXPECT_EQ(BytesOf(copy), "abnotecd");
    EXPECT_EQ(static_cast<DocObjText*>(copy)->Markers().Count(), 0u);

    // Splitting at position 1 does nothing.
    int nothing = 0, seam = 0;
    const uint32_t before = screen.Count();
    EXPECT_EQ(noted.text->SplitAt(1, &nothing, 0, &seam), noted.text);
    EXPECT_EQ(nothing, 1);
    EXPECT_EQ(screen.Count(), before);
    // A real split removes the line end at the seam.
    Built lines(screen, owner);
    lines.Put("one\ntwo");
    ScreenObj* second = lines.text->SplitAt(5, &nothing, 0, &seam);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(nothing, 0);
    EXPECT_EQ(seam, 1);
    EXPECT_EQ(lines.Bytes(), "one");
    EXPECT_EQ(BytesOf(second->AsDocObject()), "two");

    // Formats: a left paragraph made a title centres; a left unformatted
    // one made normal justifies.
    Built left(screen, owner);
    left.Put("t");
    left.text->SetFormat(kTitleParagraph);
    EXPECT_EQ(left.text->Style(), kTitleParagraph | kAlignCentreText);
    Built plain(screen, owner, kUnformattedParagraph);
    plain.Put("u");
    plain.text->SetFormat(0);
    EXPECT_EQ(plain.text->Style(), kAlignJustified);
    Built right(screen, owner, kAlignRightText);
    right.text->SetFormat(kTitleParagraph | kAlignRightText);
    EXPECT_EQ(right.text->Style(), kTitleParagraph | kAlignRightText);

    // WriteText: plain, and with the run delimiters.
    Built mixed(screen, owner);
    mixed.Put("a\rb").Link(3, "L").Put("\nc\x0E" "d");
    MemoryStream out;
    EXPECT_EQ(mixed.text->WriteText(out, 1, kEndPosition, 0), 1);
    EXPECT_EQ(out.Contents(), "a b" "L" "\r\nc\td");
    MemoryStream marked;
    mixed.text->WriteText(marked, 1, kEndPosition, 1);
    EXPECT_EQ(marked.Contents(), std::string("a b\0L\1\nc\td", 10));

    // The link target in a range.
    Built two(screen, owner);
    two.Link(4, "x").Put(" ").Link(5, "y").Put(" z");
    EXPECT_EQ(two.text->LinkTargetInRange(1, kEndPosition, 0), -1);
    EXPECT_EQ(two.text->LinkTargetInRange(1, 3, 0), 4);
    EXPECT_EQ(two.text->LinkTargetInRange(8, kEndPosition, 0), 0);
    EXPECT_EQ(noted.text->LinkTargetInRange(1, kEndPosition, 1), 9);

    // A note inside a note is refused; elsewhere it wraps the words.
    EXPECT_EQ(noted.text->InsertNoteAt(5, 1, 11), -1);
    Built words(screen, owner);
    words.Put("one two three");
    EXPECT_EQ(words.text->InsertNoteAt(5, 1, 11), 0);
    EXPECT_EQ(words.Bytes(), "one \4two\5 three");
    EXPECT_EQ(words.text->LinkTargetInRange(1, kEndPosition, 1), 11);
    // Removing the links of a range unwraps them.
    EXPECT_EQ(two.text->RemoveLinksInRange(1, 6, 0), 2);
    EXPECT_EQ(two.Bytes(), "x y z");
}

// A window for the caret.
class CaretWindow : public Window {
public:
    CaretWindow() : Window(nullptr, nullptr, WS_POPUP | WS_VISIBLE) { Create(RECT{0, 0, 400, 300}, nullptr); }
};

// The status line as the shell would show it.
class StatusShell : public ShellServices {
public:
    void SetStatusText(const char* text, int, int) override { status.push_back(text ? text : "(null)"); }
    std::vector<std::string> status;
};

int RunIdle() {
    int n = 0;
    for (IdleLoop* h = IdleLoop::First(); h;) {
        IdleLoop* next = h->Next();
        if (h->Step() & IdleLoop::kDelete) delete h;
        n++;
        h = next;
    }
    return n;
}

TEST_F(ScrObjTextTest, CaretKindsStatusAndReadModeLinks) {
    CaretWindow window;
    owner.hwnd = window.handle;
    StatusShell shell;
    SetShellServices(&shell);
    Built text(screen, owner);
    text.Put("see ").Link(2, "the link").Put(" here");

    text.text->ShowCaret(1, 0);
    headless::CaretState c = headless::Caret();
    EXPECT_EQ(c.owner, window.handle);
    EXPECT_TRUE(c.grey);
    EXPECT_EQ(c.rect.right - c.rect.left, GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(c.rect.bottom - c.rect.top, kLine);
    EXPECT_EQ(c.hideCount, 0);
    text.text->ShowCaret(2, 0);
    c = headless::Caret();
    EXPECT_FALSE(c.grey);
    EXPECT_EQ(c.rect.right - c.rect.left, 2);
    EXPECT_EQ(c.rect.bottom - c.rect.top, kLine);
    text.text->Deactivate();
    EXPECT_EQ(headless::Caret().owner, nullptr);
    EXPECT_EQ(text.text->CaretKind(), 0);

    // Read mode: a caret inside a link goes to its start.
    text.text->SetCaret(9, 0);
    EXPECT_EQ(text.text->CaretPosition(), 6);
    owner.edit = 1;
    text.text->SetCaret(9, 0);
    EXPECT_EQ(text.text->CaretPosition(), 9);

    // The status line: the column of an unformatted line in edit mode,
    // nothing for other paragraphs.
    RunIdle();
    ASSERT_FALSE(shell.status.empty());
    EXPECT_EQ(shell.status.back(), "");
    Built table(screen, owner, kUnformattedParagraph);
    table.Put("abc\ndef");
    table.text->SetCaret(5, 0);
    RunIdle();
    EXPECT_EQ(shell.status.back(), "Column 1");
    table.text->SetCaret(7, 0);
    RunIdle();
    EXPECT_EQ(shell.status.back(), "Column 3");
    owner.edit = 0;
    shell.status.clear();
    table.text->SetCaret(5, 0);
    RunIdle();
    EXPECT_TRUE(shell.status.empty());
    SetShellServices(nullptr);
}

TEST_F(ScrObjTextTest, EditsBeforeAnIdleMomentRewrapOnce) {
    Built text(screen, owner);
    text.Put("a rather long paragraph that wraps");
    owner.width = 10 * kCell;
    text.text->LineCount();
    EXPECT_NE(text.Bytes().find('\r'), std::string::npos);
    const int before = owner.relayouts;
    for (int i = 0; i < 3; i++) text.text->StartIdleDraw();
    RunIdle();
    EXPECT_EQ(owner.relayouts - before, 1);
    RunIdle();
    EXPECT_EQ(owner.relayouts - before, 1);
}

TEST_F(ScrObjTextTest, TopPositionSurvivesAWidthChange) {
    Built text(screen, owner);
    std::string words;
    for (int i = 0; i < 40; i++) words += "word" + std::to_string(i) + " ";
    text.Put(words);
    owner.width = 20 * kCell;
    // The owner shows the text from its fourth line.
    struct Top : TestOwner {
        using TestOwner::TestOwner;
        int VisiblePart(int, int* y, int* first) override {
            *y = 0;
            *first = firstLine;
            return 1;
        }
        int firstLine = 3;
    } top(&screen);
    top.width = 20 * kCell;
    text.text->SetOwner(&top);
    const uint32_t startOfTop = text.text->LineStart(3);
    text.text->SaveTopPosition();
    top.width = 40 * kCell;
    text.text->Invalidate(kInvalidateWidth, 0, 0);
    text.text->RestoreTopPosition();
    ASSERT_EQ(top.requests.size(), 1u);
    EXPECT_EQ(top.requests[0].first, 25620);
    const int line = int(top.requests[0].second);
    EXPECT_LE(text.text->LineStart(line), startOfTop);
    EXPECT_GT(text.text->LineStart(line + 1), startOfTop);
    EXPECT_EQ(text.text->SavedTop(), -1);
    text.text->SetOwner(&owner);
}

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

std::vector<UINT> ItemIds(HMENU menu) {
    std::vector<UINT> ids;
    HMENU popup = GetSubMenu(menu, 0);
    for (int i = 0; popup && i < GetMenuItemCount(popup); i++)
        if (UINT id = GetMenuItemID(popup, i); id && id != UINT(-1)) ids.push_back(id);
    return ids;
}

TEST_F(ScrObjTextTest, ContextMenusByModeAndTheCompositeOfAnInlinePicture) {
    LoadMainResourceLibrary();
    Built text(screen, owner);
    text.Put("ab");
    auto* picture = new ScrObjPict(&screen);
    auto* data = new PictureData(40, 30);
    picture->SetPicture(data);
    data->Release();
    text.text->InsertInlineObject(picture, 3);
    text.Put(" cd");
    ASSERT_EQ(text.text->InlineObjectAt(2 * kCell + 5, 5), 0);

    owner.edit = 0;
    EXPECT_EQ(text.text->ContextMenu(2, 2, 0)->resourceId, 101);
    EXPECT_EQ(text.text->ContextMenu(2 * kCell + 5, 5, 0)->resourceId, 101);
    owner.edit = 1;
    EXPECT_EQ(text.text->ContextMenu(2, 2, 0)->resourceId, 102);
    MenuCfg* menu = text.text->ContextMenu(2 * kCell + 5, 5, 0);
    ASSERT_EQ(menu, &ScrObjText::CompositeMenu());
    EXPECT_EQ(text.text->ScrObjOwner::current, 0);
    MenuCfg m102(102), m127(127), m128(128);
    std::vector<UINT> expected = ItemIds(m102.Load());
    ASSERT_FALSE(expected.empty());
    for (UINT id : ItemIds(m128.Load())) expected.push_back(id);
    for (UINT id : ItemIds(m127.Load())) expected.push_back(id);
    EXPECT_EQ(ItemIds(menu->handle), expected);
    EXPECT_EQ(expected[expected.size() - 2], UINT(kCmdPictureTransparent));

    // Form templates and scripts have their own edit menus; mode 3 one for all.
    SetViewerModeHook([](ScrObjOwner*) { return 1; });
    EXPECT_EQ(text.text->ContextMenu(2, 2, 0)->resourceId, 110);
    SetViewerModeHook([](ScrObjOwner*) { return 3; });
    EXPECT_EQ(text.text->ContextMenu(2, 2, 0)->resourceId, 104);
    SetViewerModeHook(nullptr);
}

TEST_F(ScrObjTextTest, AStoredFieldLoadsThroughTheScreenListAndSavesBackEqual) {
    // Russian paragraphs, an inline picture and a block picture.
    Built first(screen, owner, kAlignJustified);
    first.Put("\xCF\xF0\xE0\xE2\xEE ").Link(12, "\xF1\xF2\xE0\xF2\xFC\xFF 5").Put(" \xE7\xE0\xEA\xEE\xED\xE0");
    auto* inline_ = new ScrObjPict(&screen);
    auto* data = new PictureData(16, 12);
    inline_->SetPicture(data);
    data->Release();
    first.text->InsertInlineObject(inline_, 3);
    auto* block = new ScrObjPict(&screen);
    data = new PictureData(300, 50);
    block->SetPicture(data);
    data->Release();
    block->SetFlags(2);
    screen.InsertObject(block, -1);
    Built last(screen, owner, kTitleParagraph | kAlignCentreText);
    last.Put("\xC3\xEB\xE0\xE2\xE0 1");

    // Without an open database every paragraph's save adds its separating
    // blank, so the field is stored once first; from then on a load and a
    // save give the same bytes.
    VirtualText first_;
    screen.Write(first_, nullptr);
    ScreenField stored_;
    first_.Seek(0);
    stored_.Read(first_);
    VirtualText stored;
    stored_.Write(stored, nullptr);

    ScreenField loaded;
    stored.Seek(0);
    loaded.Read(stored);
    ASSERT_EQ(loaded.Count(), 3u);
    EXPECT_NE(dynamic_cast<ScrObjText*>(loaded.ObjectAt(0)), nullptr);
    EXPECT_NE(dynamic_cast<ScrObjPict*>(loaded.ObjectAt(1)), nullptr);
    auto* para = dynamic_cast<ScrObjText*>(loaded.ObjectAt(0));
    ASSERT_NE(para, nullptr);
    ASSERT_EQ(para->Count(), 1u);
    EXPECT_NE(dynamic_cast<ScrObjPict*>(para->DocObjOwner::ObjectAt(0)), nullptr);
    EXPECT_EQ(dynamic_cast<ScrObjPict*>(loaded.ObjectAt(1))->Format(), 2);

    auto all = [](VirtualText& s) {
        std::string out(s.Size(), '\0');
        s.Seek(0);
        if (!out.empty()) s.Read(out.data(), uint32_t(out.size()));
        return out;
    };
    // Each object saves back as it was stored; the paragraphs' texts too
    // but for the separating blank that every save adds while no database
    // is open.
    for (uint32_t i = 0; i < 3; i++) {
        VirtualText o1, t1, o2, t2;
        screen.ObjectAt(i)->Save(o1, t1);
        loaded.ObjectAt(i)->Save(o2, t2);
        if (i == 1) {
            EXPECT_TRUE(all(o1) == all(o2)) << "picture " << i;
        } else {
            std::string a = all(t2), b = all(t1);
            while (!a.empty() && a.back() == ' ') a.pop_back();
            while (!b.empty() && b.back() == ' ') b.pop_back();
            EXPECT_EQ(a, b) << "paragraph " << i;
            EXPECT_EQ(all(o1).size(), all(o2).size()) << "paragraph " << i;
        }
    }
    loaded.DeleteAll();
}

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

TEST_F(ScrObjTextTest, TablesGetAReadOnlyStandInAndListsKeepTheirData) {
    // A field holding a paragraph, a table and a list opens instead of
    // failing with 615, and saves the two back unchanged.
    Built text(screen, owner);
    text.Put("\xD2\xE0\xE1\xEB\xE8\xF6\xE0");
    auto* table = screen.CreateObject(kDocObjTable);
    ASSERT_NE(dynamic_cast<ScrObjTableStandIn*>(table), nullptr);
    screen.InsertObject(table, -1);
    auto* list = screen.CreateObject(kDocObjList);
    ASSERT_NE(dynamic_cast<ScrObjList*>(list), nullptr);
    static_cast<DocObjList*>(list)->SetQuery(3, 0, 0);
    screen.InsertObject(list, -1);

    VirtualText stored;
    screen.Write(stored, nullptr);
    ScreenField loaded;
    stored.Seek(0);
    loaded.Read(stored);
    ASSERT_EQ(loaded.Count(), 3u);
    auto* shownTable = dynamic_cast<ScrObjTableStandIn*>(loaded.ObjectAt(1));
    auto* shownList = dynamic_cast<ScrObjList*>(loaded.ObjectAt(2));
    ASSERT_NE(shownTable, nullptr);
    ASSERT_NE(shownList, nullptr);
    EXPECT_EQ(shownList->Area(), 3);
    for (uint32_t i = 1; i < 3; i++) {
        VirtualText o1, t1, o2, t2;
        screen.ObjectAt(i)->Save(o1, t1);
        loaded.ObjectAt(i)->Save(o2, t2);
        EXPECT_EQ(o1.Size(), o2.Size());
        std::string a(o1.Size(), '\0'), b(o2.Size(), '\0');
        o1.Seek(0);
        o2.Seek(0);
        if (!a.empty()) o1.Read(a.data(), uint32_t(a.size()));
        if (!b.empty()) o2.Read(b.data(), uint32_t(b.size()));
        EXPECT_TRUE(a == b) << "object " << i;
    }
    // No caret, no command; its lines are its plain text.
    EXPECT_EQ(shownTable->CanPlaceCaretAt(0, 0), 0);
    EXPECT_EQ(shownTable->Command(2703), 0);
    EXPECT_GE(shownTable->LineCount(), 1);
    EXPECT_EQ(shownTable->LinesHeight(0, -1, -1, nullptr, 1), shownTable->LineCount() * FontMetrics().unformattedHeight);
    loaded.DeleteAll();
}

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

TEST_F(ScrObjTextTest, MergeNextJoinsFollowingTextAndCaretLineTests) {
    // Mode 0: joined at a line end, the second paragraph's link comes along.
    Built a(screen, owner);
    a.Put("one");
    Built b(screen, owner);
    b.Put("two ").Link(8, "go");
    EXPECT_EQ(a.text->MergeNext(0, nullptr), 4);
    EXPECT_EQ(a.Bytes(), std::string("one\ntwo \0go\1", 12));
    ASSERT_EQ(a.text->Markers().Count(), 1u);
    const DocMarker moved = a.text->Markers()[0];
    EXPECT_EQ(int(moved.value), 8);
    EXPECT_EQ(screen.Count(), 1u);
    // The last object merges nothing; another format with mode 3 only drops
    // a trailing line end.
    EXPECT_EQ(a.text->MergeNext(0, nullptr), 0);
    a.Put("\n");
    Built title(screen, owner, kTitleParagraph | kAlignCentreText);
    title.Put("T");
    EXPECT_EQ(a.text->MergeNext(3, nullptr), 0);
    EXPECT_EQ(a.Bytes().back(), '\1');
    EXPECT_EQ(screen.Count(), 2u);
    // Mode 1 gives the next paragraph this one's format first.
    EXPECT_GT(a.text->MergeNext(1, nullptr), 0);
    EXPECT_EQ(screen.Count(), 1u);
    EXPECT_EQ(a.Bytes().back(), 'T');

    // The caret at an empty line boundary.
    Built lines(screen, owner);
    lines.Put("first line\n   \nthird");
    lines.text->caret = 12;  // on the blank line
    EXPECT_FALSE(lines.text->CaretInsideLine());
    lines.text->caret = 3;
    EXPECT_TRUE(lines.text->CaretInsideLine());
    int first = 0, last = 0;
    lines.text->caret = 17;
    lines.text->CaretRange(&first, &last);
    EXPECT_EQ(first, 16);
    EXPECT_EQ(last, 21);
}

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

TEST_F(ScrObjTextTest, MergeNextAcrossFormatsAndPictures) {
    struct Case {
        const char* name;
        int mode;
        int flags;        // the split's seam flags; -1 for none
        uint16_t format;  // of the following paragraph
        const char* next;
        int answer;
        const char* joined;
        const char* left;  // what stays of the following paragraph, null when deleted
    };
    const Case cases[] = {
        {"same format, mode 0", 0, -1, 0, "two", 4, "one\ntwo", nullptr},
        {"same format, mode 2 after a split", 2, 1, 0, "two", 4, "one\ntwo", nullptr},
        {"same format, mode 2 without a split", 2, -1, 0, "two", 4, "onetwo", nullptr},
        {"same format, mode 3 after a split", 3, 1, 0, "two", 4, "one\ntwo", nullptr},
        {"title, mode 2: its first line", 2, -1, kTitleParagraph, "two\nthree", 4, "onetwo", "three"},
        {"title, mode 2 after a split", 2, 1, kTitleParagraph, "two\nthree", 4, "one\ntwo", "three"},
        {"title, mode 2: one line", 2, -1, kTitleParagraph, "two", 4, "onetwo", nullptr},
        {"title, mode 2: an empty first line", 2, -1, kTitleParagraph, "\nthree", 4, "one", "three"},
        {"title, mode 0", 0, -1, kTitleParagraph, "two", 0, "one", "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built a(screen, owner);
        a.Put("one");
        Built b(screen, owner, c.format);
        b.Put(c.next);
        int flags = c.flags;
        EXPECT_EQ(a.text->MergeNext(c.mode, c.flags < 0 ? nullptr : &flags), c.answer);
        EXPECT_EQ(a.Bytes(), c.joined);
        if (c.left) {
            ASSERT_EQ(screen.Count(), 2u);
            EXPECT_EQ(BytesOf(screen.ObjectAt(1)), c.left);
            EXPECT_EQ(static_cast<DocObjText*>(screen.ObjectAt(1))->Style(), c.format);
        } else {
            EXPECT_EQ(screen.Count(), 1u);
        }
        screen.DeleteAll();
    }

    // A link in the first line moves with it; the rest keeps its own.
    Built a(screen, owner);
    a.Put("one ");
    Built b(screen, owner, kTitleParagraph);
    b.Link(5, "go").Put("\n").Link(6, "stay");
    EXPECT_EQ(a.text->MergeNext(2, nullptr), 5);
    EXPECT_EQ(a.Bytes(), std::string("one \0go\1", 8));
    ASSERT_EQ(a.text->Markers().Count(), 1u);
    EXPECT_EQ(int(a.text->Markers()[0].value), 5);
    auto* rest = static_cast<ScrObjText*>(static_cast<DocObjText*>(screen.ObjectAt(1)));
    EXPECT_EQ(BytesOf(rest), std::string("\0stay\1", 6));
    ASSERT_EQ(rest->Markers().Count(), 1u);
    EXPECT_EQ(int(rest->Markers()[0].value), 6);
    screen.DeleteAll();

    // Mode 8: a following picture becomes an inline object at the end;
    // other modes leave it.
    Built p(screen, owner);
    p.Put("ab");
    auto* picture = new ScrObjPict(&screen);
    auto* data = new PictureData(30, 20);
    picture->SetPicture(data);
    data->Release();
    screen.InsertObject(picture, -1);
    EXPECT_EQ(p.text->MergeNext(0, nullptr), 0);
    EXPECT_EQ(p.text->MergeNext(2, nullptr), 0);
    EXPECT_EQ(screen.Count(), 2u);
    EXPECT_EQ(p.text->MergeNext(8, nullptr), 3);
    EXPECT_EQ(screen.Count(), 1u);
    EXPECT_EQ(p.Bytes(), std::string("ab\0", 3));
    ASSERT_EQ(p.text->Count(), 1u);
    auto* inlined = dynamic_cast<ScrObjPict*>(p.text->DocObjOwner::ObjectAt(0));
    ASSERT_NE(inlined, nullptr);
    EXPECT_EQ(inlined->Picture(), data);
    EXPECT_EQ(inlined->ScreenObj::owner, static_cast<ScrObjOwner*>(p.text));
    EXPECT_EQ(p.text->MergeNext(8, nullptr), 0);
}

// An owner that keeps one selection stretch in the text and moves it as
// the text asks.
class SelectionOwner : public TestOwner {
public:
    using TestOwner::TestOwner;
    void ShiftSelection(ScreenObj*, int position, int delta) override {
        if (from >= position) from += delta;
        if (to >= position) to += delta;
    }
    int from = 0, to = 0;
};

TEST_F(ScrObjTextTest, RemovingLinksMovesTheSelectionWithTheText) {
    SelectionOwner view(&screen);
    Built text(screen, owner);
    text.text->SetOwner(&view);
    text.Put("ab").Link(3, "cd").Put("ef ").Link(4, "gh").Put(" ij");
    // "ef" selected: positions 7 to 9 before, 5 to 7 after.
    view.from = 7;
    view.to = 9;
    EXPECT_EQ(text.text->RemoveLinksInRange(1, 6, 0), 1);
    EXPECT_EQ(text.Bytes(), std::string("abcdef \0gh\1 ij", 14));
    EXPECT_EQ(view.from, 5);
    EXPECT_EQ(view.to, 7);
    // A selection before the removed run stays.
    view.from = 1;
    view.to = 3;
    EXPECT_EQ(text.text->RemoveLinksInRange(9, 10, 0), 1);
    EXPECT_EQ(text.Bytes(), "abcdef gh ij");
    EXPECT_EQ(view.from, 1);
    EXPECT_EQ(view.to, 3);
    // Notes only with the flag.
    Built noted(screen, owner);
    noted.text->SetOwner(&view);
    noted.Put("a").Note(9, "n").Link(2, "l");
    EXPECT_EQ(noted.text->RemoveLinksInRange(1, kEndPosition, 1), 1);
    EXPECT_EQ(noted.Bytes(), std::string("an\0l\1", 5));
    text.text->SetOwner(&owner);
    noted.text->SetOwner(&owner);
}

// Progress as the search reports it.
class Heard : public DataBaseYield {
public:
    void Progress(uint32_t, uint32_t done, uint32_t) override { calls.push_back(done); }
    std::vector<uint32_t> calls;
};

TEST_F(ScrObjTextTest, SplitAtBlankLineCutsOutsideRunsOnly) {
    Built text(screen, owner);
    const std::string head(250, 'x');
    text.Put(head + "\n").Link(2, "a\n \nb").Put("\n  \nrest\n\nmore");
    Heard heard;
    ScrObjText* second = text.text->SplitAtBlankLine(1, &heard);
    ASSERT_NE(second, nullptr);
    // The blank line inside the link is passed over; one line end goes.
    EXPECT_EQ(text.Bytes(), head + "\n" + std::string("\0a\n \nb\1", 7));
    EXPECT_EQ(BytesOf(second), "  \nrest\n\nmore");
    EXPECT_EQ(second->ScreenText::owner, static_cast<ScrObjOwner*>(&owner));
    EXPECT_EQ(screen.Count(), 2u);
    EXPECT_EQ(heard.calls, (std::vector<uint32_t>{100, 200}));
    // From a position past the first blank line: the next one.
    ScrObjText* third = second->SplitAtBlankLine(6, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(BytesOf(second), "  \nrest");
    EXPECT_EQ(BytesOf(third), "\nmore");
    // No blank line left.
    EXPECT_EQ(third->SplitAtBlankLine(1, nullptr), nullptr);
    EXPECT_EQ(screen.Count(), 3u);
}

TEST_F(ScrObjTextTest, HorizontalExtentWalksTheStartLineAsPainted) {
    // TABs expand from the line's start, also after a link.
    Built tabbed(screen, owner);
    tabbed.Put("ab").Link(3, "cd").Put("\tef");
    int left = 0, right = 0;
    tabbed.text->HorizontalExtent(8, 9, &left, &right);
    EXPECT_EQ(left, 64);
    EXPECT_EQ(right, 64 + kCell);
    // Centred: the line's shift comes first.
    Built centred(screen, owner, kAlignCentreText);
    centred.Put("abcd");
    centred.text->HorizontalExtent(1, 5, &left, &right);
    const int shift = (owner.width - 24 - 4 * kCell) / 2;
    EXPECT_EQ(left, shift);
    EXPECT_EQ(right, shift + 4 * kCell);
    // An end on a later line is not met; positions past the text clamp.
    Built lines(screen, owner);
    lines.Put("ab\ncd");
    lines.text->HorizontalExtent(2, 5, &left, &right);
    EXPECT_EQ(left, kCell);
    EXPECT_EQ(right, 0);
    lines.text->HorizontalExtent(40, 50, &left, &right);
    EXPECT_EQ(left, 2 * kCell);
    EXPECT_EQ(right, 2 * kCell);
    // Justified: the blanks of a wrapped line take the surplus.
    Built justified(screen, owner, kAlignJustified);
    owner.width = 24 + 10 * kCell;
    justified.Put("aa bb cc dd");
    ASSERT_GT(justified.text->LineCount(), 1);
    justified.text->HorizontalExtent(7, 9, &left, &right);
    EXPECT_GT(left, 6 * kCell);
    EXPECT_EQ(right - left, 2 * kCell);
}

TEST_F(ScrObjTextTest, FontAttributesOverARange) {
    Built text(screen, owner);
    text.Put("plain bold tail");
    FontRecord bold{};
    bold.attributes = 1;
    int from = 7, to = 11;
    EXPECT_EQ(text.text->FontAttrState(from, to, bold, 1), 1);
    EXPECT_EQ(text.text->UsesDefaultFontAttrs(from, to), 1);
    text.text->ApplyFontAttrs(bold, &from, &to, 1);
    EXPECT_EQ(text.text->Markers().Count(), 1u);
    // The range now covers the new run, its bytes included.
    EXPECT_EQ(text.Bytes().substr(size_t(from - 1), size_t(to - from)), std::string("\0bold\1", 6));
    EXPECT_EQ(text.text->FontAttrState(from, to, bold, 1), 3);
    EXPECT_EQ(text.text->FontAttrState(1, 4, bold, 1), 1);
    EXPECT_EQ(text.text->UsesDefaultFontAttrs(from, to), 0);
    EXPECT_EQ(text.text->UsesDefaultFontAttrs(1, 4), 1);
    FontRecord italic{};
    italic.attributes = 2;
    EXPECT_EQ(text.text->FontAttrState(from, to, italic, 2), 1);
    int all = 1, end = kEndPosition;
    text.text->ClearFontAttrs(&all, &end);
    EXPECT_EQ(text.Bytes(), "plain bold tail");
    EXPECT_EQ(text.text->UsesDefaultFontAttrs(1, kEndPosition), 1);
    // Only line ends: nothing that can carry attributes.
    Built empty(screen, owner);
    empty.Put("\n");
    EXPECT_EQ(empty.text->FontAttrState(1, kEndPosition, bold, 1), 0);
}

TEST_F(ScrObjTextTest, CaretAndTopGoToAnAddressOfTheFieldText) {
    Built first(screen, owner);
    first.Put("first para");
    Built text(screen, owner);
    text.Put("one\ntwo three\nfour");
    const int64_t start = text.text->Text().Start();
    ASSERT_GT(start, 0);
    // Inside: the caret moves there and the hard line's address comes back.
    EXPECT_EQ(text.text->CaretToAddress(start + 6), start + 4);
    EXPECT_EQ(text.text->CaretPosition(), 7);
    EXPECT_EQ(text.text->CaretToAddress(start + 1), start);
    EXPECT_EQ(text.text->CaretToAddress(start - 1), -1);
    EXPECT_EQ(text.text->CaretToAddress(start + 40), -1);
    // The top goes to the line after the line end before the address.
    EXPECT_EQ(text.text->TopToAddress(start + 10), 6);
    EXPECT_EQ(text.text->SavedTop(), 5);
    EXPECT_EQ(text.text->TopToAddress(start + 2), 2);
    EXPECT_EQ(text.text->SavedTop(), 1);
    EXPECT_EQ(text.text->TopToAddress(start + 40), 0);
}

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

TEST_F(ScrObjTextTest, InlineObjectsSelectInTheTextsPositions) {
    Built text(screen, owner);
    text.Put("ab");
    EXPECT_EQ(text.text->AnnounceClipboard(), 1);
    auto* box = new InlineBox(20, 10);
    text.text->InsertInlineObject(box, 3);
    text.Put("cd");
    // The box's before and after are the text's positions around its byte.
    text.text->StartSelection(1, 2, box, 0);
    EXPECT_EQ(owner.started, (std::pair<int, int>{3, 4}));
    EXPECT_EQ(text.text->ObjectLeft(box), 2 * kCell);
    // Its top in the view: the text's own top and its place in the text.
    struct Placed : TestOwner {
        using TestOwner::TestOwner;
        int ObjectTop(ScreenObj*, int) override { return 100; }
    } placed(&screen);
    text.text->SetOwner(&placed);
    EXPECT_EQ(text.text->ObjectTop(box, 0), 100 + text.text->Objects()[0].y);
    text.text->SetOwner(&owner);
    Built empty(screen, owner);
    EXPECT_EQ(empty.text->AnnounceClipboard(), 0);

    // A click on the box makes it current; one on the text takes it back.
    struct Box : InlineBox {
        using InlineBox::InlineBox;
        int PlaceCaretAt(int x, int y) override {
            placed = {x, y};
            return 1;
        }
        std::pair<int, int> placed{-1, -1};
    };
    Built boxed(screen, owner);
    boxed.Put("ab");
    auto* clicked = new Box(20, 10);
    boxed.text->InsertInlineObject(clicked, 3);
    boxed.Put("cd");
    owner.edit = 1;
    boxed.text->LayOut();
    const ObjData d = boxed.text->Objects()[0];
    EXPECT_EQ(boxed.text->PlaceCaretAt(d.x + 5, d.y + 3), 1);
    EXPECT_EQ(boxed.text->ScrObjOwner::current, 0);
    EXPECT_EQ(clicked->active, 1);
    EXPECT_EQ(clicked->placed, (std::pair<int, int>{5, 3}));
    boxed.text->PlaceCaretAt(2 * kCell + 20 + kCell + 1, 2);
    EXPECT_EQ(boxed.text->ScrObjOwner::current, -1);
    EXPECT_EQ(clicked->active, 0);
    EXPECT_EQ(boxed.text->CaretPosition(), 5);
    boxed.text->HideCaret();
}

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

TEST_F(ScrObjTextTest, AnInlinePictureRedrawsItsPlaceAndCopiesItself) {
    // The text stands 100 pixels down the view.
    struct Placed : TestOwner {
        using TestOwner::TestOwner;
        int ObjectTop(ScreenObj*, int) override { return 100; }
    } view(&screen);
    Built text(screen, view);
    text.Put("ab");
    auto* picture = new ScrObjPict(&screen);
    auto* data = new PictureData(30, 12);
    picture->SetPicture(data);
    data->Release();
    text.text->InsertInlineObject(picture, 3);
    text.Put(" cd");
    text.text->LayOut();
    const ObjData d = text.text->Objects()[0];
    const RECT place{d.x, 100 + d.y, d.x + 30, 100 + d.y + d.height};
    auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    // Decoded at an idle moment, then drawn where it stands.
    view.invalidated.clear();
    picture->IdleStep();
    EXPECT_TRUE(picture->HasDecoded());
    ASSERT_EQ(view.invalidated.size(), 1u);
    EXPECT_TRUE(same(view.invalidated[0], place));
    // Its caret frame too.
    view.edit = 1;
    view.invalidated.clear();
    picture->ShowCaret(1, 0);
    ASSERT_EQ(view.invalidated.size(), 1u);
    EXPECT_TRUE(same(view.invalidated[0], place));
    text.text->SetOwner(&owner);

    // A copy of just the picture is a picture, not a paragraph around it.
    const uint32_t before = screen.Count();
    auto* copy = dynamic_cast<ScrObjPict*>(text.text->CopyRange(3, 4, &screen, -1, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Picture(), data);
    EXPECT_EQ(screen.Count(), before + 1);
    // With the text beside it, a paragraph.
    EXPECT_NE(dynamic_cast<ScrObjText*>(text.text->CopyRange(2, 4, &screen, -1, 0)), nullptr);
}

}  // namespace
}  // namespace viewer_test
