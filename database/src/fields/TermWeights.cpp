// TermWeights: {document, weight} pairs in document order, added, scaled and normalised for sorting by relevance.
#include "database/fields/TermWeights.h"

#include <algorithm>
#include <cstring>

#include "core/DocArray.h"

// Keeps one weight per document, sorted by document number, so that Add and Find can look a
// document up by its place in the order. Scale and Normalise change only the weights and so keep
// that order, and CollectDocuments passes the numbers on to a DocArray.
TermWeights::TermWeights(const TermWeights& other) : Core() {
    Grow(other.Count());
    if (other.Count()) memcpy(data, other.Data(), other.Count() * sizeof(TermWeight));
}

void TermWeights::CheckCount(uint32_t pairs) {
    // Rounding a count this large up to the step would wrap.
    if (pairs > kMaxArrayBytes / sizeof(TermWeight)) ThrowError(kErrArray64K);
    CheckArraySize(Capacity(pairs), sizeof(TermWeight));
}

int TermWeights::Compare(const void* key, const TermWeight& element) const {
    const uint32_t document = *static_cast<const uint32_t*>(key);
    // Compared rather than subtracted, since an unsigned difference would wrap.
    return document < element.document ? -1 : document > element.document ? 1 : 0;
}

int TermWeights::Add(const TermWeight& pair, int sum) {
    bool inserted = false;
    const uint32_t i = InsertSorted(&pair.document, pair, &inserted);
    if (!inserted) data[i].weight = sum ? data[i].weight + pair.weight : pair.weight;
    return inserted ? 1 : 0;
}

uint32_t TermWeights::Find(uint32_t document) const {
    const int32_t i = IndexOf(&document);
    // An absent document reads the same as a stored weight of 0.
    return i < 0 ? 0 : data[i].weight;
}

void TermWeights::Scale(uint32_t factor) {
    for (TermWeight& pair : *this) pair.weight *= factor;
}

void TermWeights::Normalise() {
    if (!Count()) return;
    uint32_t low = data[0].weight, high = data[0].weight;
    for (const TermWeight& pair : *this) {
        low = std::min(low, pair.weight);
        high = std::max(high, pair.weight);
    }
    for (TermWeight& pair : *this) {
        // Equal weights would make high - low, the divisor below, 0.
        if (low == high) {
            pair.weight = 100;
            continue;
        }
        // Weights 10, 20 and 30 become 1, 50 and 100: the lowest gives 0 and is raised to 1. The
        // product is taken in 64 bits because the difference times 100 can pass 32.
        const uint32_t w = uint32_t(uint64_t(pair.weight - low) * 100 / (high - low));
        pair.weight = w ? w : 1;
    }
}

void TermWeights::CollectDocuments(DocArray& set) const {
    DocArrayBatch batch(&set);
    for (const TermWeight& pair : *this) batch.Add(pair.document);
    batch.Flush();
}
