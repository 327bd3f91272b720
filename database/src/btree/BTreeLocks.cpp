// Read and write locks of trees between processes, and lock sets.
//
// A reader holds one byte of its tree's region (the byte of its user slot),
// a writer the whole region; the write range covers the writer's own read
// byte, so a tree inside its write lock holds no read byte of its own.
#include "database/btree/BTreeLocks.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "core/Error.h"
#include "core/LockRetry.h"
#include "database/volume/DataBaseVolume.h"

namespace {

const char* PathOf(const BTree* tree) {
    const char* name = tree->Volume()->Name();
    return name ? name : "";
}

// "(path area attribute)" naming a tree in the lock errors.
void FormatTreeName(const BTree* tree, char* out, size_t size) {
    snprintf(out, size, "(%s %d %d)", PathOf(tree), int(tree->Area()), int(int16_t(tree->Attribute())));
}

}  // namespace

// --- Read lock ---

void BTree::LockRead() {
    // While the volume holds its permanent main-key read lock nobody else can
    // save a document, so the other trees need no byte of their own.
    const bool takeByte = !((volume->Flags() & kVolumeSharedReadHeld) && !IsMainKeyTree());
    if ((flags & kWriteLocked) || readDepth > 0) {
        // Inside the write lock the byte is taken when the write lock goes.
        if (readDepth == 0) readByte = takeByte ? 1 : 0;
        ++readDepth;
        return;
    }
    if (takeByte) {
        const uint32_t at = LockOffset(uint32_t(volume->UserSlot()));
        LockRetry retry;
        for (;;) {
            try {
                volume->LockRange(at, 1);
                break;
            } catch (const Error&) {
                if (retry.Wait()) {
                    char text[400];
                    FormatTreeName(this, text, sizeof text);
                    ThrowError(kErrReadLockRetry, 0, text);
                }
            }
        }
    }
    try {
        RefreshFromVolume();
    } catch (const Error&) {
        if (takeByte) {
            try {
                volume->UnlockRange(LockOffset(uint32_t(volume->UserSlot())), 1);
            } catch (const Error&) {
                // Cleanup on a path already failing: the first error goes on.
            }
        }
        throw;
    }
    readByte = takeByte ? 1 : 0;
    ++readDepth;
}

void BTree::UnlockRead() {
    if (readDepth <= 0) ThrowError(kErrInternal, attribute, volume->Name());
    if (--readDepth > 0 || (flags & kWriteLocked)) {
        if (readDepth == 0) readByte = 0;  // the write range covers it
        return;
    }
    if (!readByte) return;
    readByte = 0;
    volume->UnlockRange(LockOffset(uint32_t(volume->UserSlot())), 1);
}

// --- Write lock ---

void BTree::LockWrite() {
    if (volume->Flags() & kVolumeReadOnly) ThrowError(kErrNotModifiable, 0, volume->Name());
    if (flags & kWriteLocked) return;
    const uint32_t readAt = LockOffset(uint32_t(volume->UserSlot()));
    const bool dropByte = readDepth > 0 && readByte;
    if (dropByte) {
        try {
            volume->UnlockRange(readAt, 1);
        } catch (const Error&) {
            ThrowError(kErrInternal, attribute, volume->Name());
        }
    }
    try {
        volume->LockRange(LockOffset(0), kLockLength);
    } catch (const Error&) {
        // A reader keeps reading after a refused write lock: its byte comes back.
        if (dropByte) {
            try {
                volume->LockRange(readAt, 1);
            } catch (const Error&) {
                readByte = 0;
            }
        }
        throw;
    }
    try {
        RefreshFromVolume();
    } catch (const Error&) {
        // The tree's pages are read again on the next use; the write stands.
    }
    flags |= kWriteLocked;
}

void BTree::UnlockWrite() {
    if (!(flags & kWriteLocked)) return;
    // A failed flush leaves pages unwritten and the root perhaps at a page
    // that exists only here, so the entry is not written then; what failed
    // stays marked for the next write lock, and the failure is raised once
    // the range is free.
    bool written = true;
    Error failure(0);
    try {
        // Pages first, then the root entry that commits them; the blocks they
        // replaced are freed only after that (BTree.h has the whole order).
        Flush(nullptr);
        if (flags & kSaveRoot) {
            SaveRoot();
            flags &= ~uint32_t(kSaveRoot);
        }
    } catch (const Error& e) {
        written = false;
        failure = e;
    }
    if (written) {
        try {
            Committed();
        } catch (const Error&) {
            // The commit is written; a failure to note it makes the next reader look again.
        }
    }
    flags &= ~uint32_t(kWriteLocked);
    volume->UnlockRange(LockOffset(0), kLockLength);
    if (readDepth > 0 && readByte) {
        try {
            volume->LockRange(LockOffset(uint32_t(volume->UserSlot())), 1);
        } catch (const Error&) {
            readDepth = 0;
            readByte = 0;
            throw;
        }
    }
    if (!written) throw failure;
}

// --- BTreeReadLock ---

BTreeReadLock::~BTreeReadLock() {
    try {
        tree->UnlockRead();
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
}

// --- Locks ---

Locks::~Locks() { UnlockAll(); }

int Locks::Compare(const void* key, const LockPos& element) const {
    const BTree* a = static_cast<const BTree*>(key);
    const BTree* b = element.tree;
    if (a->Area() != b->Area()) return a->Area() < b->Area() ? -1 : 1;
    const int16_t attrA = int16_t(a->Attribute()), attrB = int16_t(b->Attribute());
    if (attrA != attrB) return attrA < attrB ? -1 : 1;
    if (int c = strcmp(PathOf(a), PathOf(b))) return c < 0 ? -1 : 1;
    if (a == b) return 0;
    return std::less<const BTree*>()(a, b) ? -1 : 1;
}

void Locks::Add(BTree* tree) { InsertSorted(tree, LockPos{tree, LockPos::kFree}); }

void Locks::BackOff() {
    for (LockPos& pos : *this) {
        if (pos.state != LockPos::kHeld) continue;
        try {
            pos.tree->UnlockWrite();
        } catch (const Error&) {
            // Releasing is best-effort: nothing is left to undo when it fails, and the rest still runs.
        }
        pos.state = LockPos::kFree;
    }
}

void Locks::LockAll() {
    LockRetry retry;
    for (;;) {
        BTree* refused = nullptr;
        try {
            for (LockPos& pos : *this) {
                if (pos.state == LockPos::kHeld) continue;
                refused = pos.tree;
                pos.tree->LockWrite();
                pos.state = LockPos::kHeld;
            }
            locked = 1;
            return;
        } catch (const Error& e) {
            BackOff();
            if (e.Code() == kErrNotModifiable) throw;
            if (retry.Wait()) {
                char text[400];
                FormatTreeName(refused, text, sizeof text);
                ThrowError(kErrWriteLockRetry, 0, text);
            }
        }
    }
}

void Locks::UnlockAll() {
    if (locked) BackOff();
    locked = 0;
    Free();
}

void Locks::ReleaseAt(uint32_t index) {
    LockPos& pos = At(index);
    if (locked && pos.state == LockPos::kHeld) pos.tree->UnlockWrite();
    pos.state = LockPos::kFree;
}

void Locks::Release(BTree* tree) {
    int32_t i = IndexOf(tree);
    if (i >= 0) ReleaseAt(uint32_t(i));
}
