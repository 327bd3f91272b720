// The database structure: stored form, damage and merging.
#include <gtest/gtest.h>

#include <string>

#include "RecordBytes.h"
#include "core/VirtualText.h"
#include "database/fields/DefAreas.h"
#include "testsupport/RaisedBy.h"

namespace {

// Builds the stored form by hand, so that what DefAreas reads and writes is compared with bytes it
// did not produce itself. Each step returns the object, so calls chain in stored order.
struct Bytes {
    std::string s;
    Bytes& U16(uint16_t v) {
        s += Le16(v);
        return *this;
    }
    Bytes& Name(const std::string& t) {
        s += t;
        // The terminator is stored too, so an empty name still takes one byte.
        s += '\0';
        return *this;
    }
    // An attribute: number, type, flags, linked area, further value, 16 zero
    // bytes, name.
    Bytes& Attribute(uint16_t number, uint16_t type, uint16_t flags, uint16_t linked, uint16_t further,
                     const std::string& name) {
        // Five 16-bit values, 16 zero bytes and the name: an attribute called "Name" takes 10 + 16
        // + 5 = 31 bytes.
        U16(number).U16(type).U16(flags).U16(linked).U16(further);
        s += std::string(16, '\0');
        return Name(name);
    }
};

std::string Written(const DefAreas& structure) {
    VirtualText t;
    structure.Write(t);
    return Contents(t);
}

// Reads a structure from bytes; the answer holds one reference.
DefAreas* Read(const std::string& bytes, const char* volumeName = "C:\\BASE\\ONE.DB4") {
    VirtualText t;
    t.Write(bytes.data(), uint32_t(bytes.size()));
    // Writing leaves the position at the end, and the structure is read from the current position
    // on.
    t.Seek(0);
    return new DefAreas(t, volumeName);
}

// One area with one attribute, as a volume would hold it.
DefAreas* Volume(uint16_t area, uint16_t attribute, uint16_t type, const char* name, uint16_t flags = 0) {
    // The caller releases only the structure; the fields and their attributes are handed over to
    // it and are not released here.
    auto* s = new DefAreas;
    auto* fields = new DefFields;
    fields->SetName("Area");
    fields->AddAttribute(attribute, new DefNumField(name, type, flags));
    s->AddArea(area, fields);
    return s;
}

TEST(DefAreasTest, StoredFormRoundTrips) {
    DefAreas* empty = new DefAreas;
    // With no areas, only the end mark of the area list is left. The length is given because the
    // bytes are not meant as text.
    EXPECT_EQ(Written(*empty), std::string("\xFF\xFF", 2));
    empty->Release();

    // Read in any order, written in ascending order.
    Bytes stored;
    stored.U16(20).U16(0x8000).Name("Acts");
    stored.Attribute(7, 5, DefNumField::kContainment, 0, 0, "Part of");
    stored.Attribute(1, 2, DefNumField::kIndexed, 0, 3, "Name");
    // 0xFFFF ends two kinds of list: this one closes the attributes of area 20, while the one
    // after area 10 closes the list of areas.
    stored.U16(0xFFFF);
    stored.U16(10).U16(0).Name("").U16(0xFFFF);  // an area without attributes
    stored.U16(0xFFFF);
    DefAreasRef ref;
    ref.Assign(Read(stored.s));
    ref->Release();  // the reference keeps it alive
    ASSERT_EQ(ref->Count(), 2u);
    EXPECT_EQ(ref->NumberAt(0), 10);
    DefFields* acts = ref->FindByNumber(20);
    ASSERT_NE(acts, nullptr);
    EXPECT_EQ(acts->flags, 0x8000);
    EXPECT_EQ(acts->FindByNumber(1)->further, 3);
    EXPECT_EQ(acts->FindByName("Part of"), 7);
    // A missing attribute name gives 0xFFFF, which no attribute can have as its number, while a
    // missing area name gives -1.
    EXPECT_EQ(acts->FindByName("Absent"), 0xFFFF);
    EXPECT_EQ(ref->FindByName("Acts"), 20);
    EXPECT_EQ(ref->FindByName("Absent"), -1);

    Bytes expected;
    expected.U16(10).U16(0).Name("").U16(0xFFFF);
    expected.U16(20).U16(0x8000).Name("Acts");
    expected.Attribute(1, 2, DefNumField::kIndexed, 0, 3, "Name");
    expected.Attribute(7, 5, DefNumField::kContainment, 0, 0, "Part of");
    expected.U16(0xFFFF).U16(0xFFFF);
    EXPECT_EQ(Written(*ref.Get()), expected.s);

    // Numbers that end their lists cannot enter a structure.
    EXPECT_EQ(RaisedBy([&] { ref->AddArea(0xFFFF, new DefFields); }).code, 600);
    // Each refusal is for the number alone: 0xFFFF in a list would read back as its end and cut
    // off whatever follows.
    EXPECT_EQ(RaisedBy([&] { acts->AddAttribute(0xFFFF, new DefNumField("x", 2, 0)); }).code, 600);
    // A name longer than a record can hold is cut to 255 bytes.
    acts->SetName(std::string(300, 'n').c_str());
    EXPECT_EQ(std::string(acts->Name()).size(), kMaxStructureName);
}

TEST(DefAreasTest, DamagedStructuresAreRejected) {
    // 300 bytes is over the limit of 255. SetName cuts such a name, but a stored one counts as
    // damage.
    const std::string longName(300, 'x');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"duplicate area",
         Bytes().U16(1).U16(0).Name("a").U16(0xFFFF).U16(1).U16(0).Name("b").U16(0xFFFF).U16(0xFFFF).s},
        {"duplicate attribute",
         Bytes().U16(1).U16(0).Name("a").Attribute(5, 2, 0, 0, 0, "x").Attribute(5, 3, 0, 0, 0, "y").U16(0xFFFF)
             .U16(0xFFFF).s},
        {"long area name", Bytes().U16(1).U16(0).Name(longName).U16(0xFFFF).U16(0xFFFF).s},
        {"long attribute name",
         Bytes().U16(1).U16(0).Name("a").Attribute(5, 2, 0, 0, 0, longName).U16(0xFFFF).U16(0xFFFF).s},
    };
    for (const Case& c : cases) {
        // Apart from the one fault, each case is complete up to both end marks, so 601 comes from
        // that fault and not from missing data. Release runs only if the read wrongly succeeds.
        Raised r = RaisedBy([&] { Read(c.bytes)->Release(); });
        EXPECT_EQ(r.code, 601) << c.what;
        EXPECT_EQ(r.text, "C:\\BASE\\ONE.DB4") << c.what;
    }
    // A structure cut short fails with the text's end of data.
    EXPECT_NE(RaisedBy([] { Read(Bytes().U16(1).U16(0).Name("a").s)->Release(); }).code, 0);

    // The record's check value guards the content.
    VirtualText record;
    // The smallest structure with an area: its number, flags, name and the two end marks.
    std::string bytes = Bytes().U16(1).U16(0).Name("a").U16(0xFFFF).U16(0xFFFF).s;
    record.Write(bytes.data(), uint32_t(bytes.size()));
    uint16_t check = record.Crc16(0);
    // The cast wraps 0xFFFF + 1 to 0, so the value passed differs from the right one whatever the
    // check is. The content itself is intact, so only the check can cause the refusal.
    Raised r = RaisedBy([&] { DefAreas::FromRecord(record, uint16_t(check + 1), "C:\\BASE\\ONE.DB4")->Release(); });
    EXPECT_EQ(r.code, 601);
    EXPECT_EQ(r.argument, 10);
    EXPECT_EQ(r.text, "C:\\BASE\\ONE.DB4");
    DefAreas* good = DefAreas::FromRecord(record, check, "C:\\BASE\\ONE.DB4");
    EXPECT_NE(good->FindByNumber(1), nullptr);
    good->Release();
}

TEST(DefAreasTest, MergeTakesTheLastVolumesNamesAndRefusesOtherTypes) {
    DefAreas* merged = new DefAreas;
    DefAreas* first = Volume(10, 5, 2, "Number");
    // Attribute 6 is in this volume only; the later merges rely on it.
    first->FindByNumber(10)->AddAttribute(6, new DefNumField("Date", 1, 0));
    merged->Merge(*first);
    first->Release();  // the merged copy is deep
    ASSERT_NE(merged->FindByNumber(10), nullptr);
    EXPECT_STREQ(merged->FindByNumber(10)->FindByNumber(5)->Name(), "Number");

    // Same numbers and the same type 2, but another name and other flags: a merge is allowed, and
    // the later volume's values replace the earlier ones.
    DefAreas* same = Volume(10, 5, 2, "Reg. number", DefNumField::kIndexed);
    same->FindByNumber(10)->SetName("Acts");
    same->FindByNumber(10)->flags = 4;
    merged->Merge(*same);
    same->Release();
    // Points into merged, so it is valid only until merged is released; the checks after the
    // refused merge use it again.
    DefFields* area = merged->FindByNumber(10);
    EXPECT_STREQ(area->Name(), "Acts");
    EXPECT_EQ(area->flags, 4);
    EXPECT_STREQ(area->FindByNumber(5)->Name(), "Reg. number");
    EXPECT_EQ(area->FindByNumber(5)->flags, DefNumField::kIndexed);
    EXPECT_NE(area->FindByNumber(6), nullptr);  // kept from the first volume

    // Attribute 5 is type 2 in the merged structure and type 3 here. The error names the area and
    // attribute that clash, and the merged type stays 2.
    DefAreas* other = Volume(10, 5, 3, "Number as number");
    other->AddArea(11, new DefFields);
    Raised r = RaisedBy([&] { merged->Merge(*other); });
    EXPECT_EQ(r.code, 696);
    EXPECT_EQ(r.text, "(Area: 10  Attr: 5)");
    EXPECT_EQ(area->FindByNumber(5)->type, 2);
    other->Release();

    // Link lists of different areas do not merge either.
    DefAreas* linked = Volume(10, 6, 1, "Date");
    // The type equals that of attribute 6 already merged, so the linked area is what makes this
    // merge fail.
    linked->FindByNumber(10)->FindByNumber(6)->linkedArea = 12;
    EXPECT_EQ(RaisedBy([&] { merged->Merge(*linked); }).text, "(Area: 10  Attr: 6)");
    linked->Release();
    merged->Release();
}

}  // namespace
