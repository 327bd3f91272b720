// The per-volume records of one card, the generic evaluation of a condition
// and the evaluation of one card.
#include "search/TemplatesCondition.h"

#include <vector>

#include "ConditionHash.h"
#include "database/app/DataBase.h"
#include "database/btree/BTree.h"
#include "database/volume/DataBaseVolume.h"
#include "database/app/DataBaseYield.h"
#include "database/fields/DefAreas.h"
#include "database/keys/MainKeyIndex.h"

namespace {

bool HasArea(DataBaseVolume* volume, uint16_t area) {
    return volume->Structure() && volume->Structure()->FindByNumber(area);
}

}  // namespace

VolumeResults::VolumeResults(DataBase& database, uint16_t area, const DocArray* restriction)
    : area(area) {
    DocArray taken;  // documents of later volumes
    for (uint32_t i = database.VolumeCount(); i-- > 0;) {
        auto record = std::make_unique<VolumeRecord>();
        record->volume = database.GetVolume(i);
        MainKeyIndex* key = record->volume->GetMainKey();
        if (key && (area == kAnyArea || HasArea(record->volume, area))) {
            MainKeyReadLock lock(*key);
            // From the smaller set: a restriction is mostly far smaller
            // than the volume's present set.
            if (restriction && restriction->Count() < key->PresentSet().Count()) {
                record->candidates.Assign(*restriction);
                record->candidates.Intersect(key->PresentSet());
            } else {
                record->candidates.Assign(key->PresentSet());
                if (restriction) record->candidates.Intersect(*restriction);
            }
            if (taken.Count()) record->candidates.Subtract(taken);
            if (key->DeletedSet().Count()) record->candidates.Subtract(key->DeletedSet());
            // The first volume comes last: no volume before it asks.
            if (i > 0) taken.Union(key->PresentSet());
        }
        records.push_back(std::move(record));
    }
}

void VolumeResults::Restrict(const DocArray& result) {
    for (auto& record : records) {
        if (record->candidates.Count()) record->flags |= kHadCandidates;
        if (!(record->flags & kNotApplied)) record->candidates.Intersect(result);
        record->flags &= ~uint32_t(kNotApplied);
    }
}

void VolumeResults::Combine(DocArray& e, DocArray& a, DocArray& t) {
    for (auto& record : records) {
        if (record->candidates.Count() == 0) continue;
        if (!(record->flags & kInArea) && area != kAnyArea && HasArea(record->volume, area) &&
            !record->volume->FindAreaListIndex(area)) {
            // No index lists the area's documents: each survivor is read,
            // and the card's check tells its area.
            record->flags |= kCheckEach;
        } else if (!(record->flags & kInArea) && area != kAnyArea) {
            // The area's part moves in rather than being copied: it is
            // the whole area's set when the card has no condition.
            DocArray inArea;
            record->volume->CollectAreaDocuments(area, inArea, &record->candidates);
            record->candidates.Clear();
            record->candidates.TakeUnion(inArea);
            record->candidates.Recount();
        }
        // The candidates are spent here: their pages move into the target.
        DocArray& target = (record->flags & kCheckText) ? t : (record->flags & kCheckEach) ? a : e;
        target.TakeUnion(record->candidates);
        target.Recount();
        record->candidates.Clear();
    }
}

void EvaluateCondition(ConditionField& condition, DataBase* database, uint16_t area, VolumeResults& records,
                       DataBaseYield* progress, DataBaseYield*) {
    DocArray result;
    bool cacheable = true;
    const std::vector<uint8_t> key = condition.GetCacheKey(area);
    if (!key.empty()) {
        ConditionHash* hash = ConditionHash::Of(database);
        ConditionHash::Busy busy(hash);
        if (const DocArray* cached = hash ? hash->Find(key.data(), uint32_t(key.size())) : nullptr) {
            records.Restrict(*cached);
            return;
        }
    }
    for (uint32_t i = 0; i < records.Count(); ++i) {
        VolumeRecord& record = records[i];
        if (record.candidates.Count() == 0) {
            if (record.flags & kHadCandidates) cacheable = false;
            continue;
        }
        if (area != kAnyArea) {
            const DefFields* fields = record.volume->Structure() ? record.volume->Structure()->FindByNumber(area)
                                                                 : nullptr;
            if (!fields) continue;
            if (condition.FieldNumber() != kAnyAttribute && !fields->FindByNumber(condition.FieldNumber())) continue;
        }
        // An index also holds the documents that a later volume overrides:
        // only this volume's candidates may come from it.
        DocArray found;
        const uint32_t flags = condition.EvaluateVolume(record, found, area, progress);
        found.Intersect(record.candidates);
        result.Union(found);
        if (!(flags & kExact)) cacheable = false;
        record.flags |= flags & ~uint32_t(kExact);
    }
    records.Restrict(result);
    (void)cacheable;  // no condition supplies a cache key yet, so nothing is stored
    if (progress) progress->Progress(0, 0, 0);
}

void Template::Evaluate(DocArray& e, DocArray& a, DocArray& t, DataBase* database, const DocArray* restriction,
                        DataBaseYield* progress, DataBaseYield* monitor) {
    e.Clear();
    a.Clear();
    t.Clear();
    VolumeResults records(*database, Area(), restriction);
    for (TavrixField* f = FirstField(); f; f = NextField(f)) {
        auto* condition = dynamic_cast<ConditionField*>(f);
        if (!condition) continue;
        condition->Prepare(database);
        condition->Evaluate(database, Area(), records, progress, monitor);
        // A stopped search must not report unchecked candidates as found:
        // the interruption passes on.
        if (monitor && monitor->KeyPressed()) throw UserInterrupted();
        if (progress) progress->Progress(0, 0, 0);
    }
    records.Combine(e, a, t);
}
