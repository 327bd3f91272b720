// WriteGif: an 8-bit indexed image as a GIF file (87a, or 89a with one transparent colour) with variable-width LZW.
#include "GifWriter.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A prime above the number of entries. At most the codes 258 to 4095 are stored, 3838 in all, so a
// free slot remains and every probe sequence ends.
constexpr int kHashSize = 5003;
constexpr int kMaxBits = 12;
constexpr int kTableLimit = 1 << kMaxBits;  // 4096 codes
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFree = 258;
constexpr int kInitBits = 9;
// The format allows 255, as the length is a single byte.
constexpr uint32_t kBlockLimit = 254;       // bytes of one sub-block

// Turns pixels into LZW codes and packs these into sub-blocks. Call Start once, Pixel for each
// index, then Finish. The sink is held by reference and must outlive the coder.
class LzwCoder {
public:
    explicit LzwCoder(const std::function<void(const uint8_t*, uint32_t)>& sink) : sink(sink) {
        ClearHash();
    }

    void Start() { Output(kClearCode); }

    // prefix is the code of the longest known string so far. If prefix plus c is known too, it
    // becomes the new prefix; otherwise prefix is written, the longer string gets the next code,
    // and c starts afresh.
    void Pixel(uint8_t c) {
        if (!started) {
            prefix = c;
            started = true;
            return;
        }
        // A unique key with c above the 12 bits of prefix: c = 1 and prefix = 2 give 4098. It is
        // never negative, so -1 can mark a free slot.
        const int32_t fcode = (int32_t(c) << kMaxBits) + prefix;
        int i = (int(c) << 4) ^ prefix;
        if (hashCodes[i] == fcode) {
            prefix = codes[i];
            return;
        }
        if (hashCodes[i] >= 0) {
            // Slot 0 needs its own step, since 5003 - 0 would lead back to the same slot. From
            // slot 18 the step is 4985, and the probe visits 36, then 54.
            int step = i == 0 ? 1 : kHashSize - i;
            do {
                i -= step;
                if (i < 0) i += kHashSize;
                if (hashCodes[i] == fcode) {
                    prefix = codes[i];
                    return;
                }
            } while (hashCodes[i] >= 0);
        }
        // Written before the new string is entered, because Output compares the width with
        // nextFree and a decoder learns each string one code later.
        Output(prefix);
        prefix = c;
        if (nextFree < kTableLimit) {
            codes[i] = uint16_t(nextFree++);
            hashCodes[i] = fcode;
        } else {
            // The table is full: start again.
            ClearHash();
            nextFree = kFirstFree;
            // The clear code itself still goes out at the old width; Output returns to 9 bits only
            // after writing it.
            clearPending = true;
            Output(kClearCode);
        }
    }

    void Finish() {
        if (started) Output(prefix);
        Output(kEndCode);
        // Output leaves at most 7 bits behind, which go out here as a last byte padded with zeros.
        while (bitCount > 0) {
            Byte(uint8_t(accum));
            accum >>= 8;
            bitCount = bitCount > 8 ? bitCount - 8 : 0;
        }
        FlushPacket();
    }

private:
    void ClearHash() {
        // The codes array can keep its old values, as it is read only where hashCodes matches.
        for (int32_t& h : hashCodes) h = -1;
    }

    void Output(int code) {
        // Codes are packed from the lowest bit up. The first clear code, 256 in 9 bits, sends the
        // byte 0 and leaves a single 1 bit, above which the next code is placed.
        accum |= uint32_t(code) << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            Byte(uint8_t(accum));
            accum >>= 8;
            bitCount -= 8;
        }
        if (clearPending) {
            width = kInitBits;
            maxCode = (1 << width) - 1;
            clearPending = false;
        } else if (nextFree > maxCode) {
            ++width;
            // At 12 bits the limit is 4096, which nextFree reaches but never exceeds, so the width
            // cannot grow to 13.
            maxCode = width == kMaxBits ? kTableLimit : (1 << width) - 1;
        }
    }

    void Byte(uint8_t b) {
        packet[packetLength++] = b;
        if (packetLength >= kBlockLimit) FlushPacket();
    }

    void FlushPacket() {
        // An empty packet must not be sent: a length of 0 would end the image data early.
        if (packetLength == 0) return;
        uint8_t length = uint8_t(packetLength);
        sink(&length, 1);
        sink(packet, packetLength);
        packetLength = 0;
    }

    const std::function<void(const uint8_t*, uint32_t)>& sink;
    int32_t hashCodes[kHashSize];
    uint16_t codes[kHashSize] = {};
    int nextFree = kFirstFree;
    int width = kInitBits;
    int maxCode = (1 << kInitBits) - 1;
    bool clearPending = false;
    bool started = false;
    int prefix = 0;
    uint32_t accum = 0;
    int bitCount = 0;
    uint8_t packet[256];
    uint32_t packetLength = 0;
};

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    // Low byte first, as GIF stores its numbers: 0x0140 becomes 40 01.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

}  // namespace

void WriteGif(const GifImage& image, const std::function<void(const uint8_t*, uint32_t)>& sink) {
    std::vector<uint8_t> head;
    const char* version = image.transparent ? "GIF89a" : "GIF87a";
    head.insert(head.end(), version, version + 6);
    Put16(head, image.width);
    Put16(head, image.height);
    head.push_back(0xE7);
    head.push_back(image.background);
    head.push_back(0);
    head.insert(head.end(), image.palette, image.palette + 768);
    // The extension applies to the image that follows, so it has to precede the image descriptor.
    if (image.transparent) {
        const uint8_t control[] = {0x21, 0xF9, 4, 0x01, 0, 0, image.background, 0};
        head.insert(head.end(), control, control + sizeof control);
    }
    head.push_back(0x2C);
    Put16(head, 0);
    Put16(head, 0);
    Put16(head, image.width);
    Put16(head, image.height);
    head.push_back(image.interlaced ? 0x40 : 0);
    // The minimum code size. 8 implies a clear code of 1 << 8 = 256 and a first width of 9 bits,
    // so it must agree with kClearCode and kInitBits.
    head.push_back(8);
    sink(head.data(), uint32_t(head.size()));

    auto coder = std::make_unique<LzwCoder>(sink);
    coder->Start();
    std::vector<uint8_t> line(image.width);
    auto emitRow = [&](uint32_t r) {
        image.row(r, line.data());
        for (uint8_t c : line) coder->Pixel(c);
    };
    if (image.interlaced) {
        // For a height of 10 the passes send rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
        static const uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (uint32_t r = kStart[pass]; r < image.height; r += kStep[pass]) emitRow(r);
    } else {
        for (uint32_t r = 0; r < image.height; ++r) emitRow(r);
    }
    coder->Finish();
    // The zero is the empty sub-block that ends the image data, and 0x3B ends the file, so both
    // must follow Finish.
    const uint8_t tail[] = {0, 0x3B};
    sink(tail, 2);
}
