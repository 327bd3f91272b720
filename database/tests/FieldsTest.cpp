// Field sets, their stored form and the field-type registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordBytes.h"
#include "core/VirtualText.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/Fields.h"
#include "database/fields/MarkField.h"
#include "testsupport/RaisedBy.h"
#include "core/StreamInts.h"

namespace {

// Test types, registered in the main list under codes no real type uses. The
// list type sorts before the short one, so writing must reorder them.
constexpr uint16_t kListType = 0x7101;   // not short data: u16 number, u8 length, bytes
constexpr uint16_t kShortType = 0x7102;  // short data: u16 number, u32 value
constexpr uint16_t kUnknownType = 0x7FFF;

class ShortField : public TavrixField {
public:
    ShortField() = default;
    ShortField(uint16_t n, uint32_t v) : TavrixField(n), value(v) {}
    uint16_t TypeCode() const override { return kShortType; }
    int IsInShortData() const override { return 1; }
    void Write(Stream& s, DataBaseVolume* target) override {
        TavrixField::Write(s, target);
        WriteU32(s, value);
    }
    void Read(Stream& s) override {
        TavrixField::Read(s);
        value = ReadU32(s);
    }
    uint32_t value = 0;
};

class ListField : public TavrixField {
public:
    ListField() = default;
    ListField(uint16_t n, std::string t) : TavrixField(n), text(std::move(t)) {}
    uint16_t TypeCode() const override { return kListType; }
    int IsInShortData() const override { return 0; }
    void Write(Stream& s, DataBaseVolume* target) override {
        TavrixField::Write(s, target);
        uint8_t n = uint8_t(text.size());
        s.Write(&n, 1);
        s.Write(text.data(), n);
    }
    void Read(Stream& s) override {
        TavrixField::Read(s);
        uint8_t n;
        s.Read(&n, 1, MustFill::Yes);
        text.assign(n, 0);
        s.Read(text.data(), n, MustFill::Yes);
    }
    std::string text;
};

// A field that is never written (as generated texts are).
class TransientField : public ShortField {
public:
    using ShortField::ShortField;
    int IsStored() const override { return 0; }
};

// A field that brings an unattached companion into its set when it is
// attached.
class PairingField : public ShortField {
public:
    using ShortField::ShortField;
    void Attach(TavrixFields& set, int) override {
        if (!set.FindField(kListType, number)) set.InsertField(new ListField(number, "companion"));
    }
};

FieldTypeRegistry shortNode(kShortType, [] { return static_cast<TavrixField*>(new ShortField); }, nullptr,
                            0x1001, FieldTypeRegistry::kMain);
FieldTypeRegistry listNode(kListType, [] { return static_cast<TavrixField*>(new ListField); }, nullptr, 0x1002,
                           FieldTypeRegistry::kMain);

// Little-endian byte builder for expected and crafted records.
struct Bytes {
    std::string s;
    Bytes& U16(uint16_t v) {
        s += Le16(v);
        return *this;
    }
    Bytes& U32(uint32_t v) {
        s += Le32(v);
        return *this;
    }
    Bytes& Str(const std::string& t) {
        s += char(t.size());
        s += t;
        return *this;
    }
};

void Load(VirtualText& t, const std::string& bytes) {
    t.Write(bytes.data(), uint32_t(bytes.size()));
    t.Seek(0);
}

// Type code, number and value/text of every field in set order.
std::vector<std::string> Describe(const TavrixFields& set) {
    std::vector<std::string> out;
    for (TavrixField* f = set.FirstField(); f; f = set.NextField(f)) {
        std::string d = std::to_string(f->TypeCode() & 0xFF) + "/" + std::to_string(f->FieldNumber()) + "=";
        if (auto* s = dynamic_cast<ShortField*>(f)) d += std::to_string(s->value);
        if (auto* l = dynamic_cast<ListField*>(f)) d += l->text;
        out.push_back(d);
    }
    return out;
}

TEST(FieldsTest, WritesShortFieldsFirstAndShortReadTakesOnlyThem) {
    Fields doc;
    doc.SetArea(10);
    doc.AddField(new ListField(3, "abc"));
    doc.AddField(new ShortField(2, 7));
    doc.AddField(new TransientField(9, 1));
    doc.AddField(new ShortField(1, 5));
    auto* skipped = new ShortField(4, 8);
    doc.AddField(skipped);
    EXPECT_EQ(doc.SetFieldFlags(skipped, TavrixFields::kSkipForTarget),
              TavrixFields::kAttached | TavrixFields::kSkipForTarget);

    // Without a target volume the flagged field is written; the transient one
    // never is and is not counted.
    VirtualText all;
    doc.Write(all, nullptr);
    Bytes expected;
    expected.U16(10).U16(4).U16(3);
    expected.U16(kShortType).U16(1).U32(5).U16(kShortType).U16(2).U32(7).U16(kShortType).U16(4).U32(8);
    expected.U16(kListType).U16(3).Str("abc");
    EXPECT_EQ(Contents(all), expected.s);

    // For a target volume the flagged field is left out. Writing cleared
    // the flags, so it is flagged again.
    doc.SetFieldFlags(skipped, TavrixFields::kSkipForTarget);
    alignas(8) char opaque[8] = {};  // the base types never look at the volume
    VirtualText forVolume;
    doc.Write(forVolume, reinterpret_cast<DataBaseVolume*>(opaque));
    EXPECT_EQ(Contents(forVolume).substr(0, 6), Bytes().U16(10).U16(3).U16(2).s);

    Fields full;
    full.ReadAndAttach(all, ReadScope::kAllFields);
    EXPECT_EQ(full.Area(), 10);
    EXPECT_EQ(Describe(full), (std::vector<std::string>{"1/3=abc", "2/1=5", "2/2=7", "2/4=8"}));
    EXPECT_EQ(full.IsModified(), 0);

    Fields brief;
    all.Seek(0);
    brief.ReadAndAttach(all, ReadScope::kShortData);
    EXPECT_EQ(Describe(brief), (std::vector<std::string>{"2/1=5", "2/2=7", "2/4=8"}));

    // A record without short data reads empty in a short read.
    VirtualText noShort;
    Load(noShort, Bytes().U16(3).U16(1).U16(0).U16(kListType).U16(1).Str("x").s);
    Fields none;
    none.ReadAndAttach(noShort, ReadScope::kShortData);
    EXPECT_EQ(none.FieldCount(), 0u);
    EXPECT_EQ(none.Area(), 3);
}

TEST(FieldsTest, ReadDropsNumberZeroAndStopsAtUnknownType) {
    VirtualText record;
    Load(record, Bytes()
                     .U16(4)
                     .U16(4)
                     .U16(kShortType).U16(0).U32(1)   // number 0: dropped
                     .U16(kShortType).U16(6).U32(2)
                     .U16(kUnknownType).U16(7).U32(3)
                     .U16(kShortType).U16(8).U32(4)
                     .s);
    TavrixFields set;
    Raised r = RaisedBy([&] { set.ReadAndAttach(record, ReadScope::kAllFields); });
    EXPECT_EQ(r.code, 615);
    // What was read before the failure stays.
    EXPECT_EQ(Describe(set), (std::vector<std::string>{"2/6=2"}));
    EXPECT_EQ(RaisedBy([&] { set.CreateField(kUnknownType); }).code, 615);

    // A record shorter than its counts fails with the text's end of data.
    VirtualText truncated;
    Load(truncated, Bytes().U16(2).U16(2).U16(kShortType).U16(6).s);
    TavrixFields other;
    EXPECT_NE(RaisedBy([&] { other.Read(truncated, ReadScope::kAllFields, nullptr); }).code, 0);
}

// A damaged or foreign bookmark may end inside its place: the record still
// reads, without the place, and nothing past the record is taken.
TEST(FieldsTest, APlaceCutShortIsReadAsNoPlace) {
    for (uint32_t kept : {0u, 1u, 20u, 31u}) {
        SCOPED_TRACE(kept);
        VirtualText record;
        Load(record, Bytes().U16(1001).U16(2).U16(2).U16(kShortType).U16(3).U32(9).U16(kMarkFieldType).U16(4).s +
                         std::string(kept, '\x07'));
        Fields set;
        set.ReadAndAttach(record, ReadScope::kAllFields);
        EXPECT_EQ(Describe(set), (std::vector<std::string>{"2/3=9"}));
        EXPECT_EQ(set.FindField(kMarkFieldType, 4), nullptr);
    }
    VirtualText whole;
    Load(whole, Bytes().U16(1001).U16(1).U16(1).U16(kMarkFieldType).U16(4).s + std::string(32, '\x07'));
    Fields set;
    set.ReadAndAttach(whole, ReadScope::kAllFields);
    auto* mark = dynamic_cast<MarkField*>(set.FindField(kMarkFieldType, 4));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->Anchor().hashes[7], 0x07070707u);
}

TEST(FieldsTest, EqualKeysKeepInsertionOrder) {
    TavrixFields set;
    auto* first = new ListField(1, "first name");
    auto* second = new ListField(1, "second name");
    set.AddField(new ShortField(1, 1));
    set.AddField(first);
    set.AddField(second);
    set.AddField(first);  // the same object again: nothing changes
    set.AddField(new ListField(0, "lowest"));
    EXPECT_EQ(Describe(set), (std::vector<std::string>{"1/0=lowest", "1/1=first name", "1/1=second name", "2/1=1"}));
    EXPECT_EQ(set.FindField(kListType, 1), first);
    EXPECT_EQ(set.FindFieldOfType(kShortType)->FieldNumber(), 1);
    EXPECT_EQ(set.FindField(kListType, 2), nullptr);

    VirtualText text;
    set.Write(text, nullptr);
    text.Seek(0);
    TavrixFields copy;
    copy.Read(text, ReadScope::kAllFields, nullptr);
    // Field 0 is not read back; the two names keep their order.
    EXPECT_EQ(Describe(copy), (std::vector<std::string>{"1/1=first name", "1/1=second name", "2/1=1"}));

    set.RemoveField(first);
    EXPECT_EQ(set.FindField(kListType, 1), second);
    ShortField stranger(1, 1);
    EXPECT_EQ(set.NextField(&stranger), nullptr);
    set.RemoveField(&stranger);  // not in the set: nothing
    EXPECT_EQ(set.FieldCount(), 3u);
}

TEST(FieldsTest, ModifiedFlagsAndAttaching) {
    TavrixFields set;
    EXPECT_EQ(set.IsModified(), 0);
    set.AddField(new TransientField(1, 1));
    EXPECT_EQ(set.IsModified(), 0);  // a field that is not stored changes nothing
    auto* pairing = new PairingField(5, 1);
    set.InsertField(pairing);
    EXPECT_EQ(set.IsModified(), 1);
    EXPECT_EQ(set.FindField(kListType, 5), nullptr);  // inserting does not attach
    // The companion added by Attach is attached in a following pass.
    set.AttachFields(0);
    ASSERT_NE(set.FindField(kListType, 5), nullptr);
    EXPECT_EQ(set.SetFieldFlags(set.FindField(kListType, 5), 0), TavrixFields::kAttached);

    set.FindField(kListType, 5)->SetModified(1);
    set.SetModified(0);
    EXPECT_EQ(set.IsModified(), 1);
    set.ResetModified();
    EXPECT_EQ(set.IsModified(), 0);
    set.Clear();
    EXPECT_EQ(set.IsModified(), 1);
    set.Clear();
    EXPECT_EQ(set.IsModified(), 0);

    Fields doc;
    EXPECT_EQ(doc.Number(), 0u);
    EXPECT_EQ(doc.Area(), Fields::kNoArea);
    ShortField bare(1, 0);
    EXPECT_EQ(RaisedBy([&] { bare.GetValue(); }).code, 600);
}

// --- The registry ---

int keyFactoryCalls = 0;
BTree* CountingKeyFactory(DataBaseVolume*, uint16_t attribute, uint16_t area) {
    keyFactoryCalls = attribute * 1000 + area;
    return nullptr;
}

TEST(FieldRegistryTest, ListsAreSeparateAndTheNewestNodeWins) {
    constexpr uint16_t code = 0x7201;
    EXPECT_EQ(FieldTypeRegistry::CreateObject(FieldTypeRegistry::kSearch, code), nullptr);
    EXPECT_EQ(FieldTypeRegistry::ConditionCodeOf(FieldTypeRegistry::kSearch, code), 0);
    {
        FieldTypeRegistry older(code, [] { return static_cast<TavrixField*>(new ShortField(1, 1)); },
                                CountingKeyFactory, 0x1003, FieldTypeRegistry::kSearch);
        FieldTypeRegistry newer(code, [] { return static_cast<TavrixField*>(new ListField(1, "x")); }, nullptr,
                                0x1010, FieldTypeRegistry::kSearch);
        EXPECT_EQ(FieldTypeRegistry::ConditionCodeOf(FieldTypeRegistry::kSearch, code), 0x1010);
        EXPECT_EQ(FieldTypeRegistry::ConditionCodeOf(FieldTypeRegistry::kScreen, code), 0);
        TavrixField* made = FieldTypeRegistry::CreateObject(FieldTypeRegistry::kSearch, code);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->TypeCode(), kListType);
        delete made;
        // The newest node has no key factory.
        keyFactoryCalls = 0;
        EXPECT_EQ(FieldTypeRegistry::CreateIndexKey(FieldTypeRegistry::kSearch, code, nullptr, 5, 10), nullptr);
        EXPECT_EQ(keyFactoryCalls, 0);
    }
    EXPECT_EQ(FieldTypeRegistry::ConditionCodeOf(FieldTypeRegistry::kSearch, code), 0);

    FieldTypeRegistry keyed(code, nullptr, CountingKeyFactory, 0, FieldTypeRegistry::kMain);
    FieldTypeRegistry::CreateIndexKey(FieldTypeRegistry::kMain, code, nullptr, 5, 10);
    EXPECT_EQ(keyFactoryCalls, 5010);
    EXPECT_EQ(FieldTypeRegistry::ConditionCodeOf(FieldTypeRegistry::kMain, kShortType), 0x1001);
}

TEST(FieldRegistryTest, LinkIndexClassFollowsTheVolumeVersion) {
    struct Case {
        uint16_t type, version;
        LinkIndexClass expected;
    };
    const Case cases[] = {
        {5, 1552, LinkIndexClass::kLinkKey},       {5, 1553, LinkIndexClass::kCompressLinks},
        {5, 1554, LinkIndexClass::kLinkKey},       {5, 1555, LinkIndexClass::kCompressLinks},
        {7, 1552, LinkIndexClass::kLinkKey},       {7, 1553, LinkIndexClass::kCompressLinks},
        {7, 1554, LinkIndexClass::kLinkKey},       {7, 1555, LinkIndexClass::kLinkKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkIndexClassFor(c.type, c.version), c.expected) << c.type << " " << c.version;
}

}  // namespace
