// Global memory blocks: the handles the clipboard and dialog templates pass
// around. A block is fixed (the handle is the address of its bytes) or
// moveable (an opaque handle, GlobalLock gives the bytes); in this process
// nothing ever moves, so a locked pointer stays valid until the block is
// freed or reallocated.
//
// Failures answer null/0 and set the last error: 6 an unknown handle, 8 no
// memory, 87 a bad flag.
#pragma once

#include <cstddef>

#include "platform/types.h"

typedef HANDLE HGLOBAL;  // as in resources.h
typedef size_t SIZE_T;

enum : UINT {
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_NOCOMPACT = 0x0010,
    GMEM_NODISCARD = 0x0020,
    GMEM_ZEROINIT = 0x0040,
    GMEM_MODIFY = 0x0080,
    GMEM_DISCARDABLE = 0x0100,
    GMEM_NOT_BANKED = 0x1000,
    GMEM_SHARE = 0x2000,
    GMEM_DDESHARE = 0x2000,
    GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
    GPTR = GMEM_FIXED | GMEM_ZEROINIT,
};

// A block of bytes (zeroed with GMEM_ZEROINIT). A block of 0 bytes is
// allowed; GlobalLock still answers a pointer to it.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Counts a lock of a moveable block; answers its bytes.
void* GlobalLock(HGLOBAL block);
// Answers TRUE while the block is still locked, FALSE with error 0 when the
// last lock went (or the block is fixed).
BOOL GlobalUnlock(HGLOBAL block);
// Bytes asked for at allocation, 0 for an unknown handle.
SIZE_T GlobalSize(HGLOBAL block);
// Null on success, the handle itself when it is unknown. A block is freed
// even while locked, as the program never relies on otherwise.
HGLOBAL GlobalFree(HGLOBAL block);

namespace platform {
// Blocks alive now (tests check that owners free what they take).
size_t GlobalBlockCount();
}  // namespace platform
