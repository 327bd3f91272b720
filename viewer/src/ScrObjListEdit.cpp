// The embedded list's membership through the clipboard: the list block
// (u32 count, then the numbers ascending as u32) offered and rendered, and
// the result combined with another program's or list's block.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "gui/MessageDialog.h"
#include "gui/ShellServices.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjList.h"
#include "viewer/ViewerClipboard.h"

namespace {

constexpr int kErrEmptyCombination = 1612;

}  // namespace

// Accepts a block only if its numbers strictly ascend, so a duplicate is refused like a wrong
// order. The first number has no predecessor and may be 0. Bytes after the last number are
// tolerated, since a clipboard block can be larger than its contents. On failure out is left
// empty.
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
    // Reserving does not change the size, so the inserts below still append after the 4 count
    // bytes. Three documents give 4 + 12 = 16 bytes.
    block.reserve(4 + 4 * size_t(count));
    Documents().ForEach([&](uint32_t n) {
        uint8_t word[4];
        memcpy(word, &n, 4);
        block.insert(block.end(), word, word + 4);
    });
    return block;
}

int ScrObjList::RenderClipboard(int format) {
    // The zero test comes first because ClipboardFormat() may itself be 0, and two zeros would
    // otherwise count as a match.
    if (!format || UINT(format) != ClipboardFormat()) return 0;
    const std::vector<uint8_t> block = ListBlock();
    PutClipboardBlock(UINT(format), block.data(), block.size(), false);
    return 1;
}

void ScrObjList::CombineWith(const DocArray& other, int id) {
    EnsureBuilt();
    // This is a reference to the live set, so everything derived from the old membership must be
    // computed before the Assign below.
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
    // The edit sets against the base: the result before the user's edits.
    DocArray base(old);
    if (removed) base.Union(*removed);
    if (added) base.Subtract(*added);
    auto gone = std::make_unique<DocArray>(base), came = std::make_unique<DocArray>(result);
    gone->Subtract(result);
    came->Subtract(base);
    // An empty edit set is held as null, which is what the tests in StoreEdits and RemoveDocuments
    // go by.
    removed = gone->Count() ? std::move(gone) : nullptr;
    added = came->Count() ? std::move(came) : nullptr;
    Documents().Assign(result);
    lastCombination = id - 2768;
    currentLine = 0;
    SetModified(1);
    Refresh();
    if (!IsEditable() && (Options() & kOptEdit)) WriteBack();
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
        // The inner scope closes the clipboard before the combination, which may throw, refresh
        // the list or write to the database.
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
    // Uses the same parser as CombineWithClipboard, so a malformed block is not reported as a
    // list.
    return data.Bytes() && ParseListBlock(data.Bytes(), data.Size(), other);
}

// Lines are counted from 0 and to is included, so 2 to 4 is three lines. One line is described by
// its document's name in quotes, several by their number; an unknown area leaves the word empty.
std::string ScrObjList::RemovalText(int from, int to) {
    const int count = to - from + 1;
    char word[256] = "";
    DataBase* db = Database();
    DefFields* area = db && db->Structure() ? db->Structure()->FindByNumber(Area()) : nullptr;
    if (count == 1) {
        if (area) PluralForm(area->Name(), -1, word, sizeof word);
        std::string text = std::string(word) + " \"";
        const int keep = retry;
        retry = 1;
        try {
            Doc doc(db);
            doc.Read(SafeRequest(from));
            if (const char* name = doc.GetNameText(0)) text += name;
        } catch (const Error&) {
            // A document that cannot be read gives no name.
        }
        retry = keep;
        return text + "\"";
    }
    if (area) PluralForm(area->Name(), count, word, sizeof word);
    char text[300];
    snprintf(text, sizeof text, "%lu %s", static_cast<unsigned long>(count), word);
    return text;
}

bool ScrObjList::DeletingMode() {
    // Compared as a whole value, unlike the link kind, which is tested as a bit and needs a
    // containment link to count as deleting.
    if (Flags() == kKindDeleting) return true;
    if (!(Flags() & kKindLink)) return false;
    DataBase* db = Database();
    DefFields* area = db && db->Structure() ? db->Structure()->FindByNumber(Area()) : nullptr;
    DefNumField* link = area ? area->FindByNumber(LinkField()) : nullptr;
    return link && (link->flags & DefNumField::kContainment);
}

int ScrObjList::DeleteLines(int from, int to, int confirm) {
    if (IsEditable()) {
        RemoveLines(from, to);
        return 1;
    }
    if (!(Options() & kOptEdit)) return 0;
    const int n = Lines();
    // The inner max keeps the upper bound at 0 for an empty list, because std::clamp needs its
    // bounds in order. With 5 lines, 3 to 9 becomes 3 to 4.
    from = std::clamp(from, 0, std::max(0, n - 1));
    to = std::clamp(to, from, std::max(0, n - 1));
    if (n == 0) return 0;
    const bool deleting = DeletingMode();
    if (confirm) {
        const std::string text = RemovalText(from, to);
        if (!AskMessage(deleting ? kAskDelete : kAskRemove, 1, text.c_str())) return 0;
    }
    {
        ScrObjOwner* view = owner ? owner->UndoView() : nullptr;
        // No undo records are taken for this removal, as the edits are written to the database
        // right after it. The suspension ends with the block, before the writing starts.
        UndoSuspend suspend(view);
        RemoveLines(from, to);
    }
    if (deleting) StoreEdits();
    else WriteBack();
    return 0;
}

int ScrObjList::DeleteSelectedPart(int from, int to) {
    const int n = Lines();
    if (n == 0) return 0;
    // Turns positions counted from 1 into lines counted from 0; an end of 0 or less means the last
    // line. With 10 lines, 3 to 5 becomes 2 to 4, and 0 to 0 becomes 0 to 9.
    return DeleteLines(std::max(1, from) - 1, std::min(n, to <= 0 ? n : to) - 1, 1);
}

