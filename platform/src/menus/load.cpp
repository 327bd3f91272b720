// Menus from menu templates (RT_MENU resources). The template is outside
// input: every read is checked against its size, and the nesting depth is
// bounded, so a damaged template answers null instead of reading past it.
//
// Layout (little-endian words):
//   0  u16 version (0)   2  u16 bytes between the header and the items
//   items: u16 flags (MF_ bits; MF_END closes the level), u16 id unless
//          MF_POPUP, then the UTF-16 text and its NUL; a popup's items
//          follow it up to the one with MF_END.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/byteorder.h"
#include "controls/Controls.h"
#include "menus/Menu.h"
#include "platform/resources.h"

namespace platform::menu {

namespace {

constexpr int kMaxDepth = 16;

class Reader {
public:
    Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    bool Word(WORD* w) {
        if (size_ - pos_ < 2) return false;
        *w = platform::byte_order::Get16(data_ + pos_);
        pos_ += 2;
        return true;
    }
    bool Text(std::string* out) {
        std::u16string text;
        for (;;) {
            WORD c;
            if (!Word(&c)) return false;
            if (!c) break;
            text += static_cast<char16_t>(c);
        }
        *out = platform::ctl::Narrow1251(text);
        return true;
    }
    bool Skip(size_t n) {
        if (size_ - pos_ < n) return false;
        pos_ += n;
        return true;
    }

private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Reads one level's items into menu; false when the template is damaged.
bool ReadLevel(Reader& r, HMENU menu, int depth) {
    if (depth > kMaxDepth) return false;
    for (;;) {
        WORD flags, id = 0;
        std::string text;
        if (!r.Word(&flags)) return false;
        bool popup = flags & MF_POPUP;
        if (!popup && !r.Word(&id)) return false;
        if (!r.Text(&text)) return false;
        UINT itemFlags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
        if (popup) {
            HMENU sub = CreatePopupMenu();
            if (!ReadLevel(r, sub, depth + 1) ||
                !AppendMenuA(menu, itemFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str())) {
                DestroyMenu(sub);
                return false;
            }
        } else if (id == 0 && text.empty()) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(menu, itemFlags | MF_STRING, id, text.c_str());
        }
        if (flags & MF_END) return true;
    }
}

}  // namespace

}  // namespace platform::menu

namespace platform {

HMENU LoadMenuTemplate(const void* menuTemplate, size_t size) {
    if (!menuTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    menu::Reader r(static_cast<const unsigned char*>(menuTemplate), size);
    WORD version, offset;
    HMENU m = CreateMenu();
    if (!r.Word(&version) || !r.Word(&offset) || version != 0 || !r.Skip(offset) || !menu::ReadLevel(r, m, 0)) {
        DestroyMenu(m);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return m;
}

}  // namespace platform

HMENU LoadMenuA(HINSTANCE instance, const char* name) {
    HRSRC res = FindResourceA(instance, name, RT_MENU);
    if (!res) return nullptr;
    return platform::LoadMenuTemplate(LockResource(LoadResource(instance, res)), SizeofResource(instance, res));
}
