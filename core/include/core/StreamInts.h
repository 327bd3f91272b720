// Little-endian integers on a Stream, as every stored record keeps them. Reads must fill: a short stream raises the stream's own
// end-of-data error.
#pragma once

#include <cstdint>

#include "core/ByteOrder.h"
#include "core/Stream.h"

inline uint16_t ReadU16(Stream& stream) {
    uint8_t b[2];
    stream.Read(b, 2, MustFill::Yes);
    return byte_order::Get16(b);
}

inline uint32_t ReadU32(Stream& stream) {
    uint8_t b[4];
    stream.Read(b, 4, MustFill::Yes);
    return byte_order::Get32(b);
}

inline void WriteU16(Stream& stream, uint16_t value) {
    uint8_t b[2];
    byte_order::Put16(b, value);
    stream.Write(b, 2);
}

inline void WriteU32(Stream& stream, uint32_t value) {
    uint8_t b[4];
    byte_order::Put32(b, value);
    stream.Write(b, 4);
}
