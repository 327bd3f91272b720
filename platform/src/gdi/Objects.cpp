// The handle table of drawing objects: each handle names one object until it is deleted and is never reused, with
// the stock objects made on first use.
#include "gdi/Objects.h"

#include <cstring>
#include <unordered_map>

namespace platform::gdi {

namespace {

// Owns each registered object through a shared pointer. The stock array holds only handles, null
// until first asked for, and their objects live in the same map.
struct Table {
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // Above the small integers that stand for system-colour brushes.
    uintptr_t next = 0x00600000;
    HGDIOBJ stock[20] = {};
};

// Built on the first call, so static initializers elsewhere can register objects whatever order
// they run in.
Table& T() {
    // Never destroyed: contexts may release objects from static destructors.
    static Table* table = new Table();
    return *table;
}

// Must stay below the 20 slots of Table::stock and differ from the real stock numbers handled in
// MakeStock.
constexpr int kDefaultBitmap = 9;  // an unused stock number: the 1x1 monochrome bitmap

// Builds a stock object without registering it; Stock marks it and gives it a handle. Numbers with
// no object answer null.
std::shared_ptr<Object> MakeStock(int which) {
    auto brush = [](UINT style, COLORREF c) {
        auto b = std::make_shared<BrushObject>();
        b->brush = LOGBRUSH{style, c, 0};
        return b;
    };
    auto pen = [](UINT style, COLORREF c) {
        auto p = std::make_shared<PenObject>();
        p->pen = LOGPEN{style, POINT{0, 0}, c};
        return p;
    };
    auto font = [](LONG height, LONG weight, BYTE pitch, const char* face) {
        auto f = std::make_shared<FontObject>();
        f->font.lfHeight = height;
        f->font.lfWeight = weight;
        f->font.lfCharSet = RUSSIAN_CHARSET;
        f->font.lfPitchAndFamily = pitch;
        // Copies at most LF_FACESIZE - 1 characters into a zeroed field, so the name always ends
        // in a null.
        std::strncpy(f->font.lfFaceName, face, LF_FACESIZE - 1);
        return f;
    };
    switch (which) {
        case WHITE_BRUSH: return brush(BS_SOLID, 0xFFFFFF);
        case LTGRAY_BRUSH: return brush(BS_SOLID, 0xC0C0C0);
        case GRAY_BRUSH: return brush(BS_SOLID, 0x808080);
        case DKGRAY_BRUSH: return brush(BS_SOLID, 0x404040);
        case BLACK_BRUSH: return brush(BS_SOLID, 0);
        case NULL_BRUSH: return brush(BS_NULL, 0);
        case WHITE_PEN: return pen(PS_SOLID, 0xFFFFFF);
        case BLACK_PEN: return pen(PS_SOLID, 0);
        case NULL_PEN: return pen(PS_NULL, 0);
        case kDefaultBitmap: return std::make_shared<BitmapObject>(1, 1, true);
        case OEM_FIXED_FONT: return font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal");
        case ANSI_FIXED_FONT: return font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier");
        case ANSI_VAR_FONT: return font(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT: return font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        case SYSTEM_FIXED_FONT: return font(15, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
        // A negative height asks for the height of the characters, a positive one, as in the other
        // fonts, for that of the whole cell.
        case DEFAULT_GUI_FONT: return font(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
        case DEFAULT_PALETTE: {
            // The twenty colours every palette display reserves.
            static const COLORREF kColours[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                                  0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                                                  0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
            auto p = std::make_shared<PaletteObject>();
            // A COLORREF keeps red in its low byte, then green, then blue: 0x0000FF becomes red
            // 255, green 0, blue 0.
            for (COLORREF c : kColours)
                p->entries.push_back(PALETTEENTRY{BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE((c >> 16) & 0xFF), 0});
            return p;
        }
        default: return nullptr;
    }
}

}  // namespace

HGDIOBJ AddObject(std::shared_ptr<Object> object) {
    Table& t = T();
    // Handles only count upward, by 4 from the table's starting value: 0x00600000, then
    // 0x00600004. Nothing lowers the counter, which is why a deleted handle is not given out
    // again.
    uintptr_t h = t.next;
    t.next += 4;
    t.objects[h] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(h);
}

// Answers a shared pointer, so the object outlives a RemoveObject made while the caller still uses
// it. A null handle finds nothing, as handles start well above zero.
std::shared_ptr<Object> FindObject(HGDIOBJ handle) {
    Table& t = T();
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveObject(HGDIOBJ handle) {
    Table& t = T();
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    // Erasing drops only the table's share; the object dies when its last holder lets go. A stock
    // object stays, yet the call still succeeds.
    if (!it->second->stock) t.objects.erase(it);
    return true;
}

HICON AddIcon(std::shared_ptr<IconObject> icon) { return static_cast<HICON>(AddObject(std::move(icon))); }

// The kind check makes the handle of a pen or bitmap answer null here instead of being cast to an
// icon.
std::shared_ptr<IconObject> FindIcon(HICON icon) { return Find<IconObject>(icon, kIconKind); }

HGDIOBJ Stock(int which) {
    if (which < 0 || which >= 20) return nullptr;
    Table& t = T();
    if (!t.stock[which]) {
        std::shared_ptr<Object> o = MakeStock(which);
        // The slot stays null when there is nothing to make, so a later call tries again and fails
        // alike.
        if (!o) return nullptr;
        // Set before the object is registered, because the move below empties o. Without the flag,
        // RemoveObject would erase it and leave a dead handle in the slot.
        o->stock = true;
        t.stock[which] = AddObject(std::move(o));
    }
    return t.stock[which];
}

// Goes through Stock, so all callers share one bitmap and deleting it has no effect.
HGDIOBJ DefaultBitmap() { return Stock(kDefaultBitmap); }

}  // namespace platform::gdi
