#include "core/CnvStream.h"

#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "platform/resources.h"

CnvStream::CnvStream(Stream& target, uint16_t id) : target(target) {
    for (uint32_t i = 0; i < 256; ++i) table[i] = uint8_t(i);
    try {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(id, MAKEINTRESOURCEA(kResourceType), &size);
        const void* bytes = LockResource(data);
        if (bytes && size >= 256) {
            memcpy(table, bytes, 256);
            mapped = true;
        }
    } catch (const Error&) {
        // No such table: the bytes pass unchanged.
    }
}

uint32_t CnvStream::Read(void* buffer, uint32_t n, MustFill mustFill) { return target.Read(buffer, n, mustFill); }

uint32_t CnvStream::Write(const void* buffer, uint32_t n) {
    if (!mapped) return target.Write(buffer, n);
    const auto* p = static_cast<const uint8_t*>(buffer);
    uint8_t piece[512];
    uint32_t done = 0;
    while (done < n) {
        const uint32_t k = n - done < sizeof piece ? n - done : uint32_t(sizeof piece);
        for (uint32_t i = 0; i < k; ++i) piece[i] = table[p[done + i]];
        target.Write(piece, k);
        done += k;
    }
    return n;
}
