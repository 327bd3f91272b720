// The tree's side of the page cache: finding, making, storing and dropping
// the descriptors of its pages.
#include <cassert>

#include "core/Error.h"
#include "database/btree/BTree.h"
#include "database/volume/DataBaseVolume.h"

using namespace btree_format;

namespace {

// Numbers of pages not yet written; shared by every tree of the process so
// that two trees never hash a new page under the same number.
uint32_t gNextProvisional = kProvisional;

}  // namespace

uint32_t BTree::CachedChild(uint32_t parentDescr, uint32_t block) {
    for (uint32_t d = cache->FindBlock(block); d; d = cache->FindBlock(block, d)) {
        Link* e = cache->EntryOf(d);
        if (e->tree == this && !e->Dropped() && e->parent == parentDescr) return d;
    }
    return 0;
}

uint32_t BTree::RootDescr() {
    assert(users > 0);
    uint32_t block;
    if (!currentPage) {
        block = root;
        if (!block) return 0;
    } else {
        LinkRef current(*cache, currentPage);
        uint8_t* page = current.Page();
        if (!IsInner(page) || currentIndex < 0 || currentIndex > KeyCount(page))
            ThrowError(kErrInternal, currentIndex, volume->Name());
        block = ChildAt(page, uint32_t(currentIndex));
        if (block == 0) Damaged(kDetailChildZero);
    }
    const uint32_t wantIndex = currentPage ? uint32_t(currentIndex) : 0;

    for (uint32_t d = cache->FindBlock(block); d; d = cache->FindBlock(block, d)) {
        Link* e = cache->EntryOf(d);
        if (e->Dropped()) continue;
        if (e->tree == this) {
            // A page reached by another path than the one it remembers: the
            // page's parent and the cache disagree.
            if (e->parent != currentPage || e->indexInParent != wantIndex) ThrowError(kErrHashCorrupted, attribute);
            e->LoadPage();
            return d;
        }
        // A page cached for another tree whose block this tree now uses: the
        // other tree's pages are stale.
        if (!e->tree->RefreshFromVolume()) ThrowError(kErrHashCorrupted, attribute);
        break;
    }

    uint32_t d = cache->NewEntry() + 1;
    Link* e = cache->EntryOf(d);
    e->tree = this;
    e->self = d;
    e->block = block;
    e->parent = currentPage;
    e->indexInParent = wantIndex;
    cache->Hash(d, block);
    try {
        e->LoadPage();
    } catch (...) {
        // A descriptor must not outlive a failed read: nothing would free it.
        try {
            cache->Remove(d);
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    if (currentPage) {
        LinkRef keepRecent(*cache, currentPage);
    }
    return d;
}

uint32_t BTree::NewPageDescr() {
    uint32_t p = gNextProvisional;
    gNextProvisional = gNextProvisional == 0xFFFFFFFF ? kProvisional : gNextProvisional + 1;
    uint32_t d = cache->FindBlock(p);
    if (!d) {
        d = cache->NewEntry() + 1;
        cache->Hash(d, p);
    }
    Link* e = cache->EntryOf(d);
    e->tree = this;
    e->self = d;
    e->block = p;
    e->flags = 0;
    e->parent = 0;
    e->indexInParent = 0;
    uint8_t* page;
    try {
        page = e->LoadPage();
    } catch (...) {
        try {
            cache->Remove(d);
        } catch (const Error&) {
            // Cleanup on a path already failing: the first error goes on.
        }
        throw;
    }
    Put16(page + kOffAttribute, attribute);
    Put16(page + kOffArea, area);
    page[kOffInner] = 0;
    SetKeyCount(page, 0);
    return d;
}

void BTree::StorePage(uint32_t d, uint8_t* recordBuffer, uint8_t* work) {
    Link* e = cache->EntryOf(d);
    uint8_t* page = e->InMemory() ? e->Address() : e->LoadPage();
    const uint32_t old = e->block;
    storingPages = true;
    uint32_t now;
    try {
        now = WritePage(page, old, recordBuffer, work, 0, false, &e->recordLength);
    } catch (...) {
        storingPages = false;
        throw;
    }
    storingPages = false;
    if (now != old) {
        if (old == root) root = now;
        e->block = now;
        cache->Unhash(d);
        cache->Hash(d, now);
        if (e->parent) {
            LinkRef parent(*cache, e->parent, LinkRef::Load::kYes);
            uint8_t* pp = parent->Address();
            parent->MarkChanged();
            uint8_t* slot = ChildSlot(pp, e->indexInParent);
            if (Get32(slot) != old) ThrowError(kErrInternal, int32_t(old), volume->Name());
            Put32(slot, now);
        }
    }
    if (e->Changed()) {
        e->flags &= ~uint32_t(Link::kChanged);
        --dirtyPages;
    }
}

void BTree::DropPageDescr(uint32_t d) {
    LinkRef page(*cache, d);
    if (!(page->block & kProvisional)) ReleasePage(page->block, page->recordLength);
    // A page gone from the tree is a change the root entry must commit
    // before its block is freed.
    flags |= kSaveRoot;
    page->Drop();
}

void BTree::DropEmptyRoot() {
    const uint32_t m = currentPage;
    std::optional<LinkRef> child;
    if (cache->EntryOf(m)->Inner()) {
        currentIndex = 0;
        child.emplace(*cache, RootDescr());
    }
    currentPage = 0;
    currentIndex = 0;
    DropPageDescr(m);
    if (child) {
        (*child)->parent = 0;
        (*child)->indexInParent = 0;
        root = (*child)->block;
    } else {
        root = 0;
    }
}

void BTree::PinSiblings(uint32_t k, uint32_t count, std::optional<LinkRef>& left, std::optional<LinkRef>& right) {
    if (k >= 1) {
        currentIndex = int32_t(k - 1);
        left.emplace(*cache, RootDescr());
    }
    if (k < count) {
        currentIndex = int32_t(k + 1);
        right.emplace(*cache, RootDescr());
    }
    currentIndex = int32_t(k);
}

void BTree::FreeSubtree(uint32_t d) {
    LinkRef page(*cache, d);
    if (page->Inner() && page->InMemory()) {
        int32_t n = KeyCount(page->Address());
        for (int32_t i = 0; i <= n; ++i) {
            uint32_t c;
            try {
                c = page->ChildPage(uint32_t(i));
            } catch (const Error&) {
                // A damaged page names no more children; whatever stays
                // cached is dropped with the tree's other descriptors.
                break;
            }
            if (c) FreeSubtree(c);
        }
    }
    if (currentPage == d) currentPage = 0;
    page->Drop();
}

void BTree::Clear() {
    ++generation;
    currentPage = 0;
    if (!root) return;
    uint32_t d = CachedChild(0, root);
    if (!d) return;
    FreeSubtree(d);
    root = 0;
    changeCount = kUnknownCount;
}

void BTree::DropAllDescriptors() {
    // Whatever the walk from the root did not reach (a page whose read
    // failed half-way) must not keep a pointer to this tree.
    for (uint32_t p = cache->DirectoryPages(); p-- > 0;) {
        if (p >= cache->DirectoryPages()) continue;
        for (uint32_t s = cache->HandedOut(p); s-- > 0;) {
            if (p >= cache->DirectoryPages()) break;
            uint32_t index = p * LinkHash::kPerDirectoryPage + s;
            Link* e = cache->EntryAt(index);
            if (e->tree != this) continue;
            if (e->poolPage) BufferHash::Free(e->poolPage, e->wide);
            e->poolPage = 0;
            e->Unlink();
            cache->Remove(index + 1);
        }
    }
}

void BTree::AdoptChildren(uint32_t d, uint32_t first, uint32_t last, const uint32_t* formerParents, int count) {
    uint8_t* page = PageOf(d);
    for (uint32_t i = first; i <= last; ++i) {
        uint32_t block = ChildAt(page, i);
        for (int k = 0; k < count; ++k) {
            if (!formerParents[k]) continue;
            uint32_t c = CachedChild(formerParents[k], block);
            if (c) {
                Link* e = cache->EntryOf(c);
                e->parent = d;
                e->indexInParent = i;
                break;
            }
        }
    }
}
