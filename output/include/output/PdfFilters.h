// Decoders of the two compression filters that PDF content streams use:
// deflate behind a zlib header ("/FlateDecode") and the PDF variant of LZW
// ("/LZWDecode"). A decoder works on one whole stream in memory and writes
// into chunks that are joined once at the end, so nothing is moved while a
// stream is decoded.
#pragma once

#include <cstdint>
#include <memory>

// Failures of the PDF reader and its decoders, thrown by value.
enum ErrType : int {
    kErrTypeNoXref = 0,       // "xref" missing at the last section while looking up an object
    kErrTypeNoKeyword = 1,    // a keyword not complete within 399 bytes
    kErrTypeBadXref = 2,      // a cross-reference header or entry without a number
    kErrTypeNoObject = 3,     // an object in none of the sections
    kErrTypeNoRoot = 4,       // no trailer names a "/Root"
    kErrTypeDamaged = 5,      // a damaged stream, stream length or page tree
};

// Damaged LZW data.
class UnpackError {};

class Filter {
public:
    static constexpr uint32_t kChunkSize = 65535;
    static constexpr uint32_t kMaxChunks = 50;

    // Requires: input[length] exists and is 0; the caller keeps it alive.
    Filter(const uint8_t* input, uint32_t length);
    virtual ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Loads the byte at the read position into the bit buffer. The trailing
    // zero may be loaded; a fetch beyond it is damage (kErrTypeDamaged).
    virtual int NextByte();
    // The lowest unread bit of the current byte.
    virtual int NextBit();
    // Decodes the whole input; 0 on success. The base decodes nothing (4).
    virtual int Decode();

    // Joins the output into one buffer with a zero byte after it; answers
    // its length.
    uint32_t TakeOutput(std::unique_ptr<uint8_t[]>& out);

    uint32_t ChunkIndex() const { return chunkIndex; }
    uint32_t ChunkPosition() const { return position; }

protected:
    // Appends one byte; output past the 50 chunks is damage.
    void WriteByte(uint8_t byte) {
        if (chunkIndex >= kMaxChunks) throw kErrTypeDamaged;
        chunks[chunkIndex][position] = byte;
        if (++position == kChunkSize) NextChunk();
    }
    uint32_t Written() const { return chunkIndex * kChunkSize + position; }
    // Whether the next fetch would go past the real input (to its trailing
    // zero or beyond).
    int InputUsedUp() const { return readPos >= length; }

    const uint8_t* input;
    uint32_t length;
    uint32_t readPos = 0;
    uint32_t current = 0;   // the current byte, shifted as its bits go
    int lastBit = 0;
    int bitsLeft = 0;       // 0 to 8
    std::unique_ptr<uint8_t[]> chunks[kMaxChunks];
    uint32_t chunkIndex = 0;
    uint32_t position = 0;

private:
    void NextChunk();
};

class Deflate : public Filter {
public:
    using Filter::Filter;
    int Decode() override;
    // n bits, the first read becoming bit 0.
    uint32_t ReadBits(int n);

    // A canonical code worked out from its lengths: the symbols per length,
    // the first code of each length and the symbols in code order.
    struct Code {
        uint16_t count[16];
        uint32_t first[16];
        uint16_t offset[16];
        uint16_t symbols[288];
    };
    static void BuildCode(Code& code, const uint8_t* lengths, int n);
    // One symbol; no symbol within 15 bits is damage.
    int DecodeSymbol(const Code& code);

private:
    void ReadDynamicLengths();
    void InflateBlock();
    void CopyMatch(uint32_t length, uint32_t distance);

    uint8_t literalLengths[288] = {};
    uint8_t distanceLengths[33] = {};
    uint8_t codeLengthLengths[19] = {};
    int literalCount = 0;
    int distanceCount = 0;
    int final = 0;
    Code literalCode{};
    Code distanceCode{};
};

class DeLZW : public Filter {
public:
    DeLZW(const uint8_t* input, uint32_t length);
    int Decode() override;
    // n bits, most significant first. When the input is used up before the
    // code is complete, the end code 257.
    uint32_t ReadCode(int n);

private:
    void WriteString(uint32_t code);
    void AddEntry(uint32_t prefix, uint8_t last);

    uint32_t prefix[4096] = {};
    uint8_t lastByte[4096] = {};
    uint32_t nextCode = 258;
    int width = 9;
    uint8_t firstByte = 0;
};
