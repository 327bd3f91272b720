// Weights of documents: {document, weight} pairs kept in document order.
//
// Found documents carry their weight for sorting by relevance; link lists
// store the weights of their members beside them. The array grows 50 pairs
// at a time and holds at most 0xFFF7 bytes (617 beyond). One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"

class DocArray;

struct TermWeight {
    uint32_t document;
    uint32_t weight;
};
static_assert(sizeof(TermWeight) == 8, "pairs are stored as 8 bytes");

class TermWeights : public Core<TermWeight, 50> {
public:
    TermWeights() = default;
    // Errors: 617, 652.
    TermWeights(const TermWeights& other);
    TermWeights& operator=(const TermWeights&) = delete;

    using Core::Find;

    // Raises 617 when a table of that many pairs is more than the array may
    // hold, as growing to it would.
    static void CheckCount(uint32_t pairs);

    int Compare(const void* key, const TermWeight& element) const override;
    // Inserts the pair in document order; a document already present gets
    // the weight added (sum nonzero) or replaced. Answers 1 when inserted, 0
    // when the document was present. Errors: 617, 652.
    int Add(const TermWeight& pair, int sum);
    // The document's weight; 0 when absent.
    uint32_t Find(uint32_t document) const;
    // Multiplies every weight by factor.
    void Scale(uint32_t factor);
    // Maps the weights onto 1..100: (w - min) * 100 / (max - min), 0 taken
    // as 1; every weight 100 when all are equal.
    void Normalise();
    // Adds every document of the table to set. Errors: 617, 652.
    void CollectDocuments(DocArray& set) const;
};
