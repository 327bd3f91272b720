// Delta fields: a document stored as a difference against another stored
// document, its base. The delta field (type 9, field number 1025) names the
// base and decides which fields are stored and which come from the base when
// the document is read:
//   kind 1  every field of the base is inherited; only the fields recorded
//           as the document's own (AddSource) are stored;
//   kind 2  every field of the base is inherited but the listed attributes
//           (AddExclusion), which the document stores itself;
//   kind 3  the document texts are stored as text differences (TextDiff)
//           against the same texts of the base, which must still be stored
//           with the check value it had when the delta was made.
// The own-number field (link 1024) is the document's whatever the kind: it
// is always stored, and the base's is never taken in its place.
// The work happens in the field-set passes: PrepareStore marks the fields
// left out of the record (and makes kind 3's differences), Attach brings the
// base's fields in after a read.
//
// Stored form (the field's data in a document record, little-endian):
//   size   field
//   2      field number (1025)
//   2      kind
//   4      base document number
//   2      kinds 2, 3: the base record's check value
//   4      kinds 2, 3: A, descriptors that follow
//   6 x A  kinds 2, 3: {u16 field number, u16 type code, u16 ordinal}
//   ...    kind 3: a compressed block stream (core/CompressText.h) of u32 D,
//          then D x {u16 field number, u16 type code, u32 L1, L1 bytes of the
//          object-table difference, u32 L2, L2 bytes of the text difference}
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Arrays.h"
#include "core/VirtualText.h"
#include "database/fields/Fields.h"

class Doc;

constexpr uint16_t kDeltaField = 1025;
// No stored base fits the delta (no text).
constexpr int32_t kErrNoDeltaBase = 618;

#pragma pack(push, 1)
// A field of the document named by key and place: the ordinal counts the
// fields of the same (type code, field number) before it in the set.
struct AttrDescr {
    uint16_t fieldNumber;
    uint16_t typeCode;
    uint16_t ordinal;
};
#pragma pack(pop)
static_assert(sizeof(AttrDescr) == 6);

// The differences of one document text against the base's.
struct StructForDelta {
    std::unique_ptr<VirtualText> objects;  // difference of the object table
    std::unique_ptr<VirtualText> text;     // difference of the running text
    uint16_t fieldNumber = 0;
    uint16_t typeCode = 0;
};

class DeltaField : public TavrixField {
public:
    static constexpr uint16_t kJustMade = 0x8000;  // kind bit: the next Attach only clears it
    static constexpr uint16_t kNoVolume = 0xFFFF;

    // An empty field (kind 0), as the registry makes it for reading.
    DeltaField();
    // A delta of kind against base (its number, record check value and
    // volume). The field does nothing until the document is read again.
    DeltaField(const Doc& base, uint16_t kind);

    uint16_t TypeCode() const override;
    int IsInShortData() const override { return 1; }
    // Writing kind 3 consumes the differences. Errors: the stream's.
    void Write(Stream& stream, DataBaseVolume* target) override;
    // Errors: 601 for damaged blocks; the stream's end of data.
    void Read(Stream& stream) override;
    // After a read brought the field: finds the base (the volumes from the
    // last, leaving out the one the document came from and the bases of its
    // delta fields) and brings its fields in; inherited fields leave the
    // document's modified state as it was. Errors: 618 without a base; those
    // of reading the base.
    void Attach(TavrixFields& set, int flag) override;
    // Marks the fields the record leaves out; kind 3 makes the differences
    // first. Nothing without a base number or outside a document. Errors:
    // 618 when no volume holds the base unchanged (kind 3); those of reading
    // the base.
    void PrepareStore(TavrixFields& set) override;

    // Records field of document as one of its own (kind 1); nothing when the
    // field is not in document.
    void AddSource(const TavrixFields& document, const TavrixField* field);
    // Sets kind 2 and lists the attribute unless listed; answers its index.
    uint32_t AddExclusion(uint16_t typeCode, uint16_t fieldNumber);

    uint16_t Kind() const { return kind; }
    uint32_t BaseNumber() const { return baseNumber; }
    uint32_t BaseVolume() const { return baseVolume; }
    uint16_t BaseCrc() const { return baseCrc; }
    const UnsortCore<AttrDescr, 10>& Descriptors() const { return descriptors; }
    const std::vector<StructForDelta>& Differences() const { return differences; }

private:
    bool Lists(uint16_t fieldNumber, uint16_t typeCode) const;
    bool Lists(uint16_t fieldNumber, uint16_t typeCode, uint16_t ordinal) const;

    uint16_t kind = 0;                      // 1, 2 or 3; kJustMade while just made
    uint32_t baseVolume = kNoVolume;        // number of the volume the base was found in; not stored
    uint32_t baseNumber = 0;
    uint16_t baseCrc = 0;                   // check value of the base record when the delta was made
    UnsortCore<AttrDescr, 10> descriptors;
    std::vector<StructForDelta> differences;
};
