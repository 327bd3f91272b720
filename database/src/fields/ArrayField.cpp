// ArrayField, the link-list attribute: a set of linked documents with optional weights, its stored form and its
// index keys.
#include "database/fields/ArrayField.h"

#include <new>

#include "fields/FieldIndexKey.h"
#include "fields/FieldTypeNodes.h"
#include "core/StreamInts.h"

// Registers the link-list field type and implements its storage and indexing. A field holds a set
// of documents and, only when needed, a table of weights. Write and Read must keep the same order:
// the base field, the set, the weight count, then the pairs. A set has no single sort value,
// display text or key, so those calls throw, and AddIndexKey enters a key per linked document
// instead.
FieldTypeRegistry arrayFieldType(
    kArrayFieldType, [] { return static_cast<TavrixField*>(new (std::nothrow) ArrayField); },
    [](DataBaseVolume* volume, uint16_t attribute, uint16_t area) {
        return MakeLinkIndex(kArrayFieldType, volume, attribute, area);
    },
    0x1002, FieldTypeRegistry::kMain);

namespace {

std::unique_ptr<TermWeights> NewWeights(const TermWeights* from) {
    // The nothrow new gives null on failure, which the next line turns into the program's own
    // error.
    std::unique_ptr<TermWeights> p(from ? new (std::nothrow) TermWeights(*from) : new (std::nothrow) TermWeights);
    if (!p) ThrowError(kErrNoMemory);
    return p;
}

}  // namespace

ArrayField::ArrayField(const DocArray& set, uint16_t fieldNumber, const TermWeights* given)
    : TavrixField(fieldNumber), documents(set) {
    if (given) weights = NewWeights(given);
}

void ArrayField::Write(Stream& stream, DataBaseVolume* target) {
    TavrixField::Write(stream, target);
    documents.WriteToStream(stream);
    // A field without a table writes count 0, and Read turns that back into no table.
    const uint32_t w = weights ? weights->Count() : 0;
    WriteU32(stream, w);
    for (uint32_t i = 0; i < w; i++) {
        WriteU32(stream, (*weights)[i].document);
        WriteU32(stream, (*weights)[i].weight);
    }
}

void ArrayField::Read(Stream& stream) {
    TavrixField::Read(stream);
    documents.ReadFromStream(stream);
    const uint32_t w = ReadU32(stream);
    if (w == 0) {
        weights.reset();
        return;
    }
    // The pairs fill a separate table that replaces the old one only when complete, so a read that
    // fails midway keeps the old weights, though the set has already been read anew.
    std::unique_ptr<TermWeights> fresh = NewWeights(nullptr);
    fresh->Grow(w);  // a count past what the table may hold fails here, before reading
    for (uint32_t i = 0; i < w; i++) {
        (*fresh)[i].document = ReadU32(stream);
        (*fresh)[i].weight = ReadU32(stream);
    }
    weights = std::move(fresh);
}

uint32_t ArrayField::GetSortValue(void*) { ThrowError(kErrInternal, TypeCode(), "GetSortValue"); }

const char* ArrayField::DisplayText(DataBase*, char*, int) { ThrowError(kErrInternal, TypeCode(), "DisplayText"); }

uint32_t ArrayField::FormatKey(uint8_t*, const LanguageSpecificInfo*) {
    ThrowError(kErrInternal, TypeCode(), "FormatKey");
}

void ArrayField::AddTermWeight(uint32_t document, uint32_t weight) {
    if (!weights) weights = NewWeights(nullptr);
    weights->Add({document, weight}, 0);
}

void ArrayField::AddIndexKey(TavrixFields& set, DataBaseVolume* volume, int add, TempIndexPool* pool) {
    uint32_t document;
    BTree* tree = FieldIndexTree(*this, set, volume, document);
    if (!tree) return;
    // A set of 3 links makes 3 calls, each pairing one linked number with this document.
    for (uint32_t i = 0, n = uint32_t(documents.Count()); i < n; ++i)
        AddFieldKey32(tree, pool, documents.GetAt(i), document, add);
}
