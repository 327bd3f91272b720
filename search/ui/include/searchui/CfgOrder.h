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
// Every change of an area's order is broadcast to the windows with the
// argument (code << 16) | area: code 1 the order changed, 2 an entry's text
// changed, 3 the order was loaded. The settings page (OrderSetup) edits the
// orders in place. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Saved.h"

class DefFields;
class OrderSetup;

// The definition of an area in the application's database; null without
// one.
const DefFields* AreaDefinitionOf(uint16_t area);

struct AttrEntry {
    uint16_t attribute = 0;
    std::string text;  // at most 256 bytes
    uint8_t flag = 0;
};

// The items of one area's order; "the i-th" always counts active items.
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
    AttrEntry& GetAt(uint32_t i);
    void Add(const AttrEntry& entry, bool active);
    // A new empty active item just after the (i-1)-th active one (at the
    // front for 0). Errors: 600 past the active count.
    AttrEntry& InsertAt(uint32_t i);
    // Removes the i-th active item. Errors: 600.
    void RemoveAt(uint32_t i);
    // Moves the a-th active item to the place of the b-th. Errors: 600.
    void Move(uint32_t a, uint32_t b);
    void Clear() { items.clear(); }

    std::vector<Item> items;

private:
    // The index in items of the i-th active item. Errors: 600.
    size_t IndexOf(uint32_t i) const;
};

class CfgOrder : public Style {
public:
    static constexpr uint16_t kVersion = 2;
    static constexpr uint32_t kMaxEntryText = 256;
    // Options.
    static constexpr uint16_t kContextEntry = 2;  // attribute 0 (context search) may stand in an order
    static constexpr uint16_t kPlaceholder = 4;   // an empty order shows one placeholder row
    // Broadcast codes.
    static constexpr int kOrderChanged = 1, kTextChanged = 2, kOrderLoaded = 3;
    static constexpr int kContextName = 6539, kNameName = 6540;

    CfgOrder(uint16_t id, uint16_t options);
    ~CfgOrder() override;

    // Whether an attribute may stand in the order of an area (area null:
    // not defined).
    virtual bool AcceptsAttribute(const AttrEntry& entry, const DefFields* area);
    // Fills a new area's order; nothing in the base.
    virtual void FillDefaults(AttrOrder& order, const DefFields* area);
    // The name shown for an attribute (area null: not defined).
    virtual std::string AttributeName(uint16_t attribute, const DefFields* area);

    // Restore: rebuilt from the database, then the shipped default record.
    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;
    int NeedsReload() override { return 1; }
    int LoadLate() override { return 1; }
    Window* CreatePage(Window* parent) override;

    // The order of an area, or null.
    AttrOrder* FindArea(uint16_t area);
    // An empty order for the area unless it has one; 1.
    int AddArea(uint16_t area);
    // One order per area of the application's database's structure, filled
    // by FillDefaults and broadcast as loaded; an open page reloads. 0
    // without a database.
    int Rebuild();
    // Tells the windows of a change of area's order (a code above).
    void Notify(int code, uint16_t area);

    uint16_t options;
    OrderSetup* page = nullptr;  // the open settings page; it clears this when destroyed

private:
    // Reads the orders; 0 without a database. Errors: the stream's, 600.
    int ReadOrders(Stream& stream);
    void ReadEntries(Stream& stream, AttrOrder& order, uint16_t area);
    void ReloadPage();

    struct AreaOrder {
        uint16_t area;
        std::unique_ptr<AttrOrder> order;
    };
    std::vector<AreaOrder> areas;  // ascending by area
};
