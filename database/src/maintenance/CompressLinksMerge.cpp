// Merging an update volume's packed link lists into a volume's.
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/volume/DataBaseVolume.h"
#include "keys/CompressLinks.h"
#include "maintenance/IndexBuilder.h"
#include "maintenance/TreeMerge.h"

using namespace link_keys;

int CompressLinks::IsSameKind(BTree* other) { return dynamic_cast<CompressLinks*>(other) != nullptr; }

void CompressLinks::Merge(BTree* otherTree, const DocArray& removed, DocArray& released) {
    auto* other = dynamic_cast<CompressLinks*>(otherTree);
    if (!other) ThrowError(kErrInternal, attribute, volume->Name());
    VarKeyIndexBuilder builder(this);
    TreeMerge merge(this, other, released);
    auto append = [&](const uint8_t* key) { builder.AddKey(key, merge.RecordBuffer(), merge.Work()); };
    auto emit = [&](LinkRun& run) {
        if (run.count) EncodeRun(run, append);
        run.count = 0;
    };

    uint8_t tKey[kKeyBufferSize], oKey[kKeyBufferSize];
    LinkRun t, o;
    auto advanceT = [&] {
        const int more = NextPackedKey(tKey, nullptr, 1);
        merge.ReleaseCurrent();
        if (more) DecodeKey(t, tKey);
        return more;
    };
    auto advanceO = [&] {
        const int more = other->NextPackedKey(oKey, nullptr, 1);
        if (more) DecodeKey(o, oKey);
        return more;
    };
    int hasO = other->First(oKey);
    if (hasO) DecodeKey(o, oKey);
    int hasT = First(tKey);
    merge.ReleaseCurrent();
    if (hasT) DecodeKey(t, tKey);

    // Every document of the update is removed here, so all of its documents
    // are at least m: a run of this tree that ends below m comes before the
    // update's documents of its owner.
    const uint32_t m = removed.Count() ? removed.GetAt(0) : 0xFFFFFFFF;
    LinkRun run;
    auto keep = [&](const LinkRun& from, uint32_t i) {
        run.documents[run.count++] = from.documents[i];
        if (run.count == kMaxRun) emit(run);
    };
    while (hasT) {
        if (hasO && o.owner < t.owner) {
            append(oKey);
            hasO = advanceO();
        } else if (hasO && o.owner == t.owner && t.count && t.documents[t.count - 1] >= m) {
            // The owner's documents of both sides, in order, into new runs.
            run.owner = t.owner;
            run.count = 0;
            MergeGroup(
                t, o, [&] { return hasT = advanceT(); }, [&] { return hasO = advanceO(); },
                [&](const LinkRun& l) { return l.owner == run.owner; }, removed, keep);
            emit(run);
        } else {
            run.owner = t.owner;
            run.count = 0;
            for (uint32_t i = 0; i < t.count; ++i)
                if (!removed.ContainsCached(t.documents[i])) keep(t, i);
            emit(run);
            hasT = advanceT();
        }
    }
    merge.ReleasePath();
    for (; hasO; hasO = advanceO()) append(oKey);
    merge.Finish(builder);
}
