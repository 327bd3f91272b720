// DocObjText: the rules for saving paragraphs, object markers, and font runs with their attributes.
#include <string>

#include "DocModelFixture.h"
#include "core/ByteOrder.h"

namespace docmodel_test {
namespace {

// Taking a list of numbers lets marker bytes of value 0 sit inside the string; a plain literal
// would end at the first one.
std::string TextBytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += char(b);
    return out;
}

class DocObjTextTest : public DocModelTest {
protected:
    // Saves p; answers the text it appended, and in *markers the stored
    // marker count, or the error code when saving failed.
    static std::string SaveText(DocObjText& p, uint32_t* markers, int32_t* error) {
        // Both streams start empty, so the paragraph's record lies at offset 0 and the text stream
        // holds nothing but its bytes. The record's head is a 2-byte style, a 4-byte text length
        // and a 2-byte marker count.
        VirtualText objects, text;
        *error = CodeOf([&] { p.Save(objects, text); });
        // After a failed save there is no complete record to read, so *markers keeps the caller's
        // value.
        if (*error) return {};
        uint8_t head[8];
        objects.Seek(0);
        objects.Read(head, 8, MustFill::Yes);
        EXPECT_EQ(byte_order::Get32(head + 2), text.Size());  // the stored length
        *markers = byte_order::Get16(head + 6);
        return All(text);
    }
};

// It gives no more than a type code, which is enough for marker bookkeeping; the tests here never
// save it.
class NoObject : public DocObject {
public:
    uint16_t TypeCode() const override { return 0x78; }
};

// In the marked cases byte 0 opens a run, byte 1 closes it, and one marker describes it. With the
// font switch off, a 0 b 1 . is stored as "ab.": both mark bytes and the marker go together, since
// a byte without its marker would shift the pairing of later ones. A final CR already becomes a
// blank, so no second blank is added.
TEST_F(DocObjTextTest, SaveRules) {
    enum Setup { kPlain, kNoDatabase, kTemporary, kObjectRef, kBoldSwitchOff, kBoldSwitchOn, kNote };
    struct Case {
        const char* what;
        std::string bytes;
        Setup setup;
        std::string stored;  // appended to the text stream
        uint32_t markers;    // stored marker count
        int32_t error;
    } cases[] = {
        {"final letter gets one blank", "law", kPlain, "law ", 0, 0},
        {"final stop gets none", "law.", kPlain, "law.", 0, 0},
        {"no database: a blank after any other byte", "law.", kNoDatabase, "law. ", 0, 0},
        {"no database: a final blank gets none, so saves do not grow it", "law. ", kNoDatabase, "law. ", 0, 0},
        {"empty paragraph", "", kPlain, "", 0, 0},
        {"CR stored as a blank", TextBytes({'a', 13, 'b', 13}), kPlain, "a b ", 0, 0},
        {"temporary mark", TextBytes({0, 'x', 1, '.'}), kTemporary, "", 0, kErrTemporaryMark},
        {"temporary object mark", TextBytes({0, 'x', 1, '.'}), kObjectRef, "", 0, kErrTemporaryMark},
        {"bold run, switch off", TextBytes({'a', 0, 'b', 1, '.'}), kBoldSwitchOff, "ab.", 0, 0},
        {"bold run, switch on", TextBytes({'a', 0, 'b', 1, '.'}), kBoldSwitchOn, TextBytes({'a', 0, 'b', 1, '.'}), 1, 0},
        {"note: bytes stay, marker goes", TextBytes({4, 'n', 5, '.'}), kNote, TextBytes({4, 'n', 5, '.'}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocTextField field(kText);
        DocObjText* p = Paragraph(field, c.bytes);
        SetFontAttrsEnabled(c.setup != kBoldSwitchOff);
        // The paragraph was built while the database was still set; only the save runs without
        // one. The pointer is put back at the end of each pass, because the next case needs the
        // word rules again.
        if (c.setup == kNoDatabase) SetAppDataBase(nullptr);
        const uint8_t kind = c.setup == kTemporary ? kMarkTemporary
                             : c.setup == kObjectRef ? kMarkObjectRef
                             : c.setup == kNote      ? kMarkNote
                                                     : kMarkFont;
        // A marker may be added only where the bytes contain a mark for it. Its value 0 is the
        // index of the one font record grown below.
        if (c.setup != kPlain && c.setup != kNoDatabase) {
            p->Markers().Grow(1);
            p->Markers()[0] = DocMarker{kind, 0};
            p->Fonts().Grow(1);
        }
        uint32_t markers = 0;
        int32_t error = 0;
        EXPECT_EQ(SaveText(*p, &markers, &error), c.stored);
        EXPECT_EQ(error, c.error);
        if (!c.error) {
            EXPECT_EQ(markers, c.markers);
        }
        SetAppDataBase(database.get());
    }
}

TEST_F(DocObjTextTest, ObjectMarkers) {
    DocTextField field(kText);
    DocObjText* p = Paragraph(field, "xyz");
    auto* first = new NoObject;
    auto* last = new NoObject;
    p->InsertObjectMarker(last, -1, 1, 0);
    EXPECT_EQ(Bytes(p->Text()), TextBytes({'x', 'y', 'z', 0}));
    p->Text().Seek(3);
    // A null text writes the single opening byte and no closing one. The cursor stood at 3, ahead
    // of the object's byte, so the link must become marker 0 and push the object's marker to 1;
    // markers match their bytes by order alone.
    p->AppendMarkedText(kMarkLink, 5, nullptr);  // ahead of the object's byte
    EXPECT_EQ(Bytes(p->Text()), TextBytes({'x', 'y', 'z', 0, 0}));
    EXPECT_EQ(uint32_t(p->Markers()[0].kind), uint32_t(kMarkLink));
    // Inserting at text position 1 puts this object ahead of both existing marks. The markers now
    // run object, link, object, so object 1 has marker index 2 and its byte is at position 5.
    p->InsertObjectMarker(first, 1, 0, 3);
    EXPECT_EQ(Bytes(p->Text()), TextBytes({'x', 0, 'y', 'z', 0, 0}));
    ASSERT_EQ(p->Count(), 2u);
    EXPECT_EQ(p->ObjectAt(0), first);
    EXPECT_EQ(p->ObjectAt(1), last);
    EXPECT_EQ(p->MarkerIndex(1), 2);
    EXPECT_EQ(p->MarkerPosition(1), 5);
    EXPECT_EQ(p->CountObjectMarkers(3), 2u);

    // The argument counts objects, not markers: 2 would be a valid marker index, but with two
    // objects it is out of range, answers -1 and changes nothing.
    EXPECT_EQ(p->RemoveObjectMarker(2), -1);
    EXPECT_EQ(p->Count(), 2u);
    EXPECT_EQ(p->RemoveObjectMarker(0), 0);
    EXPECT_EQ(Bytes(p->Text()), TextBytes({'x', 'y', 'z', 0, 0}));
    EXPECT_EQ(p->ObjectAt(0), last);
    EXPECT_EQ(p->Markers().Count(), 2u);

    // Temporary runs go with their bytes; the run's text stays.
    DocObjText* q = Paragraph(field, "a");
    q->AppendMarkedText(kMarkTemporary, 0, "run");
    q->Text().Write("b", 1);
    // The text was a 0 r u n 1 b. Both mark bytes and the marker go, leaving five letters, so the
    // second call finds nothing and answers 0.
    EXPECT_EQ(q->DropMarks(3), 2);
    EXPECT_EQ(q->DropMarks(1), 0);
    EXPECT_EQ(Bytes(q->Text()), "arunb");
    EXPECT_EQ(q->Markers().Count(), 0u);
}

TEST_F(DocObjTextTest, FontRunsAndAttributes) {
    DocTextField field(kText);
    DocObjText* p = Paragraph(field, "a");
    p->Fonts().Grow(1);
    p->Fonts()[0] = FontRecord{3, 1, 2, 3};
    p->AppendMarkedText(kMarkFont, 0, "bold");
    uint32_t index = 0, start = 0, end = 0;
    FontRecord font;
    // The run's limits are the positions of its mark bytes: 0 at offset 1, "bold" at 2 to 5, 1 at
    // offset 6. The index carries the search forward, so it must start at 0 and be passed on
    // unchanged.
    ASSERT_EQ(p->NextFontRun(&index, &start, &end, &font), 1);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 6u);
    EXPECT_EQ(font.attributes, 3);
    EXPECT_EQ(p->NextFontRun(&index, &start, &end, &font), 0);
    RtfColorTable colors;
    p->CollectColors(colors);
    EXPECT_EQ(colors.colors, std::vector<uint32_t>{0x030201});

    FontRecord a{1, 0, 0, 0}, b{2, 9, 9, 9};
    // Only bit 2 is taken from b, so 1 becomes 3 and bit 1 stays as it was. Comparing under 2 then
    // finds both alike, and under 1 finds them different.
    FontAttr::Set(a, b, 2);  // italic taken over
    EXPECT_EQ(a.attributes, 3);
    EXPECT_TRUE(FontAttr::IsSame(a, b, 2));
    EXPECT_FALSE(FontAttr::IsSame(a, b, 1));
    // The value 5 selects the colour, not a mix of attribute bits. Red now matches, yet comparing
    // under 0, which looks at the whole record, still finds a difference.
    FontAttr::Set(a, b, 5);
    EXPECT_EQ(a.red, 9);
    EXPECT_FALSE(FontAttr::IsSame(a, b, 0));
    // Without the shell's font settings a style's font is regular and black.
    FontRecord style{0xF, 1, 1, 1};
    FontAttr::FromStyle(style, 0x4000);
    EXPECT_TRUE(FontAttr::IsSame(style, FontRecord{}, 0));
    EXPECT_TRUE(FontAttrsEnabled());
}

}  // namespace
}  // namespace docmodel_test
