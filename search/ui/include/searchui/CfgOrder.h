// Default sort orders per area: a settings record holding, for each area of
// the application's database, the attributes by which its lists sort, in
// order of precedence, each with an active mark worked out on reading (an
// attribute the area no longer offers is kept and stored, but not counted).
//
// Record (header version 2): u16 area count, then per area u16 area, u16
// entry count, and per entry u16 attribute, u16 text length (bit 15 the
// entry's flag), the text without NUL (at most 256 bytes). A subclass may
// write its own data behind it.
//
// The least of it: the settings page that edits the orders comes with the
// search cards. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Saved.h"

class DefFields;

// The definition of an area in the application's database; null without
// one.
const DefFields* AreaDefinitionOf(uint16_t area);

struct AttrEntry {
    uint16_t attribute = 0;
    std::string text;  // at most 256 bytes
    uint8_t flag = 0;
};

class AttrOrder {
public:
    struct Item {
        AttrEntry entry;
        bool active = true;
    };
    // The number of active items.
    uint32_t CountChecked() const;
    // The entry of the i-th active item. Errors: 600.
    const AttrEntry& GetAt(uint32_t i) const;
    void Add(const AttrEntry& entry, bool active);
    void Clear() { items.clear(); }

    std::vector<Item> items;
};

class CfgOrder : public Style {
public:
    static constexpr uint16_t kVersion = 2;
    static constexpr uint32_t kMaxEntryText = 256;

    CfgOrder(uint16_t id, uint16_t options);

    // Whether an attribute may stand in the order of an area (area null:
    // not defined).
    virtual bool AcceptsAttribute(const AttrEntry& entry, const DefFields* area);
    // Fills a new area's order; nothing in the base.
    virtual void FillDefaults(AttrOrder& order, const DefFields* area);

    // Restore: rebuilt from the database, then the shipped default record.
    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;
    int NeedsReload() override { return 1; }
    int LoadLate() override { return 1; }
    // The page comes with the search cards; none yet.
    Window* CreatePage(Window*) override { return nullptr; }

    // The order of an area, or null.
    AttrOrder* FindArea(uint16_t area);
    // An empty order for the area unless it has one.
    void AddArea(uint16_t area);
    // One empty order per area of the application's database's structure;
    // 0 without a database.
    int Rebuild();

    uint16_t options;

private:
    // Reads the orders; 0 without a database. Errors: the stream's, 600.
    int ReadOrders(const SavedHeader& header, Stream& stream);
    void ReadEntries(Stream& stream, AttrOrder& order, uint16_t area);

    struct AreaOrder {
        uint16_t area;
        std::unique_ptr<AttrOrder> order;
    };
    std::vector<AreaOrder> areas;  // ascending by area
};
