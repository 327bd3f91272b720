// Settings of the link lists: which candidate lists of link attributes are
// always sorted (record 999), which areas' value lists are always sorted
// (record 240); and the numbers of a pasted document list.
//
// Record 999: u32 count, then count records {u16 area, u16 attribute, u16
// flag} sorted by area, then attribute (unsigned).
// Record 240 (version 2 in the header's second word): u16 count, then count
// records {u16 area, u16 flag}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Saved.h"

struct LinkSortRecord {
    uint16_t area, attribute, flag;
};

class LinkSort : public Saved {
public:
    static constexpr uint16_t kId = 999;
    LinkSort() : Saved(kId) {}

    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;

    // The flag of the pair; 0 when it has no record.
    uint16_t Get(uint16_t area, uint16_t attribute) const;
    // Stores the flag, adding a record in sorted place when the pair has none.
    void Set(uint16_t area, uint16_t attribute, uint16_t flag);

    std::vector<LinkSortRecord> records;  // sorted by area, then attribute
};

struct AreaSortAlways {
    uint16_t area, flag;
};

class SortListAlways : public Saved {
public:
    static constexpr uint16_t kId = 240;
    static constexpr uint16_t kVersion = 2;
    SortListAlways() : Saved(kId) {}

    int SetDefaults() override { return Restore(); }
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;

    // Rebuilds from the database, then takes the shipped default record.
    int Restore();
    // The flag word of an area, or null.
    uint16_t* FlagOf(uint16_t area);
    // Adds {area, 0} in sorted place unless present.
    void AddArea(uint16_t area);
    // Every area of the application database with flag 0; 0 without one.
    int Rebuild();

    std::vector<AreaSortAlways> records;  // sorted by area

private:
    // Reads a version-2 record's count and records (at most what the record
    // holds).
    void ReadRecords(const SavedHeader& header, Stream& stream);
};

LinkSort& LinkSortSettings();
SortListAlways& SortListAlwaysSettings();

// The numbers of a pasted list block (a u32 count, then the numbers). The
// count comes from another program: only the numbers the block holds are
// read, and a block shorter than 4 bytes holds none.
std::vector<uint32_t> PastedListNumbers(const uint8_t* block, size_t size);
