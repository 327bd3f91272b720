// Mark attributes: a place in a document text (a WordAnchor).
//
// Stored form after the u16 field number: the anchor's 32 bytes. A mark has
// no text, value, sort value or key and is not indexed; its text and value
// operations do nothing. One thread.
#pragma once

#include <cstdint>

#include "database/fields/FieldTypes.h"
#include "database/fields/Fields.h"
#include "database/fields/WordAnchor.h"

class MarkField : public TavrixField {
public:
    MarkField() = default;
    MarkField(uint16_t fieldNumber, const WordAnchor& place) : TavrixField(fieldNumber), anchor(place) {}

    uint16_t TypeCode() const override { return kMarkFieldType; }
    int IsInShortData() const override { return 1; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    void Read(Stream& stream) override;
    void GetText(char* /*buffer*/, uint32_t /*size*/) override {}
    void SetText(const char* /*text*/) override {}
    uint32_t GetValue() override { return 0; }
    void SetValue(uint32_t /*value*/) override {}

    const WordAnchor& Anchor() const { return anchor; }

private:
    WordAnchor anchor;  // the place
};
