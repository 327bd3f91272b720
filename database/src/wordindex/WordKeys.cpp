// WordPostingList and the word-index keys: a word with a varint-packed run of its documents and their values,
// encoded, decoded and compared.
#include "database/wordindex/WordKeys.h"

#include <cstring>

#include "core/ByteOrder.h"
#include "core/Error.h"

using namespace word_keys;

namespace {

// Where the parts of a stored key lie, after checking that the word and the
// first document fit in size bytes.
struct KeyHead {
    uint32_t wordLength;
    bool noValues;
    const uint8_t* word;
    uint32_t firstDocument;
};

KeyHead ReadHead(const uint8_t* stored, uint32_t size) {
    if (size < 1) ThrowError(kErrInternal);
    KeyHead head;
    head.wordLength = stored[0] & 0x7F;
    head.noValues = (stored[0] & kNoValuesFlag) != 0;
    if (head.wordLength > kMaxWord || size < 1 + head.wordLength + 4) ThrowError(kErrInternal);
    head.word = stored + 1;
    const uint8_t* d = stored + 1 + head.wordLength;
    head.firstDocument = byte_order::Get32(d);
    return head;
}

// A varint that must end inside [in, end).
const uint8_t* ReadBoundedVarint(const uint8_t* in, const uint8_t* end, uint32_t* number) {
    // Most gaps and values take one byte.
    if (in < end && !(*in & 0x80)) {
        *number = *in;
        return in + 1;
    }
    uint32_t v = 0;
    for (int i = 0; i < 5; i++) {
        if (in >= end) ThrowError(kErrInternal);
        const uint8_t b = *in++;
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    *number = v;
    return in;
}

}  // namespace

int WriteVarint(uint8_t* out, uint32_t number) {
    int groups = 1;
    while (groups < 5 && (number >> (7 * groups)) != 0) groups++;
    for (int i = groups - 1; i >= 0; i--) {
        uint8_t b = uint8_t((number >> (7 * i)) & 0x7F);
        if (i) b |= 0x80;
        *out++ = b;
    }
    return groups;
}

int ReadVarint(const uint8_t* in, uint32_t* number) {
    uint32_t v = 0;
    int n = 0;
    while (n < 5) {
        const uint8_t b = in[n++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    *number = v;
    return n;
}

bool WordHasDigitOrSeparator(const char* word) {
    for (; *word; word++) {
        const char c = *word;
        if ((c >= '0' && c <= '9') || c == '-' || c == '/' || c == '\\') return true;
    }
    return false;
}

void WordPostingList::SetWord(const char* text) {
    size_t n = strnlen(text, kMaxWord);
    memcpy(word, text, n);
    word[n] = 0;
    count = 0;
}

uint32_t WordPostingList::EncodeKey(uint32_t start, uint8_t* key) const {
    const size_t wordLength = strnlen(word, kMaxWord + 1);
    if (wordLength > kMaxWord || start >= count || count > kMaxDocuments) ThrowError(kErrInternal);
    const bool noValues = WordHasDigitOrSeparator(word);

    uint8_t* stored = key + 2;
    stored[0] = uint8_t(wordLength | (noValues ? kNoValuesFlag : 0));
    memcpy(stored + 1, word, wordLength);
    uint8_t* d = stored + 1 + wordLength;
    const uint32_t first = documents[start];
    byte_order::Put32(d, first);
    const uint32_t head = 1 + uint32_t(wordLength) + 4 + 1;

    // Gaps and values are gathered apart and joined once the entry count is
    // known. Each entry adds at most 10 bytes and the walk ends once the key
    // passes 125, so neither buffer overflows.
    uint8_t gaps[kCutSize + 10];
    uint8_t side[kCutSize + 10];
    uint32_t gapBytes = 0, valueBytes = 0;
    if (!noValues) valueBytes += WriteVarint(side, values[start]);

    // The key ends with the entry that takes it past 125 bytes (at most 135,
    // well inside the 250 a key may hold), leaving room in both halves for
    // later insertions.
    uint32_t next = 0;
    for (uint32_t i = start + 1; i < count; i++) {
        if (!noValues) valueBytes += WriteVarint(side + valueBytes, values[i]);
        if (documents[i] <= documents[i - 1]) ThrowError(kErrInternal);
        gapBytes += WriteVarint(gaps + gapBytes, documents[i] - documents[i - 1]);
        if (head + gapBytes + valueBytes > kCutSize) {
            if (i + 1 < count) next = i + 1;
            break;
        }
    }
    const uint32_t entries = (next ? next : count) - start;
    memcpy(stored + head, gaps, gapBytes);
    stored[head - 1] = uint8_t(entries);
    memcpy(stored + head + gapBytes, side, valueBytes);
    const uint32_t length = head + gapBytes + valueBytes - 4;
    byte_order::Put16(key, uint16_t(length));
    return next;
}

void WordPostingList::DecodeKey(const uint8_t* key) { DecodeStoredKey(key + 2, StoredWordKeySize(key)); }

namespace {

// A stored key's head, and its document count with where its gaps start.
struct KeyEntries {
    KeyHead head;
    const uint8_t* p;
    const uint8_t* end;
    uint32_t n;
};

KeyEntries OpenEntries(const uint8_t* stored, uint32_t size) {
    KeyEntries e{ReadHead(stored, size), nullptr, stored + size, 0};
    e.p = stored + 1 + e.head.wordLength + 4;
    if (e.p >= e.end) ThrowError(kErrInternal);
    e.n = *e.p++;
    if (e.n < 1 || e.n > kMaxDocuments) ThrowError(kErrInternal);
    return e;
}

}  // namespace

void WordPostingList::DecodeStoredKey(const uint8_t* stored, uint32_t size) {
    const KeyEntries e = OpenEntries(stored, size);
    const KeyHead& head = e.head;
    const uint8_t* end = e.end;
    const uint8_t* p = e.p;
    const uint32_t n = e.n;

    memcpy(word, head.word, head.wordLength);
    word[head.wordLength] = 0;
    count = 0;
    documents[0] = head.firstDocument;
    for (uint32_t i = 1; i < n; i++) {
        uint32_t gap;
        p = ReadBoundedVarint(p, end, &gap);
        // Damaged gaps would break the order every reader relies on.
        if (gap == 0 || documents[i - 1] > 0xFFFFFFFFu - gap) ThrowError(kErrInternal);
        documents[i] = documents[i - 1] + gap;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (head.noValues)
            values[i] = kNoValue;
        else
            p = ReadBoundedVarint(p, end, &values[i]);
    }
    count = n;
}

namespace {

// Whether the values of a key, the bytes [p, end), are n varints of one or
// two bytes none of which has both 0x400 and 0x200: every document is then
// in the text. Such a value's bits 7-13 are in its first byte when it has
// two, so eight bytes are looked over at a time.
bool ValuesAllInText(const uint8_t* p, const uint8_t* end, uint32_t n) {
    const size_t size = size_t(end - p);
    if (!size || p[size - 1] & 0x80) return false;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    size_t ends = 0;
    uint64_t carry = 0, wrong = 0;
    for (size_t i = 0; i < size; i += 8) {
        const size_t k = size - i < 8 ? size - i : 8;
        uint64_t x = 0;
        memcpy(&x, p + i, k);
        const uint64_t more = x & kHigh;  // bytes another byte follows
        ends += k - size_t((more >> 7) * 0x0101010101010101ull >> 56);  // their count
        // A value of three bytes or more, or one with bits 0x600.
        wrong |= (more & (more << 8 | carry)) | (more & x << 4 & x << 5);
        carry = more >> 56;
    }
    return ends == n && !wrong;
}

}  // namespace

uint32_t DecodeKeyDocuments(const uint8_t* key, KeyDocuments which, uint32_t* out) {
    const KeyEntries e = OpenEntries(key + 2, StoredWordKeySize(key));
    const KeyHead& head = e.head;
    const uint8_t* end = e.end;
    const uint8_t* p = e.p;
    const uint32_t n = e.n;
    uint64_t document = head.firstDocument;
    out[0] = head.firstDocument;
    // Gaps of one or two bytes without a branch on which; a gap of 0 or a
    // sum past 32 bits is a damaged key, told once the run is read.
    uint32_t i = 1;
    bool zero = false;
    for (; i < n && end - p >= 2; i++) {
        // Eight one-byte gaps at once, as in the keys of common words: no
        // gap waits for the one before it to be measured.
        while (n - i >= 8 && end - p >= 8) {
            uint64_t eight;
            memcpy(&eight, p, 8);
            if (eight & 0x8080808080808080ull) break;
            zero |= ((eight - 0x0101010101010101ull) & ~eight & 0x8080808080808080ull) != 0;
            for (int k = 0; k < 8; k++, i++) out[i] = uint32_t(document += (eight >> (8 * k)) & 0xFF);
            p += 8;
        }
        if (i == n || end - p < 2) break;
        const uint32_t b0 = p[0], b1 = p[1];
        if (b0 & b1 & 0x80) break;  // three bytes or more: read below
        const uint32_t two = b0 >> 7, mask = 0u - two;  // masks: which is not guessable
        const uint32_t gap = (b0 & ~mask) | (((b0 & 0x7F) << 7 | b1) & mask);
        p += 1 + two;
        zero |= gap == 0;
        document += gap;
        out[i] = uint32_t(document);
    }
    if (zero || document > 0xFFFFFFFFu) ThrowError(kErrInternal);
    for (; i < n; i++) {
        uint32_t gap;
        p = ReadBoundedVarint(p, end, &gap);
        if (gap == 0 || document > 0xFFFFFFFFu - gap) ThrowError(kErrInternal);
        out[i] = uint32_t(document += gap);
    }
    // Without values every document counts as 255: in the text, in no field.
    if (head.noValues) return which == KeyDocuments::kInText ? n : 0;
    if (which == KeyDocuments::kInText && ValuesAllInText(p, end, n)) return n;
    // The values are read only to choose: kept documents move down in place.
    uint32_t kept = 0;
    for (uint32_t j = 0; j < n; j++) {
        uint32_t value;
        p = ReadBoundedVarint(p, end, &value);
        const bool keep = which == KeyDocuments::kInText
                              ? (value & kOnlyInStringFields) != kOnlyInStringFields
                              : (value & kInStringField) != 0 && value != kRemove;
        out[kept] = out[j];
        kept += keep;
    }
    return kept;
}

int CompareStoredWordKeys(const uint8_t* a, uint32_t sizeA, const uint8_t* b, uint32_t sizeB, int mode) {
    const KeyHead x = ReadHead(a, sizeA);
    const KeyHead y = ReadHead(b, sizeB);
    const uint32_t n = x.wordLength < y.wordLength ? x.wordLength : y.wordLength;
    if (int c = memcmp(x.word, y.word, n)) return c < 0 ? -1 : 1;
    if (x.wordLength != y.wordLength) return x.wordLength < y.wordLength ? -1 : 1;
    if (mode == kSameWord) return 0;
    if (x.firstDocument != y.firstDocument) return x.firstDocument < y.firstDocument ? -1 : 1;
    return 0;
}

int CompareWordKeys(const uint8_t* a, const uint8_t* b, int mode) {
    return CompareStoredWordKeys(a + 2, StoredWordKeySize(a), b + 2, StoredWordKeySize(b), mode);
}
