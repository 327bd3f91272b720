// CfgOrder: a settings record of default attribute orders per area of the application's database, with
// AttrOrder, the order of one area.
#include "searchui/CfgOrder.h"

#include <algorithm>

#include "OrderSetup.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "database/app/AppDataBase.h"
#include "database/fields/DefAreas.h"

// Keeps one list of sort attributes per area, sorted by area number, and moves those lists to and
// from a settings stream. Loading first rebuilds the lists from the database structure and then
// lays the stored record over them, so areas the record doesn't mention keep their defaults.
// Inactive entries stay in the lists and are saved again, while callers' indexes count active ones
// only; AttrOrder translates between the two.
const DefFields* AreaDefinitionOf(uint16_t area) {
    DataBase* database = AppDataBase();
    DefAreas* structure = database ? database->Structure() : nullptr;
    return structure ? structure->FindByNumber(area) : nullptr;
}

uint32_t AttrOrder::CountChecked() const {
    return uint32_t(std::count_if(items.begin(), items.end(), [](const Item& item) { return item.active; }));
}

size_t AttrOrder::IndexOf(uint32_t i) const {
    // The countdown touches i only on active items, because && skips it for the others. With items
    // active, inactive, active and i = 1, the first lowers i to 0, the second is passed over and
    // index 2 is returned.
    for (size_t at = 0; at < items.size(); ++at)
        if (items[at].active && i-- == 0) return at;
    ThrowError(kErrInternal);
}

const AttrEntry& AttrOrder::GetAt(uint32_t i) const { return items[IndexOf(i)].entry; }

AttrEntry& AttrOrder::GetAt(uint32_t i) { return items[IndexOf(i)].entry; }

void AttrOrder::Add(const AttrEntry& entry, bool active) { items.push_back(Item{entry, active}); }

AttrEntry& AttrOrder::InsertAt(uint32_t i) {
    // Inactive items that follow the (i-1)-th active one end up behind the new item. Passing the
    // active count itself is valid and adds after the last active item.
    const size_t at = i == 0 ? 0 : IndexOf(i - 1) + 1;
    return items.insert(items.begin() + ptrdiff_t(at), Item{})->entry;
}

void AttrOrder::RemoveAt(uint32_t i) { items.erase(items.begin() + ptrdiff_t(IndexOf(i))); }

void AttrOrder::Move(uint32_t a, uint32_t b) {
    // Both indexes are resolved before anything is taken out, so a bad a or b throws with the list
    // unchanged. For A, inactive X, B, Move(0, 1) gives from 0 and to 2, and the result is X, B,
    // A.
    const size_t from = IndexOf(a), to = IndexOf(b);
    if (from == to) return;
    Item moving = std::move(items[from]);
    items.erase(items.begin() + ptrdiff_t(from));
    // Taken out in front of the target, the target stands one earlier; put
    // back after it, the item is the b-th again.
    items.insert(items.begin() + ptrdiff_t(to), std::move(moving));
}

CfgOrder::CfgOrder(uint16_t id, uint16_t options_) : Style(id), options(options_) {}

CfgOrder::~CfgOrder() {
    // The page can outlive this record, so its pointer back is cleared.
    if (page) page->order = nullptr;
}

bool CfgOrder::AcceptsAttribute(const AttrEntry&, const DefFields*) { return true; }

void CfgOrder::FillDefaults(AttrOrder&, const DefFields*) {}

std::string CfgOrder::AttributeName(uint16_t attribute, const DefFields* area) {
    if (attribute == 0) return LoadResString(kContextName);
    if (!area) return attribute == 1 ? LoadResString(kNameName) : "";
    const DefNumField* field = area->FindByNumber(attribute);
    return field && field->Name() ? field->Name() : "";
}

Window* CfgOrder::CreatePage(Window* parent) { return new OrderSetup(parent, *this); }

// The area fills the low 16 bits and can't reach the code: code 2 for area 5 gives 0x20005.
void CfgOrder::Notify(int code, uint16_t area) { Broadcast(intptr_t(code) << 16 | area); }

void CfgOrder::ReloadPage() {
    if (page) page->Reload();
}

AttrOrder* CfgOrder::FindArea(uint16_t area) {
    auto it = std::lower_bound(areas.begin(), areas.end(), area,
                               [](const AreaOrder& a, uint16_t n) { return a.area < n; });
    return it != areas.end() && it->area == area ? it->order.get() : nullptr;
}

int CfgOrder::AddArea(uint16_t area) {
    auto it = std::lower_bound(areas.begin(), areas.end(), area,
                               [](const AreaOrder& a, uint16_t n) { return a.area < n; });
    // Inserting at the lower bound keeps the ascending order that both binary searches rely on.
    // The orders are held by pointer, so one obtained from FindArea stays valid when the vector
    // grows.
    if (it == areas.end() || it->area != area) areas.insert(it, AreaOrder{area, std::make_unique<AttrOrder>()});
    return 1;
}

int CfgOrder::Rebuild() {
    // Destroys every order, so pointers obtained earlier from FindArea die here, even when there
    // is no database and 0 is returned.
    areas.clear();
    DataBase* database = AppDataBase();
    if (!database) return 0;
    if (DefAreas* structure = database->Structure()) {
        for (uint32_t i = 0; i < structure->Count(); ++i) {
            const uint16_t area = structure->NumberAt(i);
            AddArea(area);
            FillDefaults(*FindArea(area), structure->AreaAt(i));
            Notify(kOrderLoaded, area);
        }
    }
    ReloadPage();
    return 1;
}

int CfgOrder::SetDefaults() {
    if (!Rebuild()) return 0;
    SavedHeader header{};
    Stream* stream = nullptr;
    if (FindDefaultRecord(header, stream) && header.zero > 1) {
        try {
            ReadOrders(*stream);
        } catch (const Error&) {
            // A broken shipped record leaves the orders as rebuilt.
        }
    }
    return 1;
}

int CfgOrder::Load(const SavedHeader& header, Stream& stream) {
    if (!Rebuild()) return 0;
    // A record of version 1 or lower isn't parsed; the shipped one is used instead, or the rebuilt
    // defaults stand if that is missing or equally old. Unlike in SetDefaults, read errors reach
    // the caller.
    if (header.zero > 1) return ReadOrders(stream);
    SavedHeader shipped{};
    Stream* other = nullptr;
    if (FindDefaultRecord(shipped, other) && shipped.zero > 1) return ReadOrders(*other);
    return 1;
}

int CfgOrder::ReadOrders(Stream& stream) {
    const uint16_t count = ReadU16(stream);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t area = ReadU16(stream);
        // The record may name an area the database lacks; it gets an order too, so its entries
        // survive the next save.
        AddArea(area);
        AttrOrder& order = *FindArea(area);
        ReadEntries(stream, order, area);
        const DefFields* definition = AreaDefinitionOf(area);
        if (order.CountChecked() == 0 && definition) FillDefaults(order, definition);
        Notify(kOrderLoaded, area);
    }
    ReloadPage();
    return 1;
}

void CfgOrder::ReadEntries(Stream& stream, AttrOrder& order, uint16_t area) {
    const uint16_t count = ReadU16(stream);
    // Returning before the Clear lets an empty stored list keep what Rebuild filled in.
    if (count == 0) return;
    order.Clear();
    const DefFields* definition = AreaDefinitionOf(area);
    for (uint16_t i = 0; i < count; ++i) {
        AttrEntry entry;
        entry.attribute = ReadU16(stream);
        const uint16_t word = ReadU16(stream);
        // 0x8005, for example, means flag 1 and a text of 5 bytes.
        const uint16_t length = word & 0x7FFF;
        entry.flag = word & 0x8000 ? 1 : 0;
        // Checked before the buffer is sized, since 15 bits could claim up to 32767 bytes; exactly
        // 256 passes.
        if (length > kMaxEntryText) ThrowError(600);
        entry.text.resize(length);
        if (length) stream.Read(entry.text.data(), length);
        bool active;
        // Context search has no field to look up, so the option alone decides. An attribute
        // missing from a defined area becomes inactive, but with no definition nothing can be
        // checked and the entry counts as active.
        if (entry.attribute == 0 && (options & kContextEntry))
            active = true;
        else if (definition && definition->FindByNumber(entry.attribute))
            active = AcceptsAttribute(entry, definition);
        else
            active = definition == nullptr;
        order.Add(entry, active);
    }
}

int CfgOrder::Save(SavedHeader& header, Stream& stream) {
    header.zero = kVersion;
    WriteU16(stream, uint16_t(areas.size()));
    for (const AreaOrder& a : areas) {
        WriteU16(stream, a.area);
        WriteU16(stream, uint16_t(a.order->items.size()));
        for (const AttrOrder::Item& item : a.order->items) {
            // Cutting to 256 keeps the record readable, as ReadEntries throws on more, and leaves
            // bit 15 free for the flag.
            const uint16_t length = uint16_t(std::min<size_t>(item.entry.text.size(), kMaxEntryText));
            WriteU16(stream, item.entry.attribute);
            WriteU16(stream, uint16_t(length | (item.entry.flag ? 0x8000 : 0)));
            stream.Write(item.entry.text.data(), length);
        }
    }
    return 1;
}
