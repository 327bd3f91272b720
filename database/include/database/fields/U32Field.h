// Fields whose value is one u32 (dates, links).
//
// Stored form after the u16 field number: the u32 value, little-endian. The
// sort value is 8 bytes: the value as stored and a u32 0. The attribute's
// index gets one key {value, document}. One thread.
#pragma once

#include <cstdint>

#include "database/fields/Fields.h"

class U32Field : public TavrixField {
public:
    U32Field() = default;
    U32Field(uint16_t fieldNumber, uint32_t v) : TavrixField(fieldNumber), value(v) {}

    int IsInShortData() const override { return 1; }
    void Write(Stream& stream, DataBaseVolume* target) override;
    void Read(Stream& stream) override;
    // {value, 0}: answers 8.
    uint32_t GetSortValue(void* buffer) override;
    // The key {value, document} of the attribute's index.
    void AddIndexKey(TavrixFields& set, DataBaseVolume* volume, int add, TempIndexPool* pool) override;
    uint32_t GetValue() override { return value; }
    // Marks the field modified.
    void SetValue(uint32_t v) override;

protected:
    uint32_t value = 0;
};
