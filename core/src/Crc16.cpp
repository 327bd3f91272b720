#include "core/Crc16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t r = i << 8;
        for (int b = 0; b < 8; b++) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) : (r << 1);
        t[i] = uint16_t(r);
    }
    return t;
}
constexpr auto kTable = MakeTable();

// The register after a byte is (register * 256 + byte) mod the polynomial,
// so eight bytes at once are the register moved up 64 bits plus the bytes,
// each term reduced by a table: kShifted[k][x] is x moved up 16 + 8k bits.
constexpr std::array<std::array<uint16_t, 256>, 8> MakeShifted() {
    std::array<std::array<uint16_t, 256>, 8> t{};
    t[0] = kTable;
    for (int k = 1; k < 8; k++)
        for (uint32_t x = 0; x < 256; x++) {
            const uint32_t c = t[k - 1][x];
            t[k][x] = uint16_t(kTable[c >> 8] ^ ((c << 8) & 0xFFFF));
        }
    return t;
}
constexpr auto kShifted = MakeShifted();

}  // namespace

uint16_t Crc16(const void* data, uint32_t length, uint16_t start) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t crc = start;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8, p += 8) {
        crc = kShifted[7][crc >> 8] ^ kShifted[6][crc & 0xFF] ^ kShifted[5][p[0]] ^ kShifted[4][p[1]] ^
              kShifted[3][p[2]] ^ kShifted[2][p[3]] ^ kShifted[1][p[4]] ^ kShifted[0][p[5]] ^
              (uint32_t(p[6]) << 8 | p[7]);
    }
    // The tail of a short key the same way, four and two bytes at once.
    if (i + 4 <= length) {
        crc = kShifted[3][crc >> 8] ^ kShifted[2][crc & 0xFF] ^ kShifted[1][p[0]] ^ kShifted[0][p[1]] ^
              (uint32_t(p[2]) << 8 | p[3]);
        i += 4;
        p += 4;
    }
    if (i + 2 <= length) {
        crc = kShifted[1][crc >> 8] ^ kShifted[0][crc & 0xFF] ^ (uint32_t(p[0]) << 8 | p[1]);
        i += 2;
        p += 2;
    }
    // The byte enters at the low end of the register, so this equals the
    // usual CRC only after two zero bytes; stored files rely on this form.
    for (; i < length; i++, p++) crc = (kTable[crc >> 8] ^ (crc << 8) ^ *p) & 0xFFFF;
    return uint16_t(crc);
}
