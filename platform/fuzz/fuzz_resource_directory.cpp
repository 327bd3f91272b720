// Arbitrary bytes as the program's resource directory: entries are cut from
// the input, sorted and made unique as a module's directory must be, and
// every entry is then looked up and loaded by the call of its type, so the
// string, bitmap, icon, cursor, menu and dialog readers see the bytes.
//
// Input, repeated: u8 type choice, u8 key (bit 0: named, then bits 1-3 the
// name's length less one, its letters following; else a u16 id follows),
// u16 data size, the data (cut to what is left).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bitmaps.h"
#include "platform/dlgtemplate.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/menus.h"
#include "platform/modules.h"
#include "platform/resources.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return uint16_t(U8() | U8() << 8); }
    const uint8_t* Take(size_t& n) {
        n = std::min(n, size_ - at_);
        const uint8_t* p = data_ + at_;
        at_ += n;
        return p;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr uint16_t kTypes[] = {1, 2, 3, 4, 5, 6, 10, 12, 14};

struct Entry {
    uint16_t type = 0, id = 0;
    std::string name;  // upper-case letters; empty for an integer id
    std::vector<uint8_t> data;
    const char* Name() const { return name.empty() ? nullptr : name.c_str(); }
    const char* Key() const { return name.empty() ? MAKEINTRESOURCEA(id) : name.c_str(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool headless = setenv("TAVRIX_HEADLESS", "1", 1) == 0;
    (void)headless;
    Bytes in(data, size);
    std::vector<Entry> entries;
    while (!in.Empty() && entries.size() < 64) {
        Entry e;
        e.type = kTypes[in.U8() % (sizeof kTypes / sizeof kTypes[0])];
        uint8_t key = in.U8();
        if (key & 1) {
            for (int n = ((key >> 1) & 7) + 1; n > 0; --n) e.name += char('A' + in.U8() % 26);
        } else {
            e.id = in.U16();
        }
        size_t n = in.U16();
        const uint8_t* p = in.Take(n);
        e.data.assign(p, p + n);
        entries.push_back(std::move(e));
    }

    // The directory a module would hold: sorted, no key twice.
    std::vector<TavrixResourceEntry> table;
    for (const Entry& e : entries)
        table.push_back({e.type, e.id, e.Name(), uint32_t(e.data.size()), e.data.empty() ? nullptr : e.data.data()});
    auto before = [](const TavrixResourceEntry& a, const TavrixResourceEntry& b) {
        return TavrixCompareResourceKey(a.type, a.id, a.name, b) < 0;
    };
    auto same = [](const TavrixResourceEntry& a, const TavrixResourceEntry& b) {
        return TavrixCompareResourceKey(a.type, a.id, a.name, b) == 0;
    };
    std::stable_sort(table.begin(), table.end(), before);
    table.erase(std::unique(table.begin(), table.end(), same), table.end());
    TavrixResourceDirectory directory{kTavrixResourceMagic, uint32_t(table.size()), table.data()};
    platform::SetProgramResources(&directory);

    for (const TavrixResourceEntry& e : table) {
        const char* key = e.name ? e.name : MAKEINTRESOURCEA(e.id);
        const char* type = MAKEINTRESOURCEA(e.type);
        // Every entry of a sound directory is found, with its own bytes.
        HRSRC found = FindResourceA(nullptr, key, type);
        if (!found || SizeofResource(nullptr, found) != e.size) abort();
        const void* bytes = LockResource(LoadResource(nullptr, found));
        if (!bytes || (e.size && bytes != e.data)) abort();
        FindResourceA(nullptr, MAKEINTRESOURCEA(e.id + 1), type);
        switch (e.type) {
        case 2:
            if (HBITMAP bitmap = LoadBitmapA(nullptr, key)) DeleteObject(bitmap);
            break;
        case 4:
            if (HMENU menu = LoadMenuA(nullptr, key)) DestroyMenu(menu);
            break;
        case 5: {
            platform::DialogTemplate dialog;
            platform::ParseDialogTemplate(e.data, e.size, dialog);
            break;
        }
        case 6: {
            char text[300];
            if (!e.name) LoadStringA(nullptr, e.id, text, sizeof text);
            break;
        }
        case 12: LoadCursorA(nullptr, key); break;
        case 14: LoadIconA(nullptr, key); break;
        default: break;
        }
    }
    platform::SetProgramResources(nullptr);
    return 0;
}
