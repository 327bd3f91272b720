// Sort-field lists and search scopes.
#include <gtest/gtest.h>

#include <cstring>

#include "DataBaseFixture.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/ShortArray.h"
#include "database/fields/WhereCond.h"

namespace {

class ShortArrayTest : public DataBaseTest {};

// Assign must replace what the target held: copy starts with 99, so a version that appended would
// give a count of 4, not 3.
TEST_F(ShortArrayTest, AppendAndAssign) {
    ShortArray fields;
    for (uint16_t f : {3, 1, 7}) fields.Append(f);
    fields.area = 10;
    fields.carried = 0x1234;
    ShortArray copy;
    copy.Append(99);
    copy.Assign(fields);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.At(0), 3);
    EXPECT_EQ(copy.At(2), 7);
    EXPECT_EQ(copy.area, 10);
    EXPECT_EQ(copy.carried, 0x1234);
    // Each list keeps its own buffer; with a shared one, the Free below would also take the items
    // of fields.
    EXPECT_NE(copy.Items(), fields.Items());
    copy.Assign(copy);  // itself: unchanged
    EXPECT_EQ(copy.Count(), 3);

    copy.Free();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.Items(), nullptr);
}

TEST_F(ShortArrayTest, CheckFieldsDropsFieldsTheAreaLacks) {
    auto* structure = new DefAreas;
    // Attributes 1 and 4 of area 10 are the whole structure, so any other field number counts as
    // lacking.
    auto* area = new DefFields;
    area->AddAttribute(1, new DefNumField("name", kStringFieldType, 0));
    area->AddAttribute(4, new DefNumField("no", kNumberFieldType, 0));
    structure->AddArea(10, area);
    MakeVolumeFile(Path(), structure);
    structure->Release();
    DataBase database;
    database.AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);

    struct Case {
        uint16_t area;
        std::vector<uint16_t> before, after;
    } cases[] = {
        {10, {4, 2, 1, 9}, {4, 1}},
        {11, {4, 1}, {}},                            // an area the structure lacks: any area
        {ShortArray::kAnyArea, {4, 2, 1}, {4, 2, 1}},  // any area: kept
    };
    // For area 10 the list 4, 2, 1, 9 loses 2 and 9, and the rest keep their order as 4, 1, not
    // sorted.
    for (const Case& c : cases) {
        ShortArray fields;
        fields.area = c.area;
        for (uint16_t f : c.before) fields.Append(f);
        fields.CheckFields(database);
        // An emptied list works here even when Items() is null, since null plus a count of 0 is an
        // empty range.
        std::vector<uint16_t> kept(fields.Items(), fields.Items() + fields.Count());
        EXPECT_EQ(kept, c.after) << c.area;
        // An unknown area empties the list and also resets area to kAnyArea; a known one stays as
        // it was.
        EXPECT_EQ(fields.area, c.area == 11 ? ShortArray::kAnyArea : c.area);
    }
}

TEST_F(ShortArrayTest, StoredFormEqualityAndTail) {
    const uint16_t numbers[] = {1, ShortArray::kByWeight, 4, ShortArray::kByWeight};
    ShortArray fields;
    fields.area = 10;
    fields.carried = 7;
    fields.Set(4, numbers);
    VirtualText text;
    fields.Write(text);
    EXPECT_EQ(text.Size(), 14u);
    // Write leaves the text positioned after its last byte, so reading back has to start from 0.
    text.Seek(0);
    ShortArray read;
    read.Read(text);
    EXPECT_TRUE(read == fields);
    EXPECT_EQ(read.area, 10);
    ShortArray copy(read);
    EXPECT_TRUE(copy == read);
    EXPECT_NE(copy.Items(), read.Items());

    // Compact takes out the kByWeight entries: 1, kByWeight, 4, kByWeight becomes 1, 4.
    read.Compact();
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.At(1), 4);
    EXPECT_FALSE(read == fields);
    ShortArray tail;
    // The tail is the list without its first field, with area and carried taken along; the 7
    // checked below has also passed through Write and Read.
    tail.TailOf(read);
    ASSERT_EQ(tail.Count(), 1);
    EXPECT_EQ(tail.At(0), 4);
    EXPECT_EQ(tail.area, 10);
    EXPECT_EQ(tail.carried, 7);

    // Equal without fields whatever the carried word; the area is not compared.
    ShortArray a, b;
    a.carried = 1;
    b.area = 3;
    EXPECT_TRUE(a == b);
    a.Append(2);
    b.Append(2);
    // Once both hold the same field, the differing carried word makes them unequal.
    EXPECT_FALSE(a == b);
}

TEST_F(ShortArrayTest, ScopeEntriesAreCopiedWhole) {
    WhereCond scope;
    for (uint8_t k = 0; k < 3; k++) {
        const condSel entry{uint32_t(k), uint32_t(k * 10), uint16_t(k + 100)};
        scope.Append(entry);
    }
    const WhereCond copy(scope);
    ASSERT_EQ(copy.Count(), 3u);
    // The 30 bytes are three entries of 4 + 4 + 2, which relies on condSel having no padding.
    EXPECT_EQ(memcmp(copy.Data(), scope.Data(), 30), 0);
    EXPECT_NE(copy.Data(), scope.Data());
    const WhereCond empty{WhereCond()};
    EXPECT_EQ(empty.Count(), 0u);
}

}  // namespace
