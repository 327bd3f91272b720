// The documents of an area. The area's list index (attribute 2, else 1)
// gives those that have a value there; a document without one is found by
// the area its record starts with. Which documents no list index holds is
// worked out once and kept until the main key changes.
#include "core/DocArray.h"
#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/DefAreas.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"

using namespace volume_format;

namespace {

// Up to this many documents are each asked for their record's area; more
// are cheaper to take from the list indexes.
constexpr int32_t kReadOneByOne = 64;

// Puts the documents of a list index (the filter's only, with one) into
// result, under the tree's read lock.
void WalkAreaIndex(BTree& tree, DocArray& result, const DocArray* filter) {
    BTreeReadLock lock(&tree);
    tree.CollectDocuments(result);
    if (filter) result.Intersect(*filter);
}

}  // namespace

int32_t DataBaseVolume::AreaOfRecord(uint32_t number) {
    MainKeyIndex::Entry entry{};
    if (!mainKey->FindEntry(number, entry) || entry.block == MainKeyIndex::kNoRecord) return -1;
    DataBaseVolumeIO io(this, entry.block, kRecordDocument, DataBaseVolumeIO::Frame::kRead);
    uint8_t bytes[2];
    io.Read(bytes, sizeof bytes, MustFill::Yes);
    return Get16(bytes);
}

void DataBaseVolume::CollectAreaDocuments(uint16_t area, DocArray& result, const DocArray* filter) {
    result.Clear();
    BTree* tree = AreaListIndex(area);
    if (!tree) return;
    if (!mainKey) {
        WalkAreaIndex(*tree, result, filter);
        return;
    }
    MainKeyReadLock lock(*mainKey);
    if (filter && filter->Count() <= kReadOneByOne) {
        // A document without a record here, or one that does not read, is
        // left to the index to answer for.
        bool answered = true;
        filter->ForEach([&](uint32_t document) {
            if (!answered) return;
            try {
                const int32_t found = AreaOfRecord(document);
                if (found < 0) answered = false;
                if (found == area) result.Insert(document);
            } catch (const Error&) {
                answered = false;
            }
        });
        if (answered) return;
        result.Clear();
    }
    // Walked whole, straight into the result: the documents a filter keeps
    // out cannot be among the rest, which lies inside it. A listing of the
    // unlisted documents found out anew takes this area's part from the
    // walk instead of a second reading of the index.
    WalkAreaIndex(*tree, result, filter);
    DocArray rest;
    if (filter) {
        rest.Assign(*filter);
        rest.Intersect(mainKey->PresentSet());
    } else {
        rest.Assign(mainKey->PresentSet());
    }
    rest.Subtract(mainKey->DeletedSet());
    rest.Subtract(result);
    if (rest.Count() == 0) return;
    if (!UnlistedCurrent() && rest.Count() <= kReadOneByOne) {
        rest.ForEach([&](uint32_t document) {
            try {
                if (AreaOfRecord(document) == area) result.Insert(document);
            } catch (const Error&) {
                // A document whose record cannot be read is not in the area.
            }
        });
        return;
    }
    if (!UnlistedCurrent()) {
        if (filter) {
            DocArray listed;
            WalkAreaIndex(*tree, listed, nullptr);
            FindUnlisted(area, listed);
        } else {
            FindUnlisted(area, result);
        }
    }
    auto extras = unlisted.byArea.find(area);
    if (extras == unlisted.byArea.end()) return;
    rest.Intersect(extras->second);
    result.Union(rest);
}

bool DataBaseVolume::UnlistedCurrent() {
    const BTree* tree = dynamic_cast<BTree*>(mainKey);
    return unlisted.valid && tree && tree->ChangeCount() != BTree::kUnknownCount &&
           tree->ChangeCount() == unlisted.changeCount && tree->Root() == unlisted.root &&
           mainKey->PresentSet().Count() == unlisted.present && mainKey->DeletedSet().Count() == unlisted.deleted;
}

void DataBaseVolume::FindUnlisted(uint16_t walkedArea, const DocArray& walked) {
    unlisted = Unlisted{};
    DocArray listed;
    listed.Assign(walked);
    for (uint32_t a = 0; structure && a < structure->Count(); ++a) {
        if (structure->NumberAt(a) == walkedArea) continue;
        BTree* tree = nullptr;
        try {
            tree = AreaListIndex(structure->NumberAt(a));
        } catch (const Error& e) {
            if (e.Code() != kErrInternal) throw;  // an area without a list index
        }
        if (!tree) continue;
        DocArray part;
        WalkAreaIndex(*tree, part, nullptr);
        listed.Union(part);
    }
    DocArray rest;
    rest.Assign(mainKey->PresentSet());
    rest.Subtract(mainKey->DeletedSet());
    rest.Subtract(listed);
    rest.ForEach([&](uint32_t document) {
        try {
            const int32_t area = AreaOfRecord(document);
            if (area >= 0) unlisted.byArea[uint16_t(area)].Insert(document);
        } catch (const Error&) {
            // A document whose record cannot be read is not in any area.
        }
    });
    if (const BTree* tree = dynamic_cast<BTree*>(mainKey)) {
        unlisted.changeCount = tree->ChangeCount();
        unlisted.root = tree->Root();
        unlisted.present = mainKey->PresentSet().Count();
        unlisted.deleted = mainKey->DeletedSet().Count();
        unlisted.valid = true;
    }
}
