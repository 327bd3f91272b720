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

}  // namespace

uint16_t Crc16(const void* data, uint32_t length, uint16_t start) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t crc = start;
    // The byte enters at the low end of the register, so this equals the
    // usual CRC only after two zero bytes; stored files rely on this form.
    for (uint32_t i = 0; i < length; i++) crc = (kTable[crc >> 8] ^ (crc << 8) ^ p[i]) & 0xFFFF;
    return uint16_t(crc);
}
