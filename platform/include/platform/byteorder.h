// Little-endian integers in stored bytes: every file format of the system
// (volumes, keys, configuration, compressed text, script programs, DIBs,
// icons, metafiles, dialog and menu templates) keeps its integers low byte
// first, whatever the machine. The platform layer is below every other
// folder, so the one copy lives here; core/ByteOrder.h passes it on.
#pragma once

#include <cstdint>

namespace byte_order {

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

}  // namespace byte_order

namespace platform {
namespace byte_order = ::byte_order;
}
