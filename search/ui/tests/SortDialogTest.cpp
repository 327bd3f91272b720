// The sort settings record and the "Sort" dialog over a list standing in for
// an embedded document list, on the headless backend.
#include <cstring>

#include "SearchUiFixture.h"
#include "SortOrdersFixture.h"
#include "core/StreamInts.h"
#include "core/UserConfig.h"
#include "gui/ShellServices.h"
#include "platform/profile.h"
#include "searchui/SortDialog.h"

namespace searchui_test {
namespace {

constexpr uint16_t kWeight = ShortArray::kByWeight;

std::vector<uint16_t> Fields(const ShortArray& spec) {
    return std::vector<uint16_t>(spec.Items(), spec.Items() + spec.Count());
}

class FakeList : public SortList {
public:
    FakeList() { fields.area = kArea; }
    ShortArray& SortFields() override { return fields; }
    uint16_t Area() override { return kArea; }
    bool HasWeights() override { return true; }
    int SortBy(const ShortArray& spec) override {
        asked.push_back(Fields(spec));
        if (answer) fields.Assign(spec);
        return answer;
    }
    ShortArray fields;
    int answer = 1;
    std::vector<std::vector<uint16_t>> asked;
};

class ErrorShell : public ShellServices {
public:
    void ShowError(const Error& error) override { shown.push_back(error.Code()); }
    std::vector<int> shown;
};

using SortSettingsTest = SearchUiTest;

TEST_F(SortSettingsTest, SortableAttributes) {
    OpenBase();
    const DefFields* area = AreaDefinitionOf(kArea);
    auto* structure = new DefFields;
    structure->AddAttribute(1, new DefNumField("text", kTextFieldType, 1));
    structure->AddAttribute(2, new DefNumField("plain", kStringFieldType, 0));
    EXPECT_EQ(SortStyle::IsSortable(kName, area), 1);
    EXPECT_EQ(SortStyle::IsSortable(kHidden, area), 0);  // flag 8
    EXPECT_EQ(SortStyle::IsSortable(77, area), 0);       // no such attribute
    EXPECT_EQ(SortStyle::IsSortable(1, structure), 0);   // the document text
    EXPECT_EQ(SortStyle::IsSortable(2, structure), 0);   // without flag 1
    EXPECT_EQ(SortStyle::IsSortable(kName, nullptr), 0);
    delete structure;
}

TEST_F(SortSettingsTest, RecordHoldsTheOrdersThenTwoWordsOfOne) {
    SortStyle style;
    SavedHeader header{};
    VirtualText none;
    EXPECT_EQ(style.SetDefaults(), 0);  // no database
    EXPECT_EQ(style.Load(header, none), 0);

    OpenBase();
    // Area 10: Number, an attribute the database no longer has, Name (with
    // a text and the flag); area 30, which the database lacks, kept as is.
    VirtualText stored;
    WriteU16(stored, 2);
    WriteU16(stored, kArea);
    WriteU16(stored, 3);
    for (uint16_t a : {kNo, uint16_t(99)}) {
        WriteU16(stored, a);
        WriteU16(stored, 0);
    }
    WriteU16(stored, kName);
    WriteU16(stored, 0x8000 | 2);
    stored.Write("%s", 2);
    WriteU16(stored, 30);
    WriteU16(stored, 1);
    WriteU16(stored, 7);
    WriteU16(stored, 0);
    WriteU32(stored, 1);
    WriteU32(stored, 1);
    header.zero = 2;
    stored.Seek(0);
    ASSERT_EQ(style.Load(header, stored), 1);
    ASSERT_NE(style.FindArea(kArea), nullptr);
    EXPECT_EQ(style.FindArea(kArea)->CountChecked(), 2u);  // 99 is kept, inactive
    EXPECT_EQ(style.FindArea(kArea)->GetAt(1).attribute, kName);
    EXPECT_EQ(style.FindArea(30)->CountChecked(), 1u);

    VirtualText written;
    SavedHeader out{};
    EXPECT_EQ(style.Save(out, written), 1);
    EXPECT_EQ(out.zero, 2);
    std::string a(stored.Size(), 0), b(written.Size(), 0);
    stored.Seek(0);
    stored.Read(a.data(), uint32_t(a.size()));
    written.Seek(0);
    written.Read(b.data(), uint32_t(b.size()));
    EXPECT_EQ(a, b);  // byte for byte, the inactive entry and the two words included

    // New lists take the active order; the global instance serves them.
    ASSERT_EQ(SortStyle::Instance().Load(header, (stored.Seek(0), stored)), 1);
    ShortArray spec;
    LoadSortOrderOfArea(&spec, kArea);
    EXPECT_EQ(spec.area, kArea);
    EXPECT_EQ(Fields(spec), (std::vector<uint16_t>{kNo, kName}));
    LoadSortOrderOfArea(&spec, 55);
    EXPECT_EQ(spec.Count(), 0);
    // An order naming only what the structure lost gives no field.
    SortStyle::Instance().FindArea(kArea)->Clear();
    SortStyle::Instance().FindArea(kArea)->Add(AttrEntry{99, "", 0}, true);
    LoadSortOrderOfArea(&spec, kArea);
    EXPECT_EQ(spec.Count(), 0);
    SortStyle::Instance().Rebuild();
}

class SortDialogTest : public SearchUiTest {
protected:
    void SetUp() override {
        SearchUiTest::SetUp();
        OpenBase();
        SortStyle::Instance().Rebuild();
        SetShellServices(&shell);
    }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
    // Enter on a row of the grid.
    static void EnterOn(SortWnd& dialog, int row) {
        dialog.grid.SetFocus();
        dialog.grid.SetCurrentCell(0, row, 1);
        headless::PressKey(VK_RETURN);
        Pump();
    }
    ErrorShell shell;
    FakeList list;
};

TEST_F(SortDialogTest, EnterDragAndTheButtons) {
    SortWnd dialog(list);
    dialog.Show(SW_SHOW);
    Pump();
    const HWND h = dialog.handle;
    ASSERT_NE(h, nullptr);
    SortGrid::OrderCol& column = dialog.column;
    // Unsorted: the separator, then the indexed attributes without flag 8 in
    // the area's order, then the weight.
    EXPECT_EQ(column.values, (std::vector<uint16_t>{0, kName, kDate, kNo, kWeight}));
    EXPECT_EQ(column.chosen, 1);
    EXPECT_STREQ(column.Text(0), "");
    EXPECT_STREQ(column.Text(2), "Date");
    EXPECT_STREQ(column.Text(4), "Weight");
    EXPECT_EQ(dialog.grid.rowCount, 5);
    EXPECT_FALSE(Enabled(h, IDOK));
    EXPECT_TRUE(Enabled(h, SortWnd::kDefault));

    EnterOn(dialog, 3);  // Number becomes the only sort field
    EXPECT_EQ(column.values, (std::vector<uint16_t>{kNo, kName, kDate, kWeight}));
    EXPECT_EQ(Fields(dialog.edited), (std::vector<uint16_t>{kNo}));
    EXPECT_TRUE(Enabled(h, IDOK));

    EnterOn(dialog, 2);  // another one replaces it
    EXPECT_EQ(column.values, (std::vector<uint16_t>{kDate, kNo, kName, kWeight}));
    EXPECT_EQ(Fields(dialog.edited), (std::vector<uint16_t>{kDate}));

    EnterOn(dialog, 0);  // Enter on the chosen first row: nothing chosen
    EXPECT_EQ(column.values, (std::vector<uint16_t>{0, kDate, kNo, kName, kWeight}));
    EXPECT_EQ(dialog.edited.Count(), 0);
    EXPECT_FALSE(Enabled(h, IDOK));  // the list's own order again

    // Dragging rows: Name onto the separator, then Weight under it.
    EXPECT_EQ(column.DragOp(0, 3, 0), 1);
    EXPECT_EQ(column.DragOp(4, 3, -1), 0);
    column.DragOp(2, 3, 0);
    EXPECT_EQ(column.values, (std::vector<uint16_t>{kName, kDate, kNo, kWeight}));
    EXPECT_EQ(column.chosen, 1);
    EXPECT_EQ(dialog.grid.currentRow, 0);
    // Weight dragged with the mouse onto the row under the chosen one.
    RECT from, to;
    dialog.grid.GetCellRect(&from, 3, 0);
    dialog.grid.GetCellRect(&to, 1, 0);
    const POINT a = headless::ScreenPoint(dialog.grid.handle, from.left + 10, (from.top + from.bottom) / 2);
    const POINT b = headless::ScreenPoint(dialog.grid.handle, to.left + 10, (to.top + to.bottom) / 2);
    headless::MouseDown(Button::Left, a.x, a.y);
    Pump();
    headless::MouseMove(b.x, b.y + 1);
    Pump();
    headless::MouseMove(b.x, b.y);
    Pump();
    headless::MouseUp(Button::Left, b.x, b.y);
    Pump();
    EXPECT_EQ(column.values, (std::vector<uint16_t>{kName, kWeight, kDate, kNo}));
    EXPECT_EQ(dialog.grid.currentRow, 1);
    EXPECT_EQ(Fields(dialog.edited), (std::vector<uint16_t>{kName, kWeight}));
    EXPECT_FALSE(Enabled(h, SortWnd::kDefault));  // the weight is chosen
    EXPECT_TRUE(Enabled(h, IDOK));
    // Both out of the chosen part: the separator comes back first.
    column.DragOp(2, 0, -2);
    column.DragOp(2, 0, -2);
    Pump();
    EXPECT_EQ(column.values, (std::vector<uint16_t>{0, kDate, kNo, kName, kWeight}));
    EXPECT_EQ(dialog.edited.Count(), 0);
    EXPECT_TRUE(Enabled(h, SortWnd::kDefault));

    // A sort that leaves nothing: message 1611 and the dialog stays.
    EnterOn(dialog, 2);
    list.answer = 0;
    ClickOn(GetDlgItem(h, IDOK));
    Pump();
    EXPECT_EQ(shell.shown, (std::vector<int>{1611}));
    EXPECT_EQ(dialog.handle, h);
    list.answer = 1;
    ClickOn(GetDlgItem(h, IDOK));
    Pump();
    EXPECT_EQ(dialog.handle, nullptr);
    EXPECT_EQ(list.asked, (std::vector<std::vector<uint16_t>>{{kNo}, {kNo}}));
    EXPECT_EQ(Fields(list.fields), (std::vector<uint16_t>{kNo}));
}

TEST_F(SortDialogTest, DefaultStoresTheAreaOrder) {
    TestFolder home, windows;
    platform::SetConfigFolder(windows.HostPath("").string());
    HomeFolder().SetFolder(home.SystemPath().c_str());
    list.fields.Append(kDate);
    list.fields.Append(kName);
    SortWnd dialog(list);
    dialog.Show(SW_SHOW);
    Pump();
    BroadcastLog heard;
    // A list sorted already: its fields first, chosen.
    EXPECT_EQ(dialog.column.values, (std::vector<uint16_t>{kDate, kName, kNo, kWeight}));
    EXPECT_EQ(dialog.column.chosen, 2);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog.handle, IDOK)));
    ClickOn(GetDlgItem(dialog.handle, SortWnd::kDefault));
    Pump();
    const AttrOrder* order = SortStyle::Instance().FindArea(kArea);
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->CountChecked(), 2u);
    EXPECT_EQ(order->GetAt(0).attribute, kDate);
    EXPECT_EQ(order->GetAt(1).attribute, kName);
    EXPECT_EQ(heard.Of(SortStyle::kId), std::vector<intptr_t>{1 << 16 | kArea});
    EXPECT_GT(home.Read(UserConfigFileName('G')).size(), 0u);  // the settings were saved
    dialog.DestroyWindow();
    HomeFolder().SetFolder(nullptr);
    platform::SetConfigFolder("");
    SortStyle::Instance().Rebuild();
}

}  // namespace
}  // namespace searchui_test
