// DocTextField: paragraphs and marks through a save and a read, too many objects refused, unowned text dropped,
// stored forms, anchors found by their words, and the owner list.
#include <map>
#include <tuple>
#include <vector>

#include "DocModelFixture.h"
#include "core/ByteOrder.h"
#include "core/CompressText.h"
#include "database/documents/DocKinds.h"
#include "database/wordindex/SplitWords.h"
#include "docmodel/PositionAnchor.h"

namespace docmodel_test {
namespace {

// A small object type of the document list: it stores one u32.
constexpr uint16_t kTestObject = 0x77;

class TestObject : public DocObject {
public:
    uint16_t TypeCode() const override { return kTestObject; }
    void Save(Stream& objects, Stream&) override {
        uint8_t b[4];
        byte_order::Put32(b, value);
        objects.Write(b, 4);
    }
    void Load(Stream& objects, StringsUser*&) override {
        uint8_t b[4];
        objects.Read(b, 4, MustFill::Yes);
        value = byte_order::Get32(b);
    }
    uint32_t value = 0;
};

DocObjectRegistry testObjectType(kTestObject, [](DocObjOwner*) -> DocObject* { return new TestObject; },
                                 DocObjectRegistry::DocumentList());

std::string FieldBytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += char(b);
    return out;
}

// The stored form of a field, built by hand: field number, text, object part.
std::string StoredField(uint16_t number, const std::string& text, const std::string& objects) {
    VirtualText out, part;
    uint8_t b[4];
    byte_order::Put16(b, number);
    out.Write(b, 2);
    {
        CompressText packed(out);
        byte_order::Put32(b, uint32_t(text.size()));
        packed.Write(b, 4);
        packed.Write(text.data(), uint32_t(text.size()));
        packed.Finish();
    }
    {
        CompressText packed(part);
        packed.Write(objects.data(), uint32_t(objects.size()));
        packed.Finish();
    }
    byte_order::Put32(b, part.Size());
    out.Write(b, 4);
    part.Seek(0);
    part.CopyTo(out, part.Size());
    std::string bytes(out.Size(), '\0');
    out.Seek(0);
    out.Read(bytes.data(), out.Size(), MustFill::Yes);
    return bytes;
}

// A paragraph's stored data without markers: style 0, length, no markers.
std::string PlainParagraph(uint32_t length) {
    return FieldBytes({1, 0, 0, 0}) + FieldBytes({int(length & 0xFF), 0, 0, 0}) + FieldBytes({0, 0});
}

void ReadField(DocTextField& field, const std::string& stored) {
    VirtualText source;
    source.Write(stored.data(), uint32_t(stored.size()));
    source.Seek(0);
    field.Read(source);
}

using DocTextFieldTest = DocModelTest;

TEST_F(DocTextFieldTest, ParagraphsWithTheirMarksSurviveASaveAndARead) {
    Doc doc(database.get());
    doc.SetArea(kArea);
    auto* field = static_cast<DocTextField*>(doc.GetTextField(kText, 1));
    ASSERT_NE(field, nullptr);

    DocObjText* first = Paragraph(*field, "See ");
    first->AppendMarkedText(kMarkLink, 4711, "statute");
    first->Text().Write(" and ", 5);
    first->ContextMarks().Grow(1);
    first->ContextMarks()[0].document = 99;
    first->ContextMarks()[0].anchor.hashes[0] = WordHash("PLACE");
    first->AppendMarkedText(kMarkContext, 0, "there");
    first->Text().Write(".", 1);

    DocObjText* second = Paragraph(*field, "");
    second->Fonts().Grow(1);
    second->Fonts()[0] = FontRecord{1, 0x10, 0x20, 0x30};
    second->AppendMarkedText(kMarkFont, 0, "bold");
    const std::string note = FieldBytes({4}) + "note" + FieldBytes({5});
    second->Text().Write(note.data(), uint32_t(note.size()));
    second->Markers().Grow(1);
    second->Markers()[1] = DocMarker{kMarkNote, 5};
    auto* object = new TestObject;
    object->value = 0xCAFE;
    second->InsertObjectMarker(object, -1, 1, -2);

    const std::string firstText = Bytes(first->Text()), secondText = Bytes(second->Text());
    const uint32_t number = Save(doc);

    Doc read(database.get());
    read.Read(number);
    auto* back = static_cast<DocTextField*>(read.GetTextField(kText, 0));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(), 2u);
    EXPECT_FALSE(back->IsModified());
    auto* p1 = static_cast<DocObjText*>(back->ObjectAt(0));
    auto* p2 = static_cast<DocObjText*>(back->ObjectAt(1));
    EXPECT_EQ(Bytes(p1->Text()), firstText);
    // It ends in an object's marker byte: one blank follows.
    EXPECT_EQ(Bytes(p2->Text()), secondText + " ");
    ASSERT_EQ(p1->Markers().Count(), 2u);
    EXPECT_EQ(uint32_t(p1->Markers()[0].kind), kMarkLink);
    EXPECT_EQ(uint32_t(p1->Markers()[0].value), 4711u);
    EXPECT_EQ(p1->ContextMarks()[0].document, 99u);
    EXPECT_EQ(p1->ContextMarks()[0].anchor.hashes[0], WordHash("PLACE"));
    // The note's marker is not stored.
    ASSERT_EQ(p2->Markers().Count(), 2u);
    EXPECT_EQ(uint32_t(p2->Markers()[0].kind), kMarkFont);
    EXPECT_EQ(p2->Fonts()[0].red, 0x30);
    EXPECT_EQ(p2->Fonts()[0].attributes, 1);
    EXPECT_EQ(uint32_t(p2->Markers()[1].kind), kMarkObject);
    EXPECT_EQ(uint32_t(p2->Markers()[1].value), 0xFFFFFFFEu);
    ASSERT_EQ(p2->Count(), 1u);
    EXPECT_EQ(static_cast<TestObject*>(p2->ObjectAt(0))->value, 0xCAFEu);

    // Its words reach the word index.
    WordsPositions* words = WordsPositionsOf(database->GetVolume(0));
    ASSERT_NE(words, nullptr);
    read.IndexWords(database->GetVolume(0), 1, nullptr);
    std::map<std::string, std::vector<uint32_t>> posted;
    words->TakePostings(
        true,
        [](const char* word, const WordPosting* postings, uint32_t count, void* user) {
            auto& out = *static_cast<std::map<std::string, std::vector<uint32_t>>*>(user);
            for (uint32_t i = 0; i < count; ++i) out[word].push_back(postings[i].document);
        },
        &posted);
    for (const char* word : {"STATUTE", "THERE", "BOLD", "NOTE"}) {
        EXPECT_EQ(posted[word], std::vector<uint32_t>{number}) << word;
    }

    // A search document reads the same record as a search text field whose
    // words are those SplitWords gives for the text.
    FindDoc search(database.get());
    search.Read(number);
    auto* found = dynamic_cast<FindDocTextField*>(search.FindField(kTextFieldType, kText));
    ASSERT_NE(found, nullptr);
    using Word = std::tuple<std::string, int32_t, int, uint32_t>;
    auto collect = [](char* word, int32_t position, int kind, uint32_t n, void* user) {
        static_cast<std::vector<Word>*>(user)->emplace_back(word, position, kind, n);
    };
    EXPECT_EQ(All(found->Text()), firstText + secondText + " ");
    const std::string plain = "Law 12.5 of 12.05.1999, art. 7-bis;\n 19990512 the-\n  end";
    found->Text().Clear();
    found->Text().Write(plain.data(), uint32_t(plain.size()));
    std::vector<Word> fromField, fromSplit;
    uint32_t counter = 0;
    found->ForEachWord(collect, CurrentLanguageInfo(), 0, &counter, 0, &fromField);
    counter = 0;
    SplitWords(plain.c_str(), collect, CurrentLanguageInfo(), 0, &counter, 0, &fromSplit);
    EXPECT_EQ(fromField, fromSplit);
    EXPECT_GT(fromSplit.size(), 6u);
}

// The stored object count has 16 bits: a field with more objects than it
// holds is refused rather than stored with a count that reads back short.
TEST_F(DocTextFieldTest, MoreObjectsThanTheStoredCountHoldsAreRefused) {
    struct Crowded : DocTextField {
        using DocTextField::DocTextField;
        // All at once: one by one the growth is slow under the sanitizer.
        void Crowd(uint32_t n) {
            const uint32_t from = objects.Grow(n) - n;
            for (uint32_t i = from; i < objects.Count(); i++) objects[i] = new TestObject;
        }
    } field(kText);
    field.Crowd(0xFFFF);
    VirtualText stored;
    EXPECT_NO_THROW(field.Write(stored, nullptr));
    field.Crowd(1);
    stored.Clear();
    EXPECT_EQ(RaisedBy([&] { field.Write(stored, nullptr); }).code, kErrTooLarge);
}

TEST_F(DocTextFieldTest, TextNoObjectOwnsIsDroppedBySaving) {
    DocTextField field(kText);
    Paragraph(field, "one");
    Paragraph(field, "two");
    DocObjText* kept = Paragraph(field, "three");
    // Two at once: their bytes stay, unowned; the rest keeps its start.
    field.DeleteObjects(0, 2);
    EXPECT_EQ(All(field.Text()), "onetwothree");
    EXPECT_EQ(kept->Text().Start(), 6u);
    // One alone takes its bytes with it.
    Paragraph(field, "four");
    field.DeleteObjects(1, 1);
    EXPECT_EQ(All(field.Text()), "onetwothree");

    VirtualText record;
    field.Write(record, nullptr);
    record.Seek(0);
    DocTextField back;
    back.Read(record);
    EXPECT_EQ(back.FieldNumber(), kText);
    EXPECT_EQ(All(back.Text()), "three ");  // a final letter gets its blank
    ASSERT_EQ(back.Count(), 1u);
    EXPECT_EQ(static_cast<DocObjText*>(back.ObjectAt(0))->Text().Start(), 0u);
}

TEST_F(DocTextFieldTest, StoredFormsReadBack) {
    // Leading line breaks ahead of each paragraph: the strings move on.
    DocTextField repaired;
    ReadField(repaired, StoredField(kText, FieldBytes({13, 'A', 13, 'B'}),
                                    FieldBytes({2, 0}) + PlainParagraph(1) + PlainParagraph(1)));
    ASSERT_EQ(repaired.Count(), 2u);
    EXPECT_EQ(static_cast<DocObjText*>(repaired.ObjectAt(0))->Text().Start(), 1u);
    EXPECT_EQ(static_cast<DocObjText*>(repaired.ObjectAt(1))->Text().Start(), 3u);
    EXPECT_EQ(Bytes(static_cast<DocObjText*>(repaired.ObjectAt(1))->Text()), "B");

    // An object type this program does not know.
    DocTextField unknown;
    EXPECT_EQ(RaisedBy([&] { ReadField(unknown, StoredField(kText, "abc", FieldBytes({1, 0, 0x99, 0}))); }).code,
              kErrInvalidFieldType);

    // A field made by a form is never stored.
    DocTextField generated(kFirstGeneratedField);
    Paragraph(generated, "x");
    VirtualText record;
    generated.Write(record, nullptr);
    EXPECT_EQ(record.Size(), 0u);

    // The same contents as two plain streams.
    DocTextField source(kText);
    Paragraph(source, "alpha.");
    Paragraph(source, "beta.");
    VirtualText objects, plain;
    source.WriteObjectTable(objects, plain);
    DocTextField copy(kText);
    copy.ReadFromText(plain, objects);
    EXPECT_EQ(All(copy.Text()), "alpha.beta.");
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_EQ(Bytes(static_cast<DocObjText*>(copy.ObjectAt(1))->Text()), "beta.");
    EXPECT_FALSE(copy.IsModified());

    // An object count beyond the objects present ends the read quietly.
    DocTextField shortList;
    ReadField(shortList, StoredField(kText, "ab", FieldBytes({5, 0}) + PlainParagraph(2)));
    EXPECT_EQ(shortList.Count(), 1u);
}

TEST_F(DocTextFieldTest, AnchorsAreFoundByTheirWords) {
    DocTextField field(kText);
    DocObjText* p = Paragraph(field, "alpha beta gamma delta epsilon zeta eta theta iota kappa");
    PositionAnchor anchor;
    // Three words before the end: three hashes, five zeros.
    p->Text().Seek(p->Text().Length() - 16);  // "theta iota kappa"
    EXPECT_EQ(anchor.Take(7, p->Text(), CurrentLanguageInfo()), 3);
    EXPECT_EQ(anchor.anchor.hashes[0], WordHash("theta"));
    EXPECT_EQ(anchor.anchor.hashes[3], 0u);
    EXPECT_EQ(anchor.length, 17u);
    EXPECT_EQ(field.FindAnchor(anchor.anchor), 1);
    EXPECT_EQ(field.Text().Tell(), 40u);
    p->Text().Seek(p->Text().Length());
    p->Text().Write(" lambda", 7);
    EXPECT_EQ(field.FindAnchor(anchor.anchor), 0);

    // Eight words: found again after text came before them, not after one changed.
    p->Text().Seek(6);
    ASSERT_EQ(anchor.Take(7, p->Text(), CurrentLanguageInfo()), 8);
    p->Text().Seek(0);
    p->Text().Write("new words first. ", 17);
    EXPECT_EQ(field.FindAnchor(anchor.anchor), 1);
    EXPECT_EQ(field.Text().Tell(), 23u);
    p->Text().Seek(17 + 17);
    p->Text().PutChar('X');  // "delta" becomes "Xelta"
    EXPECT_EQ(field.FindAnchor(anchor.anchor), 0);

    // The first match lies in text no object owns: not found there, even
    // though the paragraph holds the words too.
    DocTextField split(kText);
    Paragraph(split, "one two three");
    Paragraph(split, "x");
    DocObjText* owned = Paragraph(split, "one two three");
    split.DeleteObjects(0, 2);
    owned->Text().Seek(0);
    ASSERT_EQ(anchor.Take(7, owned->Text(), CurrentLanguageInfo()), 3);
    EXPECT_EQ(split.FindAnchor(anchor.anchor), 0);
}

TEST_F(DocTextFieldTest, OwnerListOperations) {
    DocTextField field(kText);
    DocObjText* a = Paragraph(field, "a");
    DocObjText* b = Paragraph(field, "b");
    EXPECT_EQ(field.ObjectAt(2), nullptr);
    auto stray = std::make_unique<TestObject>();
    EXPECT_EQ(CodeOf([&] { field.InsertObject(stray.get(), 3); }), kErrInternal);
    EXPECT_EQ(CodeOf([&] { field.InsertObject(nullptr, 0); }), kErrInternal);
    EXPECT_EQ(CodeOf([&] { field.DeleteObjects(1, 2); }), kErrInternal);
    EXPECT_EQ(field.Count(), 2u);
    EXPECT_EQ(CodeOf([&] { field.CreateObject(0x99); }), kErrInvalidFieldType);
    EXPECT_EQ(field.IndexOf(b), 1);
    EXPECT_EQ(field.IndexOf(a), 0);

    // A path through an embedded object's paragraph.
    auto* inner = new TestObject;
    b->InsertObjectMarker(inner, -1, 1, 0);
    ObjectPath path;
    EXPECT_EQ(field.PathTo(inner, path), 1);
    ASSERT_EQ(path.Depth(), 2u);
    EXPECT_EQ(path.At(0), 1);
    EXPECT_EQ(path.At(1), 0);
    VirtualText stream;
    path.Write(stream);
    stream.Seek(0);
    ObjectPath copy;
    copy.Read(stream);
    EXPECT_EQ(copy.Depth(), 2u);
    path.Push(1);
    EXPECT_EQ(CodeOf([&] { path.Push(1); }), kErrBounds);
    EXPECT_EQ(CodeOf([] { ObjectPath().Pop(); }), kErrBounds);

    VirtualText plain;
    field.SaveChildren(plain);
    EXPECT_EQ(All(plain), "a b" + FieldBytes({0}) + " ");
}

}  // namespace
}  // namespace docmodel_test
