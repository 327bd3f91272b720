// Link-list attributes: a set of linked documents, optionally with a weight
// for each.
//
// Stored form after the u16 field number, little-endian:
//   size    field
//   4       C, documents in the set
//   4 * C   the documents, ascending (the set's stream form)
//   4       W, weight pairs; 0 for a field without weights
//   8 * W   {u32 document, u32 weight} pairs in the table's order
// A link list is not short data, and has no value, text, sort value or key:
// those operations raise 600. One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/DocArray.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/Fields.h"
#include "database/fields/TermWeights.h"

class ArrayField : public TavrixField {
public:
    ArrayField() = default;
    // Copies the set and, when given, the weights. Errors: 617, 652.
    ArrayField(const DocArray& set, uint16_t fieldNumber, const TermWeights* weights);

    uint16_t TypeCode() const override { return kArrayFieldType; }
    int IsInShortData() const override { return 0; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    // Reads the set anew and the weights in their stored order; W = 0 leaves
    // the field without weights. Errors: the stream's end of data, 617, 652.
    void Read(Stream& stream) override;
    // Errors: 600.
    uint32_t GetSortValue(void* buffer) override;
    // One key {member, document} per member, in ascending order of the
    // members, in the attribute's link index.
    void AddIndexKey(TavrixFields& set, DataBaseVolume* volume, int add, TempIndexPool* pool) override;
    const char* DisplayText(DataBase* database, char* buffer, int emptyForm) override;
    uint32_t FormatKey(uint8_t* buffer, const LanguageSpecificInfo* language) override;

    // Gives the document a weight (replacing one it had), creating the
    // weights when the field has none. Errors: 617, 652.
    void AddTermWeight(uint32_t document, uint32_t weight);

    DocArray& Documents() { return documents; }
    const DocArray& Documents() const { return documents; }
    // Null when the field has no weights.
    const TermWeights* Weights() const { return weights.get(); }

private:
    DocArray documents;                    // the linked documents
    std::unique_ptr<TermWeights> weights;  // owned; null when none
};
