// The default sort orders record: the order operations, reading and writing
// (version 2, the active rule, the text limit), the shipped record for an
// older one, and the broadcasts of its changes.
#include <string>
#include <utility>
#include <vector>

#include "SortOrdersFixture.h"
#include "platform/modules.h"
#include "testsupport/RaisedBy.h"

// Checks the sort order record from single order operations up to whole records read from and
// written to memory streams, and the messages its changes send. Orders are compared as short texts
// made by Shape, so one string shows sequence and active marks together. Most tests open a small
// two-area database first, because a record is rebuilt against the structure when it is loaded.
// Global state such as the program resources and the database is shared between tests.
extern "C" const TavrixResourceDirectory SearchUiTestResources;

namespace searchui_test {
namespace {

// The attributes of an order with their active marks, as "3 -4" (4
// inactive).
std::string Shape(const AttrOrder& order) {
    std::string shape;
    // Goes through the stored items directly, since GetAt would pass over the inactive ones.
    for (const AttrOrder::Item& item : order.items) {
        if (!shape.empty()) shape += ' ';
        shape += (item.active ? "" : "-") + std::to_string(item.entry.attribute);
    }
    return shape;
}

AttrOrder Order(std::vector<std::pair<uint16_t, bool>> items) {
    AttrOrder order;
    for (const auto& [attribute, active] : items) order.Add(AttrEntry{attribute, "", 0}, active);
    return order;
}

// Positions count active items only, so RemoveAt(1) takes 3 and not the inactive 2. An insertion
// goes right behind the active item before it: position 1 lies between 1 and -2, position 3 after
// 5. Move takes the item out and then counts: moving 0 to 1 leaves -2 3 -4 5 and puts 1 behind 3.
// Equal positions must change nothing, as taking 3 out and inserting it again would land it before
// -2.
TEST(AttrOrderTest, OperationsCountActiveItemsOnly) {
    struct Case {
        const char* what;
        void (*op)(AttrOrder&);
        const char* shape;
    };
    // Start: 1 -2 3 -4 5 (active 1, 3, 5).
    const Case cases[] = {
        {"insert at 0", [](AttrOrder& o) { o.InsertAt(0).attribute = 9; }, "9 1 -2 3 -4 5"},
        {"insert at 1", [](AttrOrder& o) { o.InsertAt(1).attribute = 9; }, "1 9 -2 3 -4 5"},
        {"insert at 3", [](AttrOrder& o) { o.InsertAt(3).attribute = 9; }, "1 -2 3 -4 5 9"},
        {"remove 1", [](AttrOrder& o) { o.RemoveAt(1); }, "1 -2 -4 5"},
        {"move 0 to 2", [](AttrOrder& o) { o.Move(0, 2); }, "-2 3 -4 5 1"},
        {"move 2 to 0", [](AttrOrder& o) { o.Move(2, 0); }, "5 1 -2 3 -4"},
        {"move 0 to 1", [](AttrOrder& o) { o.Move(0, 1); }, "-2 3 1 -4 5"},
        {"move 1 to 1", [](AttrOrder& o) { o.Move(1, 1); }, "1 -2 3 -4 5"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so no operation sees the result of another.
        AttrOrder order = Order({{1, true}, {2, false}, {3, true}, {4, false}, {5, true}});
        c.op(order);
        EXPECT_EQ(Shape(order), c.shape) << c.what;
    }
    AttrOrder order = Order({{1, true}, {2, false}, {3, true}});
    // Two of the three items are active, so positions 0 and 1 exist and 2 is refused with error
    // 600. InsertAt also allows 2, the end, and refuses 3.
    EXPECT_EQ(order.GetAt(1).attribute, 3);
    EXPECT_EQ(CodeOf([&] { order.GetAt(2); }), 600);
    EXPECT_EQ(CodeOf([&] { order.InsertAt(3); }), 600);
    EXPECT_EQ(CodeOf([&] { order.RemoveAt(2); }), 600);
    EXPECT_EQ(CodeOf([&] { order.Move(0, 2); }), 600);
    // The refused calls must have left the order as it was.
    EXPECT_EQ(Shape(order), "1 -2 3");
}

// A record whose new orders start with Name and that lets attribute 0
// stand in an order.
class ContextOrders : public CfgOrder {
public:
    // The kContextEntry option is what makes attribute 0 active here, while SortStyle reads it as
    // inactive.
    ContextOrders() : CfgOrder(4321, kContextEntry) {}
    void FillDefaults(AttrOrder& order, const DefFields*) override { order.Add(AttrEntry{kName, "", 0}, true); }
};

// Reads the same bytes into two kinds of record. Attributes that a record does not accept stay in
// the order but become inactive. Defaults are added only if no active entry is left: 77 alone
// becomes -77 1 in ContextOrders, whereas 4 -77 gets none because 4 is active there. SortStyle
// adds none in these cases.
TEST_F(SortOrdersTest, TheActiveRuleAndTheDefaultsOfAnOrderLeftEmpty) {
    OpenTwoAreas();
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* sortStyle;  // as SortStyle reads it
        const char* context;    // as ContextOrders reads it
    };
    const Case cases[] = {
        {"sortable attributes", {{kDate, ""}, {kNo, ""}}, "2 3", "2 3"},
        {"not sortable (flag 8) and gone", {{kHidden, ""}, {77, ""}}, "-4 -77", "4 -77"},
        {"gone only: the defaults follow", {{77, ""}}, "-77", "-77 1"},
        {"context search", {{0, ""}, {kName, ""}}, "-0 1", "0 1"},
    };
    for (const Case& c : cases) {
        VirtualText stored;
        // Area 30 is not in the structure and is written to show that its entries survive.
        WriteOrders(stored, {{kArea, c.entries}, {30, {{5, ""}}}});
        SavedHeader header{0, 0, 2};
        SortStyle sort;
        ContextOrders context;
        stored.Seek(0);
        ASSERT_EQ(sort.Load(header, stored), 1) << c.what;
        // The first load has moved the stream on, so it is rewound for the second record.
        stored.Seek(0);
        ASSERT_EQ(context.Load(header, stored), 1) << c.what;
        EXPECT_EQ(Shape(*sort.FindArea(kArea)), c.sortStyle) << c.what;
        EXPECT_EQ(Shape(*context.FindArea(kArea)), c.context) << c.what;
        // An area the structure lacks keeps its entries active; the hidden
        // area is there, rebuilt empty (SortStyle) or with the defaults.
        EXPECT_EQ(Shape(*sort.FindArea(30)), "5") << c.what;
        EXPECT_EQ(Shape(*sort.FindArea(kHiddenAreaNo)), "") << c.what;
        EXPECT_EQ(Shape(*context.FindArea(kHiddenAreaNo)), "1") << c.what;
    }
}

TEST_F(SortOrdersTest, RecordRoundTripsWithTheLongestTextAndItsFlag) {
    OpenTwoAreas();
    // 256 bytes is the longest text accepted; the 257 bytes tried further down raise error 600.
    const std::string longest(256, 'x');
    VirtualText stored;
    WriteOrders(stored, {{kArea, {{kDate, "% from", true}, {kHidden, ""}, {kName, longest, true}}},
                         {kHiddenAreaNo, {}}});
    // The same two numbers that SortStyle::Save appends, needed for the comparison of all bytes at
    // the end.
    WriteU32(stored, 1);
    WriteU32(stored, 1);
    SortStyle sort;
    SavedHeader header{0, SortStyle::kId, 2};
    stored.Seek(0);
    ASSERT_EQ(sort.Load(header, stored), 1);
    const AttrOrder& order = *sort.FindArea(kArea);
    EXPECT_EQ(Shape(order), "2 -4 1");
    // Name is the third entry but active position 1, as the hidden attribute before it is
    // inactive.
    EXPECT_EQ(order.GetAt(1).text, longest);
    EXPECT_EQ(order.GetAt(1).flag, 1);
    EXPECT_EQ(order.GetAt(0).text, "% from");
    VirtualText written;
    SavedHeader out{};
    ASSERT_EQ(sort.Save(out, written), 1);
    EXPECT_EQ(out.zero, 2);
    // Equal bytes also show that the entry made inactive on loading is written back and not
    // dropped.
    EXPECT_EQ(AllBytes(written), AllBytes(stored));

    // One byte more is refused.
    VirtualText tooLong;
    WriteOrders(tooLong, {{kArea, {{kName, longest + "y"}}}});
    tooLong.Seek(0);
    EXPECT_EQ(CodeOf([&] { sort.Load(header, tooLong); }), 600);

    // No database: nothing read, nothing held.
    SetAppDataBase(nullptr);
    stored.Seek(0);
    // The record held orders from the load before; after this one even the area it knew is no
    // longer found.
    EXPECT_EQ(sort.Load(header, stored), 0);
    EXPECT_EQ(sort.SetDefaults(), 0);
    EXPECT_EQ(sort.FindArea(kArea), nullptr);
}

// A record of version 1 is not used: its order by Name (1) gives way to the shipped order by
// Number (3).
TEST_F(SortOrdersTest, AnOlderRecordTakesTheShippedOne) {
    // The shipped configuration of the tests orders area 10 by Number.
    platform::SetProgramResources(&SearchUiTestResources);
    OpenTwoAreas();
    VirtualText older;
    WriteOrders(older, {{kArea, {{kName, ""}}}});
    SortStyle sort;
    older.Seek(0);
    ASSERT_EQ(sort.Load(SavedHeader{0, SortStyle::kId, 1}, older), 1);
    EXPECT_EQ(Shape(*sort.FindArea(kArea)), "3");
    // Restoring the defaults reads it too.
    sort.FindArea(kArea)->Clear();
    ASSERT_EQ(sort.SetDefaults(), 1);
    EXPECT_EQ(Shape(*sort.FindArea(kArea)), "3");
    // The resources are global and would otherwise reach the tests that follow.
    platform::SetProgramResources(nullptr);
}

TEST_F(SortOrdersTest, NamesOfAttributes) {
    OpenTwoAreas();
    SortStyle& sort = SortStyle::Instance();
    const DefFields* acts = AreaDefinitionOf(kArea);
    // Attribute 0 has a name of its own though it is no field of the area, and an unknown number
    // gives an empty text. Without an area only attribute 1 of the two tried has a name.
    EXPECT_EQ(sort.AttributeName(0, acts), "Context search");
    EXPECT_EQ(sort.AttributeName(kDate, acts), "Date");
    EXPECT_EQ(sort.AttributeName(77, acts), "");
    EXPECT_EQ(sort.AttributeName(1, nullptr), "Name");
    EXPECT_EQ(sort.AttributeName(2, nullptr), "");
}

TEST_F(SortOrdersTest, BroadcastsCarryTheCodeAndTheArea) {
    OpenTwoAreas();
    // Has to exist before the load, whose broadcasts are checked first.
    BroadcastLog windows;
    SortStyle& sort = SortStyle::Instance();
    VirtualText stored;
    WriteOrders(stored, {{kArea, {{kName, ""}}}, {30, {}}});
    stored.Seek(0);
    // Each message packs the code above the area number: code 3 for area 10 is 3 * 65536 + 10 =
    // 196618. Area 10 is heard twice, once from the structure and once from the record, and area
    // 30 only from the record.
    ASSERT_EQ(sort.Load(SavedHeader{0, SortStyle::kId, 2}, stored), 1);
    // The rebuild announces each area of the structure, then each area read.
    EXPECT_EQ(windows.Of(SortStyle::kId),
              (std::vector<intptr_t>{3 << 16 | kArea, 3 << 16 | kHiddenAreaNo, 3 << 16 | kArea, 3 << 16 | 30}));
    // Drops the messages of the load, so that only the two sent below are compared.
    windows.heard.clear();
    sort.Notify(CfgOrder::kOrderChanged, kArea);
    sort.Notify(CfgOrder::kTextChanged, 30);
    EXPECT_EQ(windows.Of(SortStyle::kId), (std::vector<intptr_t>{1 << 16 | kArea, 2 << 16 | 30}));
}

}  // namespace
}  // namespace searchui_test
