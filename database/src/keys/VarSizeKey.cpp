// Variable-size keys: the page layout with its offset table, insertion with
// splits at the byte middle, deletion with redistribution, merges and
// borrowing.
#include "database/keys/VarSizeKey.h"

#include <cassert>
#include <cstring>
#include <optional>

#include "core/Error.h"
#include "database/volume/DataBaseVolume.h"

using namespace btree_format;

namespace {

constexpr uint32_t kChild = 4;     // a child pointer
constexpr uint32_t kSlot = 2;      // a slot of the offset table
constexpr uint32_t kVarKeyDocument = 4;  // the document before an entry's text
// A unit: a key with one child pointer.
constexpr uint32_t kMaxUnit = kVarKeyDocument + VarSizeKey::kMaxKeyText + kChild;

// --- The key area as bytes ---
//
// The code below counts from the end of the offset table (the "region"): in
// a leaf the region is the entries; in an inner page it is child 0 followed
// by the entries, each with the child after it. Seen from the region, entry
// i of an inner page together with the child before it spans [start(i),
// table[i]), and the last child follows table[n - 1]; in a leaf entry i
// spans the same range. So inserting or removing "a unit" is one byte move
// in both layouts.

uint32_t Count(const uint8_t* p) { return uint32_t(KeyCount(p)); }
uint32_t Extra(const uint8_t* p) { return IsInner(p) ? kChild : 0; }
uint32_t Slot(const uint8_t* p, uint32_t i) { return Get16(p + kKeyArea + kSlot * i); }
void SetSlot(uint8_t* p, uint32_t i, uint32_t v) { Put16(p + kKeyArea + kSlot * i, uint16_t(v)); }
uint32_t Start(const uint8_t* p, uint32_t i) { return i ? Slot(p, i - 1) : 0; }
uint8_t* Region(uint8_t* p) { return p + kKeyArea + kSlot * Count(p); }
const uint8_t* Region(const uint8_t* p) { return p + kKeyArea + kSlot * Count(p); }
uint32_t RegionLength(const uint8_t* p) { return Start(p, Count(p)) + Extra(p); }
uint32_t UsedArea(const uint8_t* p) { return kSlot * Count(p) + RegionLength(p); }
// Document and text of entry i, and their size.
uint8_t* KeyIn(uint8_t* p, uint32_t i) { return Region(p) + Start(p, i) + Extra(p); }
uint32_t KeyBytes(const uint8_t* p, uint32_t i) { return Slot(p, i) - Start(p, i) - Extra(p); }

// Inserts size bytes at region offset at as entry i, where at is start(i)
// (the unit comes before the old entry i) or start(i) + 4 in an inner page
// (after the old child i).
void InsertUnit(uint8_t* p, uint32_t i, uint32_t at, const uint8_t* bytes, uint32_t size) {
    const uint32_t n = Count(p), length = RegionLength(p), start = Start(p, i);
    uint8_t* region = Region(p);
    // The region moves up by one slot; the bytes from at on by the unit too.
    memmove(region + kSlot + at + size, region + at, length - at);
    memmove(region + kSlot, region, at);
    memcpy(region + kSlot + at, bytes, size);
    uint8_t* table = p + kKeyArea;
    memmove(table + kSlot * (i + 1), table + kSlot * i, kSlot * (n - i));
    for (uint32_t j = i + 1; j <= n; ++j) SetSlot(p, j, Slot(p, j) + size);
    SetSlot(p, i, start + size);
    SetKeyCount(p, int32_t(n + 1));
}

// Removes entry i with the bytes from region offset at: start(i) takes the
// child before the entry with it, start(i) + 4 the child after it.
void RemoveUnit(uint8_t* p, uint32_t i, uint32_t at) {
    const uint32_t n = Count(p), length = RegionLength(p);
    const uint32_t size = Slot(p, i) - Start(p, i);
    uint8_t* region = Region(p);
    uint8_t* table = p + kKeyArea;
    memmove(table + kSlot * i, table + kSlot * (i + 1), kSlot * (n - 1 - i));
    for (uint32_t j = i; j + 1 < n; ++j) SetSlot(p, j, Slot(p, j) - size);
    memmove(region - kSlot, region, at);
    memmove(region - kSlot + at, region + at + size, length - at - size);
    memset(region - kSlot + length - size, 0, size + kSlot);
    SetKeyCount(p, int32_t(n - 1));
}

// Replaces the document and text of entry i by size bytes.
void ResizeKey(uint8_t* p, uint32_t i, const uint8_t* bytes, uint32_t size) {
    const uint32_t n = Count(p), length = RegionLength(p);
    const uint32_t at = Start(p, i) + Extra(p), old = KeyBytes(p, i);
    uint8_t* region = Region(p);
    memmove(region + at + size, region + at + old, length - at - old);
    memcpy(region + at, bytes, size);
    for (uint32_t j = i; j < n; ++j) SetSlot(p, j, Slot(p, j) + size - old);
    if (size < old) memset(region + length + size - old, 0, old - size);
}

// Keeps entries 0 to m - 1 (and in an inner page child m).
void Truncate(uint8_t* p, uint32_t m) {
    const uint32_t used = UsedArea(p);
    const uint32_t keep = Start(p, m) + Extra(p);
    memmove(p + kKeyArea + kSlot * m, Region(p), keep);
    SetKeyCount(p, int32_t(m));
    const uint32_t now = kSlot * m + keep;
    memset(p + kKeyArea + now, 0, used - now);
}

// Appends count entries of s from first on (with the children around them
// in an inner page) to t, over t's last child.
void AppendUnits(uint8_t* t, const uint8_t* s, uint32_t first, uint32_t count) {
    const uint32_t n = Count(t), base = Start(t, n);
    const uint32_t from = Start(s, first);
    const uint32_t bytes = Start(s, first + count) - from + Extra(s);
    uint8_t* region = Region(t);
    memmove(region + kSlot * count, region, base);
    memcpy(region + kSlot * count + base, Region(s) + from, bytes);
    for (uint32_t j = 0; j < count; ++j) SetSlot(t, n + j, base + Slot(s, first + j) - from);
    SetKeyCount(t, int32_t(n + count));
}

// Appends the key of entry index of inner page s as t's last entry; in an
// inner page a zero child follows, for the next AppendUnits to fill.
void AppendSeparator(uint8_t* t, const uint8_t* s, uint32_t index) {
    uint8_t unit[kMaxUnit] = {};
    const uint32_t bytes = KeyBytes(s, index);
    memcpy(unit, Region(s) + Start(s, index) + Extra(s), bytes);
    const uint32_t n = Count(t);
    if (IsInner(t))
        InsertUnit(t, n, Start(t, n) + kChild, unit, bytes + kChild);
    else
        InsertUnit(t, n, Start(t, n), unit, bytes);
}

void ClearKeys(uint8_t* p) {
    memset(p + kKeyArea, 0, kPageSize - kKeyArea);
    SetKeyCount(p, 0);
}

// The cut of a gathered or over-full page: one less than the first index
// whose measure passes half the used area, kept inside [1, n - 2] so that
// both halves keep an entry. Requires: n >= 3.
template <class Measure>
uint32_t SplitIndex(const uint8_t* p, Measure measure) {
    const uint32_t n = Count(p), half = UsedArea(p) / 2;
    assert(n >= 3);
    uint32_t m = n - 1;
    for (uint32_t i = 0; i < n; ++i) {
        if (measure(i) > half) {
            m = i == 0 ? 0 : i - 1;
            break;
        }
    }
    if (m + 2 > n) m = n - 2;
    if (m < 1) m = 1;
    return m;
}

// A wide page image where three pages are gathered before they are cut in two.
alignas(8) uint8_t gGathered[kWidePageSize];

}  // namespace

int CompareKeyBytes(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB) {
    const uint32_t n = lengthA < lengthB ? lengthA : lengthB;
    if (n) {
        const int r = memcmp(a, b, n);
        if (r) return r < 0 ? -1 : 1;
    }
    return lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
}

void CheckKeySize(BTree* tree) {
    if (tree->KeySize() >= 264) ThrowError(kErrInternal, int32_t(tree->KeySize()));
}

VarSizeKey::VarSizeKey(DataBaseVolume* v, uint16_t attr, uint16_t ar, uint32_t max)
    : BTree(v, attr, ar), maxText(max) {
    assert(max <= kMaxKeyText);
}

VarSizeKey::~VarSizeKey() { CloseQuietly(); }

// --- Reading entries ---

void VarSizeKey::CheckEntry(const uint8_t* page, uint32_t index, uint32_t& start, uint32_t& bytes) const {
    const uint32_t n = Count(page);
    if (index >= n) ThrowError(kErrInternal, int32_t(index), volume->Name());
    const uint32_t s = Start(page, index), e = Slot(page, index), last = Slot(page, n - 1);
    const uint32_t extra = Extra(page);
    // The table comes from the file: an entry must lie inside the used area
    // and hold a document and at most the longest text.
    if (e < s || e > last || e - s < extra + kVarKeyDocument || e - s - extra - kVarKeyDocument > maxText)
        Damaged(compressed ? kDetailPackedRecord : kDetailPlainRecord);
    start = s;
    bytes = e - s - extra;
}

uint32_t VarSizeKey::KeyOffset(uint32_t index, const uint8_t* page) {
    const uint32_t n = Count(page);
    if (index > n) ThrowError(kErrInternal, int32_t(index), volume->Name());
    // A count whose table would not fit the page is damage (this also keeps
    // the read of the table inside the page).
    if (kSlot * n + Extra(page) > kMaxUsed) Damaged(compressed ? kDetailPackedRecord : kDetailPlainRecord);
    return kSlot * n + Extra(page) + Start(page, index);
}

int VarSizeKey::CompareRaw(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB, int mode) {
    const int r = CompareKeyBytes(a + kVarKeyDocument, lengthA, b + kVarKeyDocument, lengthB);
    if (r || mode == 2) return r;
    const uint32_t da = Get32(a), db = Get32(b);
    return da < db ? -1 : da > db ? 1 : 0;
}

int VarSizeKey::CompareKeys(const void* a, const void* b, int mode) {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    return CompareRaw(x + kKeyHead, Get16(x), y + kKeyHead, Get16(y), mode);
}

int VarSizeKey::CompareAt(const uint8_t* page, uint32_t index, const void* key, int mode) {
    uint32_t start, bytes;
    CheckEntry(page, index, start, bytes);
    const auto* k = static_cast<const uint8_t*>(key);
    return CompareRaw(Region(page) + start + Extra(page), bytes - kVarKeyDocument, k + kKeyHead, Get16(k), mode);
}

void VarSizeKey::CopyKey(void* key, const uint8_t* page) {
    uint32_t start, bytes;
    CheckEntry(page, uint32_t(currentIndex), start, bytes);
    auto* k = static_cast<uint8_t*>(key);
    Put16(k, uint16_t(bytes - kVarKeyDocument));
    memcpy(k + kKeyHead, Region(page) + start + Extra(page), bytes);
    k[kKeyHead + bytes] = 0;
}

uint32_t VarSizeKey::CurrentDocument(const uint8_t* page) {
    uint32_t start, bytes;
    CheckEntry(page, uint32_t(currentIndex), start, bytes);
    return Get32(Region(page) + start + Extra(page));
}

void VarSizeKey::LeafDocuments(const uint8_t* page, std::vector<uint32_t>& out) {
    const uint32_t n = Count(page);
    if (n == 0) return;
    const uint32_t last = Slot(page, n - 1), extra = Extra(page);
    const uint8_t* entries = Region(page) + extra;
    // Room for the whole leaf at once, written through a pointer.
    const size_t at = out.size();
    out.resize(at + n);
    uint32_t* to = out.data() + at;
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t e = Slot(page, i);
        if (e < s || e > last || e - s < extra + kVarKeyDocument || e - s - extra - kVarKeyDocument > maxText) {
            out.resize(at);
            Damaged(compressed ? kDetailPackedRecord : kDetailPlainRecord);
        }
        to[i] = Get32(entries + s);
        s = e;
    }
}

uint32_t VarSizeKey::CheckedLength(const void* key) const {
    const uint32_t length = Get16(static_cast<const uint8_t*>(key));
    if (length > maxText) ThrowError(kErrInternal, int32_t(length), volume->Name());
    return length;
}

int VarSizeKey::KeyAtPosition(void* key) {
    if (!currentPage) return 0;
    LinkRef pin(*cache, currentPage);
    if (currentIndex < 0 || currentIndex >= KeyCount(pin.Page())) return 0;
    CopyKey(key, pin.Page());
    return 1;
}

// --- Insert ---

void VarSizeKey::Insert(const void* key) {
    RequireWriteLock();
    CheckedLength(key);
    BTreeUse use(this);
    ++positionCounter;
    if (Search(key, 0))
        ReplaceAt(key, 0, 0);
    else
        InsertAt(key, 0, 0);
}

void VarSizeKey::InsertAt(const void* key, int searchAgain, int advance) {
    const auto* k = static_cast<const uint8_t*>(key);
    const uint32_t length = CheckedLength(key);
    BTreeUse use(this);
    ++positionCounter;
    if (!root) {
        currentPage = NewPageDescr();
        root = cache->EntryOf(currentPage)->block;
        currentIndex = 0;
    }
    if (!currentPage) ThrowError(kErrInternal, 0, volume->Name());
    bool wide;
    {
        LinkRef pin(*cache, currentPage);
        uint8_t* page = pin.Page();
        if (IsInner(page) || currentIndex < 0 || currentIndex > KeyCount(page))
            ThrowError(kErrInternal, currentIndex, volume->Name());
        const uint32_t size = kVarKeyDocument + length;
        if (UsedArea(page) + size + kSlot > kMaxUsed) {
            pin->Widen();
            page = pin.Page();
        }
        const uint32_t i = uint32_t(currentIndex);
        InsertUnit(page, i, Start(page, i), k + kKeyHead, size);
        pin->MarkChanged();
        wide = pin->wide;
    }
    if (wide) {
        RebalanceUp(0);
        if (searchAgain) {
            if (!Search(key, 0)) ThrowError(kErrInternal, 0, volume->Name());
            if (advance && IsInner(PageOf(currentPage))) {
                DescendToNext();
                return;
            }
        }
    }
    if (advance) ++currentIndex;
}

void VarSizeKey::ReplaceAt(const void* key, int searchAgain, int advance) {
    const auto* k = static_cast<const uint8_t*>(key);
    const uint32_t length = CheckedLength(key);
    BTreeUse use(this);
    if (!root) {
        InsertAt(key, searchAgain, advance);
        return;
    }
    ++positionCounter;
    if (!currentPage) ThrowError(kErrInternal, 0, volume->Name());
    bool wide;
    {
        LinkRef pin(*cache, currentPage);
        uint8_t* page = pin.Page();
        if (currentIndex < 0 || currentIndex >= KeyCount(page)) ThrowError(kErrInternal, currentIndex, volume->Name());
        const uint32_t i = uint32_t(currentIndex);
        const uint32_t size = kVarKeyDocument + length;
        if (UsedArea(page) + size > kMaxUsed + KeyBytes(page, i)) {
            pin->Widen();
            page = pin.Page();
        }
        ResizeKey(page, i, k + kKeyHead, size);
        pin->MarkChanged();
        wide = pin->wide;
    }
    if (wide) {
        RebalanceUp(0);
        if (searchAgain && !Search(key, 0)) ThrowError(kErrInternal, 0, volume->Name());
    }
    if (advance) {
        ++currentIndex;
        while (IsInner(PageOf(currentPage))) {
            currentPage = RootDescr();
            currentIndex = 0;
        }
    }
}

void VarSizeKey::DescendToNext() {
    ++currentIndex;
    currentPage = RootDescr();
    while (IsInner(PageOf(currentPage))) {
        currentIndex = 0;
        currentPage = RootDescr();
    }
    currentIndex = 0;
}

void VarSizeKey::RebalanceUp(int toRoot) {
    while (currentPage) {
        const uint32_t o = currentPage;
        {
            LinkRef pin(*cache, o);
            if (pin->wide) {
                if (UsedArea(pin.Page()) > kMaxUsed) SplitPage(o);
                pin->Narrow();
            } else if (!toRoot) {
                return;
            }
        }
        const Link* e = cache->EntryOf(o);
        currentIndex = int32_t(e->indexInParent);
        currentPage = e->parent;
    }
}

void VarSizeKey::SplitPage(uint32_t o) {
    LinkRef po(*cache, o);
    uint8_t* op = po.Page();
    const uint32_t n = Count(op);
    // The separator is the last entry that ends in the first half of the
    // used area (table values count from the start of the entries).
    const uint32_t m = SplitIndex(op, [&](uint32_t i) { return Slot(op, i); });
    const uint32_t separatorBytes = KeyBytes(op, m);

    // Everything that takes memory comes first: a page taken from the pool
    // may evict another, whose write patches the child pointer at the index
    // its descriptor remembers, so no page may be half-moved meanwhile.
    std::optional<LinkRef> pp;
    if (!po->parent) {
        const uint32_t r = NewPageDescr();
        pp.emplace(*cache, r);
        uint8_t* rp = (*pp).Page();
        rp[kOffInner] = 1;
        (*pp)->flags |= Link::kInner;
        Put32(rp + kKeyArea, po->block);
        (*pp)->MarkChanged();
        root = (*pp)->block;
        po->parent = r;
        po->indexInParent = 0;
    } else {
        pp.emplace(*cache, po->parent, LinkRef::Load::kYes);
    }
    LinkRef& parent = *pp;
    if (UsedArea(parent.Page()) + separatorBytes + kChild + kSlot > kMaxUsed) parent->Widen();
    const uint32_t nd = NewPageDescr();
    LinkRef pn(*cache, nd);

    // From here on nothing allocates until the pages agree again.
    op = po.Page();
    uint8_t* np = pn.Page();
    uint8_t* pp2 = parent.Page();
    const uint32_t p = parent.Index();
    const uint32_t j = po->indexInParent;
    np[kOffInner] = op[kOffInner];
    if (po->Inner()) pn->flags |= Link::kInner;
    AppendUnits(np, op, m + 1, n - m - 1);
    uint8_t unit[kMaxUnit];
    memcpy(unit, KeyIn(op, m), separatorBytes);
    Put32(unit + separatorBytes, pn->block);
    InsertUnit(pp2, j, Start(pp2, j) + kChild, unit, separatorBytes + kChild);
    Truncate(op, m);
    pn->parent = p;
    pn->indexInParent = j + 1;
    if (po->Inner()) AdoptChildren(nd, 0, n - m - 1, &o, 1);
    AdoptChildren(p, j + 1, Count(pp2), &p, 1);
    po->MarkChanged();
    pn->MarkChanged();
    parent->MarkChanged();
}

// --- Delete ---

void VarSizeKey::Delete(const void* key) {
    RequireWriteLock();
    BTreeUse use(this);
    ++positionCounter;
    bool finalSplit = false;
    for (int attempt = 0;; ++attempt) {
        if (!Search(key, 0)) ThrowError(kErrRecordNotFound, attribute);
        const uint32_t found = currentPage;
        const uint32_t i = uint32_t(currentIndex);
        if (!IsInner(PageOf(found))) break;
        // The in-order predecessor: down child i, then the last children.
        currentPage = RootDescr();
        while (IsInner(PageOf(currentPage))) {
            currentIndex = KeyCount(PageOf(currentPage));
            currentPage = RootDescr();
        }
        const int32_t n = KeyCount(PageOf(currentPage));
        if (n == 0) {
            // An empty leaf (from a file written elsewhere): it is merged
            // away or given a key first, and the key is searched again.
            if (attempt > 64 || !Rebalance(finalSplit)) ThrowError(kErrInternal, attribute, volume->Name());
            RebalanceUp(finalSplit ? 1 : 0);
            finalSplit = false;
            continue;
        }
        currentIndex = n - 1;
        uint8_t predecessor[kMaxUnit];
        uint32_t bytes;
        {
            LinkRef leaf(*cache, currentPage);
            bytes = KeyBytes(leaf.Page(), uint32_t(n - 1));
            memcpy(predecessor, KeyIn(leaf.Page(), uint32_t(n - 1)), bytes);
        }
        LinkRef inner(*cache, found);
        if (UsedArea(inner.Page()) + bytes > kMaxUsed + KeyBytes(inner.Page(), i)) {
            inner->Widen();
            finalSplit = true;
        }
        ResizeKey(inner.Page(), i, predecessor, bytes);
        inner->MarkChanged();
        break;
    }
    RemoveAtPosition();
    Rebalance(finalSplit);
    RebalanceUp(finalSplit ? 1 : 0);
}

void VarSizeKey::RemoveAtPosition() {
    LinkRef pin(*cache, currentPage);
    uint8_t* page = pin.Page();
    const uint32_t i = uint32_t(currentIndex);
    RemoveUnit(page, i, Start(page, i));
    pin->MarkChanged();
    if (IsInner(page)) {
        const uint32_t self = currentPage;
        AdoptChildren(self, i, Count(page), &self, 1);
    }
}

int VarSizeKey::Rebalance(bool& finalSplit) {
    int changed = 0;
    for (;;) {
        const uint32_t m = currentPage;
        LinkRef pm(*cache, m);
        const uint32_t p = pm->parent;
        if (!p) {
            if (KeyCount(pm.Page()) > 0) return changed;
            DropEmptyRoot();
            return 1;
        }

        const uint32_t k = pm->indexInParent;
        currentPage = p;
        LinkRef pp(*cache, p, LinkRef::Load::kYes);
        if (!IsInner(pp.Page())) ThrowError(kErrHashCorrupted, attribute);
        const uint32_t np = Count(pp.Page());
        std::optional<LinkRef> pl, pr;
        PinSiblings(k, np, pl, pr);
        // Sizes as the layouts count them: a sibling with the separator
        // entry (its key and the child after it) between it and the page.
        const uint32_t u = UsedArea(pm.Page());
        const uint8_t* ppage = pp.Page();
        if (pl && pr) {
            const uint32_t a = UsedArea(pl->Page()) + KeyBytes(ppage, k - 1) + kChild;
            const uint32_t b = UsedArea(pr->Page()) + KeyBytes(ppage, k) + kChild;
            if (a + b + u <= kMaxUsedTwoPages && ThreeIntoTwo(*pl, pm, *pr, pp, k, finalSplit)) {
                currentPage = p;
                currentIndex = int32_t(k);
                RemoveAtPosition();
                changed = 1;
                continue;
            }
        } else if (pl || pr) {
            LinkRef& left = pl ? *pl : pm;
            LinkRef& right = pl ? pm : *pr;
            const uint32_t s = pl ? k - 1 : k;
            if (UsedArea(left.Page()) + UsedArea(right.Page()) + KeyBytes(pp.Page(), s) + kChild <= kMaxUsed) {
                TwoIntoOne(left, right, pp, s);
                currentPage = p;
                currentIndex = int32_t(s);
                RemoveAtPosition();
                changed = 1;
                continue;
            }
        }
        // Nothing fits. The position returns to the page, so that a final
        // split walks up from it; a page that no key is left in takes one
        // from a sibling.
        if (KeyCount(pm.Page()) == 0 && (pl || pr))
            changed |= Borrow(pl ? &*pl : nullptr, pm, pr ? &*pr : nullptr, pp, k, finalSplit);
        currentPage = m;
        currentIndex = 0;
        return changed;
    }
}

bool VarSizeKey::ThreeIntoTwo(LinkRef& l, LinkRef& m, LinkRef& r, LinkRef& p, uint32_t k, bool& finalSplit) {
    // Gather everything in one image first: whether the two halves fit is
    // known before any page changes.
    uint8_t* g = gGathered;
    memset(g, 0, kKeyArea + 2 * kChild);
    g[kOffInner] = l.Page()[kOffInner];
    const bool inner = IsInner(g);
    AppendUnits(g, l.Page(), 0, Count(l.Page()));
    AppendSeparator(g, p.Page(), k - 1);
    AppendUnits(g, m.Page(), 0, Count(m.Page()));
    AppendSeparator(g, p.Page(), k);
    AppendUnits(g, r.Page(), 0, Count(r.Page()));
    const uint32_t n = Count(g), extra = Extra(g);
    if (n < 3) return false;
    // The separator is the last entry of the shortest run of leading entries
    // whose page form (entries, table slots, child 0) passes half the area.
    const uint32_t x = SplitIndex(g, [&](uint32_t i) { return extra + Start(g, i) + kSlot * i; });
    const uint32_t leftUsed = kSlot * x + Start(g, x) + extra;
    const uint32_t rightUsed = kSlot * (n - x - 1) + Start(g, n) - Start(g, x + 1) + extra;
    if (leftUsed > kMaxUsed || rightUsed > kMaxUsed) return false;
    const uint32_t separatorBytes = KeyBytes(g, x);
    if (UsedArea(p.Page()) + separatorBytes > kMaxUsed + KeyBytes(p.Page(), k - 1)) {
        p->Widen();
        finalSplit = true;
    }

    // From here on nothing allocates until the pages agree again.
    uint8_t* lp = l.Page();
    uint8_t* rp = r.Page();
    ClearKeys(lp);
    AppendUnits(lp, g, 0, x);
    ClearKeys(rp);
    AppendUnits(rp, g, x + 1, n - x - 1);
    ResizeKey(p.Page(), k - 1, KeyIn(g, x), separatorBytes);
    if (inner) {
        const uint32_t formers[3] = {l.Index(), m.Index(), r.Index()};
        AdoptChildren(l.Index(), 0, x, formers, 3);
        AdoptChildren(r.Index(), 0, n - x - 1, formers, 3);
    }
    l->MarkChanged();
    r->MarkChanged();
    p->MarkChanged();
    DropPageDescr(m.Index());
    return true;
}

void VarSizeKey::TwoIntoOne(LinkRef& left, LinkRef& right, LinkRef& p, uint32_t s) {
    uint8_t* lp = left.Page();
    uint8_t* pp = p.Page();
    const uint32_t cl = Count(lp);
    AppendSeparator(lp, pp, s);
    AppendUnits(lp, right.Page(), 0, Count(right.Page()));
    left->MarkChanged();
    if (IsInner(lp)) {
        const uint32_t from = right.Index();
        AdoptChildren(left.Index(), cl + 1, Count(lp), &from, 1);
    }
    // The pointer removed with the separator must be the one to the page
    // that goes: swap the two, and their indexes.
    uint8_t* before = Region(pp) + Start(pp, s);
    uint8_t* after = Region(pp) + Slot(pp, s);
    uint8_t t[kChild];
    memcpy(t, before, kChild);
    memcpy(before, after, kChild);
    memcpy(after, t, kChild);
    left->indexInParent = s + 1;
    right->indexInParent = s;
    p->MarkChanged();
    DropPageDescr(right.Index());
    // A page widened for a predecessor may have taken its sibling in.
    if (left->wide) left->Narrow();
}

int VarSizeKey::Borrow(LinkRef* l, LinkRef& m, LinkRef* r, LinkRef& p, uint32_t k, bool& finalSplit) {
    // A sibling that cannot be merged with holds far more than one key; one
    // with a single key would be left empty itself.
    const bool fromLeft = l && Count(l->Page()) >= 2;
    if (!fromLeft && !(r && Count(r->Page()) >= 2)) return 0;
    LinkRef& sibling = fromLeft ? *l : *r;
    const uint32_t s = fromLeft ? k - 1 : k;  // the separator between them
    const uint32_t cs = Count(sibling.Page());
    const uint32_t from = fromLeft ? cs - 1 : 0;  // the sibling's key that goes up

    uint8_t up[kMaxUnit], down[kMaxUnit + kChild];
    const uint32_t upBytes = KeyBytes(sibling.Page(), from);
    memcpy(up, KeyIn(sibling.Page(), from), upBytes);
    const uint32_t downBytes = KeyBytes(p.Page(), s);
    if (UsedArea(p.Page()) + upBytes > kMaxUsed + downBytes) {
        p->Widen();
        finalSplit = true;
    }

    // From here on nothing allocates until the pages agree again.
    uint8_t* mp = m.Page();
    uint8_t* sp = sibling.Page();
    const bool inner = IsInner(mp);
    if (fromLeft) {
        // m: [the left page's last child][separator][m's child 0]
        uint32_t size = 0;
        if (inner) {
            memcpy(down, Region(sp) + Slot(sp, cs - 1), kChild);
            size = kChild;
        }
        memcpy(down + size, KeyIn(p.Page(), s), downBytes);
        InsertUnit(mp, 0, 0, down, size + downBytes);
        // The left page loses its last key with the child after it.
        RemoveUnit(sp, cs - 1, Start(sp, cs - 1) + Extra(sp));
    } else {
        // m: [m's child 0][separator][the right page's child 0]
        memcpy(down, KeyIn(p.Page(), s), downBytes);
        uint32_t size = downBytes;
        if (inner) {
            memcpy(down + size, Region(sp), kChild);
            size += kChild;
        }
        InsertUnit(mp, 0, Extra(mp), down, size);
        // The right page loses its first key with the child before it.
        RemoveUnit(sp, 0, 0);
    }
    ResizeKey(p.Page(), s, up, upBytes);
    if (inner) {
        const uint32_t formers[2] = {m.Index(), sibling.Index()};
        AdoptChildren(m.Index(), 0, 1, formers, 2);
        if (!fromLeft) AdoptChildren(sibling.Index(), 0, Count(sp), formers + 1, 1);
    }
    m->MarkChanged();
    sibling->MarkChanged();
    p->MarkChanged();
    return 1;
}
