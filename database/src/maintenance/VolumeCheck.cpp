// Checking the indexes of a volume: every tree is walked key by key, and the
// main key's entries are compared with its sets and the records they name.
// Damage is reported by (attribute, area), never repaired.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/Crc16.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/Fields.h"
#include "database/keys/MainKey.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/volume/VolumeFormat.h"
#include "maintenance/RecordKeys.h"
#include "volume/RecordWalkScope.h"

namespace {

// A set that makes only the own number into a field; the other entries are
// stepped over, failing where a whole read of them would fail.
class OwnNumberFields final : public Fields {
protected:
    bool KeepsIndexField(uint16_t typeCode, uint16_t fieldNumber) const override {
        return typeCode == kLinkFieldType && fieldNumber == kOwnNumberField;
    }
};

// The own number the document record at block carries; 0 when it has none.
// The fields are read without attaching them: no database is needed.
uint32_t OwnNumberOf(DataBaseVolumeIO& record) {
    OwnNumberFields fields;
    fields.Read(record, ReadScope::kIndexFields, nullptr);
    TavrixField* own = fields.FindField(kLinkFieldType, kOwnNumberField);
    return own ? own->GetValue() : 0;
}

// The own number among the short-data entries of a record's bytes, 0 when
// they hold none; false where an entry is not one stepped over here.
bool ShortOwnNumber(const uint8_t* bytes, uint32_t size, uint32_t& number) {
    number = 0;
    return StepShortEntries(
        bytes, size,
        [&](uint16_t type, uint16_t field, uint32_t value) {
            if (type != kLinkFieldType || field != kOwnNumberField) return true;
            if (number) return false;  // a second one: the read decides
            number = value;
            return true;
        },
        [](uint16_t) { return true; });
}

uint32_t FindingOf(const BTree& tree) { return uint32_t(tree.Attribute()) << 16 | tree.Area(); }

void AddFinding(UnsortCore<uint32_t>& findings, uint32_t finding) {
    const uint32_t at = findings.Count();
    findings.Grow(1);
    findings[at] = finding;
}

}  // namespace

void BTree::Check(UnsortCore<uint32_t>& findings) {
    try {
        BTreeReadLock lock(this);
        std::vector<uint8_t> key(KeySize());
        // Stepping on without a cursor goes from the tree's own position,
        // which the lock's use keeps; a leaf's keys are taken at a time.
        if (First(key.data())) NextKeys(key.data(), nullptr, UINT32_MAX, [](const void*, void*) {}, nullptr);
    } catch (...) {
        AddFinding(findings, FindingOf(*this));
    }
}

void MainKey::Check(UnsortCore<uint32_t>& findings, std::vector<std::pair<uint32_t, uint32_t>>* out) {
    try {
        BTreeReadLock lock(this);
        DocArray seen;
        // The records are checked after the walk of the key, in file order,
        // so that the file is read once from front to back.
        std::vector<MainKeyIndex::Entry> records;
        {
            DocArrayBatch batch(&seen);
            struct Walk {
                MainKey& key;
                DocArrayBatch& batch;
                std::vector<MainKeyIndex::Entry>& records;
                void Take(const uint8_t* bytes) {
                    const MainKeyIndex::Entry e = UnpackEntry(bytes);
                    if (!key.present.Contains(e.number)) ThrowError(kErrCorrupted, 0, key.volume->Name());
                    if (e.block == kNoRecord) {
                        if (!key.deleted.Contains(e.number)) ThrowError(kErrCorrupted, 0, key.volume->Name());
                    } else {
                        records.push_back(e);
                    }
                    batch.Add(e.number);
                }
            } walk{*this, batch, records};
            uint8_t key[kEntrySize] = {};
            if (First(key)) {
                walk.Take(key);
                // A leaf's entries at a time rather than a step per entry.
                NextKeys(key, nullptr, UINT32_MAX,
                         [](const void* bytes, void* to) {
                             static_cast<Walk*>(to)->Take(static_cast<const uint8_t*>(bytes));
                         },
                         &walk);
            }
            batch.Flush();
        }
        std::sort(records.begin(), records.end(),
                  [](const MainKeyIndex::Entry& a, const MainKeyIndex::Entry& b) { return a.block < b.block; });
        {
            // Each record is checked against the maps; they are locked and
            // read once per batch of entries.
            RecordWalkScope walk(*volume);
            for (const MainKeyIndex::Entry& e : records) {
                // Opening the record checks that it is a document; the check
                // value in the entry is that of the document's own record, so
                // a key that names another document's record (or blocks freed
                // and taken again) shows here.
                uint16_t check = 0;
                const uint32_t length = volume->WalkRecordHeader(e.block, volume_format::kRecordDocument, check);
                if (check != e.check || !volume->RecordFits(e.block, length, true))
                    ThrowError(kErrCorrupted, 0, volume->Name());
                // The record must be this document's: its own number (when it
                // keeps one) is the entry's. A record whose bytes give its
                // check value is as its save wrote it, and its short data
                // tells the number without its texts being unpacked.
                uint32_t own = 0;
                bool known = false;
                if (volume->BlocksForLength(length) < volume->BlocksPerGroup()) {
                    const uint32_t data = uint32_t(volume->BlockOffset(e.block)) + volume_format::kFrameSize;
                    const uint8_t* bytes = volume->WalkBytes(data, length);
                    known = bytes && Crc16(bytes, length, 0) == check && ShortOwnNumber(bytes, length, own) && own;
                    volume->PlaceUnbuffered(data);
                }
                if (!known) {
                    DataBaseVolumeIOReindex record(volume, e.block, length, check);
                    own = OwnNumberOf(record);
                }
                if (own != 0 && own != e.number) ThrowError(kErrCorrupted, 0, volume->Name());
                if (out) out->push_back({e.block, length});
                walk.Step();
            }
        }
        DocArray unseen(present);
        unseen.Subtract(seen);
        unseen.Subtract(deleted);
        if (unseen.Count() != 0) ThrowError(kErrCorrupted, 0, volume->Name());
    } catch (...) {
        if (out) out->clear();
        AddFinding(findings, FindingOf(*this));
    }
}

bool DataBaseVolume::CheckIndexes(UnsortCore<uint32_t>& findings) { return CheckIndexes(findings, nullptr); }

bool DataBaseVolume::CheckIndexes(UnsortCore<uint32_t>& findings, UnreachedBlocks* unreached) {
    findings.Remove(0, findings.Count());
    if (unreached) *unreached = UnreachedBlocks{};
    // The documents' records as the main key's check measured them: the
    // count of unreached blocks needs them and reads none of them again.
    std::vector<std::pair<uint32_t, uint32_t>> documents;
    bool documentsKnown = false;
    if (mainKey) {
        if (auto* key = dynamic_cast<MainKey*>(mainKey)) {
            key->Check(findings, unreached ? &documents : nullptr);
            documentsKnown = findings.Count() == 0;
        } else if (auto* tree = dynamic_cast<BTree*>(mainKey)) {
            tree->Check(findings);
        }
    }
    if (wordIndex) wordIndex->Check(findings);
    for (uint32_t i = 0; i < indexes.Count(); ++i)
        if (BTree* tree = indexes[i].tree) tree->Check(findings);
    const bool sound = findings.Count() == 0;
    if (unreached && documentsKnown) {
        try {
            CountUnreached(*unreached, documents);
        } catch (const Error&) {
            // A map that cannot be locked or read: the count stays unknown,
            // the findings stand.
            *unreached = UnreachedBlocks{};
        }
    }
    return sound;
}
