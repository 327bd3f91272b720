// Deflate (RFC 1951 behind a zlib header) and PDF LZW decoders.
#include "output/PdfFilters.h"

#include <cstring>
#include <new>

#include "core/Error.h"

namespace {

// Expands deflate and LZW data held in memory into a chain of fixed-size output chunks. Filter
// holds the input position, the current byte with its count of unread bits, and the chunks; a
// derived Decode runs over the whole input, after which TakeOutput joins the chunks into one
// block. Deflate takes bits from the low end of each byte and DeLZW from the high end, so their
// bit readers cannot be exchanged. Damaged data ends in an exception.
std::unique_ptr<uint8_t[]> NewChunk() {
    uint8_t* chunk = new (std::nothrow) uint8_t[Filter::kChunkSize];
    if (!chunk) ThrowError(kErrNoMemory);
    return std::unique_ptr<uint8_t[]>(chunk);
}

// Indexed by symbol - 257: symbol 266 has base 13 and 1 extra bit, so it stands for a length of 13
// or 14. The distance tables work alike, indexed by the symbol itself: symbol 4 has base 5 and 1
// extra bit, for 5 or 6.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The code lengths arrive in this order, with the seldom used ones last so that a stream can leave
// them out.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

}  // namespace

// ---- Filter ----

Filter::Filter(const uint8_t* input, uint32_t length) : input(input), length(length) {
    chunks[0] = NewChunk();
    // The first byte is loaded at once, so readPos is already 1. With length 0 it is the caller's
    // trailing zero, which must therefore be there.
    current = input[0];
    bitsLeft = 8;
    readPos = 1;
}

Filter::~Filter() = default;

// Drops whatever bits of the current byte are still unread; the stored blocks rely on that to
// reach a byte boundary.
int Filter::NextByte() {
    // input[length] is the caller's trailing zero; nothing lies beyond it.
    if (readPos > length) throw kErrTypeDamaged;
    current = input[readPos++];
    bitsLeft = 8;
    return int(current);
}

int Filter::NextBit() {
    // Loads a byte only when a bit is wanted, so bitsLeft can be 0 after this call, unlike after
    // Deflate::ReadBits.
    if (!bitsLeft) NextByte();
    lastBit = int(current & 1);
    current >>= 1;
    --bitsLeft;
    return lastBit;
}

int Filter::Decode() { return 4; }

// Output grows by chunks, so bytes already written stay where they are and CopyMatch can read them
// back by index.
void Filter::NextChunk() {
    ++chunkIndex;
    position = 0;
    if (chunkIndex < kMaxChunks) chunks[chunkIndex] = NewChunk();
}

uint32_t Filter::TakeOutput(std::unique_ptr<uint8_t[]>& out) {
    const uint32_t total = Written();
    // The extra byte is a zero that the returned total leaves out. It also gives the block the
    // trailing zero a Filter needs behind its input.
    uint8_t* joined = new (std::nothrow) uint8_t[total + 1];
    if (!joined) ThrowError(kErrNoMemory);
    uint32_t at = 0;
    for (uint32_t i = 0; at < total; ++i) {
        const uint32_t take = total - at < kChunkSize ? total - at : kChunkSize;
        memcpy(joined + at, chunks[i].get(), take);
        at += take;
    }
    joined[total] = 0;
    out.reset(joined);
    return total;
}

// ---- Deflate ----

uint32_t Deflate::ReadBits(int n) {
    uint32_t value = 0;
    int got = 0;
    // NextBit may have left the byte used up. When n is 0 nothing is loaded and the value is 0.
    if (!bitsLeft && n) NextByte();
    while (got < n) {
        const int take = bitsLeft < n - got ? bitsLeft : n - got;
        // Earlier bits are the lower ones: for 5 bits with 3 left, those 3 become bits 0 to 2 and
        // the next byte's low 2 become bits 3 and 4.
        value |= (current & ((1u << take) - 1)) << got;
        current >>= take;
        bitsLeft -= take;
        got += take;
        // Loads ahead, so bitsLeft is 1 to 8 after a read of at least one bit. At the very end of
        // the input this takes the trailing zero.
        if (!bitsLeft) NextByte();
    }
    return value;
}

// Builds a canonical code from its lengths alone. Lengths 2, 1, 3, 3 for symbols 0 to 3 give first
// codes 0, 2 and 6 for lengths 1, 2 and 3, offsets 0, 1 and 2, and the symbol order 1, 0, 2, 3.
// Length 0 marks a symbol without a code, so its count is cleared before the sums.
void Deflate::BuildCode(Code& code, const uint8_t* lengths, int n) {
    memset(code.count, 0, sizeof code.count);
    for (int s = 0; s < n; ++s) ++code.count[lengths[s]];
    code.count[0] = 0;
    code.first[1] = 0;
    code.offset[1] = 0;
    for (int l = 2; l < 16; ++l) {
        code.first[l] = (code.first[l - 1] + code.count[l - 1]) * 2;
        code.offset[l] = uint16_t(code.offset[l - 1] + code.count[l - 1]);
    }
    uint16_t next[16];
    memcpy(next, code.offset, sizeof next);
    for (int s = 0; s < n; ++s)
        if (lengths[s]) code.symbols[next[lengths[s]]++] = uint16_t(s);
}

int Deflate::DecodeSymbol(const Code& code) {
    // Bit by bit, the first bit read the most significant; a code of length
    // l lies in first(l) .. first(l) + count(l) - 1.
    uint32_t value = 0;
    for (int l = 1; l < 16; ++l) {
        value = (value << 1) | uint32_t(NextBit());
        const uint32_t index = value - code.first[l];
        // In the code with lengths 2, 1, 3, 3 the bits 1, 1, 0 miss at lengths 1 and 2, then give
        // value 6, index 0 and symbol 2. The first test is needed because index wraps when value
        // is below the first code.
        if (value >= code.first[l] && index < code.count[l]) return code.symbols[code.offset[l] + index];
    }
    throw kErrTypeDamaged;
}

void Deflate::ReadDynamicLengths() {
    literalCount = int(ReadBits(5)) + 257;
    distanceCount = int(ReadBits(5)) + 1;
    const int codeLengthCount = int(ReadBits(4)) + 4;
    memset(codeLengthLengths, 0, sizeof codeLengthLengths);
    for (int i = 0; i < codeLengthCount; ++i) codeLengthLengths[kCodeLengthOrder[i]] = uint8_t(ReadBits(3));
    Code lengthCode;
    BuildCode(lengthCode, codeLengthLengths, 19);

    // Both sets of lengths come as one sequence, and a repeat may run from the literals into the
    // distances, so they are split only afterwards. At most 288 + 32 entries are used.
    uint8_t lengths[288 + 33];
    const int total = literalCount + distanceCount;
    int previous = 0;
    for (int i = 0; i < total;) {
        const int symbol = DecodeSymbol(lengthCode);
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            previous = symbol;
            continue;
        }
        int repeat;
        int value = 0;
        // Symbol 16 repeats the last length 3 to 6 times; 17 and 18 give runs of 3 to 10 and 11 to
        // 138 zeros.
        if (symbol == 16) {
            repeat = 3 + int(ReadBits(2));
            value = previous;
        } else if (symbol == 17) {
            repeat = 3 + int(ReadBits(3));
        } else {
            repeat = 11 + int(ReadBits(7));
        }
        // Tested before the run is written, so that it cannot pass the end of the sequence.
        if (i + repeat > total) throw kErrTypeDamaged;
        while (repeat--) lengths[i++] = uint8_t(value);
        previous = value;
    }
    memset(literalLengths, 0, sizeof literalLengths);
    memset(distanceLengths, 0, sizeof distanceLengths);
    memcpy(literalLengths, lengths, size_t(literalCount));
    memcpy(distanceLengths, lengths + literalCount, size_t(distanceCount));
}

void Deflate::CopyMatch(uint32_t count, uint32_t distance) {
    const uint32_t written = Written();
    if (distance > written) throw kErrTypeDamaged;
    uint32_t from = written - distance;
    uint32_t chunk = from / kChunkSize;
    uint32_t at = from % kChunkSize;
    // One byte at a time, because the source may overlap what is being written: distance 1 and
    // count 5 after an "a" read back the new bytes and add five more.
    while (count--) {
        const uint8_t byte = chunks[chunk][at];
        if (++at == kChunkSize) {
            at = 0;
            ++chunk;
        }
        WriteByte(byte);
    }
}

void Deflate::InflateBlock() {
    // The counts and first codes of a block's two codes are worked out once.
    BuildCode(literalCode, literalLengths, literalCount);
    BuildCode(distanceCode, distanceLengths, distanceCount);
    for (;;) {
        const int symbol = DecodeSymbol(literalCode);
        if (symbol < 256) {
            WriteByte(uint8_t(symbol));
            continue;
        }
        if (symbol == 256) return;
        uint32_t count;
        // Symbols 257 to 264 carry no extra bits: 257 is length 3 and 264 is length 10.
        if (symbol <= 264) {
            count = uint32_t(symbol - 254);
        } else if (symbol < 285) {
            const int extra = kLengthExtra[symbol - 257];
            count = kLengthBase[symbol - 257] + (extra == 1 ? uint32_t(NextBit()) : ReadBits(extra));
        } else {
            count = 258;
        }
        const int d = DecodeSymbol(distanceCode);
        // Symbols 30 and 31 have no distance.
        if (d >= 30) throw kErrTypeDamaged;
        const int extra = kDistanceExtra[d];
        const uint32_t distance = kDistanceBase[d] + (extra == 1 ? uint32_t(NextBit()) : ReadBits(extra));
        CopyMatch(count, distance);
    }
}

int Deflate::Decode() {
    // The zlib header is passed over untested; no check value is read.
    NextByte();
    NextByte();
    do {
        final = NextBit();
        const uint32_t type = ReadBits(2);
        if (type == 3) return 1;
        if (type == 0) {
            // A stored block starts on a byte boundary. With 8 bits left ReadBits has already
            // loaded its first byte, and another step would lose it.
            if (bitsLeft != 8) NextByte();
            uint32_t len = current;
            len |= uint32_t(NextByte()) << 8;
            uint32_t nlen = uint32_t(NextByte());
            nlen |= uint32_t(NextByte()) << 8;
            if ((len ^ 0xFFFF) != nlen) throw kErrTypeDamaged;
            for (uint32_t i = 0; i < len; ++i) WriteByte(uint8_t(NextByte()));
            // The current byte is used up as a whole, so the next block's header must start in the
            // following one. The continue goes to the test of final, so a final stored block ends
            // the loop.
            NextByte();
            continue;
        }
        if (type == 1) {
            // The fixed code: 144, 112, 24 and 8 symbols with lengths 8, 9, 7 and 8 make up the
            // 288. With 30 distances the two unused 5-bit codes find no symbol.
            memset(literalLengths, 8, 144);
            memset(literalLengths + 144, 9, 112);
            memset(literalLengths + 256, 7, 24);
            memset(literalLengths + 280, 8, 8);
            memset(distanceLengths, 5, 30);
            literalCount = 288;
            distanceCount = 30;
        } else {
            ReadDynamicLengths();
        }
        InflateBlock();
    } while (!final);
    return 0;
}

// ---- DeLZW ----

DeLZW::DeLZW(const uint8_t* input, uint32_t length) : Filter(input, length) {}

uint32_t DeLZW::ReadCode(int n) {
    uint32_t value = 0;
    int got = 0;
    while (got < n) {
        if (!bitsLeft) {
            // A stream without its end code ends where its bytes do.
            if (InputUsedUp()) return 257;
            NextByte();
        }
        const int take = bitsLeft < n - got ? bitsLeft : n - got;
        // Earlier bits are the higher ones. For 9 bits from the bytes 0x80 and 0x0B, the first
        // gives 0x80 and the top bit of the second a 0, making 256 with 7 bits left.
        value = (value << take) | ((current >> (bitsLeft - take)) & ((1u << take) - 1));
        bitsLeft -= take;
        got += take;
    }
    return value;
}

// Leaves the string's first byte in firstByte, which Decode needs for the entry it adds next.
void DeLZW::WriteString(uint32_t code) {
    if (code == 256 || code == 257) return;
    if (code < 256) {
        firstByte = uint8_t(code);
        WriteByte(uint8_t(code));
        return;
    }
    // Backwards along the prefixes into a buffer, then out in order. A
    // prefix is always an older entry, so the chain ends within the table.
    uint8_t string[4096];
    uint32_t at = sizeof string;
    while (code >= 258) {
        string[--at] = lastByte[code];
        code = prefix[code];
    }
    if (code < 256) {
        string[--at] = uint8_t(code);
        firstByte = uint8_t(code);
    }
    for (; at < sizeof string; ++at) WriteByte(string[at]);
}

void DeLZW::AddEntry(uint32_t previous, uint8_t last) {
    // A full table stays as it is until a clear code; decoding goes on with 12-bit codes.
    if (nextCode >= 4096) return;
    prefix[nextCode] = previous;
    lastByte[nextCode] = last;
    ++nextCode;
    // The width grows one code early, as PDF's LZW does by default: once entry 510 is added, the
    // next code already has 10 bits.
    if (nextCode == 511 || nextCode == 1023 || nextCode == 2047) ++width;
}

int DeLZW::Decode() {
    ReadCode(width);  // taken to be a clear code
    for (;;) {
        uint32_t code = ReadCode(width);
        if (code == 257) return 0;
        // Right after a clear the table holds no strings, so only a byte, another clear or the end
        // can follow.
        if (code > 256) throw UnpackError();
        WriteString(code);
        uint32_t previous = code;
        for (;;) {
            code = ReadCode(width);
            if (code == 257) return 0;
            if (code == 256) {
                // The old entries need no erasing: codes above nextCode are refused, and each
                // entry is rewritten before it is read.
                nextCode = 258;
                width = 9;
                break;
            }
            if (code > nextCode) throw UnpackError();
            // The code names the entry about to be added, which is the previous string plus its
            // own first byte. Codes 97 and 258 after a clear write "a", then "aa", and entry 258
            // becomes "aa".
            if (code == nextCode) {
                WriteString(previous);
                WriteByte(firstByte);
            } else {
                WriteString(code);
            }
            // Has to follow the output, since firstByte must belong to the string just written,
            // and precede the next ReadCode, since it may change width.
            AddEntry(previous, firstByte);
            previous = code;
        }
    }
}
