// The default sort order page over the record of the program: its areas,
// the attribute rows with the placeholder, moving rows by Enter, by drag and
// as a table of moves, and the preview label.
#include <memory>
#include <string>
#include <vector>

#include "OrderSetup.h"
#include "SortOrdersFixture.h"
#include "core/PackedDate.h"
#include "core/SysStyles.h"
#include "platform/input.h"

namespace searchui_test {
namespace {

constexpr uint16_t kPlace = OrderSetup::kPlaceholderRow;

class OrderSetupTest : public SortOrdersTest {
protected:
    void SetUp() override {
        SortOrdersTest::SetUp();
        OpenTwoAreas();
        SortStyle::Instance().Rebuild();
        host = std::make_unique<BroadcastLog>();
    }
    void TearDown() override {
        if (page) page->DestroyWindow();
        page.reset();
        host.reset();
        sysStyles.adminMode = 0;
        SortOrdersTest::TearDown();
    }
    // Area 10's stored order, then the page over the host.
    OrderSetup& Open(std::vector<Entry> entries) {
        VirtualText stored;
        WriteOrders(stored, {{kArea, entries}});
        stored.Seek(0);
        EXPECT_EQ(Sort().Load(SavedHeader{0, SortStyle::kId, 2}, stored), 1);
        page.reset(dynamic_cast<OrderSetup*>(Sort().CreatePage(host.get())));
        EXPECT_TRUE(page);
        page->Show(SW_SHOW);
        Pump();
        host->heard.clear();
        return *page;
    }
    static SortStyle& Sort() { return SortStyle::Instance(); }
    std::vector<uint16_t> Rows() { return page->fieldsGrid.rows; }
    std::vector<uint16_t> Active() {
        std::vector<uint16_t> active;
        const AttrOrder* order = Sort().FindArea(kArea);
        for (uint32_t i = 0; i < order->CountChecked(); ++i) active.push_back(order->GetAt(i).attribute);
        return active;
    }
    std::string Preview() { return TextOf(GetDlgItem(page->handle, OrderSetup::kPreview)); }
    void EnterOn(int row) {
        page->fieldsGrid.SetFocus();
        page->fieldsGrid.SetCurrentCell(0, row, 1);
        headless::PressKey(VK_RETURN);
        Pump();
    }

    std::unique_ptr<BroadcastLog> host;
    std::unique_ptr<OrderSetup> page;
};

TEST_F(OrderSetupTest, HiddenAreasOnlyInAdministratorMode) {
    OrderSetup& setup = Open({});
    EXPECT_EQ(setup.areaGrid.areas, (std::vector<uint16_t>{kArea}));
    EXPECT_STREQ(setup.areaGrid.names.Text(0), "Acts");
    EXPECT_EQ(setup.area, kArea);
    sysStyles.adminMode = 1;
    setup.Reload();
    EXPECT_EQ(setup.areaGrid.areas, (std::vector<uint16_t>{kArea, kHiddenAreaNo}));
    EXPECT_EQ(setup.area, kArea);  // the area shown stays
    // The pointer stands on the shown area only.
    EXPECT_EQ(setup.areaGrid.current.FrameOf(0), 0);
    EXPECT_EQ(setup.areaGrid.current.FrameOf(1), -1);
    setup.areaGrid.SetCurrentCell(1, 1, 0);
    Pump();
    EXPECT_EQ(setup.area, kHiddenAreaNo);
    EXPECT_EQ(setup.areaGrid.current.FrameOf(1), 0);
    EXPECT_EQ(setup.fieldsGrid.rows, (std::vector<uint16_t>{kPlace, kTitle}));
    EXPECT_STREQ(setup.fieldsGrid.names.Text(1), "Title");
    // The pointer is two thirds of the height of "A".
    setup.areaGrid.pointer.Load();
    EXPECT_GT(setup.areaGrid.pointer.height, 4);
}

TEST_F(OrderSetupTest, AnOrderOfUnsortableAttributesShowsThePlaceholderFirst) {
    OrderSetup& setup = Open({{kHidden, ""}, {77, ""}});
    EXPECT_EQ(Rows(), (std::vector<uint16_t>{kPlace, kName, kDate, kNo}));
    EXPECT_TRUE(setup.fieldsGrid.InOrder(0));
    EXPECT_FALSE(setup.fieldsGrid.InOrder(1));
    EXPECT_STREQ(setup.fieldsGrid.names.Text(0), "");
    // Enter on Date: it takes the placeholder's place.
    EnterOn(2);
    EXPECT_EQ(Rows(), (std::vector<uint16_t>{kDate, kName, kNo}));
    EXPECT_EQ(Active(), (std::vector<uint16_t>{kDate}));
    EXPECT_EQ(page->fieldsGrid.currentRow, 0);
    // Enter on Number joins it last.
    EnterOn(2);
    EXPECT_EQ(Rows(), (std::vector<uint16_t>{kDate, kNo, kName}));
    EXPECT_EQ(Active(), (std::vector<uint16_t>{kDate, kNo}));
    EXPECT_EQ(page->fieldsGrid.currentRow, 1);
    // Enter on an ordered row sends it to the end; the last one out brings
    // the placeholder back.
    EnterOn(0);
    EnterOn(0);
    EXPECT_EQ(Rows(), (std::vector<uint16_t>{kPlace, kName, kDate, kNo}));
    EXPECT_EQ(Active(), (std::vector<uint16_t>{}));
    // The unsortable entries were kept all along, inactive.
    EXPECT_EQ(Sort().FindArea(kArea)->items.size(), 2u);
    EXPECT_EQ(host->Of(SortStyle::kId), std::vector<intptr_t>(4, 1 << 16 | kArea));
}

TEST_F(OrderSetupTest, MovingRows) {
    struct Case {
        int a, b;
        std::vector<uint16_t> rows, active;
        bool changed;
    };
    // Start: Name and Date ordered, Number outside.
    const Case cases[] = {
        {0, 1, {kDate, kName, kNo}, {kDate, kName}, true},    // within
        {2, 0, {kNo, kName, kDate}, {kNo, kName, kDate}, true},  // into
        {2, 1, {kName, kNo, kDate}, {kName, kNo, kDate}, true},
        {1, 2, {kName, kNo, kDate}, {kName}, true},            // out of it
        {1, -2, {kName, kNo, kDate}, {kName}, true},           // after the last row
        {2, -1, {kNo, kName, kDate}, {kNo, kName, kDate}, true},  // to the front
        {1, -1, {kDate, kName, kNo}, {kDate, kName}, true},
        {2, -2, {kName, kDate, kNo}, {kName, kDate}, false},   // outside stays outside
        {1, 1, {kName, kDate, kNo}, {kName, kDate}, false},
    };
    for (const Case& c : cases) {
        Open({{kName, ""}, {kDate, ""}});
        page->fieldsGrid.names.MoveRow(c.a, c.b);
        EXPECT_EQ(Rows(), c.rows) << c.a << " to " << c.b;
        EXPECT_EQ(Active(), c.active) << c.a << " to " << c.b;
        EXPECT_EQ(host->Of(SortStyle::kId).size(), c.changed ? 1u : 0u) << c.a << " to " << c.b;
        page->DestroyWindow();
        page.reset();
    }
    // With the placeholder: a drop on it joins at the front; the only item
    // out puts it back.
    Open({});
    EXPECT_EQ(page->fieldsGrid.names.DragOp(0, 0, 0), 0);  // the placeholder does not move
    page->fieldsGrid.names.MoveRow(2, 0);
    EXPECT_EQ(Rows(), (std::vector<uint16_t>{kDate, kName, kNo}));
    page->fieldsGrid.names.MoveRow(0, 2);
    EXPECT_EQ(Rows(), (std::vector<uint16_t>{kPlace, kName, kNo, kDate}));
    EXPECT_EQ(Active(), (std::vector<uint16_t>{}));
}

TEST_F(OrderSetupTest, ADragMovesARowIntoTheOrder) {
    OrderSetup& setup = Open({{kName, ""}});
    Grid& grid = setup.fieldsGrid;
    RECT from, to;
    grid.GetCellRect(&from, 2, 0);  // Number
    grid.GetCellRect(&to, 0, 0);    // onto Name
    const POINT a = headless::ScreenPoint(grid.handle, from.left + 10, (from.top + from.bottom) / 2);
    const POINT b = headless::ScreenPoint(grid.handle, to.left + 10, (to.top + to.bottom) / 2);
    headless::MouseDown(Button::Left, a.x, a.y);
    Pump();
    headless::MouseMove(b.x, b.y + 1);
    Pump();
    headless::MouseMove(b.x, b.y);
    Pump();
    headless::MouseUp(Button::Left, b.x, b.y);
    Pump();
    EXPECT_EQ(Rows(), (std::vector<uint16_t>{kNo, kName, kDate}));
    EXPECT_EQ(Active(), (std::vector<uint16_t>{kNo, kName}));
    EXPECT_EQ(grid.currentRow, 0);
}

TEST_F(OrderSetupTest, PreviewSamplesTheOrder) {
    char today[64];
    PackedDateToText(TodayPacked(), today, sizeof today);
    struct Case {
        std::vector<Entry> entries;
        std::string preview;
    };
    const Case cases[] = {
        {{{kDate, ""}, {kName, ""}}, std::string(today) + " 'Name'"},
        {{{kDate, "from % on"}, {kName, "by %"}}, std::string("from ") + today + " on by 'Name'"},
        {{{kName, "No. "}, {kNo, "(%)\n"}, {kDate, "\t"}}, std::string("No. 'Name' ('Number')\n\t") + today},
        {{{kHidden, ""}}, ""},
    };
    for (const Case& c : cases) {
        Open(c.entries);
        EXPECT_EQ(Preview(), c.preview);
        page->DestroyWindow();
        page.reset();
    }
    // A change of the record shows at once.
    Open({{kName, ""}});
    page->fieldsGrid.names.MoveRow(1, 0);
    Pump();
    EXPECT_EQ(Preview(), std::string(today) + " 'Name'");
}

}  // namespace
}  // namespace searchui_test
