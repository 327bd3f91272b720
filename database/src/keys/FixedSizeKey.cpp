// Fixed-size keys: the page layout, insertion with splits, deletion with
// redistribution and merges.
#include "database/keys/FixedSizeKey.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <optional>

#include "core/Error.h"
#include "database/volume/DataBaseVolume.h"

using namespace btree_format;

namespace {

// A key buffer on the stack for the usual sizes.
class KeyBuffer {
public:
    explicit KeyBuffer(uint32_t size) : bytes(size <= sizeof small ? small : (large.reset(new uint8_t[size]), large.get())) {}
    uint8_t* Data() { return bytes; }

private:
    uint8_t small[64];
    std::unique_ptr<uint8_t[]> large;
    uint8_t* bytes;
};

}  // namespace

FixedSizeKey::FixedSizeKey(DataBaseVolume* v, uint16_t attr, uint16_t ar, uint32_t ks)
    : BTree(v, attr, ar), keySize(ks) {
    // Three entries of an inner page must fit, or a split has nothing to keep.
    assert(ks > 0 && 4 + 3 * (ks + 4) <= kMaxUsed);
}

FixedSizeKey::~FixedSizeKey() { CloseQuietly(); }

uint32_t FixedSizeKey::KeyOffset(uint32_t index, const uint8_t* page) {
    if (int32_t(index) > KeyCount(page)) ThrowError(kErrInternal, int32_t(index), volume->Name());
    return IsInner(page) ? 4 + (keySize + 4) * index : keySize * index;
}

int FixedSizeKey::CompareAt(const uint8_t* page, uint32_t index, const void* key, int mode) {
    return CompareKeys(page + kKeyArea + KeyOffset(index, page), key, mode);
}

void FixedSizeKey::CopyKey(void* key, const uint8_t* page) {
    memcpy(key, page + kKeyArea + KeyOffset(uint32_t(currentIndex), page), keySize);
}

uint32_t FixedSizeKey::CurrentDocument(const uint8_t* page) {
    return SplitKey(page + kKeyArea + KeyOffset(uint32_t(currentIndex), page), nullptr);
}

// --- Insert ---

int FixedSizeKey::InsertInPage(const void* key, uint32_t childDescr) {
    LinkRef pin(*cache, currentPage);
    pin->MarkChanged();
    uint8_t* page = pin.Page();
    const int32_t n = KeyCount(page) + 1;
    const uint32_t end = Used(page, n);
    int over = 0;
    if (end > kMaxUsed) {
        pin->Widen();
        page = pin.Page();
        over = 1;
    }
    const bool inner = IsInner(page);
    const uint32_t at = KeyOffset(uint32_t(currentIndex), page);
    const uint32_t e = Entry(page);
    // In an inner page the entry is the child before the key, then the key.
    const uint32_t from = inner ? at - 4 : at;
    memmove(page + kKeyArea + from + e, page + kKeyArea + from, end - e - from);
    SetKeyCount(page, n);
    memcpy(page + kKeyArea + at, key, keySize);
    if (inner) {
        Link* child = cache->EntryOf(childDescr);
        Put32(page + kKeyArea + at - 4, child->block);
        const uint32_t self = currentPage;
        AdoptChildren(currentPage, uint32_t(currentIndex) + 1, uint32_t(n), &self, 1);
        child->parent = currentPage;
        child->indexInParent = uint32_t(currentIndex);
    }
    return over;
}

uint32_t FixedSizeKey::SplitPage(void* separator) {
    const uint32_t o = currentPage;
    const int32_t m = currentIndex;
    LinkRef po(*cache, o);
    const uint32_t nd = NewPageDescr();
    LinkRef pn(*cache, nd);
    po->MarkChanged();
    pn->MarkChanged();
    uint8_t* op = po.Page();
    uint8_t* np = pn.Page();
    np[kOffInner] = op[kOffInner];
    if (po->Inner()) pn->flags |= Link::kInner;

    const int32_t n = KeyCount(op);
    const int32_t right = n - m - 1;
    const uint32_t from = KeyOffset(uint32_t(m), op) + keySize;
    SetKeyCount(np, right);
    memcpy(np + kKeyArea, op + kKeyArea + from, KeyOffset(uint32_t(right), np));
    memcpy(separator, op + kKeyArea + KeyOffset(uint32_t(m), op), keySize);
    SetKeyCount(op, m);
    const uint32_t keep = KeyOffset(uint32_t(m), op);
    memset(op + kKeyArea + keep, 0, kKeyAreaSize - keep);
    if (po->Inner()) AdoptChildren(nd, 0, uint32_t(right), &o, 1);
    po->Narrow();

    if (po->parent) {
        const uint32_t p = po->parent;
        const uint32_t j = po->indexInParent;
        LinkRef pp(*cache, p);
        pp->MarkChanged();
        Put32(ChildSlot(pp.Page(), j), pn->block);
        pn->parent = p;
        pn->indexInParent = j;
        currentPage = p;
        currentIndex = int32_t(j);
    } else {
        const uint32_t r = NewPageDescr();
        LinkRef pr(*cache, r);
        root = pr->block;
        pr->MarkChanged();
        uint8_t* rp = pr.Page();
        rp[kOffInner] = 1;
        pr->flags |= Link::kInner;
        SetKeyCount(rp, 0);
        Put32(rp + kKeyArea, pn->block);
        pn->parent = r;
        pn->indexInParent = 0;
        currentPage = r;
        currentIndex = 0;
    }
    return o;
}

void FixedSizeKey::Insert(const void* key) {
    RequireWriteLock();
    BTreeUse use(this);
    ++positionCounter;
    if (Search(key, 0)) {
        LinkRef pin(*cache, currentPage);
        pin->MarkChanged();
        memcpy(KeyAt(pin.Page(), uint32_t(currentIndex)), key, keySize);
        return;
    }
    KeyBuffer separator(keySize);
    memcpy(separator.Data(), key, keySize);
    uint32_t child = 0;
    for (;;) {
        if (!currentPage) {
            currentPage = NewPageDescr();
            root = cache->EntryOf(currentPage)->block;
            currentIndex = 0;
        }
        {
            // The left half of a split is no longer the current page and must
            // not leave the cache before the parent points at it again.
            std::optional<LinkRef> keepChild;
            if (child) keepChild.emplace(*cache, child);
            if (!InsertInPage(separator.Data(), child)) break;
        }
        LinkRef pin(*cache, currentPage);
        currentIndex = KeyCount(pin.Page()) / 2;
        child = SplitPage(separator.Data());
    }
}

// --- Delete ---

void FixedSizeKey::RemoveFromPage() {
    LinkRef pin(*cache, currentPage);
    pin->MarkChanged();
    uint8_t* page = pin.Page();
    const int32_t n = KeyCount(page);
    const uint32_t at = KeyOffset(uint32_t(currentIndex), page);
    const uint32_t used = Used(page, n);
    const uint32_t e = Entry(page);
    // In an inner page the child before the key goes with it; the rest of
    // the area, the last child included, closes up.
    const uint32_t from = IsInner(page) ? at - 4 : at;
    memmove(page + kKeyArea + from, page + kKeyArea + from + e, used - from - e);
    memset(page + kKeyArea + used - e, 0, e);
    SetKeyCount(page, n - 1);
    if (IsInner(page)) {
        const uint32_t self = currentPage;
        AdoptChildren(currentPage, uint32_t(currentIndex), uint32_t(n - 1), &self, 1);
    }
}

void FixedSizeKey::Delete(const void* key) {
    RequireWriteLock();
    BTreeUse use(this);
    // A tree read from a file may hold an empty leaf where the predecessor is
    // looked for; it is merged away or given a key first, and the key is
    // searched again.
    for (int attempt = 0;; ++attempt) {
        if (!Search(key, 0)) ThrowError(kErrRecordNotFound, attribute);
        if (attempt == 0) ++positionCounter;
        const uint32_t found = currentPage;
        LinkRef inner(*cache, found);
        if (!IsInner(inner.Page())) break;
        const int32_t i = currentIndex;
        currentPage = RootDescr();
        for (const uint8_t* page = PageOf(currentPage); IsInner(page); page = PageOf(currentPage)) {
            currentIndex = KeyCount(page);
            currentPage = RootDescr();
        }
        LinkRef leaf(*cache, currentPage);
        const int32_t n = KeyCount(leaf.Page());
        if (n == 0) {
            if (attempt > 64 || !Rebalance()) ThrowError(kErrInternal, attribute, volume->Name());
            continue;
        }
        currentIndex = n - 1;
        inner->MarkChanged();
        memcpy(KeyAt(inner.Page(), uint32_t(i)), KeyAt(leaf.Page(), uint32_t(currentIndex)), keySize);
        break;
    }
    RemoveFromPage();
    Rebalance();
}

int FixedSizeKey::Rebalance() {
    int changed = 0;
    for (;;) {
        const uint32_t m = currentPage;
        LinkRef pm(*cache, m);
        const int32_t cm = KeyCount(pm.Page());
        const uint32_t u = Used(pm.Page(), cm);
        const uint32_t p = pm->parent;

        if (!p) {
            if (cm > 0) return changed;
            DropEmptyRoot();
            return 1;
        }

        const int32_t k = int32_t(pm->indexInParent);
        currentPage = p;
        LinkRef pp(*cache, p);
        if (!IsInner(pp.Page())) ThrowError(kErrHashCorrupted, attribute);
        const int32_t cp = KeyCount(pp.Page());
        std::optional<LinkRef> pl, pr;
        PinSiblings(uint32_t(k), uint32_t(cp), pl, pr);
        const uint32_t uL = pl ? Used(pl->Page(), KeyCount(pl->Page())) : 0;
        const uint32_t uR = pr ? Used(pr->Page(), KeyCount(pr->Page())) : 0;

        if (pl && pr) {
            // In inner pages each half has a child 0 of its own: when the
            // gathered keys reach the limit, the larger half would pass the
            // 4082 bytes a stored page keeps, so that case counts as not
            // fitting either.
            const int32_t total = KeyCount(pl->Page()) + cm + KeyCount(pr->Page()) + 2;
            if (uL + u + uR + 2 * keySize <= kMaxUsedTwoPages && Used(pm.Page(), total / 2) <= kMaxUsed) {
                ThreeIntoTwo(**pl, *pm, **pr, *pp, k);
                currentPage = p;
                currentIndex = k;
                RemoveFromPage();
                changed = 1;
                continue;
            }
        } else if (pl || pr) {
            Link& left = pl ? **pl : *pm;
            Link& right = pl ? *pm : **pr;
            const uint32_t uLeft = pl ? uL : u, uRight = pl ? u : uR;
            const int32_t s = pl ? k - 1 : k;
            if (uLeft + uRight + keySize <= kMaxUsed) {
                TwoIntoOne(left, right, *pp, s);
                currentPage = p;
                currentIndex = s;
                RemoveFromPage();
                changed = 1;
                continue;
            }
        }
        // Nothing fits. A page that no key is left in takes one from a
        // sibling, so that every page but the root keeps a key: a scan
        // never meets an empty leaf, and every page but the root has a
        // sibling to merge with later.
        if (cm == 0 && (pl || pr)) changed |= Borrow(pl ? &**pl : nullptr, *pm, pr ? &**pr : nullptr, *pp, k);
        return changed;
    }
}

void FixedSizeKey::ThreeIntoTwo(Link& l, Link& m, Link& r, Link& p, int32_t k) {
    l.Widen();
    uint8_t* lp = l.LoadPage();
    uint8_t* mp = m.LoadPage();
    uint8_t* rp = r.LoadPage();
    uint8_t* pp = p.LoadPage();
    const int32_t cL = KeyCount(lp), cM = KeyCount(mp), cR = KeyCount(rp);
    const uint32_t uM = Used(mp, cM), uR = Used(rp, cR);
    uint32_t at = Used(lp, cL);
    memcpy(lp + kKeyArea + at, KeyAt(pp, uint32_t(k - 1)), keySize);
    at += keySize;
    memcpy(lp + kKeyArea + at, mp + kKeyArea, uM);
    at += uM;
    memcpy(lp + kKeyArea + at, KeyAt(pp, uint32_t(k)), keySize);
    at += keySize;
    memcpy(lp + kKeyArea + at, rp + kKeyArea, uR);
    const int32_t total = cL + cM + cR + 2;
    SetKeyCount(lp, total);

    // Cut at the middle: the left page keeps x keys, key x goes up in place
    // of separator k - 1, the right page takes the rest.
    const int32_t x = (total - 1) / 2;
    const int32_t right = total - x - 1;
    const uint32_t from = KeyOffset(uint32_t(x), lp) + keySize;
    SetKeyCount(rp, right);
    const uint32_t rightUsed = KeyOffset(uint32_t(right), rp);
    memcpy(rp + kKeyArea, lp + kKeyArea + from, rightUsed);
    memset(rp + kKeyArea + rightUsed, 0, kKeyAreaSize - rightUsed);
    memcpy(KeyAt(pp, uint32_t(k - 1)), KeyAt(lp, uint32_t(x)), keySize);
    SetKeyCount(lp, x);
    const uint32_t leftUsed = KeyOffset(uint32_t(x), lp);
    memset(lp + kKeyArea + leftUsed, 0, kKeyAreaSize - leftUsed);

    // Children find their new places before anything can allocate (and
    // evict a child that would patch the wrong page).
    if (IsInner(lp)) {
        const uint32_t formers[3] = {l.self, m.self, r.self};
        AdoptChildren(l.self, 0, uint32_t(x), formers, 3);
        AdoptChildren(r.self, 0, uint32_t(right), formers, 3);
    }
    l.MarkChanged();
    r.MarkChanged();
    p.MarkChanged();
    l.Narrow();
    DropPageDescr(m.self);
}

void FixedSizeKey::TwoIntoOne(Link& left, Link& right, Link& p, int32_t s) {
    uint8_t* lp = left.LoadPage();
    uint8_t* rp = right.LoadPage();
    uint8_t* pp = p.LoadPage();
    const int32_t cl = KeyCount(lp), cr = KeyCount(rp);
    uint32_t at = Used(lp, cl);
    memcpy(lp + kKeyArea + at, KeyAt(pp, uint32_t(s)), keySize);
    at += keySize;
    memcpy(lp + kKeyArea + at, rp + kKeyArea, Used(rp, cr));
    const int32_t n = cl + 1 + cr;
    SetKeyCount(lp, n);
    left.MarkChanged();
    if (IsInner(lp)) AdoptChildren(left.self, uint32_t(cl + 1), uint32_t(n), &right.self, 1);
    // The pointer removed with the separator must be the one to the page
    // that goes: swap the two, and their indexes.
    uint8_t* before = ChildSlot(pp, uint32_t(s));
    uint8_t* after = ChildSlot(pp, uint32_t(s + 1));
    uint8_t t[4];
    memcpy(t, before, 4);
    memcpy(before, after, 4);
    memcpy(after, t, 4);
    left.indexInParent = uint32_t(s + 1);
    right.indexInParent = uint32_t(s);
    p.MarkChanged();
    DropPageDescr(right.self);
}

int FixedSizeKey::Borrow(Link* l, Link& m, Link* r, Link& p, int32_t k) {
    uint8_t* mp = m.LoadPage();
    uint8_t* pp = p.LoadPage();
    const bool inner = IsInner(mp);
    if (l && KeyCount(l->LoadPage()) > 0) {
        // The separator comes down as m's first key; l's last key goes up.
        uint8_t* lp = l->LoadPage();
        const int32_t cl = KeyCount(lp);
        if (inner) {
            // m: [l's last child][separator][m's child 0]
            memmove(mp + kKeyArea + 4 + keySize, mp + kKeyArea, 4);
            memcpy(mp + kKeyArea, ChildSlot(lp, uint32_t(cl)), 4);
        }
        SetKeyCount(mp, 1);
        memcpy(KeyAt(mp, 0), KeyAt(pp, uint32_t(k - 1)), keySize);
        memcpy(KeyAt(pp, uint32_t(k - 1)), KeyAt(lp, uint32_t(cl - 1)), keySize);
        SetKeyCount(lp, cl - 1);
        const uint32_t leftUsed = KeyOffset(uint32_t(cl - 1), lp);
        memset(lp + kKeyArea + leftUsed, 0, kKeyAreaSize - leftUsed);
        if (inner) {
            const uint32_t formers[2] = {m.self, l->self};
            AdoptChildren(m.self, 0, 1, formers, 2);
        }
        l->MarkChanged();
    } else if (r && KeyCount(r->LoadPage()) > 0) {
        // The separator comes down as m's last key; r's first key goes up.
        uint8_t* rp = r->LoadPage();
        const int32_t cr = KeyCount(rp);
        SetKeyCount(mp, 1);
        memcpy(KeyAt(mp, 0), KeyAt(pp, uint32_t(k)), keySize);
        if (inner) memcpy(ChildSlot(mp, 1), rp + kKeyArea, 4);
        memcpy(KeyAt(pp, uint32_t(k)), KeyAt(rp, 0), keySize);
        // r loses its first key with the child before it.
        const uint32_t used = Used(rp, cr), e = Entry(rp);
        memmove(rp + kKeyArea, rp + kKeyArea + e, used - e);
        memset(rp + kKeyArea + used - e, 0, e);
        SetKeyCount(rp, cr - 1);
        if (inner) {
            const uint32_t formers[2] = {m.self, r->self};
            AdoptChildren(m.self, 0, 1, formers, 2);
            AdoptChildren(r->self, 0, uint32_t(cr - 1), &r->self, 1);
        }
        r->MarkChanged();
    } else {
        return 0;
    }
    m.MarkChanged();
    p.MarkChanged();
    return 1;
}
