// CompressLinks: the link-attribute index whose keys pack the sorted documents linking to one owner into runs
// (LinkRun), split and merged as documents come and go.
#include "keys/CompressLinks.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/DocArray.h"
#include "core/Error.h"
#include "database/btree/BTreeCache.h"
#include "database/keys/DateKey.h"
#include "database/keys/LinkKey.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/VolumeFormat.h"
#include "database/wordindex/WordKeys.h"

using namespace link_keys;

namespace {

constexpr uint32_t kCountOffset = 10;

using volume_format::Get16;
using volume_format::Get32;
using volume_format::Put16;
using volume_format::Put32;

uint32_t Owner(const uint8_t* key) { return Get32(key + 2); }

// Writes the pair {owner, document i} of a run.
void PutPair(uint8_t* pair, const LinkRun& run, uint32_t i) {
    Put32(pair, run.owner);
    Put32(pair + 4, run.documents[i]);
}

constexpr uint32_t kCollectBatch = 4096;  // numbers gathered before they go into the set

// Reads the varint at p, which must end before end; answers its size.
uint32_t ReadVarintInside(const uint8_t* p, const uint8_t* end, uint32_t* number) {
    const uint32_t left = uint32_t(end - p);
    if (left == 0) ThrowError(kErrInternal);
    if (left >= 5) return uint32_t(ReadVarint(p, number));
    // Near the end: read from a zero-padded copy, where a varint that runs
    // on past the text stops at the first pad byte.
    uint8_t tail[5] = {};
    memcpy(tail, p, left);
    const uint32_t used = uint32_t(ReadVarint(tail, number));
    if (used > left) ThrowError(kErrInternal);
    return used;
}

}  // namespace

// --- LinkRun ---

uint32_t LinkRun::LowerBound(uint32_t document) const {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (documents[mid] < document)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool LinkRun::Contains(uint32_t document) const {
    const uint32_t i = LowerBound(document);
    return i < count && documents[i] == document;
}

int LinkRun::Add(uint32_t document) {
    const uint32_t i = LowerBound(document);
    if (i < count && documents[i] == document) return 0;
    // A run comes from one key, which never holds this many: a full run is
    // a damaged key, and one more would not fit.
    if (count >= kMaxRun) ThrowError(kErrInternal, count);
    memmove(documents + i + 1, documents + i, (count - i) * sizeof documents[0]);
    documents[i] = document;
    count++;
    return 1;
}

int LinkRun::Remove(uint32_t document) {
    const uint32_t i = LowerBound(document);
    if (i >= count || documents[i] != document) return 0;
    memmove(documents + i, documents + i + 1, (count - i - 1) * sizeof documents[0]);
    count--;
    return 1;
}

// --- CompressLinks ---

uint32_t CompressLinks::EncodeKey(const LinkRun& run, uint8_t* key, uint32_t start) {
    if (start >= run.count || run.count > kMaxRun) ThrowError(kErrInternal, start);
    uint8_t* text = key + kTextOffset;
    Put32(key + 2, run.owner);
    Put32(text, run.documents[start]);

    uint32_t length = kHeadText, k = 1;
    uint32_t cutIndex = 0, cutCount = 0, cutLength = 0;  // cutIndex 0: not passed 125 yet
    for (uint32_t i = start + 1; i < run.count; i++) {
        const uint32_t previous = run.documents[i - 1];
        if (run.documents[i] <= previous) ThrowError(kErrInternal, i);
        // Never past the buffer: the text is at most 250 bytes before this
        // varint of at most 5.
        length += uint32_t(WriteVarint(text + length, run.documents[i] - previous));
        k++;
        if (!cutIndex && length > kCutText) {
            cutIndex = i + 1;
            cutCount = k;
            cutLength = length;
        }
        if (length > kMaxText) {
            // The bytes written past the cut point are left out by L.
            key[kCountOffset] = uint8_t(cutCount);
            Put16(key, uint16_t(cutLength));
            return cutIndex;
        }
    }
    key[kCountOffset] = uint8_t(k);
    Put16(key, uint16_t(length));
    return 0;
}

void CompressLinks::DecodeKey(LinkRun& run, const uint8_t* key) {
    const uint32_t length = Get16(key);
    // The count byte must lie inside the text, and the text inside a key
    // buffer.
    if (length < kHeadText || length > kMaxKeyText) ThrowError(kErrInternal, length);
    const uint8_t* text = key + kTextOffset;
    const uint8_t* end = text + length;
    run.owner = Get32(key + 2);
    run.count = 0;
    const uint32_t n = key[kCountOffset];
    if (n == 0) return;
    if (n > kMaxRun) ThrowError(kErrInternal, n);

    run.documents[0] = Get32(text);
    const uint8_t* p = text + kHeadText;
    for (uint32_t i = 1; i < n; i++) {
        uint32_t gap;
        p += ReadVarintInside(p, end, &gap);
        // A gap of 0 or one that wraps would break the order that the
        // searches and insertions rely on.
        if (gap == 0 || run.documents[i - 1] > 0xFFFFFFFFu - gap) ThrowError(kErrInternal, i);
        run.documents[i] = run.documents[i - 1] + gap;
    }
    run.count = n;
}

// --- The tree ---

CompressLinks::CompressLinks(DataBaseVolume* v, uint16_t attr, uint16_t ar) : VarSizeKey(v, attr, ar, kMaxKeyText) {}

BTree* CompressLinks::Make(DataBaseVolume* v, uint16_t attr, uint16_t ar) { return NewKeyTree<CompressLinks>(v, attr, ar); }

void CompressLinks::MakeKey(void* key, const void* value, uint32_t document) {
    DateKey::MakePair(key, value, document);
}

uint32_t CompressLinks::SplitKey(const void* key, void* valueOut) { return DateKey::SplitPair(key, valueOut); }

int CompressLinks::CompareKeys(const void* a, const void* b, int mode) { return LinkKey::ComparePairs(a, b, mode); }

int CompressLinks::CompareRaw(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB, int mode) {
    const uint32_t oa = Get32(a), ob = Get32(b);
    if (oa != ob) return oa < ob ? -1 : 1;
    if (mode == 2) return 0;
    // A text too short for a first document only comes from a damaged
    // page; it sorts first rather than being read past.
    const uint32_t fa = lengthA >= 4 ? Get32(a + 4) : 0, fb = lengthB >= 4 ? Get32(b + 4) : 0;
    return fa < fb ? -1 : fa > fb ? 1 : 0;
}

int CompressLinks::FindPackedKey(LinkRun& run, uint8_t* key) {
    BTreeUse use(this);
    const uint32_t owner = run.owner;
    LinkRun probe;
    probe.owner = owner;
    probe.documents[0] = run.documents[0];
    probe.count = 1;
    uint8_t wanted[kKeyBufferSize];
    EncodeKey(probe, wanted, 0);
    Search(wanted, 0);
    if (!currentPage) {
        memset(key, 0, kTextOffset + kHeadText + 1);
        currentIndex = 0;
        return 0;
    }
    if (KeyAtPosition(key)) {
        // A greater key: the one before is the owner's key that covers the
        // document, when it is of the owner.
        if (VarSizeKey::CompareKeys(key, wanted, 0) > 0) {
            const uint32_t page = currentPage;
            const int32_t index = currentIndex;
            uint8_t before[kKeyBufferSize];
            if (StepBackward() && KeyAtPosition(before) && Owner(before) == owner) {
                memcpy(key, before, kKeyBufferSize);
            } else {
                currentPage = page;
                currentIndex = index;
            }
        }
        return Owner(key) == owner;
    }
    // Past the last key of its leaf, or in an empty leaf (bulk-built trees
    // and old files end with one): the key before, when it is of the owner;
    // else the key after, or the key before when there is none.
    const uint32_t page = currentPage;
    const int32_t index = currentIndex;
    const bool hasBefore = StepBackward() && KeyAtPosition(key);
    if (hasBefore && Owner(key) == owner) return 1;
    const uint32_t beforePage = currentPage;
    const int32_t beforeIndex = currentIndex;
    currentPage = page;
    currentIndex = index;
    uint8_t after[kKeyBufferSize];
    if (StepForward(0) && KeyAtPosition(after)) {
        memcpy(key, after, kKeyBufferSize);
        return Owner(key) == owner;
    }
    if (!hasBefore) memset(key, 0, kTextOffset + kHeadText + 1);
    currentPage = beforePage;
    currentIndex = beforeIndex;
    return 0;
}

int CompressLinks::FindPair(uint32_t owner, uint32_t document, uint8_t* key, LinkRun& run) {
    run.owner = owner;
    run.documents[0] = document;
    run.count = 1;
    return FindPackedKey(run, key);
}

int CompressLinks::PairFrom(uint8_t* pair, uint8_t* key, LinkRun& run, uint32_t i) {
    if (i >= run.count) {
        if (!StepToRun(key, run, true)) return 0;
        i = 0;
    }
    PutPair(pair, run, i);
    return 1;
}

int CompressLinks::RunAtPosition(uint8_t* key, LinkRun& run) {
    if (!KeyAtPosition(key)) return 0;
    DecodeKey(run, key);
    return 1;
}

int CompressLinks::StepToRun(uint8_t* key, LinkRun& run, bool forward) {
    // Keys without documents (a count of 0) hold no pair and are passed over.
    while (forward ? StepForward(0) : StepBackward()) {
        if (RunAtPosition(key, run) && run.count) return 1;
    }
    return 0;
}

int CompressLinks::PositionForStep(const uint8_t* pair, BTreeCursor* cursor, uint8_t* key, LinkRun& run) {
    const int changed = RefreshFromVolume();
    const bool stale =
        cursor && (cursor->changeCount != changeCount || cursor->positionCounter != positionCounter);
    // The key at the position serves only when it is the one that holds the
    // pair (the keys of an owner do not overlap): a position left by a
    // change without a cursor to tell is looked up again.
    const uint32_t owner = Get32(pair), document = Get32(pair + 4);
    if (!stale && !changed && RunAtPosition(key, run) && run.owner == owner && run.count &&
        run.documents[0] <= document && document <= run.documents[run.count - 1])
        return 1;
    FindPair(owner, document, key, run);
    return RunAtPosition(key, run);
}

int CompressLinks::Find(void* pair, int mode) {
    BTreeUse use(this);
    RefreshFromVolume();
    auto* p = static_cast<uint8_t*>(pair);
    const uint32_t owner = Get32(p), document = Get32(p + 4);
    LinkRun run;
    uint8_t key[kKeyBufferSize];
    FindPair(owner, document, key, run);
    if (!RunAtPosition(key, run)) return 0;
    if (mode == 0) return run.owner == owner && run.Contains(document);

    uint32_t i = 0;
    if (run.owner == owner)
        i = run.LowerBound(document);
    else if (run.owner < owner)
        i = run.count;
    return PairFrom(p, key, run, i);
}

int CompressLinks::Next(void* pair, BTreeCursor* cursor, int) {
    BTreeUse use(this);
    auto* p = static_cast<uint8_t*>(pair);
    const uint32_t owner = Get32(p), document = Get32(p + 4);
    uint8_t key[kKeyBufferSize];
    LinkRun run;
    if (!PositionForStep(p, cursor, key, run)) return 0;
    // The first pair of this key after the given one, else the first of the next key.
    uint32_t i = run.count;
    if (run.owner > owner)
        i = 0;
    else if (run.owner == owner && document != 0xFFFFFFFF)
        i = run.LowerBound(document + 1);
    return PairFrom(p, key, run, i);
}

int CompressLinks::Prev(void* pair, BTreeCursor* cursor) {
    BTreeUse use(this);
    auto* p = static_cast<uint8_t*>(pair);
    const uint32_t owner = Get32(p), document = Get32(p + 4);
    uint8_t key[kKeyBufferSize];
    LinkRun run;
    if (!PositionForStep(p, cursor, key, run)) return 0;
    // The last pair of this key before the given one, else the last of the key before.
    uint32_t below = 0;  // documents of the run before the pair
    if (run.owner < owner)
        below = run.count;
    else if (run.owner == owner)
        below = run.LowerBound(document);
    if (below == 0) {
        if (!StepToRun(key, run, false)) return 0;
        below = run.count;
    }
    PutPair(p, run, below - 1);
    return 1;
}

int CompressLinks::Last(void* pair) {
    BTreeUse use(this);
    uint8_t key[kKeyBufferSize];
    if (!BTree::Last(key)) return 0;
    LinkRun run;
    DecodeKey(run, key);
    if (!run.count && !StepToRun(key, run, false)) return 0;
    auto* p = static_cast<uint8_t*>(pair);
    PutPair(p, run, run.count - 1);
    return 1;
}

void CompressLinks::ForRange(const void* start, const void* limit, RangeCallback callback, void* userData) {
    BTreeUse use(this);
    RefreshFromVolume();
    const auto* s = static_cast<const uint8_t*>(start);
    const uint32_t from = Get32(s), to = Get32(static_cast<const uint8_t*>(limit));
    LinkRun run;
    uint8_t key[kKeyBufferSize];
    FindPair(from, Get32(s + 4), key, run);
    if (!RunAtPosition(key, run)) return;
    do {
        if (run.owner < from || run.owner > to) return;
        for (uint32_t i = 0; i < run.count; ++i) {
            uint8_t pair[kPairSize];
            PutPair(pair, run, i);
            callback(pair, userData);
        }
    } while (StepForward(0) && RunAtPosition(key, run));
}

void CompressLinks::CollectRange(uint32_t from, uint32_t to, DocArray& set) {
    BTreeUse use(this);
    RefreshFromVolume();
    LinkRun run;
    uint8_t key[kKeyBufferSize];
    FindPair(from, 0, key, run);
    if (!RunAtPosition(key, run)) return;
    std::unique_ptr<uint32_t[]> batch(new (std::nothrow) uint32_t[kCollectBatch]);
    if (!batch) ThrowError(kErrNoMemory);
    uint32_t filled = 0;
    do {
        if (run.owner < from || run.owner > to) break;
        if (filled + run.count > kCollectBatch) {
            set.InsertMany(batch.get(), filled);
            filled = 0;
        }
        memcpy(batch.get() + filled, run.documents, run.count * sizeof run.documents[0]);
        filled += run.count;
    } while (StepForward(0) && RunAtPosition(key, run));
    if (filled) set.InsertMany(batch.get(), filled);
}

int CompressLinks::NextPackedKey(void* key, BTreeCursor* cursor, int release) {
    return BTree::Next(key, cursor, release);
}

void CompressLinks::Insert(const void* pair) {
    RequireWriteLock();
    BTreeUse use(this);
    const auto* p = static_cast<const uint8_t*>(pair);
    const uint32_t owner = Get32(p), document = Get32(p + 4);
    LinkRun run;
    uint8_t key[kKeyBufferSize];
    if (FindPair(owner, document, key, run)) {
        DecodeKey(run, key);
    } else {
        run.owner = owner;
        run.count = 0;
    }
    const uint32_t i = run.LowerBound(document);
    if (i < run.count && run.documents[i] == document) return;
    // The tree finds keys by their first document: a new first one is a new key.
    if (i == 0 && run.count) VarSizeKey::Delete(key);
    run.Add(document);
    EncodeRun(run, [&](const uint8_t* piece) { VarSizeKey::Insert(piece); });
}

void CompressLinks::Delete(const void* pair) {
    RequireWriteLock();
    BTreeUse use(this);
    const auto* p = static_cast<const uint8_t*>(pair);
    const uint32_t owner = Get32(p), document = Get32(p + 4);
    LinkRun run;
    uint8_t key[kKeyBufferSize];
    if (!FindPair(owner, document, key, run)) return;
    DecodeKey(run, key);
    if (!run.Contains(document)) return;
    if (run.documents[0] == document) VarSizeKey::Delete(key);
    run.Remove(document);
    if (run.count) EncodeRun(run, [&](const uint8_t* piece) { VarSizeKey::Insert(piece); });
}
