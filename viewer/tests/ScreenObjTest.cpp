// The base behaviour of screen objects and owners: the slots a subclass
// leaves alone, making objects current, the owner's state record and
// creation by type code.
#include "ViewerFixture.h"
#include "core/VirtualText.h"
#include "testsupport/RaisedBy.h"

namespace viewer_test {
namespace {

class ScreenObjTest : public ViewerTest {};

class Plain : public ScreenObj {
public:
    void KeyDown(int* key) override { keys.push_back(*key); }
    std::vector<int> keys;
};

TEST_F(ScreenObjTest, BaseSlots) {
    Plain o;
    int next = -1;
    EXPECT_EQ(o.LinesHeight(0, -1, -1, &next, 1), 0);
    EXPECT_EQ(o.LineAtY(0), 0);
    EXPECT_EQ(o.LineAtY(37), 1);
    EXPECT_EQ(o.AreaKindAt(1, 1), kStyleNormal);
    EXPECT_EQ(o.ClampLine(9), 9);
    struct Move {
        int position, up, moved, after;
    };
    for (const Move& m : {Move{5, 1, 1, 0}, Move{0, 1, 0, 0}, Move{5, 0, 1, kEndPosition},
                          Move{kEndPosition, 0, 0, kEndPosition}}) {
        int position = m.position;
        EXPECT_EQ(o.MoveLine(&position, m.up, 0), m.moved) << m.position << " " << m.up;
        EXPECT_EQ(position, m.after);
    }
    int ch = 'x';
    o.Char(&ch);
    EXPECT_EQ(o.keys, std::vector<int>{'x'});
    int start = 3;
    EXPECT_EQ(o.PrintPart(nullptr, &start, 0, 0, nullptr, 1), 0);
    EXPECT_EQ(start, -1);
    int from = 0, to = 0;
    o.ParagraphRange(&from, &to, -1);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 1);
    EXPECT_EQ(o.PrevPosition(4), 3);
    EXPECT_EQ(o.IsCollapsed(nullptr), 1);
    EXPECT_EQ(o.PositionCount(), 0);
    // A text's positions are its document object's.
    Para p(field);
    p.Text("abc");
    EXPECT_EQ(p.text->PositionCount(), 4);
    EXPECT_EQ(p.text->FormatCommandMask(), 0xC003);
}

TEST_F(ScreenObjTest, CurrentObjectAndStateRecord) {
    Para a(field), b(field);
    a.Text("x ").Link(1, "one");
    b.Text("y ").Link(2, "two");
    TestOwner& owner = *a.owner;
    b.text->SetOwner(&owner);
    owner.SetCurrent(0);
    EXPECT_EQ(a.text->active, 1);
    a.text->SetCurrentLink(1);
    owner.SetCurrent(1);
    EXPECT_EQ(a.text->active, 0);
    EXPECT_EQ(a.text->CurrentLink(), 0);  // the old one loses its link
    EXPECT_EQ(b.text->active, 1);

    b.text->SetCurrentLink(1);
    VirtualText record;
    owner.SaveState(record);
    EXPECT_EQ(record.Size(), 2u * 2 + 2u * 2 + 2u);  // counts, index and type code, the link
    b.text->SetCurrentLink(0);
    record.Seek(0);
    owner.LoadState(record);
    EXPECT_EQ(b.text->CurrentLink(), 1);
    // Written for another number of objects: nothing changes.
    b.text->SetCurrentLink(0);
    Para c(field);
    record.Seek(0);
    owner.LoadState(record);
    EXPECT_EQ(b.text->CurrentLink(), 0);
}

DocObject* MakeBox(DocObjOwner*) { return new InlineBox(1, 1); }

TEST_F(ScreenObjTest, CreatorMakesObjectsByTypeCode) {
    constexpr uint16_t kUnregistered = 200;  // no screen object is made for it
    ScrObjCreator creator(&field);
    EXPECT_EQ(CodeOf([&] { creator.CreateObject(kUnregistered); }), 615);
    DocObjectRegistry node(kUnregistered, MakeBox, DocObjectRegistry::ScreenList());
    std::unique_ptr<DocObject> made(creator.CreateObject(kUnregistered));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(ScreenFace(made.get()), nullptr);
}

}  // namespace
}  // namespace viewer_test
