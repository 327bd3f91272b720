// OrderSetup: the settings page of the default sort orders, the area grid beside the grid of the chosen area's
// attributes.
#include "OrderSetup.h"

#include <algorithm>

#include "core/PackedDate.h"
#include "core/SysStyles.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "gui/Gdi.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/window.h"

namespace {

DefAreas* Structure() {
    DataBase* database = AppDataBase();
    return database ? database->Structure() : nullptr;
}

}  // namespace

// ---- The area grid ----

OrderSetup::AreaGrid::PtrBitmap::PtrBitmap(Grid* grid_) : Picture(HBITMAP(nullptr), 1, Owned::Yes), grid(grid_) {}

void OrderSetup::AreaGrid::PtrBitmap::Load() {
    // Made on first use and kept until Rebuild drops it.
    if (handle) return;
    SIZE letter{0, 0};
    {
        MemoryDC measure;
        measure.SelectFont(grid->Font());
        GetTextExtentPoint32A(measure.dc, "A", 1, &letter);
    }
    // The marker is a square of two thirds of the letter height, so it follows the font: 16 gives
    // 10.
    height = std::max(4, int(letter.cy) * 2 / 3);
    frameWidth = height;
    HDC screen = GetDC(nullptr);
    handle = CreateCompatibleBitmap(screen, frameWidth, height);
    ReleaseDC(nullptr, screen);
    MemoryDC draw;
    draw.SelectSaved(handle);
    const RECT all{0, 0, frameWidth, height};
    FillRect(draw.dc, &all, SysColorBrush(COLOR_WINDOW).handle);
    // Corners (1, height), (1, 0) and (width - 2, height / 2), filled span
    // by span so that no pixel inside is left out.
    const int middle = height / 2;
    for (int y = 0; y < height; ++y) {
        const int distance = y < middle ? middle - y : y - middle;
        // With width and height 10, middle is 5: row 0 has distance 5 and right 1, row 5 has
        // distance 0 and right 8, row 9 has right 2. FillRect leaves out the right and bottom
        // edge, hence the + 1 in the span.
        const int right = 1 + (frameWidth - 3) * (middle - std::min(distance, middle)) / std::max(middle, 1);
        const RECT span{1, y, right + 1, y + 1};
        FillRect(draw.dc, &span, SysColorBrush(COLOR_WINDOWTEXT).handle);
    }
}

void OrderSetup::AreaGrid::PtrBitmap::Rebuild() {
    DeleteGdiObject(handle);
    // Load returns early while handle is set, so the null is what makes it draw again.
    handle = nullptr;
    DeleteGdiObject(mask);
    mask = nullptr;
}

int OrderSetup::AreaGrid::CurAreaCol::FrameOf(int row) { return row == grid->currentRow ? 0 : -1; }

const char* OrderSetup::AreaGrid::AreaCol::Text(int row) {
    auto* areaGrid = static_cast<AreaGrid*>(grid);
    // The text is kept in the column because a pointer to it is returned; the next call overwrites
    // it.
    text.clear();
    if (row >= 0 && size_t(row) < areaGrid->areas.size())
        if (const DefFields* definition = AreaDefinitionOf(areaGrid->areas[size_t(row)]))
            text = definition->Name() ? definition->Name() : "";
    return text.c_str();
}

OrderSetup::AreaGrid::AreaGrid(OrderSetup* page_) : Grid(page_, kAreaGrid), page(page_) { columnCount = 2; }

void OrderSetup::AreaGrid::Fill() {
    areas.clear();
    // Hidden areas are listed in admin mode only; without a database the grid stays empty.
    if (DefAreas* structure = Structure())
        for (uint32_t i = 0; i < structure->Count(); ++i)
            if (sysStyles.adminMode || !(structure->AreaAt(i)->flags & kHiddenArea))
                areas.push_back(structure->NumberAt(i));
    rowCount = int(areas.size());
}

// An area not in the list gives 0, so Reload falls back to the first row.
int OrderSetup::AreaGrid::IndexOf(uint16_t area) const {
    auto it = std::find(areas.begin(), areas.end(), area);
    return it == areas.end() ? 0 : int(it - areas.begin());
}

void OrderSetup::AreaGrid::OnCurrentChanged() {
    if (handle) {
        // shownRow still holds the previous row here, whose marker has to be painted over.
        if (shownRow >= 0) InvalidateCell(0, shownRow);
        InvalidateCell(0, currentRow);
    }
    shownRow = currentRow;
    page->ShowArea(currentRow >= 0 && size_t(currentRow) < areas.size() ? areas[size_t(currentRow)] : kNoArea);
}

// ---- The attribute grid ----

OrderSetup::FieldsGrid::FieldsGrid(OrderSetup* page_) : Grid(page_, kFieldsGrid), page(page_) { columnCount = 1; }

// The first rows stand for the entries of the order, index for index, so a row belongs to it when
// it is below the count. The placeholder counts too, standing for an order without entries.
bool OrderSetup::FieldsGrid::InOrder(int row) const {
    const AttrOrder* order = page->ShownOrder();
    if (!order || row < 0 || size_t(row) >= rows.size()) return false;
    return uint32_t(row) < order->CountChecked() || (row == 0 && rows[0] == kPlaceholderRow);
}

// Builds the rows that InOrder, Toggle and Move rely on: first the order's entries in their
// sequence, or the placeholder when it has none and the option is set, then the other attributes
// the record accepts.
void OrderSetup::FieldsGrid::Fill() {
    rows.clear();
    if (CfgOrder* record = page->order) {
        const DefFields* definition = AreaDefinitionOf(page->area);
        AttrOrder* order = page->ShownOrder();
        if (order)
            for (uint32_t i = 0; i < order->CountChecked(); ++i) rows.push_back(order->GetAt(i).attribute);
        if ((record->options & CfgOrder::kPlaceholder) && rows.empty() && page->area != kNoArea)
            rows.push_back(kPlaceholderRow);
        auto add = [this](uint16_t attribute) {
            if (std::find(rows.begin(), rows.end(), attribute) == rows.end()) rows.push_back(attribute);
        };
        if (definition) {
            for (uint32_t i = 0; i < definition->Count(); ++i) {
                AttrEntry entry;
                entry.attribute = definition->NumberAt(i);
                if (record->AcceptsAttribute(entry, definition)) add(entry.attribute);
            }
        } else if (page->area != kNoArea) {
            // Without a definition there are no attributes to go through, so those of the default
            // order fill the list.
            AttrOrder defaults;
            record->FillDefaults(defaults, nullptr);
            for (const AttrOrder::Item& item : defaults.items) add(item.entry.attribute);
        }
    }
    rowCount = int(rows.size());
    currentRow = 0;
    topRow = 0;
    if (handle) Refresh();
}

OrderSetup::FieldsGrid::NameCol::NameCol(FieldsGrid* grid_) : TextCol(grid_, 0), fields(grid_) {
    flags |= kStretch | kMovable;
}

const char* OrderSetup::FieldsGrid::NameCol::Text(int row) {
    text.clear();
    CfgOrder* record = fields->page->order;
    if (record && row >= 0 && size_t(row) < fields->rows.size() && fields->rows[size_t(row)] != kPlaceholderRow)
        text = record->AttributeName(fields->rows[size_t(row)], AreaDefinitionOf(fields->page->area));
    return text.c_str();
}

int OrderSetup::FieldsGrid::NameCol::DrawCell(HDC dc, int row, const RECT& cell, const RECT& update,
                                              HBRUSH brush) {
    if (!fields->InOrder(row)) brush = SysColorBrush(COLOR_BTNFACE).handle;
    return TextCol::DrawCell(dc, row, cell, update, brush);
}

int OrderSetup::FieldsGrid::NameCol::OnChar(unsigned* key) {
    if (*key != VK_RETURN) return TextCol::OnChar(key);
    *key = 0;
    Toggle(grid->currentRow);
    return 1;
}

// An entry of the order is taken out; another row takes the placeholder's place if that is shown,
// or else joins as the last entry.
void OrderSetup::FieldsGrid::NameCol::Toggle(int row) {
    AttrOrder* order = fields->page->ShownOrder();
    if (!order || row < 0 || size_t(row) >= fields->rows.size() || fields->rows[size_t(row)] == kPlaceholderRow)
        return;
    if (uint32_t(row) < order->CountChecked())
        Move(row, -2, false);
    else if (fields->rows[0] == kPlaceholderRow)
        Move(row, -1, false);
    else
        Move(row, 0, true);
}

int OrderSetup::FieldsGrid::NameCol::DragOp(int op, int a, int b) {
    const int count = int(fields->rows.size());
    AttrOrder* order = fields->page->ShownOrder();
    CfgOrder* record = fields->page->order;
    if (!order || !record || a < 0 || a >= count) return 0;
    const bool placeholders = record->options & CfgOrder::kPlaceholder;
    switch (op) {
    case 0:
        // Row 0 is refused while it is the placeholder or, without that option, while the order
        // has no second entry.
        if (a != 0) return 1;
        return placeholders ? fields->rows[0] != kPlaceholderRow : order->CountChecked() > 1;
    case 1: return fields->rows[size_t(a)] != kPlaceholderRow;
    // Refuses the targets that Move would ignore: the row itself, and -1 without placeholders.
    case 4: return b != a && (b != -1 || placeholders);
    case 2: MoveRow(a, b); return 1;
    default: return 1;
    }
}

void OrderSetup::FieldsGrid::NameCol::MoveRow(int a, int b) { Move(a, b, false); }

// Moves row a and keeps rows and the order in step. Target b is a row, -1 for the front of the
// order or -2 for out of the order; joinLast overrides b and appends to the order. The placeholder
// itself cannot be moved.
void OrderSetup::FieldsGrid::NameCol::Move(int a, int b, bool joinLast) {
    std::vector<uint16_t>& rows = fields->rows;
    OrderSetup* page = fields->page;
    AttrOrder* order = page->ShownOrder();
    CfgOrder* record = page->order;
    if (!order || !record || b < -2 || (a == b && !joinLast)) return;
    if (a < 0 || size_t(a) >= rows.size() || rows[size_t(a)] == kPlaceholderRow) return;
    const bool placeholders = record->options & CfgOrder::kPlaceholder;
    if (b == -1 && !placeholders) return;
    const int d = int(order->CountChecked());
    // The placeholder has no entry in the order, so it goes first and the indexes drop by one to
    // match again: a 3 and b 0 become 2 and -1, which puts the row at the front.
    if (rows[0] == kPlaceholderRow) {
        rows.erase(rows.begin());
        --a;
        if (b >= 0) --b;
    }
    const uint16_t attribute = rows[size_t(a)];
    // From here on target positions count the rows without the moved one.
    rows.erase(rows.begin() + a);
    bool changed = false;
    int at;
    if (joinLast) {
        at = d;
        order->InsertAt(uint32_t(d)).attribute = attribute;
        changed = true;
    } else if (b == -2) {
        at = int(rows.size());
        if (a < d) {
            order->RemoveAt(uint32_t(a));
            changed = true;
        }
    } else if (b == -1) {
        at = 0;
        // A row of the order goes to its front; another joins there.
        if (a < d)
            order->Move(uint32_t(a), 0);
        else
            order->InsertAt(0).attribute = attribute;
        // Moving the first entry to the front changes nothing, so no notice is sent.
        changed = a >= d || a != 0;
    } else {
        at = std::min(b, int(rows.size()));
        // b decides whether the row ends up in the order: with d 3, row 5 dropped at 2 becomes the
        // third entry, while dropped at 3 it just changes its place in the list. An entry dropped
        // at 3 or beyond leaves the order.
        if (a < d && b < d) {
            order->Move(uint32_t(a), uint32_t(b));
            changed = true;
        } else if (a >= d && b < d) {
            order->InsertAt(uint32_t(b)).attribute = attribute;
            changed = true;
        } else if (a < d) {
            order->RemoveAt(uint32_t(a));
            changed = true;
        }
    }
    rows.insert(rows.begin() + at, attribute);
    // The last entry has left, so the placeholder returns on top and the moved row is one further
    // down.
    if (placeholders && order->CountChecked() == 0) {
        rows.insert(rows.begin(), kPlaceholderRow);
        ++at;
    }
    grid->rowCount = int(rows.size());
    if (grid->handle) {
        grid->SetCurrentCell(0, at, 0);
        grid->Refresh();
        grid->Invalidate(nullptr, 1);
    } else {
        grid->currentRow = at;
    }
    // Sorting rows outside the order among themselves sends no notice.
    if (changed) record->Notify(CfgOrder::kOrderChanged, page->area);
}

// ---- The page ----

OrderSetup::OrderSetup(Window* owner_, CfgOrder& order_) : ChildDialog(owner_, kTemplate, kTemplate), order(&order_) {
    order_.page = this;
}

OrderSetup::~OrderSetup() {
    // Another page may have registered with the order since, and its pointer must stay.
    if (order && order->page == this) order->page = nullptr;
}

void OrderSetup::OnCreate() {
    ChildDialog::OnCreate();
    Reload();
}

void OrderSetup::OnDestroy() {
    if (order && order->page == this) order->page = nullptr;
    ChildDialog::OnDestroy();
}

void OrderSetup::OnStyleChanged(int code, intptr_t argument) {
    if (code == kFontSettings) {
        areaGrid.pointer.Rebuild();
        if (areaGrid.handle) {
            areaGrid.Refresh();
            areaGrid.Invalidate(nullptr, 1);
        }
    }
    if (order && code == order->id) UpdatePreview();
    ChildDialog::OnStyleChanged(code, argument);
}

void OrderSetup::Reload() {
    const uint16_t shown = area;
    areaGrid.Fill();
    const int row = areaGrid.IndexOf(shown);
    areaGrid.currentRow = row < areaGrid.rowCount ? row : 0;
    // Set directly, without OnCurrentChanged; ShowArea below does that method's work once.
    areaGrid.shownRow = areaGrid.currentRow;
    if (areaGrid.handle) {
        areaGrid.Refresh();
        areaGrid.Invalidate(nullptr, 1);
    }
    ShowArea(areaGrid.rowCount ? areaGrid.areas[size_t(areaGrid.currentRow)] : kNoArea);
}

void OrderSetup::ShowArea(uint16_t shown) {
    // Set first, because Fill and the preview find their order through area.
    area = shown;
    fieldsGrid.Fill();
    UpdatePreview();
}

AttrOrder* OrderSetup::ShownOrder() { return order && area != kNoArea ? order->FindArea(area) : nullptr; }

// Joins a sample for each entry: the text "by %" with attribute Name gives "by 'Name'", and a text
// without a percent sign gets the sample at its end. Just the first percent sign is replaced. Date
// fields show today's date in place of the quoted name.
std::string OrderSetup::PreviewText() {
    std::string preview;
    AttrOrder* shown = ShownOrder();
    if (!shown) return preview;
    const DefFields* definition = AreaDefinitionOf(area);
    for (uint32_t i = 0; i < shown->CountChecked(); ++i) {
        const AttrEntry& entry = shown->GetAt(i);
        const DefNumField* field = definition ? definition->FindByNumber(entry.attribute) : nullptr;
        std::string sample;
        if (field && field->type == kDateFieldType) {
            char today[64];
            sample = PackedDateToText(TodayPacked(), today, sizeof today);
        } else {
            sample = "'" + order->AttributeName(entry.attribute, definition) + "'";
        }
        std::string piece = entry.text;
        if (const size_t percent = piece.find('%'); percent != std::string::npos)
            piece.replace(percent, 1, sample);
        else
            piece += sample;
        // A blank parts two pieces unless the text so far ends in white space of its own.
        if (!preview.empty() && preview.back() != ' ' && preview.back() != '\n' && preview.back() != '\t')
            preview += ' ';
        preview += piece;
    }
    return preview;
}

void OrderSetup::UpdatePreview() {
    if (!handle) return;
    if (HWND label = GetDlgItem(handle, kPreview)) SetWindowTextA(label, PreviewText().c_str());
}
