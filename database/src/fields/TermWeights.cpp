#include "database/fields/TermWeights.h"

#include <cstring>

TermWeights::TermWeights(const TermWeights& other) : Core() {
    Grow(other.Count());
    if (other.Count()) memcpy(data, other.Data(), other.Count() * sizeof(TermWeight));
}

int TermWeights::Compare(const void* key, const TermWeight& element) const {
    const uint32_t document = *static_cast<const uint32_t*>(key);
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
    return i < 0 ? 0 : data[i].weight;
}
