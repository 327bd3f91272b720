// Settings of the link lists: LinkSort, which candidate lists are always sorted, and SortListAlways, per area.
#include "LinkSettings.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/fields/DefAreas.h"

namespace {

// One instance of each settings object serves the whole program; the accessors below return
// references, so a change made through them is what Save writes.
LinkSort linkSort;
SortListAlways sortListAlways;

// The type decides how many bytes are taken, so it must match the width used by WriteValue in the
// matching Save.
template <class T> T ReadValue(Stream& stream) {
    T v{};
    stream.Read(&v, sizeof v);
    return v;
}
template <class T> void WriteValue(Stream& stream, T v) { stream.Write(&v, sizeof v); }

// The bytes of a record's data: what its length claims beyond the header.
uint32_t DataBytes(const SavedHeader& header) {
    // The stored length includes the header. A shorter one gives 0 instead of wrapping round to a
    // huge unsigned number.
    return header.length > sizeof(SavedHeader) ? header.length - uint32_t(sizeof(SavedHeader)) : 0;
}

// The area decides and the attribute only breaks ties: area 2, attribute 9 comes before area 3,
// attribute 1. Sorting and both lookups have to share this order.
bool PairLess(const LinkSortRecord& a, uint16_t area, uint16_t attribute) {
    return a.area != area ? a.area < area : a.attribute < attribute;
}

}  // namespace

LinkSort& LinkSortSettings() { return linkSort; }
SortListAlways& SortListAlwaysSettings() { return sortListAlways; }

// ---- LinkSort ----

int LinkSort::Load(const SavedHeader& header, Stream& stream) {
    // Cleared before anything is read, so a record too short for a count leaves an empty list and
    // still loads successfully.
    records.clear();
    const uint32_t bytes = DataBytes(header);
    if (bytes < 4) return 1;
    uint32_t count = ReadValue<uint32_t>(stream);
    // A damaged count is believed only as far as the record holds records.
    count = std::min(count, (bytes - 4) / 6);
    if (!count) {
        records.shrink_to_fit();
        return 1;
    }
    // Rounds the room up to a multiple of ten: 3 gives 10, 10 stays 10, 11 gives 20.
    records.reserve((count + 9) / 10 * 10);
    for (uint32_t i = 0; i < count; ++i) {
        LinkSortRecord r{};
        r.area = ReadValue<uint16_t>(stream);
        r.attribute = ReadValue<uint16_t>(stream);
        r.flag = ReadValue<uint16_t>(stream);
        records.push_back(r);
    }
    // Lookups rely on the order; a record out of order is put in place.
    std::stable_sort(records.begin(), records.end(), [](const LinkSortRecord& a, const LinkSortRecord& b) {
        // The sort is stable, so if a pair occurs twice, the record stored first stays in front,
        // and that is the one Get finds.
        return PairLess(a, b.area, b.attribute);
    });
    return 1;
}

int LinkSort::Save(SavedHeader&, Stream& stream) {
    WriteValue<uint32_t>(stream, uint32_t(records.size()));
    for (const LinkSortRecord& r : records) {
        WriteValue(stream, r.area);
        WriteValue(stream, r.attribute);
        WriteValue(stream, r.flag);
    }
    return 1;
}

uint16_t LinkSort::Get(uint16_t area, uint16_t attribute) const {
    auto it = std::lower_bound(records.begin(), records.end(), std::make_pair(area, attribute),
                               [](const LinkSortRecord& r, const std::pair<uint16_t, uint16_t>& key) {
                                   return PairLess(r, key.first, key.second);
                               });
    // The search stops at the first record not below the pair, which may be another pair or the
    // end, so both are tested. A result of 0 can mean a stored 0 or no record.
    return it != records.end() && it->area == area && it->attribute == attribute ? it->flag : 0;
}

void LinkSort::Set(uint16_t area, uint16_t attribute, uint16_t flag) {
    auto it = std::lower_bound(records.begin(), records.end(), std::make_pair(area, attribute),
                               [](const LinkSortRecord& r, const std::pair<uint16_t, uint16_t>& key) {
                                   return PairLess(r, key.first, key.second);
                               });
    if (it != records.end() && it->area == area && it->attribute == attribute) {
        it->flag = flag;
        return;
    }
    // Growing moves the records: insert by index, not by the old iterator.
    const size_t at = size_t(it - records.begin());
    if (records.size() == records.capacity()) records.reserve(records.size() + 10);
    records.insert(records.begin() + ptrdiff_t(at), LinkSortRecord{area, attribute, flag});
}

// ---- SortListAlways ----

uint16_t* SortListAlways::FlagOf(uint16_t area) {
    auto it = std::lower_bound(records.begin(), records.end(), area,
                               [](const AreaSortAlways& r, uint16_t a) { return r.area < a; });
    // Points into the vector, so it is valid only until AddArea or Rebuild changes the records.
    return it != records.end() && it->area == area ? &it->flag : nullptr;
}

void SortListAlways::AddArea(uint16_t area) {
    auto it = std::lower_bound(records.begin(), records.end(), area,
                               [](const AreaSortAlways& r, uint16_t a) { return r.area < a; });
    // An area already listed keeps its flag.
    if (it != records.end() && it->area == area) return;
    records.insert(it, AreaSortAlways{area, 0});
}

int SortListAlways::Rebuild() {
    myDataBase* database = AppDataBase();
    // Without a database the records stay untouched. A database without a structure gives an empty
    // list and still returns 1.
    if (!database) return 0;
    records.clear();
    if (DefAreas* structure = database->Structure())
        for (uint32_t i = 0; i < structure->Count(); ++i) AddArea(structure->NumberAt(i));
    return 1;
}

void SortListAlways::ReadRecords(const SavedHeader& header, Stream& stream) {
    const uint32_t bytes = DataBytes(header);
    if (bytes < 2) return;
    // A record is 4 bytes after the 2 of the count: 10 bytes of data and a count of 5 give 2
    // records.
    const uint32_t count = std::min<uint32_t>(ReadValue<uint16_t>(stream), (bytes - 2) / 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t area = ReadValue<uint16_t>(stream);
        const uint16_t flag = ReadValue<uint16_t>(stream);
        // Adding first guarantees that FlagOf finds the area. Records are laid over the rebuilt
        // list: areas not named keep their flag, unknown ones are added, and for a repeated area
        // the last flag wins.
        AddArea(area);
        *FlagOf(area) = flag;
    }
}

int SortListAlways::Restore() {
    Rebuild();
    SavedHeader header{};
    Stream* stream = nullptr;
    // The header's second word holds the version, and only versions above 1 are read. The stream
    // is used only when a record was found.
    if (FindDefaultRecord(header, stream) && header.zero > 1) ReadRecords(header, *stream);
    return 1;
}

int SortListAlways::Load(const SavedHeader& header, Stream& stream) {
    Rebuild();
    // A record of a new enough version is used without the defaults. For an older one its contents
    // are ignored and the default record is read instead.
    if (header.zero > 1) {
        ReadRecords(header, stream);
        return 1;
    }
    SavedHeader defaults{};
    Stream* shipped = nullptr;
    if (FindDefaultRecord(defaults, shipped) && defaults.zero > 1) ReadRecords(defaults, *shipped);
    return 1;
}

int SortListAlways::Save(SavedHeader& header, Stream& stream) {
    // Without this mark, Load would skip the saved records and take the defaults.
    header.zero = kVersion;
    WriteValue<uint16_t>(stream, uint16_t(records.size()));
    for (const AreaSortAlways& r : records) {
        WriteValue(stream, r.area);
        WriteValue(stream, r.flag);
    }
    return 1;
}

// ---- Pasted lists ----

std::vector<uint32_t> PastedListNumbers(const uint8_t* block, size_t size) {
    std::vector<uint32_t> numbers;
    if (!block || size < 4) return numbers;
    uint32_t count;
    memcpy(&count, block, 4);
    // Whole numbers only: a block of 15 bytes holds 2, and the 3 odd bytes at its end are ignored.
    // If the count says 5, the result still has 2.
    const size_t held = (size - 4) / 4;
    const size_t n = std::min<size_t>(count, held);
    numbers.resize(n);
    // An empty vector's data may be null, which memcpy must not be given.
    if (n) memcpy(numbers.data(), block + 4, n * 4);
    return numbers;
}
