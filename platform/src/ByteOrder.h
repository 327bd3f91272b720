// Little-endian integers in stored bytes: DIBs, icons, metafiles, dialog and
// menu templates keep theirs low byte first, whatever the machine. The
// platform layer is below every other folder, so it keeps this one copy of
// its own.
#pragma once

#include <cstdint>

namespace platform::byte_order {

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    Put16(p, uint16_t(v));
    Put16(p + 2, uint16_t(v >> 16));
}

}  // namespace platform::byte_order
