// Binary dialog templates: the layout dialogs are stored in (RT_DIALOG
// resources written by the resource compiler) and rewritten in memory before
// a dialog is built. All numbers little-endian; offsets from the template's
// start.
//
// Header, 18 bytes:
//   0  u32 style            4  u32 extended style    8  u16 item count
//   10 i16 x   12 i16 y     14 i16 cx   16 i16 cy
// then three name-or-ordinal fields, each 0x0000 (none), 0xFFFF + u16
// ordinal, or a NUL-terminated UTF-16 text: menu, window class, and the
// caption (text only); with style DS_SETFONT (0x40) a u16 point size and a
// UTF-16 face name follow.
// Each item starts on a 4-byte boundary:
//   0  u32 style   4 u32 extended style   8 i16 x   10 i16 y   12 i16 cx
//   14 i16 cy      16 u16 control id      (18 bytes)
// then the class (0xFFFF + ordinal 0x80 BUTTON, 0x81 EDIT, 0x82 STATIC,
// 0x83 LISTBOX, 0x84 SCROLLBAR, 0x85 COMBOBOX, or a UTF-16 class name), the
// title (0xFFFF + resource ordinal, or UTF-16 text) and the creation data:
// a u16 size that counts itself and the bytes after it, or 0 for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

constexpr DWORD kDialogSetFontStyle = 0x40;
constexpr size_t kDialogHeaderSize = 18;
constexpr size_t kDialogItemHeaderSize = 18;

// A name-or-ordinal field: an ordinal, a text, or (neither) absent.
struct TemplateName {
    bool isOrdinal = false;
    WORD ordinal = 0;     // when isOrdinal
    std::u16string text;  // otherwise; empty = absent

    bool operator==(const TemplateName&) const = default;
};

struct DialogItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    TemplateName windowClass;         // ordinal 0x80-0x85 or a class name
    TemplateName title;               // text or resource ordinal
    std::vector<BYTE> creationData;   // the bytes after the size word

    bool operator==(const DialogItemTemplate&) const = default;
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu;
    TemplateName windowClass;
    std::u16string caption;
    WORD pointSize = 0;         // with kDialogSetFontStyle only
    std::u16string faceName;    // with kDialogSetFontStyle only
    std::vector<DialogItemTemplate> items;

    bool operator==(const DialogTemplate&) const = default;
};

// Reads a template of size bytes; false when a field runs past the end or a
// creation-data size is 1 (less than its own word).
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out);
// The bytes of a template, items aligned as above. Requires: at most 0xFFFF
// items, creation data of at most 0xFFFD bytes.
std::vector<BYTE> WriteDialogTemplate(const DialogTemplate& dialog);

}  // namespace platform
