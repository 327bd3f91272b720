// The embedded list's membership through the clipboard: the list block
// (u32 count, then the numbers ascending as u32) offered and rendered, and
// the result combined with another program's or list's block.
#include <cstring>

#include "core/Error.h"
#include "viewer/ScrObjList.h"
#include "viewer/ViewerClipboard.h"

namespace {

constexpr int kErrEmptyCombination = 1612;

}  // namespace

bool ParseListBlock(const uint8_t* bytes, size_t size, DocArray& out) {
    out.Clear();
    if (!bytes || size < 4) return false;
    uint32_t count = 0;
    memcpy(&count, bytes, 4);
    // The count comes from any program: it must fit the block.
    if (4 + 4 * uint64_t(count) > size) return false;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t n = 0;
        memcpy(&n, bytes + 4 + 4 * size_t(i), 4);
        if (i && n <= previous) {
            out.Clear();
            return false;
        }
        previous = n;
        out.Insert(n);
    }
    return true;
}

UINT ScrObjList::ClipboardFormat() { return ListFormats::FormatOfArea(Area()); }

std::vector<uint8_t> ScrObjList::ListBlock() {
    EnsureBuilt();
    std::vector<uint8_t> block(4);
    const uint32_t count = uint32_t(Documents().Count());
    memcpy(block.data(), &count, 4);
    block.reserve(4 + 4 * size_t(count));
    Documents().ForEach([&](uint32_t n) {
        uint8_t word[4];
        memcpy(word, &n, 4);
        block.insert(block.end(), word, word + 4);
    });
    return block;
}

int ScrObjList::OfferClipboard(ClipboardOpen& clipboard) {
    const UINT format = ClipboardFormat();
    if (!format) return 0;
    clipboard.DelayRender(format);
    return 1;
}

int ScrObjList::RenderClipboard(int format) {
    if (!format || UINT(format) != ClipboardFormat()) return 0;
    const std::vector<uint8_t> block = ListBlock();
    PutClipboardBlock(UINT(format), block.data(), block.size(), false);
    return 1;
}

void ScrObjList::CombineWith(const DocArray& other, int id) {
    EnsureBuilt();
    const DocArray& old = Documents();
    // Computed aside: a refused combination leaves everything as it was.
    DocArray result(old);
    switch (id) {
    case kCmdUnion: result.Union(other); break;
    case kCmdIntersect: result.Intersect(other); break;
    case kCmdDifference: result.Subtract(other); break;
    default: return;
    }
    if (result.Count() == 0) ThrowError(kErrEmptyCombination);
    // The edit sets follow: what left the result was either the user's
    // addition (forgotten) or is removed now; what came in was either
    // removed before (no longer) or is added now.
    DocArray gone(old), came(result);
    gone.Subtract(result);
    came.Subtract(old);
    gone.ForEach([&](uint32_t n) {
        if (added && added->Contains(n)) {
            added->Remove(n);
        } else {
            if (!removed) removed = std::make_unique<DocArray>();
            removed->Insert(n);
        }
    });
    came.ForEach([&](uint32_t n) {
        if (removed && removed->Contains(n)) {
            removed->Remove(n);
        } else {
            if (!added) added = std::make_unique<DocArray>();
            added->Insert(n);
        }
    });
    if (removed && removed->Count() == 0) removed.reset();
    if (added && added->Count() == 0) added.reset();
    Documents().Assign(result);
    lastCombination = id - 2768;
    currentLine = 0;
    SetModified(1);
    Refresh();
}

int ScrObjList::CombineWithBlock(const uint8_t* bytes, size_t size, int id) {
    DocArray other;
    if (!ParseListBlock(bytes, size, other)) return 0;
    CombineWith(other, id);
    return 1;
}

int ScrObjList::CombineWithClipboard(int id) {
    const UINT format = ClipboardFormat();
    if (!format) return 0;
    DocArray other;
    {
        ClipboardOpen clipboard;
        ClipboardData data(clipboard, format);
        if (!data.Bytes() || !ParseListBlock(data.Bytes(), data.Size(), other)) return 0;
    }
    CombineWith(other, id);
    return 1;
}

bool ScrObjList::ClipboardHoldsList() {
    const UINT format = ClipboardFormat();
    if (!format) return false;
    ClipboardOpen clipboard;
    ClipboardData data(clipboard, format);
    DocArray other;
    return data.Bytes() && ParseListBlock(data.Bytes(), data.Size(), other);
}
