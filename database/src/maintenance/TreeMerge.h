// What every merge of an update volume's tree into a volume's tree shares:
// both trees in use and write-locked for the whole merge, the buffers of the
// page writes, the blocks of the old pages collected for the caller, and
// the end, where the builder's tree replaces the old one.
#pragma once

#include <cstdint>
#include <memory>

#include "core/DocArray.h"
#include "database/btree/BTreeCache.h"
#include "database/btree/BTreeLocks.h"

class BTree;
class IndexBuilder;

class TreeMerge {
public:
    // Takes both trees' uses and write locks. Errors: 652, those of
    // Locks::LockAll (731, 785).
    TreeMerge(BTree* self, BTree* other, DocArray& released);
    // The lock set gives both write locks back.
    ~TreeMerge();
    TreeMerge(const TreeMerge&) = delete;
    TreeMerge& operator=(const TreeMerge&) = delete;

    uint8_t* RecordBuffer() { return record.get(); }
    uint8_t* Work() { return work.get(); }

    // Adds the block of self's current page to the released set.
    void ReleaseCurrent();
    // The same for the current page and every page above it: once self's
    // walk has ended, the pages on the way down to its last (perhaps empty)
    // leaf that held no key of their own were never current.
    void ReleasePath();
    // Drops both trees' cached pages, makes the builder's top page self's
    // root and writes self's root entry with the next change count.
    void Finish(IndexBuilder& builder);

private:
    BTree* self;
    BTree* other;
    DocArray& released;
    BTreeUse selfUse;
    BTreeUse otherUse;
    Locks locks;  // after the uses: unlocked before they end
    std::unique_ptr<uint8_t[]> record;
    std::unique_ptr<uint8_t[]> work;
};

// The merge of two trees of one key class, key by key (date, link and string
// keys): the keys of self whose document is in removed are dropped, the
// rest and all of other's keys go to builder in key order, and the result
// replaces self. Requires: other is of self's key class.
void MergeKeyTrees(BTree* self, BTree* other, const DocArray& removed, DocArray& released, IndexBuilder& builder);

// The documents of one group of keys (a link owner's runs, a word's lists)
// on both sides of a merge, in order. The lists t (self's) and o (other's)
// hold the group's first keys; stepT and stepO decode a side's next key into
// its list, answering 0 at the side's end, and inGroup(list) tells whether a
// list is still of the group. take(list, i) gets every document kept: self's
// that are not removed and all of other's, other's taking the place of
// self's same document. Both sides are left past the group.
template <class List, class StepT, class StepO, class InGroup, class Take>
void MergeGroup(List& t, List& o, StepT&& stepT, StepO&& stepO, InGroup&& inGroup, const DocArray& removed,
                Take&& take) {
    bool tLeft = true, oLeft = true;  // the side still stands on a key of the group
    uint32_t ti = 0, oi = 0;
    for (;;) {
        while (tLeft && ti >= t.count) {
            tLeft = stepT() && inGroup(t);
            ti = 0;
        }
        while (oLeft && oi >= o.count) {
            oLeft = stepO() && inGroup(o);
            oi = 0;
        }
        if (!tLeft && !oLeft) break;
        if (!oLeft || (tLeft && t.documents[ti] < o.documents[oi])) {
            if (!removed.ContainsCached(t.documents[ti])) take(t, ti);
            ++ti;
        } else {
            if (tLeft && t.documents[ti] == o.documents[oi]) ++ti;
            take(o, oi++);
        }
    }
}

// The walk both list merges (link runs, word lists) share, over self's
// keys and other's in key order, each decoded into its side's list (t, o).
// hasT and hasO tell whether a side stands on a key; stepT and stepO are
// as for MergeGroup. order() compares o's group with t's (negative: o's
// comes first). A group of other's that self lacks goes out whole through
// appendO(); a group of self's goes out through begin(t), take for each
// document kept and emit(), merged with other's same group when it reaches
// the update's documents. Every document of the update is removed from
// self, so all of them are at least the smallest removed one: a group of
// self's ending below it comes before them. What other has past self's
// end goes out whole; the caller finishes the merge.
template <class List, class StepT, class StepO, class Order, class InGroup, class AppendO, class Begin, class Take,
          class Emit>
void MergeLists(TreeMerge& merge, List& t, List& o, int hasT, int hasO, StepT&& stepT, StepO&& stepO, Order&& order,
                InGroup&& inGroup, AppendO&& appendO, const DocArray& removed, Begin&& begin, Take&& take, Emit&& emit) {
    const uint32_t m = removed.Count() ? removed.GetAt(0) : 0xFFFFFFFF;
    while (hasT) {
        const int before = hasO ? order() : 1;
        if (before < 0) {
            appendO();
            hasO = stepO();
        } else if (before == 0 && t.count && t.documents[t.count - 1] >= m) {
            // The group's documents of both sides, in order, into new lists.
            begin(t);
            MergeGroup(
                t, o, [&] { return hasT = stepT(); }, [&] { return hasO = stepO(); }, inGroup, removed, take);
            emit();
        } else {
            begin(t);
            for (uint32_t i = 0; i < t.count; ++i)
                if (!removed.ContainsCached(t.documents[i])) take(t, i);
            emit();
            hasT = stepT();
        }
    }
    merge.ReleasePath();
    for (; hasO; hasO = stepO()) appendO();
}
