// TextDiff: Compare writes the difference that rebuilds a new text from a base text by matching windows, and Apply
// rebuilds it.
#include "TextDiff.h"

#include <cmath>
#include <vector>

#include "core/StreamInts.h"

namespace {

constexpr uint32_t kHistory = 5000;   // bytes of a text's history
constexpr uint32_t kOverflow = 5000;  // bytes pushed out of the history that are kept
constexpr uint32_t kGiveUpMargin = 50;

// One text as Compare reads it, through a few cached blocks so that memory
// stays bounded whatever the text's length. The history is the last
// kHistory bytes read since the window was last filled, the overflow the
// first kOverflow bytes that left the history since then; both are
// addressed by text position.
class Reader {
public:
    explicit Reader(Stream& stream) : stream(stream), size(stream.Size()) {}

    uint8_t At(uint32_t p) {
        if (p - last->start < last->length) return last->bytes[p - last->start];
        for (Block& b : blocks)
            if (p - b.start < b.length) {
                b.used = ++clock;
                last = &b;
                return b.bytes[p - b.start];
            }
        Block* oldest = &blocks[0];
        for (Block& b : blocks)
            if (b.used < oldest->used) oldest = &b;
        oldest->start = p - p % kBlock;
        oldest->length = size - oldest->start < kBlock ? size - oldest->start : kBlock;
        stream.Seek(oldest->start);
        stream.Read(oldest->bytes, oldest->length, MustFill::Yes);
        oldest->used = ++clock;
        last = oldest;
        return oldest->bytes[p - oldest->start];
    }
    // Whether the length bytes at a and at b of other agree.
    bool Same(uint32_t a, Reader& other, uint32_t b, uint32_t length) {
        for (uint32_t k = 0; k < length; ++k)
            if (At(a + k) != other.At(b + k)) return false;
        return true;
    }

    uint32_t Size() const { return size; }
    bool AtEnd() const { return read >= size; }
    void Fill(uint32_t from, uint32_t window) {
        fillStart = from;
        read = from + window < size ? from + window : size;
    }
    uint32_t SinceFill() const { return read - fillStart; }
    uint32_t WindowCount(uint32_t window) const { return SinceFill() < window ? SinceFill() : window; }
    uint32_t HistoryStart() const { return SinceFill() < kHistory ? fillStart : read - kHistory; }
    uint32_t OverflowEnd() const {
        const uint32_t pushed = SinceFill() > kHistory ? SinceFill() - kHistory : 0;
        return fillStart + (pushed < kOverflow ? pushed : kOverflow);
    }

    uint32_t fillStart = 0;  // where the window was last filled from
    uint32_t read = 0;       // read position

private:
    static constexpr uint32_t kBlock = 8192;
    struct Block {
        uint32_t start = 0;
        uint32_t length = 0;  // 0: empty
        uint64_t used = 0;
        uint8_t bytes[kBlock];
    };
    Stream& stream;
    uint32_t size;
    uint64_t clock = 0;
    std::vector<Block> blocks = std::vector<Block>(4);  // on the heap: 32 KB each text
    Block* last = &blocks[0];                           // the block read last
};

struct Candidate {
    uint32_t next;    // text position of the byte that would extend it
    uint32_t length;  // bytes of the window it agrees with so far
};

// The candidates of one search place (a history or an overflow) with the
// step counter that says when the next full search is due.
struct Candidates {
    std::vector<Candidate> list;
    uint32_t counter = 0;
    void Empty(uint32_t window) {
        list.clear();
        counter = window;
    }
};

// Looks for the last `window` bytes of r (ending at rEnd) in h[hStart, hEnd).
// Answers the text position just past the match, or 0 when none.
uint32_t FindWindow(Reader& r, uint32_t rEnd, Reader& h, uint32_t hStart, uint32_t hEnd,
                    Candidates& c, uint32_t window) {
    const uint8_t newest = r.At(rEnd - 1);
    if (c.counter < window) {
        ++c.counter;
        size_t kept = 0;
        for (Candidate cand : c.list) {
            if (cand.next >= hEnd || h.At(cand.next) != newest) continue;
            ++cand.next;
            if (++cand.length >= window) return cand.next;
            c.list[kept++] = cand;
        }
        c.list.resize(kept);
        return 0;
    }
    c.list.clear();
    c.counter = 0;
    for (uint32_t p = hStart; p < hEnd; ++p) {
        if (h.At(p) != newest) continue;
        uint32_t k = 0;
        while (k < window && k <= p - hStart && h.At(p - k) == r.At(rEnd - 1 - k)) ++k;
        if (k >= window) return p + 1;
        c.list.push_back({p + 1, k});
    }
    return 0;
}

class DiffWriter {
public:
    explicit DiffWriter(Stream& out) : out(out) {}
    void Literal(Reader& n, uint32_t from, uint32_t to) {
        if (to <= from) return;
        Put(TextDiff::kLiteral);
        WriteU32(out, to - from);
        uint8_t piece[4096];
        for (uint32_t p = from; p < to;) {
            uint32_t k = 0;
            while (k < sizeof piece && p < to) piece[k++] = n.At(p++);
            out.Write(piece, k);
        }
        length += 4 + (to - from);
    }
    void Copy(uint32_t start, uint32_t end) {
        Put(TextDiff::kCopy);
        WriteU32(out, start);
        WriteU32(out, end - start);
        length += 8;
    }
    uint64_t Length() const { return length; }

private:
    void Put(uint8_t b) {
        out.Write(&b, 1);
        ++length;
    }
    Stream& out;
    uint64_t length = 0;
};

bool WindowsEqual(Reader& b, Reader& n, uint32_t window) {
    const uint32_t cb = b.WindowCount(window), cn = n.WindowCount(window);
    if (cb != cn) return false;
    for (uint32_t k = 1; k <= cb; ++k)
        if (b.At(b.read - k) != n.At(n.read - k)) return false;
    return true;
}

}  // namespace

uint32_t TextDiff::WindowFor(uint32_t baseLength) {
    if (baseLength < 110) return 120;
    const float factor = 0.00002f;
    return 9 + uint32_t(std::floor(40.0 * std::sqrt(double(baseLength - 110) * double(factor))));
}

void TextDiff::Compare(Stream& output, Stream& base, Stream& newText) {
    Reader b(base), n(newText);
    const uint32_t window = WindowFor(b.Size());
    const uint32_t step = n.Size() > 1000000 ? 30000 : n.Size() / 5;
    DiffWriter out(output);
    Candidates historyN, historyB, overflowN, overflowB;
    for (Candidates* c : {&historyN, &historyB, &overflowN, &overflowB}) c->Empty(window);

    uint32_t bp = 0, np = 0, mStart = 0, lStart = 0;
    b.Fill(0, window);
    n.Fill(0, window);
    bool searching = true;

    auto startCopy = [&] {
        out.Literal(n, lStart, np);
        lStart = np;
        mStart = bp;
        historyN.Empty(window);
        historyB.Empty(window);
        searching = false;
    };

    while (!b.AtEnd() && !n.AtEnd()) {
        if (searching) {
            if (WindowsEqual(b, n, window)) {
                startCopy();
                continue;
            }
            ++b.read;
            ++n.read;
            ++bp;
            ++np;
            if (np - lStart >= step) b.read = b.Size();  // the rest of N goes out as it is
            if (b.AtEnd() || n.AtEnd() || WindowsEqual(b, n, window)) {
                startCopy();
                continue;
            }
            // B's window in N's history or overflow: N skips to the match.
            uint32_t end = FindWindow(b, b.read, n, n.HistoryStart(), n.read, historyN, window);
            if (!end) end = FindWindow(b, b.read, n, n.fillStart, n.OverflowEnd(), overflowN, window);
            if (end && end - window >= lStart &&
                n.Same(end - window, b, b.read - window, window)) {
                out.Literal(n, lStart, end - window);
                np = lStart = end - window;
                n.read = end;
                mStart = bp = b.read - window;
            } else {
                // N's window in B's history or overflow: B goes back to the match.
                end = FindWindow(n, n.read, b, b.HistoryStart(), b.read, historyB, window);
                if (!end) end = FindWindow(n, n.read, b, b.fillStart, b.OverflowEnd(), overflowB, window);
                if (!end || !b.Same(end - window, n, n.read - window, window)) continue;
                out.Literal(n, lStart, np);
                b.read = end;
                bp = mStart = end - window;
                lStart = np;
            }
            for (Candidates* c : {&historyN, &historyB, &overflowN, &overflowB}) c->Empty(window);
            searching = false;
            continue;
        }
        // Copying while the bytes agree.
        while (!b.AtEnd() && !n.AtEnd()) {
            const uint8_t x = b.At(b.read++), y = n.At(n.read++);
            if (x == y && !b.AtEnd() && !n.AtEnd()) continue;
            out.Copy(mStart, b.read - 1);
            bp = mStart = b.read - 1;
            np = lStart = n.read - 1;
            b.Fill(bp, window);
            n.Fill(np, window);
            searching = true;
            if (out.Length() >= kGiveUpMargin && n.read < out.Length() - kGiveUpMargin) b.read = b.Size();
            break;
        }
    }
    out.Literal(n, np, n.Size());
    base.Seek(0);
    newText.Seek(0);
}

void TextDiff::Apply(Stream& difference, Stream& base, Stream& output) {
    difference.Seek(0);
    base.Seek(0);
    uint8_t buffer[4096];
    uint8_t command = 0;
    while (difference.Read(&command, 1, MustFill::No) == 1) {
        if (command != kLiteral && command != kCopy) continue;
        uint8_t header[8];
        const uint32_t want = command == kLiteral ? 4 : 8;
        if (difference.Read(header, want, MustFill::No) < want) return;
        if (command == kLiteral) {
            uint32_t count = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                             uint32_t(header[3]) << 24;
            while (count) {
                const uint32_t got =
                    difference.Read(buffer, count < sizeof buffer ? count : uint32_t(sizeof buffer), MustFill::No);
                if (!got) return;
                output.Write(buffer, got);
                count -= got;
            }
        } else {
            const uint32_t offset = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                                    uint32_t(header[3]) << 24;
            uint32_t length = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                              uint32_t(header[7]) << 24;
            base.Seek(offset);
            while (length) {
                const uint32_t take = length < sizeof buffer ? length : uint32_t(sizeof buffer);
                base.Read(buffer, take, MustFill::Yes);
                output.Write(buffer, take);
                length -= take;
            }
        }
    }
}
