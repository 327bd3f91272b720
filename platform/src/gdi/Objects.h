// Drawing objects and their handle table. A handle names one object for as
// long as it is not deleted and is never reused within a run; the table
// holds the objects by shared pointer, so a context that still has a
// deleted object selected keeps it alive until it selects another.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gdi/Raster.h"
#include "platform/bitmaps.h"
#include "platform/fonts.h"
#include "platform/gdi.h"

namespace platform::gdi {

class Dc;

// Icons share the handle table under a kind of their own.
constexpr DWORD kIconKind = 0x100;

struct Object {
    explicit Object(DWORD k) : kind(k) {}
    virtual ~Object() = default;
    DWORD kind;          // OBJ_PEN ...
    bool stock = false;  // never deleted
};

struct PenObject : Object {
    PenObject() : Object(OBJ_PEN) {}
    LOGPEN pen{};
};

struct BitmapObject : Object {
    BitmapObject(int width, int height, bool monochrome)
        : Object(OBJ_BITMAP), pixels(std::make_shared<Bitmap>(width, height, kBlack)), mono(monochrome) {}
    std::shared_ptr<Bitmap> pixels;
    bool mono;
    const Dc* selectedIn = nullptr;  // the memory context holding it, if any
};

struct BrushObject : Object {
    BrushObject() : Object(OBJ_BRUSH) {}
    LOGBRUSH brush{};
    std::shared_ptr<Bitmap> pattern;  // BS_PATTERN: a copy of the bitmap
    bool monoPattern = false;
    HBITMAP patternHandle = nullptr;  // for GetObjectA
};

struct FontObject : Object {
    FontObject() : Object(OBJ_FONT) {}
    LOGFONTA font{};
};

struct PaletteObject : Object {
    PaletteObject() : Object(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

struct RegionObject : Object {
    RegionObject() : Object(OBJ_REGION) {}
    Region region;
};

struct MetafileObject : Object {
    MetafileObject() : Object(OBJ_METAFILE) {}
    std::vector<uint8_t> bytes;
};

// An icon or cursor: a colour image and an AND mask (white = transparent)
// of the same size, or an image with alpha.
struct IconObject : Object {
    IconObject() : Object(kIconKind) {}
    std::shared_ptr<Bitmap> image;
    std::shared_ptr<Bitmap> mask;  // null when image has alpha
    POINT hotspot{};
    bool shared = false;  // loaded from resources or the system: never destroyed
};

// Registers an object and answers its new handle.
HGDIOBJ AddObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindObject(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> Find(HGDIOBJ handle, DWORD kind) {
    std::shared_ptr<Object> o = FindObject(handle);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
}
// Removes the handle (stock objects stay); false when unknown.
bool RemoveObject(HGDIOBJ handle);

HICON AddIcon(std::shared_ptr<IconObject> icon);
std::shared_ptr<IconObject> FindIcon(HICON icon);

// A stock object (created on first use).
HGDIOBJ Stock(int which);
// The 1x1 monochrome bitmap a new memory context holds.
HGDIOBJ DefaultBitmap();

// Fails with a bad handle (error 6) and answers the given value.
template <class T>
T Fail(T value, DWORD error = ERROR_INVALID_HANDLE) {
    SetLastError(error);
    return value;
}

}  // namespace platform::gdi
