// CnvStream: maps every byte written or read through a code table of the language library on its way to or
// from the target stream.
#include "core/CnvStream.h"

#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "platform/resources.h"

CnvStream::CnvStream(Stream& target, uint16_t id) : target(target) {
    for (uint32_t i = 0; i < 256; ++i) toOutside[i] = toInside[i] = uint8_t(i);
    try {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(id, MAKEINTRESOURCEA(kResourceType), &size);
        const auto* bytes = static_cast<const uint8_t*>(LockResource(data));
        if (bytes && size >= sizeof toOutside) {
            memcpy(toOutside, bytes, sizeof toOutside);
            if (size >= sizeof toOutside + sizeof toInside) memcpy(toInside, bytes + sizeof toOutside, sizeof toInside);
            mapped = true;
        }
    } catch (const Error&) {
        // No such table: the bytes pass unchanged.
    }
}

uint32_t CnvStream::Read(void* buffer, uint32_t n, MustFill mustFill) {
    if (!mapped) return target.Read(buffer, n, mustFill);
    auto* p = static_cast<uint8_t*>(buffer);
    uint8_t piece[kPiece];
    uint32_t got = 0;
    for (uint32_t asked = 0; asked < n;) {
        const uint32_t k = n - asked < kPiece ? n - asked : kPiece;
        const uint32_t read = target.Read(piece, k, mustFill);
        for (uint32_t i = 0; i < read && i < k; ++i) p[got + i] = toInside[piece[i]];
        got += read < k ? read : k;
        asked += k;
        // The target has no more: the rest of the buffer holds nothing.
        if (read < k) break;
    }
    return got;
}

uint32_t CnvStream::Write(const void* buffer, uint32_t n) {
    if (!mapped) return target.Write(buffer, n);
    const auto* p = static_cast<const uint8_t*>(buffer);
    uint8_t piece[kPiece];
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = n - done < kPiece ? n - done : kPiece;
        for (uint32_t i = 0; i < k; ++i) piece[i] = toOutside[p[done + i]];
        target.Write(piece, k);
        done += k;
    }
    return n;
}
