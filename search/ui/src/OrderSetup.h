// The settings page of the default sort orders (dialog 1014): the areas of
// the database (grid 1950, a pointer picture on the shown area) beside the
// attributes of the shown area (grid 1951): first the order's active
// entries, then, for an empty order of a record with the placeholder option,
// the placeholder row, then every other attribute the record accepts, drawn
// on the inactive background. Enter and drags move rows in and out of the
// order; each change acts on the record at once and is broadcast. Label 1005,
// when the template has it, shows a sample of a line sorted that way.
//
// One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/Bitmap.h"
#include "gui/Dialog.h"
#include "gui/Grid.h"
#include "gui/GridCols.h"
#include "searchui/CfgOrder.h"

class OrderSetup : public ChildDialog {
public:
    static constexpr int kTemplate = 1014, kAreaGrid = 1950, kFieldsGrid = 1951, kPreview = 1005;
    static constexpr uint16_t kNoArea = 0xFFFF;
    static constexpr uint16_t kPlaceholderRow = 0xFFFF;
    static constexpr int kFontSettings = 1001;
    static constexpr uint16_t kHiddenArea = 0x0001;

    class AreaGrid : public Grid {
    public:
        // The right-pointing triangle of the shown area, two thirds of the
        // height of "A" in the grid's font; made again after a font change.
        class PtrBitmap : public Picture {
        public:
            explicit PtrBitmap(Grid* grid);
            void Load() override;
            void Rebuild();
            Grid* grid;
        };
        class CurAreaCol : public PictCol {
        public:
            CurAreaCol(AreaGrid* grid, PtrBitmap* pointer) : PictCol(grid, 0, pointer) {}
            int FrameOf(int row) override;
        };
        class AreaCol : public TextCol {
        public:
            explicit AreaCol(AreaGrid* grid) : TextCol(grid, 1) { flags |= kStretch; }
            const char* Text(int row) override;
            std::string text;
        };

        explicit AreaGrid(OrderSetup* page);
        void OnCurrentChanged() override;
        // The areas of the structure, hidden ones only in administrator mode.
        void Fill();
        // The row of an area, or the first.
        int IndexOf(uint16_t area) const;

        OrderSetup* page;
        std::vector<uint16_t> areas;
        int shownRow = -1;
        PtrBitmap pointer{this};
        CurAreaCol current{this, &pointer};
        AreaCol names{this};
    };

    class FieldsGrid : public Grid {
    public:
        class NameCol : public TextCol {
        public:
            explicit NameCol(FieldsGrid* grid);
            const char* Text(int row) override;
            int DrawCell(HDC dc, int row, const RECT& cell, const RECT& update, HBRUSH brush) override;
            // Enter: a row of the order leaves it (to the end), another joins
            // it last.
            int OnChar(unsigned* key) override;
            int DragOp(int op, int a, int b) override;
            // Moves row a to index b (-2 after the last row, -1 to the
            // front), into or out of the order as it crosses it.
            void MoveRow(int a, int b);
            // Enter on a row.
            void Toggle(int row);

            FieldsGrid* fields;
            std::string text;

        private:
            void Move(int a, int b, bool joinLast);
        };

        explicit FieldsGrid(OrderSetup* page);
        // The rows of the shown area; current row 0.
        void Fill();
        // Whether a row stands in the order (or is the placeholder).
        bool InOrder(int row) const;

        OrderSetup* page;
        std::vector<uint16_t> rows;
        NameCol names{this};
    };

    OrderSetup(Window* owner, CfgOrder& order);
    ~OrderSetup() override;

    void OnCreate() override;
    void OnDestroy() override;
    void OnStyleChanged(int code, intptr_t argument) override;
    // Fills the area grid again and shows the area shown before, or the
    // first.
    virtual void Reload();

    // Shows area (kNoArea: none): the attribute rows and the preview.
    void ShowArea(uint16_t area);
    // The order of the shown area, or null.
    AttrOrder* ShownOrder();
    // The preview text of the shown area.
    std::string PreviewText();
    void UpdatePreview();

    CfgOrder* order;  // null once the record is gone
    uint16_t area = kNoArea;
    AreaGrid areaGrid{this};
    FieldsGrid fieldsGrid{this};
};
