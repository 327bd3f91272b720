// Arbitrary bytes as a stored text field read for the screen: every table
// in it (loaded as a screen table through the screen list) is laid out and
// painted into a memory bitmap. Reading may raise an Error; laying out and
// painting what was read may raise one too, but nothing else may happen.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "gui/Gdi.h"
#include "gui/Gui.h"
#include "platform/bitmaps.h"
#include "platform/paint.h"
#include "screentables/ScrObjTable.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// The surroundings a table asks about while it is laid out and painted: fixed sizes, nothing
// selected and edit mode on. Requests to repaint, lay out again or select are dropped, so the
// table changes only through the direct calls below.
class Owner : public ScrObjOwner {
public:
    explicit Owner(DocObjOwner* list) : ScrObjOwner(list) {}
    int AvailableWidth(ScreenObj*) override { return 300; }
    int LeftOf(ScreenObj*) override { return 0; }
    int ViewHeight(ScreenObj*) override { return 200; }
    int ClientWidth(ScreenObj*) override { return 320; }
    void InvalidateRect(const RECT&) override {}
    void Relayout() override {}
    void RelayoutObject(ScreenObj*) override {}
    int IsVisible(ScreenObj*) override { return 1; }
    int OpensOnClick() override { return 0; }
    int SelectionRanges(std::vector<SelectionEl>& ranges, int*, int) override {
        ranges.clear();
        return 0;
    }
    // Equal ends make the range empty, in step with the cleared list of SelectionRanges.
    int SelectionBounds(int* from, int* to, int*, int) override {
        *from = *to = kEndPosition;
        return 0;
    }
    void StartSelection(int, int, ScreenObj*, int) override {}
    void ExtendSelection(int, ScreenObj*, int) override {}
    // Edit mode with an active table is what the dotted style of borderless edges needs.
    int IsEditMode(int) override { return 1; }
    void MarkChanged() override {}
    int KeepCaretX(int x) override { return x; }
    HWND WindowHandle() override { return nullptr; }
    void ScheduleIdleDraw(int, int, int, int, int, ScreenObj*) override {}
};

}  // namespace

// Only an Error counts as an expected outcome; another exception, a crash or the trap below ends
// the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // Runs once per process, at the first input within the size limit. The 0 given to setenv keeps
    // a value already set outside.
    static const bool ready = [] {
        setenv("TAVRIX_HEADLESS", "1", 0);
        InitGui();
        ViewerFontMetrics::Update();
        RegisterScreenFieldTypes();
        RegisterScrObjTable();
        return true;
    }();
    (void)ready;
    SDocTextField field(5);
    try {
        VirtualText source;
        if (size) source.Write(data, uint32_t(size));
        source.Seek(0);
        field.Read(source);
    } catch (const Error&) {
        return 0;
    }
    Owner owner(&field);
    MemoryDC dc;
    // The bitmap takes its format from the screen, because a new memory DC holds a monochrome one.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 320, 200);
    ReleaseDC(nullptr, screen);
    dc.SelectSaved(bitmap);
    // Collected before any edit: SplitTable puts a new table beside the old one, which would shift
    // the indices of a running loop.
    std::vector<ScrObjTable*> tables;
    for (uint32_t i = 0; i < field.Count(); i++)
        if (auto* table = dynamic_cast<ScrObjTable*>(field.ObjectAt(i))) tables.push_back(table);
    for (ScrObjTable* table : tables) {
        try {
            table->SetOwner(&owner);
            table->Activate();
            table->EnsureLayout(false);
            table->Paint(dc.dc, 0, 0, RECT{0, 0, 320, 200}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            table->Paint(dc.dc, table->ClampLine(table->LineCount() / 2), 0, RECT{0, 0, 320, 200},
                         static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            // Edits of what was read keep the cells counting their objects.
            if (table->RowCount() && table->CellCount(0)) {
                table->DivideCell(0, 0, 2);
                table->InsertRows(-1, 1, false, false);
                TableBlock first;
                first.endRow = 1;
                first.endCell = TableBlock::kAllCells;
                table->DeleteBlock(first);
                // With three rows, row 0 is the shorter half and moves out, and this table keeps
                // two. The sum below covers only what stays here.
                if (table->RowCount() > 1) table->SplitTable(1);
                int at = 0, offset = 0;
                table->HitTest(10, 5, ScrObjTable::kHitNearest | ScrObjTable::kHitClamp, &at, &offset);
                uint64_t sum = 0;
                for (uint32_t r = 0; r < table->RowCount(); r++)
                    for (uint32_t k = 0; k < table->CellCount(r); k++) sum += table->Cell(r, k)->objects;
                // A trap, since an Error thrown here would be swallowed by the catch below. Cells
                // counting 1, 2 and 1 objects need a Count of 4.
                if (sum != table->Count()) __builtin_trap();
            }
        } catch (const Error&) {
        }
    }
    // The bitmap must leave the DC first, as GDI does not delete one that is still selected.
    dc.Restore();
    DeleteObject(bitmap);
    return 0;
}
