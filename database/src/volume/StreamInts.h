// Little-endian integers on a Stream, as every stored record of a volume
// keeps them. Reads must fill: a short stream raises the stream's own
// end-of-data error.
#pragma once

#include <cstdint>

#include "core/Stream.h"

inline uint16_t ReadU16(Stream& stream) {
    uint8_t b[2];
    stream.Read(b, 2, 1);
    return uint16_t(b[0] | b[1] << 8);
}

inline uint32_t ReadU32(Stream& stream) {
    uint8_t b[4];
    stream.Read(b, 4, 1);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline void WriteU16(Stream& stream, uint16_t value) {
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    stream.Write(b, 2);
}

inline void WriteU32(Stream& stream, uint32_t value) {
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    stream.Write(b, 4);
}
