// The sort settings and the "Sort" dialog of a document list.
//
// SortStyle (settings record 1014) keeps per area the default sort order
// that new lists take (LoadSortOrderOfArea). The dialog (template 2) edits a
// copy of a list's sort fields in a one-column grid: the chosen attributes
// at the top in precedence order, the other sortable ones below them. Row
// value 0 is the empty separator that stands alone in the chosen part when
// nothing is chosen; 0x7FFF is the weight.
//
// The list is reached through SortList, which the embedded lists implement.
// One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/fields/ShortArray.h"
#include "gui/Dialog.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "searchui/CfgOrder.h"

class DefFields;

class SortStyle : public CfgOrder {
public:
    static constexpr uint16_t kId = 1014;

    SortStyle();

    // 0 for an attribute the area lacks, of type 4 (document text) or with
    // flag 8; else its flag 1.
    static int IsSortable(uint16_t attribute, const DefFields* area);

    bool AcceptsAttribute(const AttrEntry& entry, const DefFields* area) override;
    // The order lists, then two u16 read and ignored.
    int Load(const SavedHeader& header, Stream& stream) override;
    // The order lists, then two u32 of value 1.
    int Save(SavedHeader& header, Stream& stream) override;
    int NeedsReload() override { return 1; }

    static SortStyle& Instance();
};

// The sort fields get the area, and the area's default order (fields the
// database no longer has dropped), or no field.
void LoadSortOrderOfArea(ShortArray* spec, uint16_t area);

// A document list as the sort dialog sees it.
class SortList {
public:
    virtual ~SortList() = default;
    virtual ShortArray& SortFields() = 0;
    virtual uint16_t Area() = 0;
    virtual bool HasWeights() = 0;
    // Sorts by these fields; 0 when no document is left to show.
    virtual int SortBy(const ShortArray& spec) = 0;
};

class SortGrid : public Grid {
public:
    class OrderCol;
    SortGrid(Window* owner, int id) : Grid(owner, id) {}
};

class SortGrid::OrderCol : public TextCol {
public:
    static constexpr uint16_t kSeparator = 0;
    static constexpr uint16_t kWeight = ShortArray::kByWeight;
    static constexpr int kNotice = 1101;

    // Rows from the sort fields (borrowed, edited in place) and the area's
    // sortable attributes.
    OrderCol(SortGrid* grid, ShortArray* spec, bool weights);

    const char* Text(int row) override;
    int DrawCell(HDC dc, int row, const RECT& cell, const RECT& update, HBRUSH brush) override;
    int OnChar(unsigned* key) override;
    int DragOp(int op, int a, int b) override;

    // Enter on row.
    void Choose(int row);
    // Drops row at target (-2: the end).
    void MoveRow(int row, int target);

    std::vector<uint16_t> values;
    int chosen = 0;  // the first rows

private:
    // Separators only where one stands alone; the fields from the chosen
    // part; the grid redrawn with current on row, and told to the dialog.
    void AfterChange(int row);

    ShortArray* spec;
    bool weights;
    std::string text;  // the last row text handed out
};

class SortWnd : public Dialog {
public:
    static constexpr int kTemplate = 2;
    static constexpr int kDefault = 1701;
    static constexpr int kNoDocuments = 1611;

    explicit SortWnd(SortList& list);

    void OnCreate() override;
    int OnCommand(int id) override;

    // "&Sort" only for a changed order, "&Default" unless the weight is
    // chosen.
    void UpdateButtons();

    SortList& list;
    ShortArray edited;
    SortGrid grid;
    SortGrid::OrderCol column;
};

// The list's sort command: the dialog over a copy of its fields.
void RunSortDialog(SortList& list);
