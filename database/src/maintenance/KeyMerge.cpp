// Merging an update volume's index into a volume's index of the same key
// class: the date, link and string (and number) keys, and what every merge
// shares.
#include <new>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/keys/DateKey.h"
#include "database/keys/LinkKey.h"
#include "database/keys/StringKey.h"
#include "database/volume/DataBaseVolume.h"
#include "maintenance/IndexBuilder.h"
#include "maintenance/TreeMerge.h"

using namespace btree_format;

namespace {

std::unique_ptr<uint8_t[]> NewBuffer() {
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[kRecordBufferSize]);
    if (!p) ThrowError(kErrNoMemory);
    return p;
}

}  // namespace

// --- TreeMerge ---

TreeMerge::TreeMerge(BTree* s, BTree* o, DocArray& r)
    : self(s), other(o), released(r), selfUse(s), otherUse(o), record(NewBuffer()), work(NewBuffer()) {
    locks.Add(self);
    locks.Add(other);
    locks.LockAll();
}

TreeMerge::~TreeMerge() = default;

void TreeMerge::ReleaseCurrent() {
    const uint32_t d = self->CurrentPage();
    // A page never written has no record to give back.
    if (d && !(self->Cache().EntryOf(d)->block & kProvisional)) AddDescrBlock(released, d, self->Volume());
}

void TreeMerge::ReleasePath() {
    for (uint32_t d = self->CurrentPage(); d; d = self->Cache().EntryOf(d)->parent)
        if (!(self->Cache().EntryOf(d)->block & kProvisional)) AddDescrBlock(released, d, self->Volume());
}

void TreeMerge::Finish(IndexBuilder& builder) {
    other->Clear();
    builder.Finish(record.get(), work.get());
    self->SaveRoot();
}

// --- The merge of keys ---

void MergeKeyTrees(BTree* self, BTree* other, const DocArray& removed, DocArray& released, IndexBuilder& builder) {
    if (!self->IsSameKind(other)) ThrowError(kErrInternal, self->Attribute(), self->Volume()->Name());
    TreeMerge merge(self, other, released);
    std::vector<uint8_t> x(self->KeySize()), y(self->KeySize());  // other's key, self's key
    auto removedKey = [&](const std::vector<uint8_t>& key) {
        return removed.ContainsCached(self->SplitKey(key.data(), nullptr));
    };
    auto advanceSelf = [&] {
        const int more = self->Next(y.data(), nullptr, 0);
        merge.ReleaseCurrent();
        return more;
    };
    int hasX = other->First(x.data());
    int hasY = self->First(y.data());
    merge.ReleaseCurrent();
    while (hasY) {
        if (removedKey(y)) {
            hasY = advanceSelf();
        } else if (hasX && self->CompareKeys(y.data(), x.data(), 0) >= 0) {
            // Every document of other is removed from self, so an equal key
            // of self was dropped above: no key goes in twice.
            builder.AddKey(x.data(), merge.RecordBuffer(), merge.Work());
            hasX = other->Next(x.data(), nullptr, 0);
        } else {
            builder.AddKey(y.data(), merge.RecordBuffer(), merge.Work());
            hasY = advanceSelf();
        }
    }
    merge.ReleasePath();
    for (; hasX; hasX = other->Next(x.data(), nullptr, 0)) builder.AddKey(x.data(), merge.RecordBuffer(), merge.Work());
    merge.Finish(builder);
}

// --- The key classes ---

int DateKey::IsSameKind(BTree* other) { return dynamic_cast<DateKey*>(other) != nullptr; }

void DateKey::Merge(BTree* other, const DocArray& removed, DocArray& released) {
    FixedKeyIndexBuilder builder(this);
    MergeKeyTrees(this, other, removed, released, builder);
}

int LinkKey::IsSameKind(BTree* other) { return dynamic_cast<LinkKey*>(other) != nullptr; }

void LinkKey::Merge(BTree* other, const DocArray& removed, DocArray& released) {
    FixedKeyIndexBuilder builder(this);
    MergeKeyTrees(this, other, removed, released, builder);
}

int StringKey::IsSameKind(BTree* other) { return dynamic_cast<StringKey*>(other) != nullptr; }

void StringKey::Merge(BTree* other, const DocArray& removed, DocArray& released) {
    VarKeyIndexBuilder builder(this);
    MergeKeyTrees(this, other, removed, released, builder);
}
