// The link condition's shortcut: the documents citing a target, cached per
// target in the result cache.
#include <map>

#include "ConditionHash.h"
#include "core/Error.h"
#include "database/btree/BTreeLocks.h"
#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "database/app/DataBaseYield.h"
#include "database/keys/DateKey.h"
#include "database/fields/DefAreas.h"
#include "database/keys/MainKeyIndex.h"
#include "search/TemplatesCondition.h"

namespace {

// Below this many target-document pairs the candidates are probed one by
// one instead of walking each target's citers.
constexpr uint64_t kShortcutProbeLimit = 500;

constexpr uint16_t kCitedField = 2;      // the link field the cache serves
constexpr uint16_t kAreaTwo = 2;         // with kAreaTwoField in it
constexpr uint16_t kAreaTwoField = 3;

// The volume's link index of the field in the area; null when the volume
// lacks the area or the attribute, or has no link index for it.
BTree* LinkIndexOf(const LinkCondition& condition, DataBaseVolume* volume, uint16_t area) {
    if (area != kAnyArea) {
        const DefFields* fields = volume->Structure() ? volume->Structure()->FindByNumber(area) : nullptr;
        if (!fields) return nullptr;
        if (condition.FieldNumber() != kAnyAttribute && !fields->FindByNumber(condition.FieldNumber()))
            return nullptr;
    }
    BTree* tree = condition.GetIndexKey(volume, area);
    return tree && LinkCondition::IsLinkIndex(tree) ? tree : nullptr;
}

void CheckMonitor(DataBaseYield* monitor) {
    if (monitor && monitor->KeyPressed()) throw UserInterrupted();
}

}  // namespace

void EvaluateLinkCondition(ConditionField& field, DataBase* database, uint16_t area, VolumeResults& records,
                           DataBaseYield* progress, DataBaseYield* monitor) {
    auto& condition = static_cast<LinkCondition&>(field);
    const uint16_t number = condition.FieldNumber();
    const bool shortcut = condition.GetMode() == LinkCondition::kAny &&
                          (number == kCitedField || (area == kAreaTwo && number == kAreaTwoField));
    if (!shortcut) {
        EvaluateCondition(condition, database, area, records, progress, monitor);
        return;
    }
    DocArray all;  // D: every record's candidates
    for (uint32_t i = 0; i < records.Count(); ++i) all.Union(records[i].candidates);
    DocArray found;   // P
    DocArray wanted;  // Q: targets still to look up
    const DocArray& targets = condition.Targets();
    ConditionHash* hash = number == kCitedField ? ConditionHash::Of(database) : nullptr;
    for (int32_t i = 0; i < targets.Count(); ++i) {
        const uint32_t target = targets.GetAt(uint32_t(i));
        const DocArray* cached = nullptr;
        ConditionHash::Busy busy(hash);
        if (hash) {
            uint8_t key[8];
            ConditionHash::LinkKey(area, target, key);
            cached = hash->Find(key, sizeof key);
        }
        if (cached) {
            found.Union(*cached);
        } else {
            wanted.Insert(target);
        }
    }
    found.Intersect(all);
    const uint64_t pairs = uint64_t(wanted.Count()) * uint64_t(all.Count());
    if (wanted.Count() && pairs >= kShortcutProbeLimit) {
        // The citers of each target, each taken from the volume that holds
        // its current version only.
        std::map<uint32_t, DocArray> citers;
        DocArray later;  // documents of the volumes walked so far
        for (uint32_t i = 0; i < records.Count(); ++i) {
            CheckMonitor(monitor);
            DataBaseVolume* volume = records[i].volume;
            MainKeyIndex* mainKey = volume->GetMainKey();
            DocArray present;
            if (mainKey) {
                MainKeyReadLock lock(*mainKey);
                present.Assign(mainKey->PresentSet());
            }
            if (BTree* tree = LinkIndexOf(condition, volume, area)) {
                BTreeReadLock lock(tree);
                for (int32_t k = 0; k < wanted.Count(); ++k) {
                    const uint32_t target = wanted.GetAt(uint32_t(k));
                    DocArray sources;
                    LinkCondition::AddSources(tree, target, sources);
                    sources.Subtract(later);
                    citers[target].Union(sources);
                }
            }
            later.Union(present);
        }
        for (auto& [target, set] : citers) {
            DocArray kept(set);
            kept.Intersect(all);
            found.Union(kept);
        }
        if (hash) {
            // Stored only once every volume was walked: an interrupted walk
            // leaves no partial sets behind.
            ConditionHash::Busy busy(hash);
            for (int32_t k = 0; k < wanted.Count(); ++k) {
                const uint32_t target = wanted.GetAt(uint32_t(k));
                uint8_t key[8];
                ConditionHash::LinkKey(area, target, key);
                hash->Add(key, sizeof key, citers[target], *database, area);
            }
        }
    } else if (wanted.Count()) {
        for (uint32_t i = 0; i < records.Count() && found.Count() < all.Count(); ++i) {
            CheckMonitor(monitor);
            VolumeRecord& record = records[i];
            if (record.candidates.Count() == 0) continue;
            BTree* tree = LinkIndexOf(condition, record.volume, area);
            if (!tree) continue;
            BTreeReadLock lock(tree);
            // A record's candidates are the documents whose current version
            // this volume holds.
            for (int32_t c = 0; c < record.candidates.Count(); ++c) {
                const uint32_t document = record.candidates.GetAt(uint32_t(c));
                if (found.Contains(document)) continue;
                for (int32_t k = 0; k < wanted.Count(); ++k) {
                    uint32_t target = wanted.GetAt(uint32_t(k));
                    uint8_t pair[DateKey::kPairSize];
                    tree->MakeKey(pair, &target, document);
                    if (tree->Find(pair, 0)) {
                        found.Insert(document);
                        break;
                    }
                }
            }
        }
    }
    records.Restrict(found);
    for (uint32_t i = 0; i < records.Count(); ++i) records[i].flags |= kInArea;
}
