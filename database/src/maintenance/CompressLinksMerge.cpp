// Merging an update volume's packed link lists into a volume's.
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/volume/DataBaseVolume.h"
#include "keys/CompressLinks.h"
#include "maintenance/IndexBuilder.h"
#include "maintenance/TreeMerge.h"

using namespace link_keys;

int CompressLinks::IsSameKind(BTree* other) { return dynamic_cast<CompressLinks*>(other) != nullptr; }

// Streams both trees in key order into a bottom-up builder, decoding packed keys into runs and
// encoding the merged runs again. A tree of another class throws before any page is written.
void CompressLinks::Merge(BTree* otherTree, const DocArray& removed, DocArray& released) {
    auto* other = dynamic_cast<CompressLinks*>(otherTree);
    if (!other) ThrowError(kErrInternal, attribute, volume->Name());
    // Pages go to new records and the root stays as it was until the builder finishes, so this
    // tree can still be walked meanwhile.
    VarKeyIndexBuilder builder(this);
    TreeMerge merge(this, other, released);
    auto append = [&](const uint8_t* key) { builder.AddKey(key, merge.RecordBuffer(), merge.Work()); };
    auto emit = [&](LinkRun& run) {
        // A run left without documents writes no key. The owner is kept, so a long list continues
        // in the next run: with 250 as the limit, 600 documents become runs of 250, 250 and 100.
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

    LinkRun run;
    auto keep = [&](const LinkRun& from, uint32_t i) {
        run.documents[run.count++] = from.documents[i];
        if (run.count == kMaxRun) emit(run);
    };
    // Compares owners only. Passing oKey to append reuses the packed bytes without encoding, so it
    // must happen before advanceO overwrites them.
    MergeLists(
        merge, t, o, hasT, hasO, advanceT, advanceO, [&] { return o.owner < t.owner ? -1 : o.owner == t.owner ? 0 : 1; },
        [&](const LinkRun& l) { return l.owner == run.owner; }, [&] { append(oKey); }, removed,
        [&](const LinkRun& from) {
            run.owner = from.owner;
            run.count = 0;
        },
        keep, [&] { emit(run); });
    merge.Finish(builder);
}
