// Stored bytes for tests: little-endian integers of the records and keys
// tests write by hand, apart from the writers they check, and the bytes a
// writer left in a text.
#pragma once

#include <cstdint>
#include <string>

#include "core/ByteOrder.h"
#include "core/VirtualText.h"

inline std::string Le16(uint16_t v) {
    uint8_t b[2];
    byte_order::Put16(b, v);
    return std::string(reinterpret_cast<const char*>(b), 2);
}

inline std::string Le32(uint32_t v) {
    uint8_t b[4];
    byte_order::Put32(b, v);
    return std::string(reinterpret_cast<const char*>(b), 4);
}

// Everything t holds; t is left at its start.
inline std::string Contents(VMapText& t) {
    std::string s(t.Size(), 0);
    t.Seek(0);
    t.Read(s.data(), t.Size());
    t.Seek(0);
    return s;
}
