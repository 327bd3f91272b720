// Short reads of documents from the leading bytes of their records: the
// bytes come from the volume's short-record cache, from one read of
// neighbouring records made for a batch, or from the record itself, and are
// parsed in memory. Whatever a parse in memory cannot settle (the short data
// run past the bytes at hand) is read again from the record as before.
#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "database/documents/Doc.h"
#include "database/fields/DateField.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "documents/LeadingBytes.h"
#include "fields/WordFieldsRead.h"

using namespace volume_format;
using doc_read::LeadingBytes;

namespace {

// Leading bytes read with the record's frame: most short data fit.
constexpr uint32_t kLead = 2048;
// Records whose frames lie closer than this are read in one go: copying the
// bytes between costs less than another system call.
constexpr uint32_t kJoinGap = 16384;
constexpr uint32_t kMaxSpan = 1u << 20;

BTree* MainTree(DataBaseVolume* volume) { return volume->MainKeyTree(); }

}  // namespace

// Leading bytes of records read ahead for a batch, sorted by (volume, block).
struct Doc::ShortLeads {
    struct Lead {
        const DataBaseVolume* volume;
        uint32_t block;
        uint32_t at;    // in bytes
        uint32_t size;  // leading data bytes at hand
        uint16_t check;
    };
    std::vector<Lead> leads;
    std::vector<uint8_t> bytes;

    static bool Before(const Lead& a, const Lead& b) {
        return a.volume != b.volume ? std::less<const DataBaseVolume*>()(a.volume, b.volume) : a.block < b.block;
    }
    const Lead* Find(const DataBaseVolume* volume, uint32_t block) const {
        auto found = std::lower_bound(leads.begin(), leads.end(), Lead{volume, block, 0, 0, 0}, Before);
        return found != leads.end() && found->volume == volume && found->block == block ? &*found : nullptr;
    }
    void Sort() { std::sort(leads.begin(), leads.end(), Before); }
};

namespace {

// Steps over the value after the field number as the type's Read would take
// it: strings and numbers (u16 length, text), dates and links (4 bytes) here,
// other types through the stream. False for a type not stepped over.
bool StepOver(LeadingBytes& lead, uint16_t type) {
    switch (type) {
    case kStringFieldType:
    case kNumberFieldType: lead.Step(lead.Take16()); return true;
    case kDateFieldType:
    case kLinkFieldType: lead.Step(4); return true;
    default: return StepOverValue(lead, type);
    }
}

// The short data of a stored field set into doc (emptied before): only the
// fields reader wants are made, through reader.
void ReadWantedFields(Doc& doc, LeadingBytes& lead, Doc::RowFields& reader) {
    doc.SetArea(lead.Take16());
    lead.Take16();  // the count of all fields
    const uint16_t entries = lead.Take16();
    for (uint16_t i = 0; i < entries; ++i) {
        const uint16_t type = lead.Take16();
        const uint32_t at = lead.Tell();
        if (!reader.Wants(lead.Take16()) && StepOver(lead, type)) continue;
        lead.Seek(at);
        std::unique_ptr<TavrixField> field = ReadStoredField(lead, type, reader);
        if (!field || field->FieldNumber() == 0) continue;
        doc.InsertField(field.get());
        field.release();
    }
    doc.SetModified(0);
    doc.AttachFields(1);
}

}  // namespace

bool Doc::ParseShortLead(DataBaseVolume* volume, uint32_t block, const uint8_t* bytes, uint32_t size, uint16_t check,
                         bool keep) {
    uint32_t used = 0;
    if (!ParseShortBytes(bytes, size, check, used)) return false;
    if (keep) volume->ShortRecords().Add(block, number, check, bytes, used);
    return true;
}

bool Doc::ParseShortBytes(const uint8_t* bytes, uint32_t size, uint16_t check, uint32_t& used,
                          RowFields* reader) {
    LeadingBytes lead(bytes, size);
    try {
        if (reader) {
            ReadWantedFields(*this, lead, *reader);
        } else {
            ReadAndAttach(lead, ReadScope::kShortData);
        }
    } catch (const Error&) {
        if (!lead.RanOut()) throw;
    }
    if (lead.RanOut()) {
        DeleteAll();
        area = kNoArea;
        return false;
    }
    recordCrc = check;
    used = lead.Used();
    return true;
}

bool Doc::SyncShortRecords(DataBaseVolume* volume) { return volume->ShortRecords().Sync(MainTree(volume)); }

void Doc::ReadShortRecord(DataBaseVolume* volume, uint32_t block, const ShortLeads* leads, bool cached) {
    ShortRecordCache& cache = volume->ShortRecords();
    ShortRecordCache::Hit hit{};
    if (cached && cache.Find(block, hit) && ParseShortLead(volume, block, hit.bytes, hit.size, hit.check, false))
        return;
    if (const ShortLeads::Lead* lead = leads ? leads->Find(volume, block) : nullptr) {
        if (ParseShortLead(volume, block, leads->bytes.data() + lead->at, lead->size, lead->check, cached)) return;
    } else {
        DataBaseVolumeIODoc record(volume, block);
        uint8_t bytes[kLead];
        const uint32_t got = record.Read(bytes, std::min(record.Length(), kLead), MustFill::No);
        if (ParseShortLead(volume, block, bytes, got, record.Check(), cached)) return;
    }
    // Short data longer than the bytes at hand, or a record that ends early:
    // read from the record as it lies in the file.
    DataBaseVolumeIODoc record(volume, block);
    recordCrc = record.Check();
    ReadAndAttach(record, ReadScope::kShortData);
}

namespace {

struct Wanted {
    uint64_t offset;
    uint32_t block;
};

}  // namespace

// The leading bytes of the records of volume at blocks the cache lacks,
// neighbours read in one go. Requires: the main key read-locked.
static void ReadLeads(DataBaseVolume* volume, std::vector<Wanted>& wanted, Doc::ShortLeads& leads) {
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.offset < b.offset; });
    // The bytes must come from the file, not from the volume's read buffer.
    ReadBufferScope fresh(*volume, 0);
    std::vector<uint8_t> span;
    for (size_t first = 0; first < wanted.size();) {
        size_t last = first;
        uint64_t end = wanted[first].offset + kFrameSize + kLead;
        while (last + 1 < wanted.size() && wanted[last + 1].offset <= end + kJoinGap &&
               wanted[last + 1].offset + kFrameSize + kLead - wanted[first].offset <= kMaxSpan) {
            ++last;
            end = std::max(end, wanted[last].offset + kFrameSize + kLead);
        }
        const uint64_t start = wanted[first].offset;
        if (end > UINT32_MAX) end = UINT32_MAX;
        span.resize(size_t(end - start));
        volume->Seek(uint32_t(start));
        const uint32_t got = volume->Read(span.data(), uint32_t(span.size()), MustFill::No);
        for (size_t i = first; i <= last; ++i) {
            const uint64_t at = wanted[i].offset - start;
            if (at + kFrameSize > got) break;
            const uint8_t* frame = span.data() + at;
            const uint32_t length = Get32(frame + kFrameLength);
            // Records of another type, and records that run across group
            // maps, are left to the read from the record.
            if (frame[kFrameType] != kRecordDocument) continue;
            if (volume->SpansGroups() && volume->BlocksForLength(length) >= volume->BlocksPerGroup()) continue;
            const uint32_t size = uint32_t(std::min<uint64_t>({length, kLead, got - at - kFrameSize}));
            leads.leads.push_back(Doc::ShortLeads::Lead{volume, wanted[i].block, uint32_t(leads.bytes.size()), size,
                                                        Get16(frame + kFrameCheck)});
            leads.bytes.insert(leads.bytes.end(), frame + kFrameSize, frame + kFrameSize + size);
        }
        first = last + 1;
    }
}

uint32_t Doc::ReadShortBatch(DataBase* database, const uint32_t* numbers, uint32_t count, std::unique_ptr<Doc>* docs) {
    ShortBatch batch;
    const uint32_t read = ReadShortBatch(database, numbers, count, batch);
    for (uint32_t i = 0; i < read; ++i) {
        docs[i] = TakeShortRow(database, batch, i);
        if (!docs[i]) return i;
    }
    return read;
}

std::unique_ptr<Doc> Doc::TakeShortRow(DataBase* database, ShortBatch& batch, uint32_t i) {
    ShortBatch::Row& row = batch.rows[i];
    if (row.taken) return nullptr;
    row.taken = true;
    if (row.doc) return std::move(row.doc);
    auto doc = std::make_unique<Doc>(database);
    doc->readMode = 1;
    doc->number = row.number;
    doc->volumeNumber = row.volumeNumber;
    uint32_t used = 0;
    try {
        if (doc->ParseShortBytes(batch.bytes.data() + row.at, row.size, row.check, used)) return doc;
    } catch (const Error&) {
        // Short bytes that do not parse: the document is read whole instead.
    }
    return nullptr;
}

namespace {

// Objects whose Read sets their whole state, made by the main registry. The
// type records are compared by address: a miss only costs a new object.
bool Plain(const TavrixField& field) {
    const std::type_info* type = &typeid(field);
    return type == &typeid(StringField) || type == &typeid(NumberField) || type == &typeid(DateField);
}

// More kept objects than this are let go: rows of many shapes would keep
// every object they ever had.
constexpr size_t kMostSpare = 64;

}  // namespace

Doc::RowFields::~RowFields() {
    for (TavrixField* field : kept) delete field;
}

void Doc::RowFields::Want(std::vector<uint16_t> attributes) {
    wanted.clear();
    for (const uint16_t attribute : attributes) {
        if (wanted.size() <= attribute / 64u) wanted.resize(attribute / 64u + 1);
        wanted[attribute / 64u] |= uint64_t(1) << (attribute % 64u);
    }
}

bool Doc::RowFields::Wants(uint16_t attribute) const {
    if (wanted.empty()) return true;
    return attribute / 64u < wanted.size() && (wanted[attribute / 64u] >> (attribute % 64u) & 1);
}

TavrixField* Doc::RowFields::CreateField(uint16_t typeCode) {
    for (size_t n = 0, size = kept.size(); n < size; ++n) {
        const size_t at = (next + n) % size;
        TavrixField* field = kept[at];
        if (!field || field->TypeCode() != typeCode) continue;
        kept[at] = nullptr;
        next = at + 1;
        return field;
    }
    return maker->CreateField(typeCode);
}

bool Doc::ReadShortRow(ShortBatch& batch, uint32_t i, RowFields& reader) {
    ShortBatch::Row& row = batch.rows[i];
    if (row.taken || row.doc) return false;
    row.taken = true;
    EndSave();
    // Only a plain document makes its fields as the main registry does, so
    // only its objects may stand in for new ones.
    const bool keep = &typeid(*this) == &typeid(Doc);
    std::vector<TavrixField*>& kept = reader.kept;
    // What the last row left unused goes first: kept stays in row order.
    size_t left = 0;
    for (TavrixField* field : kept) {
        if (field) kept[left++] = field;
    }
    kept.resize(left);
    if (!keep || kept.size() + fields.Count() > kMostSpare) {
        for (TavrixField* field : kept) delete field;
        kept.clear();
    }
    for (FieldDef& def : fields) {
        TavrixField* field = def.field;
        def.field = nullptr;
        if (keep && Plain(*field)) {
            try {
                kept.push_back(field);
                continue;
            } catch (...) {
                // Without memory the field is read again rather than kept.
            }
        }
        delete field;
    }
    fields.Empty();
    reader.next = left;
    reader.maker = this;
    modified = 0;
    area = kNoArea;
    readMode = 1;
    targetVolume = nullptr;
    number = row.number;
    volumeNumber = row.volumeNumber;
    uint32_t used = 0;
    try {
        if (ParseShortBytes(batch.bytes.data() + row.at, row.size, row.check, used, keep ? &reader : nullptr))
            return true;
    } catch (const Error&) {
        // Short bytes that do not parse: the document is read whole instead.
    }
    DeleteAll();
    area = kNoArea;
    return false;
}

uint32_t Doc::ReadShortBatch(DataBase* database, const uint32_t* numbers, uint32_t count, ShortBatch& batch) {
    batch.rows.clear();
    batch.bytes.clear();
    DataBaseReadLock lock(*database);
    ShortLeads leads;
    std::vector<Wanted> wanted;
    // Where each number's record lies: the last volume that holds it, as
    // OpenAndRead finds it.
    struct Place {
        uint32_t volume = UINT32_MAX;
        uint32_t block = 0;
        uint32_t slot = UINT32_MAX;  // in the volume's cache, found by number
    };
    std::vector<Place> places(count);
    std::vector<bool> cachedAt(database->VolumeCount());
    for (uint32_t v = database->VolumeCount(); v-- > 0;) {
        DataBaseVolume* volume = database->GetVolume(v);
        if (!volume->GetMainKey()) continue;
        ShortRecordCache& cache = volume->ShortRecords();
        const bool cached = SyncShortRecords(volume);
        cachedAt[v] = cached;
        wanted.clear();
        uint32_t near = UINT32_MAX;  // the slot after the last found
        for (uint32_t i = 0; i < count; ++i) {
            if (places[i].volume != UINT32_MAX) continue;
            // A number the cache knows needs no search of the main key.
            const uint32_t slot = cached ? cache.SlotOfNumber(numbers[i], near) : UINT32_MAX;
            if (slot != UINT32_MAX) {
                places[i] = Place{v, cache.BlockAt(slot), slot};
                near = slot + 1;
                continue;
            }
            uint32_t block = 0;
            ShortRecordCache::Hit hit{};
            if (!volume->LocateDocument(numbers[i], block)) continue;
            places[i] = Place{v, block};
            if (cached && cache.Find(block, hit)) continue;
            const uint64_t offset = volume->BlockOffset(block);
            if (offset <= UINT32_MAX) wanted.push_back(Wanted{offset, block});
        }
        ReadLeads(volume, wanted, leads);
    }
    leads.Sort();
    batch.rows.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (places[i].volume == UINT32_MAX) {
            batch.rows.resize(i);
            return i;
        }
        DataBaseVolume* volume = database->GetVolume(places[i].volume);
        ShortBatch::Row& row = batch.rows[i];
        row.number = numbers[i];
        row.volumeNumber = uint16_t(database->VolumeNumberAt(places[i].volume));
        // A slot found by number keeps its bytes while the cache is not
        // emptied, which nothing here does.
        ShortRecordCache& cache = volume->ShortRecords();
        ShortRecordCache::Hit hit{};
        bool kept = false;
        if (places[i].slot != UINT32_MAX) {
            hit = cache.HitOf(places[i].slot);
            kept = true;
        } else if (cachedAt[places[i].volume]) {
            kept = cache.Find(places[i].block, hit);
        }
        if (kept) {
            row.at = uint32_t(batch.bytes.size());
            row.size = hit.size;
            row.check = hit.check;
            batch.bytes.insert(batch.bytes.end(), hit.bytes, hit.bytes + hit.size);
            continue;
        }
        row.doc = std::make_unique<Doc>(database);
        Doc& doc = *row.doc;
        try {
            doc.readMode = 1;
            doc.number = row.number;
            doc.volumeNumber = row.volumeNumber;
            doc.ReadShortRecord(volume, places[i].block, &leads, cachedAt[places[i].volume]);
        } catch (const Error&) {
            batch.rows.resize(i);
            return i;
        }
    }
    return count;
}
