#include "docmodel/TextDiff.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/StreamInts.h"

namespace {

constexpr uint32_t kHistory = 5000;   // bytes of a text's history
constexpr uint32_t kOverflow = 5000;  // bytes pushed out of the history that are kept
constexpr uint32_t kGiveUpMargin = 50;

std::vector<uint8_t> ReadAll(Stream& stream) {
    stream.Seek(0);
    std::vector<uint8_t> bytes(stream.Size());
    if (!bytes.empty()) stream.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    return bytes;
}

// One text as Compare reads it. The history is the last kHistory bytes read
// since the window was last filled, the overflow the first kOverflow bytes
// that left the history since then; both are addressed by text position.
struct Reader {
    std::vector<uint8_t> bytes;
    uint32_t fillStart = 0;  // where the window was last filled from
    uint32_t read = 0;       // read position

    uint32_t Size() const { return uint32_t(bytes.size()); }
    bool AtEnd() const { return read >= Size(); }
    void Fill(uint32_t from, uint32_t window) {
        fillStart = from;
        read = from + window < Size() ? from + window : Size();
    }
    uint32_t SinceFill() const { return read - fillStart; }
    uint32_t WindowCount(uint32_t window) const { return SinceFill() < window ? SinceFill() : window; }
    uint32_t HistoryStart() const { return SinceFill() < kHistory ? fillStart : read - kHistory; }
    uint32_t OverflowEnd() const {
        const uint32_t pushed = SinceFill() > kHistory ? SinceFill() - kHistory : 0;
        return fillStart + (pushed < kOverflow ? pushed : kOverflow);
    }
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
uint32_t FindWindow(const Reader& r, uint32_t rEnd, const Reader& h, uint32_t hStart, uint32_t hEnd,
                    Candidates& c, uint32_t window) {
    const uint8_t newest = r.bytes[rEnd - 1];
    if (c.counter < window) {
        ++c.counter;
        size_t kept = 0;
        for (Candidate cand : c.list) {
            if (cand.next >= hEnd || h.bytes[cand.next] != newest) continue;
            ++cand.next;
            if (++cand.length >= window) return cand.next;
            c.list[kept++] = cand;
        }
        c.list.resize(kept);
        return 0;
    }
    c.list.clear();
    c.counter = 0;
    const uint8_t* rb = r.bytes.data();
    for (uint32_t p = hStart; p < hEnd; ++p) {
        if (h.bytes[p] != newest) continue;
        uint32_t k = 0;
        while (k < window && k <= p - hStart && h.bytes[p - k] == rb[rEnd - 1 - k]) ++k;
        if (k >= window) return p + 1;
        c.list.push_back({p + 1, k});
    }
    return 0;
}

class DiffWriter {
public:
    explicit DiffWriter(Stream& out) : out(out) {}
    void Literal(const std::vector<uint8_t>& n, uint32_t from, uint32_t to) {
        if (to <= from) return;
        Put(TextDiff::kLiteral);
        WriteU32(out, to - from);
        out.Write(n.data() + from, to - from);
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

bool WindowsEqual(const Reader& b, const Reader& n, uint32_t window) {
    const uint32_t cb = b.WindowCount(window), cn = n.WindowCount(window);
    if (cb != cn) return false;
    for (uint32_t k = 1; k <= cb; ++k)
        if (b.bytes[b.read - k] != n.bytes[n.read - k]) return false;
    return true;
}

}  // namespace

uint32_t TextDiff::WindowFor(uint32_t baseLength) {
    if (baseLength < 110) return 120;
    const float factor = 0.00002f;
    return 9 + uint32_t(std::floor(40.0 * std::sqrt(double(baseLength - 110) * double(factor))));
}

void TextDiff::Compare(Stream& output, Stream& base, Stream& newText) {
    Reader b, n;
    b.bytes = ReadAll(base);
    n.bytes = ReadAll(newText);
    base.Seek(0);
    newText.Seek(0);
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
        out.Literal(n.bytes, lStart, np);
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
                std::memcmp(&n.bytes[end - window], &b.bytes[b.read - window], window) == 0) {
                out.Literal(n.bytes, lStart, end - window);
                np = lStart = end - window;
                n.read = end;
                mStart = bp = b.read - window;
            } else {
                // N's window in B's history or overflow: B goes back to the match.
                end = FindWindow(n, n.read, b, b.HistoryStart(), b.read, historyB, window);
                if (!end) end = FindWindow(n, n.read, b, b.fillStart, b.OverflowEnd(), overflowB, window);
                if (!end || std::memcmp(&b.bytes[end - window], &n.bytes[n.read - window], window) != 0) continue;
                out.Literal(n.bytes, lStart, np);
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
            const uint8_t x = b.bytes[b.read++], y = n.bytes[n.read++];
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
    out.Literal(n.bytes, np, n.Size());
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
