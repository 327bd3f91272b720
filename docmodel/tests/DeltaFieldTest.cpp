// Delta fields: documents stored against a base in an earlier volume read
// back whole, and the stored form of the field.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DataBaseFixture.h"
#include "core/CompressText.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "docmodel/DeltaField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "testsupport/RaisedBy.h"

namespace {

// Exercises the three kinds of delta field through a database of two volumes, a base usually going
// into the first and the delta document into the last. The tests save a document, read it back by
// number and compare Contents strings, and several also open the stored record directly to see
// what was really kept. Kinds 1 and 2 inherit fields from the base, while kind 3 holds texts as
// differences and demands the base it was made from. The final test works on bytes alone and pins
// down the field's stored layout.
constexpr uint16_t kArea = 10;
constexpr uint16_t kTag = 5;   // string
constexpr uint16_t kNote = 6;  // string
constexpr uint16_t kBody = 7;  // document text

class DeltaFieldTest : public DataBaseTest {
protected:
    void SetUp() override {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        database = std::make_unique<DataBase>();
        // Both volumes get the same area and field definitions, so a document can be saved to
        // either. The order matters: First and Last rely on a.db4 being volume 0 and b.db4 volume
        // 1.
        for (const char* name : {"a.db4", "b.db4"}) {
            auto* structure = new DefAreas;
            auto* fields = new DefFields;
            fields->AddAttribute(kNameField, new DefNumField("name", kStringFieldType, 0));
            fields->AddAttribute(kTag, new DefNumField("tag", kStringFieldType, 0));
            fields->AddAttribute(kNote, new DefNumField("note", kStringFieldType, 0));
            fields->AddAttribute(kBody, new DefNumField("body", kTextFieldType, 0));
            structure->AddArea(kArea, fields);
            MakeVolumeFile(Path(name), structure);
            structure->Release();
            database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        }
    }
    void TearDown() override {
        // The database has the volume files open, so it goes before the base class cleans up.
        database.reset();
        DataBaseTest::TearDown();
    }

    DataBaseVolume* First() { return database->GetVolume(0); }
    DataBaseVolume* Last() { return database->GetVolume(1); }

    // Replaces the body with one text object for each paragraph. The old field is removed first,
    // since otherwise the document would hold two bodies. Each object is given the current count
    // as its index and is then inserted at -1, which appends it.
    static void SetBody(Doc& doc, const std::vector<std::string>& paragraphs) {
        if (TavrixField* old = doc.FindField(kTextFieldType, kBody)) doc.RemoveField(old);
        auto* field = new DocTextField(kBody);
        doc.AddField(field);
        for (const std::string& text : paragraphs) {
            auto* p = new DocObjText(field, int32_t(field->Count()));
            field->InsertObject(p, -1);
            p->Text().Write(text.data(), uint32_t(text.size()));
        }
    }

    // A full document of the area in volume.
    uint32_t SaveFull(DataBaseVolume* volume, const char* name, const std::vector<std::string>& body) {
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(kNameField, name);
        doc.SetStringField(kTag, "base tag");
        SetBody(doc, body);
        return Save(doc, volume);
    }

    // The three calls belong together in this order. The number is read only afterwards, because a
    // new document receives it through the save; a document that already has one, by Read or
    // SetNumber, keeps it.
    static uint32_t Save(Doc& doc, DataBaseVolume* volume) {
        doc.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // The fields a reader sees, in set order: the delta and own-number
    // fields left out.
    static std::string Contents(Doc& doc) {
        // Each field becomes type:number=value; with a text's paragraphs in brackets, so a name
        // "Base" reads 2:1=Base; and a body of one paragraph reads 4:7=[text ];. Order counts in
        // the comparison, and so do repeated fields.
        std::string out;
        for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f)) {
            if (f->TypeCode() == kDeltaFieldType || f->FieldNumber() == kOwnNumberField) continue;
            out += std::to_string(f->TypeCode()) + ":" + std::to_string(f->FieldNumber()) + "=";
            if (auto* text = dynamic_cast<DocTextField*>(f)) {
                for (uint32_t i = 0; i < text->Count(); ++i) {
                    const std::vector<uint8_t> b = dynamic_cast<DocObjText*>(text->ObjectAt(i))->Bytes();
                    out += "[" + std::string(b.begin(), b.end()) + "]";
                }
            } else {
                char buffer[256] = {};
                f->GetText(buffer, sizeof buffer);
                out += buffer;
            }
            out += ";";
        }
        return out;
    }

    // Reads through a fresh Doc, so nothing left in the saved object can hide a loss in storage.
    // The modified flag is taken right after the read: resolving a delta must not make the
    // document look changed.
    std::string ReadBack(uint32_t number, int* modified = nullptr) {
        Doc doc(database.get());
        doc.Read(number);
        if (modified) *modified = doc.IsModified();
        return Contents(doc);
    }

    std::unique_ptr<DataBase> database;
};

TEST_F(DeltaFieldTest, KindOneStoresItsOwnFieldsAndInheritsTheRest) {
    const uint32_t n = SaveFull(First(), "Base", {"first", "second"});
    Doc doc(database.get());
    doc.Read(n);
    const size_t before = doc.FieldCount();
    // The base is the document itself, so the delta record shares the base's number and the two
    // records differ only in their volume.
    auto* delta = new DeltaField(doc, 1);
    doc.AddField(delta);
    // Just added, it changes nothing.
    EXPECT_EQ(doc.FieldCount(), before + 1);
    EXPECT_EQ(delta->Kind(), 1);
    doc.SetStringField(kNote, "own note");
    // Lists the note as the document's own field; what is not listed is left to the base.
    delta->AddSource(doc, doc.FindField(kStringFieldType, kNote));
    // Taken before the save, so the read back is compared with the document as it stood in memory.
    const std::string full = Contents(doc);
    Save(doc, Last());

    // Starts at -1, so the expected 0 can only come from ReadBack.
    int modified = -1;
    EXPECT_EQ(ReadBack(n, &modified), full);
    EXPECT_EQ(modified, 0);

    // The record in the last volume holds only the note and the delta.
    uint32_t block = 0;
    uint16_t volume = 0;
    // The number is in both volumes, and the lookup must prefer the last one.
    ASSERT_EQ(database->VolumeOfDocument(n, block, volume), Last());
    // This Doc has no database, so the delta stays unresolved and only the fields really in the
    // record are counted: the note, the delta and the own number.
    Doc raw;
    DataBaseVolumeIODoc record(Last(), block);
    raw.Read(record, ReadScope::kAllFields, nullptr);
    EXPECT_EQ(raw.FieldCount(), 3u);  // with its own number
    EXPECT_NE(raw.FindField(kStringFieldType, kNote), nullptr);
    ASSERT_NE(raw.FindField(kLinkFieldType, kOwnNumberField), nullptr);
    EXPECT_EQ(raw.FindField(kLinkFieldType, kOwnNumberField)->GetValue(), n);
}

// A delta over a document of another number keeps its own number: a read
// finds it (no "corrupted" from the base's) and so does a read of the
// record alone, as packing and merging do.
TEST_F(DeltaFieldTest, ADeltaOverAnotherDocumentKeepsItsOwnNumber) {
    const uint32_t n = SaveFull(First(), "Base", {"text"});
    struct Case {
        uint16_t kind;
        const char* read;  // kind 1 inherits the base's name as well
    };
    // The blank in "[text ]" is not in what SetBody wrote; a paragraph comes back from storage
    // with it. That is why expected texts are given in their stored form.
    for (const Case& c : {Case{1, "2:1=Copy;2:1=Base;2:5=base tag;4:7=[text ];"},
                          Case{2, "2:1=Copy;2:5=base tag;4:7=[text ];"}}) {
        const uint16_t kind = c.kind;
        SCOPED_TRACE(kind);
        // Gives each kind a number of its own, n + 101 and n + 102, so the second round does not
        // meet the record of the first.
        const uint32_t copy = n + 100 + kind;
        Doc base(database.get());
        base.Read(n);
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetNumber(copy);
        doc.SetStringField(kNameField, "Copy");
        auto* delta = new DeltaField(base, kind);
        doc.AddField(delta);
        // Kind 1 names the fields it owns and still inherits the base's name, hence two names in
        // the result. Kind 2 names what it does not take from the base, so only "Copy" is left.
        if (kind == 1)
            delta->AddSource(doc, doc.FindField(kStringFieldType, kNameField));
        else
            delta->AddExclusion(kStringFieldType, kNameField);
        Save(doc, Last());

        Doc back(database.get());
        ASSERT_EQ(CodeOf([&] { back.Read(copy); }), 0);
        EXPECT_EQ(Contents(back), c.read);
        uint32_t owners = 0;
        // Fields of equal type and number follow each other in the set, so the walk can stop at
        // the first that differs. A second own number, inherited from the base, would raise the
        // count to 2.
        for (TavrixField* f = back.FindField(kLinkFieldType, kOwnNumberField);
             f && f->TypeCode() == kLinkFieldType && f->FieldNumber() == kOwnNumberField; f = back.NextField(f)) {
            EXPECT_EQ(f->GetValue(), copy);
            ++owners;
        }
        EXPECT_EQ(owners, 1u);

        // Goes through the last volume's own key to the record, without the database's lookup, and
        // the number must come out of the record itself.
        MainKeyIndex::Entry entry{};
        ASSERT_TRUE(Last()->GetMainKey()->FindEntry(copy, entry));
        DataBaseVolumeIODoc record(Last(), entry.block);
        Doc raw(database.get());
        raw.ReadFromRecord(record);
        EXPECT_EQ(raw.Number(), copy);
        // The base must read as before, untouched by the copy made over it.
        EXPECT_EQ(ReadBack(n), "2:1=Base;2:5=base tag;4:7=[text ];");
    }
}

TEST_F(DeltaFieldTest, KindTwoKeepsItsListedAttributes) {
    const uint32_t n = SaveFull(First(), "Base", {"text"});
    Doc doc(database.get());
    doc.Read(n);
    auto* delta = new DeltaField(doc, 1);
    doc.AddField(delta);
    // The repeated call answers 0 just as the first does, so listing an attribute twice does no
    // harm. The exclusion also turns the delta, created as kind 1, into kind 2.
    EXPECT_EQ(delta->AddExclusion(kStringFieldType, kTag), 0u);
    EXPECT_EQ(delta->AddExclusion(kStringFieldType, kTag), 0u);
    EXPECT_EQ(delta->Kind(), 2);
    doc.SetStringField(kTag, "own tag");
    const std::string full = Contents(doc);
    Save(doc, Last());
    int modified = -1;
    EXPECT_EQ(ReadBack(n, &modified), full);
    EXPECT_EQ(modified, 0);

    // The base is taken as it is now.
    Doc base(database.get());
    // The base record is fetched by the first volume's key, because reading n through the database
    // would give the delta document of the last volume instead.
    DataBaseVolumeIODoc record(First(), [&] {
        MainKeyIndex::Entry entry{};
        First()->GetMainKey()->FindEntry(n, entry);
        return entry.block;
    }());
    base.ReadFromRecord(record);
    // One change is to an inherited field and one to an excluded field. The first must show
    // through the delta and the second must not.
    base.SetStringField(kNameField, "Renamed");
    base.SetStringField(kTag, "new base tag");
    Save(base, First());
    const std::string now = ReadBack(n);
    EXPECT_NE(now.find("=Renamed;"), std::string::npos) << now;
    EXPECT_NE(now.find("=own tag;"), std::string::npos) << now;
    EXPECT_EQ(now.find("new base tag"), std::string::npos) << now;
}

TEST_F(DeltaFieldTest, KindThreeStoresTextsAsDifferences) {
    std::vector<std::string> body;
    static const char* const kWords[] = {"court", "law", "decree", "article", "clause", "order", "ruling"};
    // A fixed seed and unsigned arithmetic that wraps give the same paragraphs on each run. The
    // text has to be varied and long enough for windows of it to be found again.
    uint32_t seed = 35;
    for (int i = 0; i < 40; ++i) {
        std::string p = std::to_string(i) + ".";
        for (int w = 0; w < 8; ++w) {
            seed = seed * 1103515245 + 12345;
            p += std::string(" ") + kWords[(seed >> 16) % 7] + std::to_string((seed >> 8) % 100);
        }
        body.push_back(p);
    }
    // The base may lie in an earlier volume or in the same one as the delta; each round makes a
    // new base with a new number.
    for (DataBaseVolume* baseVolume : {First(), Last()}) {
        const uint32_t baseNumber = SaveFull(baseVolume, "Base", body);
        Doc base(database.get());
        base.Read(baseNumber);

        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(kNameField, "Edited");
        std::vector<std::string> edited = body;
        // Covers a replaced, a removed and an added paragraph in one difference. The replacement
        // leaves the count alone, so index 10 is still the paragraph that begins with "10.".
        edited[3] = "A changed paragraph.";
        edited.erase(edited.begin() + 10);
        edited.push_back("An added one.");
        SetBody(doc, edited);
        // What the same document reads back as when stored in full.
        Doc reference(database.get());
        reference.SetArea(kArea);
        reference.SetStringField(kNameField, "Edited");
        SetBody(reference, edited);
        // The expected value comes from a full save and read, because storage changes a
        // paragraph's form slightly and the body in memory would not compare equal.
        const std::string full = ReadBack(Save(reference, First()));

        // Added once the body is complete; the save then turns that body into a difference against
        // the base.
        doc.AddField(new DeltaField(base, 3));
        const uint32_t n = Save(doc, Last());
        {
            // The record keeps the text as its difference only.
            MainKeyIndex::Entry entry{};
            ASSERT_TRUE(Last()->GetMainKey()->FindEntry(n, entry));
            DataBaseVolumeIODoc record(Last(), entry.block);
            // Without a database the difference is not applied, so the record can be seen to hold
            // no body field.
            Doc raw;
            raw.Read(record, ReadScope::kAllFields, nullptr);
            EXPECT_EQ(raw.FindField(kTextFieldType, kBody), nullptr);
            auto* delta = dynamic_cast<DeltaField*>(raw.FindField(kDeltaFieldType, kDeltaField));
            ASSERT_NE(delta, nullptr);
            ASSERT_EQ(delta->Differences().size(), 1u);
            // The edited body is more than 1600 bytes in full, even with the shortest words and
            // numbers, so a size under 400 shows that most of it was copied from the base.
            EXPECT_LT(delta->Differences()[0].text->Size(), 400u);
        }
        int modified = -1;
        EXPECT_EQ(ReadBack(n, &modified), full);
        EXPECT_EQ(modified, 0);

        // The base saved again since: no base fits.
        SetBody(base, {"other"});
        Save(base, baseVolume);
        // Kind 2 follows a changed base, but a difference points at positions in one exact text,
        // so the read has to raise an error and not return a wrong text.
        EXPECT_EQ(CodeOf([&] { ReadBack(n); }), kErrNoDeltaBase);
    }
}

TEST_F(DeltaFieldTest, KindThreeWithoutItsBaseCannotBeSaved) {
    const uint32_t baseNumber = SaveFull(First(), "Base", {"text"});
    Doc base(database.get());
    base.Read(baseNumber);
    Doc changed(database.get());
    changed.Read(baseNumber);
    changed.SetStringField(kTag, "changed");
    // Replaces the stored base while the object base still holds the earlier state. Only the tag
    // differs; the body is the same, and the save below is refused all the same.
    Save(changed, First());

    Doc doc(database.get());
    doc.SetArea(kArea);
    SetBody(doc, {"text"});
    doc.AddField(new DeltaField(base, 3));
    EXPECT_EQ(CodeOf([&] { Save(doc, Last()); }), kErrNoDeltaBase);
}

TEST_F(DeltaFieldTest, StoredFormRoundTrips) {
    for (const uint16_t kind : {1, 2, 3}) {
        DeltaField field;
        VirtualText in;
        // Field number, kind, base number, then for kinds 2 and 3 the check
        // value and two descriptors.
        const uint8_t head[] = {0x01, 0x04, uint8_t(kind), 0, 0x78, 0x56, 0x34, 0x12};
        in.Write(head, sizeof head);
        if (kind != 1) {
            // The check value 0xABCD, a count of 2, then three 16-bit values each: field 5, type
            // 2, ordinal 0 and field 7, type 4, ordinal 1. These 18 bytes bring kind 2 to 26.
            const uint8_t rest[] = {0xCD, 0xAB, 2, 0, 0, 0, 5, 0, 2, 0, 0, 0, 7, 0, 4, 0, 1, 0};
            in.Write(rest, sizeof rest);
        }
        if (kind == 3) {
            // A compressed stream with one entry of two small differences.
            VirtualText packedPart;
            {
                CompressText packed(packedPart);
                // One entry for field 7 of type 4, with a part of 2 bytes and a part of 1, each
                // after its 32-bit length. The parts are only carried, not applied, so they need
                // not be complete differences.
                const uint8_t entry[] = {1, 0, 0, 0, 7, 0, 4, 0, 2, 0, 0, 0, 'S', 'x', 1, 0, 0, 0, 'y'};
                packed.Write(entry, sizeof entry);
                // Must come before packedPart is copied, so that the compressed stream is
                // complete.
                packed.Finish();
            }
            packedPart.Seek(0);
            packedPart.CopyTo(in, packedPart.Size());
        }
        const uint32_t size = in.Size();
        in.Seek(0);
        field.Read(in);
        // The read has to stop exactly at the field's end; in a record, a byte too few or too many
        // would displace whatever follows.
        EXPECT_EQ(in.Tell(), size) << kind;
        EXPECT_EQ(field.FieldNumber(), kDeltaField);
        EXPECT_EQ(field.Kind(), kind);
        EXPECT_EQ(field.BaseNumber(), 0x12345678u);
        // The stored form has no place for the volume, so it is unknown after a read.
        EXPECT_EQ(field.BaseVolume(), DeltaField::kNoVolume);
        if (kind != 1) {
            EXPECT_EQ(field.BaseCrc(), 0xABCD);
            ASSERT_EQ(field.Descriptors().Count(), 2u);
            EXPECT_EQ(field.Descriptors()[1].fieldNumber, 7);
            EXPECT_EQ(field.Descriptors()[1].typeCode, 4);
            EXPECT_EQ(field.Descriptors()[1].ordinal, 1);
        }
        EXPECT_EQ(field.Differences().size(), kind == 3 ? 1u : 0u);
        VirtualText out;
        field.Write(out, nullptr);
        // Compares sizes only, so this shows that nothing is dropped or added, not that each byte
        // is the same.
        EXPECT_EQ(out.Size(), size) << kind;
        // Writing consumed the differences.
        EXPECT_TRUE(field.Differences().empty());
    }
}

}  // namespace
