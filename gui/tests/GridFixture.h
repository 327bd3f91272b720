// Grids for the tests: columns of set sizes that record their drag
// operations, text and list columns over vectors, a test row object, and a
// grid that records its moves and may refuse them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "gui/Bitmap.h"
#include "gui/Gdi.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"

namespace gui_test {

// A column of a set width and row height, filled white.
class SizedCol : public GridCol {
public:
    SizedCol(Grid* g, int column, int width, int height_ = 20) : GridCol(g, column), height(height_) { size = width; }
    int DrawCell(HDC dc, int, const RECT& cell, const RECT&, HBRUSH brush) override {
        FillRect(dc, &cell, brush);
        return 1;
    }
    int CellHeight(int row) override {
        auto it = heights.find(row);
        return it != heights.end() ? it->second : height;
    }
    void GetWidthLimits(int* min, int* max) override {
        if (lo < 0) return GridCol::GetWidthLimits(min, max);
        *min = lo;
        *max = hi;
    }
    void SetWidth(int w) override { size = w; }
    int DragOp(int op, int a, int b) override {
        ops.push_back({op, a, b});
        return dragAnswer;
    }
    int height;
    int lo = -1, hi = -1;
    std::map<int, int> heights;
    std::vector<std::vector<int>> ops;
    int dragAnswer = 1;
};

// A row object that only has a height.
class TestRow : public GridRow {
public:
    TestRow(Grid* g, int row, int height) : GridRow(g, row) { size = height; }
};

class TestGrid : public Grid {
public:
    explicit TestGrid(Window* owner_, int id = 100) : Grid(owner_, id) {}
    // x, y, width, height in the owner.
    TestGrid& Make(int x, int y, int w, int h) {
        placeX = x;
        placeY = y;
        placeWidth = w;
        placeHeight = h;
        Create(RECT{}, nullptr);
        return *this;
    }
    int CanLeaveCell() override {
        asked.push_back(otherColumn);
        if (refuse && refuse(otherColumn, otherRow)) return 0;
        return Grid::CanLeaveCell();
    }
    void OnCurrentChanged() override {
        if (handle && (rowsSeen.empty() || rowsSeen.back() != currentRow)) rowsSeen.push_back(currentRow);
        if (onChanged) onChanged();
    }
    std::function<bool(int column, int row)> refuse;
    std::function<void()> onChanged;
    std::vector<int> asked;     // other columns proposed to CanLeaveCell
    std::vector<int> rowsSeen;  // current rows, each change once
};

// Texts over a vector; SetText may refuse.
class VectorTextCol : public TextCol {
public:
    VectorTextCol(Grid* g, int column, std::vector<std::string> texts_) : TextCol(g, column), texts(std::move(texts_)) {}
    const char* Text(int row) override {
        return row >= 0 && row < static_cast<int>(texts.size()) ? texts[row].c_str() : nullptr;
    }
    int SetText(const char* text, int row) override {
        ++stores;
        if (refuse) return 0;
        texts[row] = text;
        return 1;
    }
    int HasDropDown(int row) override { return dropDownRows.count(row) ? 1 : 0; }
    std::vector<std::string> texts;
    std::map<int, int> dropDownRows;
    int refuse = 0;
    int stores = 0;
};

// Value indexes per row over a list of value texts.
class VectorListCol : public TextListCol {
public:
    VectorListCol(Grid* g, int column, std::vector<std::string> values_, std::vector<int> indexes_)
        : TextListCol(g, column), values(std::move(values_)), indexes(std::move(indexes_)) {
        flags |= kEditable;
    }
    int GetIndex(int row) override { return indexes[row]; }
    int SetIndex(int index, int row) override {
        ++stores;
        indexes[row] = index;
        return 1;
    }
    const char* ValueText(int index, int) override {
        return index >= 0 && index < static_cast<int>(values.size()) ? values[index].c_str() : nullptr;
    }
    int ValueCount(int) override { return static_cast<int>(values.size()); }
    std::vector<std::string> values;
    std::vector<int> indexes;
    int stores = 0;
};

// Frame = the row's state; Toggle flips it.
class StateCol : public PictCol {
public:
    StateCol(Grid* g, int column, std::vector<int> states_) : PictCol(g, column, &SmallPictures()), states(std::move(states_)) {}
    int FrameOf(int row) override { return states[row] ? 1 : 0; }
    void Toggle(int row) override { states[row] = !states[row]; }
    std::vector<int> states;
};

class GridTestBase : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        platform::gdi::SetTestFont(true);
        LoadMainResourceLibrary();  // cursors and the small pictures
        parent.Make({20, 20, 500, 400});
    }
    void TearDown() override {
        parent.DestroyWindow();
        DialogTest::TearDown();
    }
    // Client point of a grid on the screen.
    static POINT At(Grid& g, int x, int y) { return headless::ScreenPoint(g.handle, x, y); }
    static std::string EditorText(Grid& g) {
        if (!g.editor || !g.editor->handle) return "<no editor>";
        return TextOf(g.editor->handle);
    }
    Probe parent{log, "parent", WS_POPUP | WS_VISIBLE};
};

}  // namespace gui_test
