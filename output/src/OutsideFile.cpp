#include "output/OutsideFile.h"

#include <cstring>

#include "core/Stream.h"

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// Up to n bytes from the start; how many there were.
uint32_t Head(Stream& file, uint8_t* bytes, uint32_t n) {
    file.Seek(0);
    return file.Read(bytes, n, MustFill::No);
}

bool IsRtf(Stream& file) {
    uint8_t head[6];
    return Head(file, head, 6) == 6 && std::memcmp(head, "{\\rtf1", 6) == 0;
}

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

}  // namespace

uint32_t RecogniseOutsideFile(Stream& file, uint32_t type) {
    const uint32_t oem = type & kOutsideOem;
    if ((type & ~kOutsideOem) == kOutsideRtf) {
        if (IsRtf(file)) return type;
        type = kOutsideAny | oem;
    }
    if ((type & ~kOutsideOem) != kOutsideAny) return type;
    if (IsRtf(file)) return kOutsideRtf;
    uint8_t head[22] = {};
    const uint32_t n = Head(file, head, sizeof head);
    if (n >= 4 && U32(head) == kOwnDocumentSignature) return kOutsideOwnDocument;
    // A placeable header whose units per inch are 0 would size the picture
    // by a division by zero: such a file is not a metafile.
    if (n >= 22 && U32(head) == kPlaceableKey && U16(head + 14) != 0) return kOutsideMetafile;
    if (n >= 18 && U16(head) == 1 && U16(head + 2) == 9) return kOutsideMetafile;
    if (n >= 14 && U16(head) == 19778 && U32(head + 2) == file.Size()) return kOutsideBitmap;
    return kOutsideText | oem;
}
