// The 16-bit check value of records, B-tree pages, compressed blocks and the
// configuration: polynomial 0x1021, most significant bit first, no reflection
// and no final XOR. Chaining: pass one result as the next start.
#pragma once

#include <cstdint>

uint16_t Crc16(const void* data, uint32_t length, uint16_t start = 0);
