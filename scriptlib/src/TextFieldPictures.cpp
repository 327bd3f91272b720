// Pictures a text field takes in from bytes: bitmap files, clipboard bitmaps, metafiles and packed DIBs turned into
// PictureData and a picture part.
#include "TextFieldPictures.h"

#include <cstring>
#include <memory>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/PictureData.h"
#include "docmodel/DocObjPict.h"
#include "platform/bitmaps.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/globalmem.h"
#include "platform/metafiles.h"
#include "platform/paint.h"
#include "scriptlib/SObj.h"
#include "viewer/ScrObjPict.h"

namespace text_pictures {

namespace {

enum : int { kBitmap = 3, kFileBitmap, kClipBitmap, kMetafile, kFileMetafile, kClipMetafile, kDib };

constexpr uint32_t kBitmapFileHeader = 14;
constexpr uint32_t kBitmapDescription = 20;
constexpr uint32_t kPlaceableHeader = 22;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int kDefaultExtent = 100;

using byte_order::Get16;
using byte_order::Get32;

// The viewer's paste of a clipboard format, which checks what it is given.
PictureData* Pasted(UINT format, HANDLE data) {
    ScrObjPict picture;
    if (!picture.FromClipboard(format, data) || !picture.Picture()) return nullptr;
    PictureData* made = picture.Picture();
    made->AddRef();
    return made;
}

// Pasted, and data freed afterwards whatever happens.
template <class Free>
PictureData* PastedThenFreed(UINT format, HANDLE data, Free free) {
    struct Guard {
        HANDLE data;
        Free free;
        ~Guard() { free(data); }
    } guard{data, free};
    return Pasted(format, data);
}

// bytes from at on in a new memory block, pasted as format.
PictureData* PastedBlock(UINT format, const std::vector<uint8_t>& bytes, size_t at) {
    if (at >= bytes.size()) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() - at);
    if (!block) ThrowError(kErrNoMemory);
    if (void* to = GlobalLock(block)) {
        std::memcpy(to, bytes.data() + at, bytes.size() - at);
        GlobalUnlock(block);
    }
    return PastedThenFreed(format, block, [](HANDLE h) { GlobalFree(h); });
}

// A description {type, width, height, row bytes, planes, bits per pixel}
// and its rows, as a bitmap of the platform's row layout.
PictureData* ClipBitmap(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kBitmapDescription) return nullptr;
    const int32_t width = int32_t(Get32(bytes.data() + 4)), height = int32_t(Get32(bytes.data() + 8));
    const int32_t rowBytes = int32_t(Get32(bytes.data() + 12));
    const uint16_t bits = Get16(bytes.data() + 18);
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || rowBytes <= 0) return nullptr;
    const uint64_t needed = uint64_t(rowBytes) * uint64_t(height);
    const uint64_t own = bits == 1 ? (uint64_t(width) + 15) / 16 * 2 : uint64_t(width) * 4;
    if (needed > bytes.size() - kBitmapDescription || uint64_t(rowBytes) < own) return nullptr;
    std::vector<uint8_t> rows(own * uint64_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(rows.data() + own * uint64_t(y), bytes.data() + kBitmapDescription + uint64_t(rowBytes) * uint64_t(y),
                    own);
    HBITMAP bitmap = CreateBitmap(width, height, 1, bits == 1 ? 1 : 32, rows.data());
    if (!bitmap) return nullptr;
    return PastedThenFreed(CF_BITMAP, bitmap, [](HANDLE h) { DeleteObject(h); });
}

// Pixels of the screen for extent units of which perInch make an inch.
int ScreenPixels(int extent, int perInch, int axis) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, axis);
    ReleaseDC(nullptr, screen);
    return MulDiv(extent, dpi, perInch);
}

// A metafile, with or without the placeable header that gives its size.
PictureData* Metafile(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    int width = kDefaultExtent, height = kDefaultExtent;
    if (bytes.size() >= kPlaceableHeader && Get32(bytes.data()) == kPlaceableKey) {
        const auto left = int16_t(Get16(bytes.data() + 6)), top = int16_t(Get16(bytes.data() + 8));
        const auto right = int16_t(Get16(bytes.data() + 10)), bottom = int16_t(Get16(bytes.data() + 12));
        const int perInch = Get16(bytes.data() + 14);
        if (perInch <= 0 || right <= left || bottom <= top) return nullptr;
        width = ScreenPixels(right - left, perInch, LOGPIXELSX);
        height = ScreenPixels(bottom - top, perInch, LOGPIXELSY);
        at = kPlaceableHeader;
    }
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
    if (bytes.size() - at < 18 || Get16(bytes.data() + at) != 1 || Get16(bytes.data() + at + 2) != 9) return nullptr;
    // The platform takes only a metafile whose sizes fit the bytes.
    HMETAFILE metafile = SetMetaFileBitsEx(UINT(bytes.size() - at), bytes.data() + at);
    if (!metafile) return nullptr;
    auto* made = new PictureData();
    try {
        made->SetMetafile(metafile);
    } catch (...) {
        DeleteMetaFile(metafile);
        made->Release();
        throw;
    }
    DeleteMetaFile(metafile);
    made->width = uint16_t(width);
    made->height = uint16_t(height);
    return made;
}

// A metafile picture record of this program: its handle must name a
// metafile the platform holds.
PictureData* ClipMetafile(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < sizeof(METAFILEPICT)) return nullptr;
    METAFILEPICT record;
    std::memcpy(&record, bytes.data(), sizeof record);
    if (!record.hMF || GetMetaFileBitsEx(record.hMF, 0, nullptr) == 0) return nullptr;
    std::vector<uint8_t> block(bytes.begin(), bytes.begin() + sizeof record);
    return PastedBlock(CF_METAFILEPICT, block, 0);
}

}  // namespace

PictureData* PictureOf(int format, const std::vector<uint8_t>& bytes) {
    switch (format) {
    case kBitmap:
    case kFileBitmap:
        if (bytes.size() < kBitmapFileHeader || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
        return PastedBlock(CF_DIB, bytes, kBitmapFileHeader);
    case kClipBitmap:
        return ClipBitmap(bytes);
    case kMetafile:
    case kFileMetafile:
        return Metafile(bytes);
    case kClipMetafile:
        return ClipMetafile(bytes);
    case kDib:
        return PastedBlock(CF_DIB, bytes, 0);
    default:
        return nullptr;
    }
}

DocObject* InsertPicturePart(SObjOwner& owner, PictureData& picture, uint32_t index) {
    DocObject* part = owner.Create(kDocObjPict);
    try {
        static_cast<DocObjPict*>(part)->SetPicture(&picture);
        part->SetModified(1);
        owner.Insert(part, index);
    } catch (...) {
        delete part;
        throw;
    }
    return part;
}

}  // namespace text_pictures
