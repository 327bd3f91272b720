// Hyperlinks and bookmarks on what is selected in the cells (2610, 2920)
// and "Put in folder" (2616) for a list inside the table. The bookmark and
// hyperlink dialogs belong to the document windows: they reach the table
// through the viewer's bookmark hooks, and without them the commands stay
// disabled.
#include <algorithm>

#include "core/Error.h"
#include "database/documents/Doc.h"
#include "screentables/ScrObjTable.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"
#include "gui/CommandIds.h"

namespace table_bookmarks {

constexpr int kCmdInsertHyperlink = cmd::kInsertHyperlink, kCmdPutInFolder = cmd::kPutInFolder, kCmdSetBookmark = cmd::kSetBookmark;

// The command found nothing it can work on: a quiet end the window loop
// swallows.
[[noreturn]] void Signal() { throw ErrCancel(); }

// Gives 0 when the viewer shows something that is not a Doc, or when viewKind is 3. LinkCommand
// reads that 0 as nothing to link to and stops before setBookmark.
uint32_t ShownDocument(Viewer& viewer) {
    auto* doc = dynamic_cast<Doc*>(viewer.Document());
    return doc && viewer.viewKind != 3 ? doc->Number() : 0;
}

// The document of a list's current line; 0 for a bookmarks list or a line
// without one. Errors: a line outside the list.
uint32_t CurrentLineDocument(ScrObjList& list) {
    const int line = list.CurrentLink() - 1;
    if (line < 0 || line >= list.ListLineCount()) ThrowError(kErrInternal, line);
    const uint32_t document = list.SafeRequest(line);
    return list.Area() == ScrObjList::kAreaBookmarks ? 0 : document;
}

}  // namespace table_bookmarks

// With state given this is only a question: bit 1 is set if the command could run, and no hook is
// called. With state null it acts. A caret and a selection are both reduced to one range of
// objects and offsets, unless a list line or a picture takes the command first.
int ScrObjTable::LinkCommand(int id, int* state) {
    Viewer* viewer = InViewer();
    const BookmarkHooks& hooks = TheBookmarkHooks();
    if (!viewer || !hooks.setBookmark) return 0;
    if (id == table_bookmarks::kCmdInsertHyperlink && !EditMode()) return 1;
    // notes goes both to LinkTargetInRange and to setBookmark, so the search for an existing link
    // and the change use the same setting.
    const bool act = !state, notes = id == table_bookmarks::kCmdSetBookmark;
    auto enable = [&] {
        if (state) *state |= 1;
        return 1;
    };
    EnsureLayout(false);
    // The range over the cell objects.
    int startObject = 0, startOffset = kEndPosition, endObject = 0, endOffset = kEndPosition;
    if (SelectionIsEmpty()) {
        const int at = ScrObjOwner::current;
        ScreenObj* o = ObjectAt(at);
        // A question never fails: what the command would refuse is only
        // not enabled.
        if (!o) return state ? 1 : (table_bookmarks::Signal(), 0);
        if (auto* list = dynamic_cast<ScrObjList*>(o)) {
            uint32_t document = 0;
            // A current line outside the list throws. A question turns that into a disabled
            // command, an action into the quiet cancel.
            try {
                document = table_bookmarks::CurrentLineDocument(*list);
            } catch (const Error&) {
                if (state) return 1;
                table_bookmarks::Signal();
            }
            if (!document) return state ? 1 : (table_bookmarks::Signal(), 0);
            if (state) return hooks.editBookmark ? enable() : 1;
            if (hooks.editBookmark) hooks.editBookmark(*viewer, document);
            if (id == table_bookmarks::kCmdInsertHyperlink) SetModified(1);
            return 1;
        }
        if (dynamic_cast<ScrObjPict*>(o) && id == table_bookmarks::kCmdInsertHyperlink) {
            if (state) return hooks.setPictureHyperlink ? enable() : 1;
            if (hooks.setPictureHyperlink) hooks.setPictureHyperlink(*viewer, *o);
            SetModified(1);
            return 1;
        }
        // An object that is not text counts as caret 0, so the one test below refuses both cases.
        auto* text = dynamic_cast<ScrObjText*>(o);
        const int caret = text ? text->CaretPosition() : 0;
        if (caret <= 0) return state ? 1 : (table_bookmarks::Signal(), 0);
        // A caret becomes an empty range: offset 7 in object 3 gives 3/7 to 3/7, and the loop
        // below visits that object once.
        startObject = endObject = at;
        startOffset = endOffset = caret;
        // Only an action drops the current object; a question must leave it alone. The range keeps
        // its own copy of the index.
        if (act) SetCurrent(-1);
    } else {
        UpdateCellSelection();
        SelectionEl* r = selection.Mode() == TableSelection::kText ? selection.Ranges().Current() : nullptr;
        if (!r || IsOpen(*r)) return state ? 1 : 0;
        // Work on a copy, so that swapping the ends leaves the selection's own range as it was.
        SelectionEl e = *r;
        // The loop below counts upwards and needs the ends in order: a range from 5/3 back to 2/9
        // becomes 2/9 to 5/3.
        if (ComparePlaces(e.startObject, e.startOffset, e.endObject, e.endOffset) > 0) {
            std::swap(e.startObject, e.endObject);
            std::swap(e.startOffset, e.endOffset);
        }
        startObject = e.startObject, startOffset = int(e.startOffset);
        endObject = e.endObject, endOffset = int(e.endOffset);
        // A caret in a list: its current line.
        auto* list = dynamic_cast<ScrObjList*>(ObjectAt(startObject));
        if (list && startObject == endObject && startOffset == endOffset && startOffset != kEndPosition) {
            uint32_t document = 0;
            try {
                document = table_bookmarks::CurrentLineDocument(*list);
            } catch (const Error&) {
                return 1;
            }
            if (state) return document && hooks.editBookmark ? enable() : 1;
            if (document && hooks.editBookmark) hooks.editBookmark(*viewer, document);
            if (id == table_bookmarks::kCmdInsertHyperlink) SetModified(1);
            return 1;
        }
    }
    // The one link the range already holds.
    int target = 0;
    // The range may end past the last object: with 4 objects and endObject 6, the walk stops at 3.
    const int last = std::min(endObject, int(Count()) - 1);
    for (int i = startObject; i <= last; i++) {
        ScreenObj* o = ObjectAt(i);
        auto* text = dynamic_cast<ScrObjText*>(o);
        // The first object that is not text ends the walk. For the hyperlink command a picture
        // takes the link itself, and setBookmark is not reached.
        if (!text) {
            if (id != table_bookmarks::kCmdInsertHyperlink || !dynamic_cast<ScrObjPict*>(o)) return 1;
            if (state) return !target && hooks.setPictureHyperlink ? enable() : 1;
            if (hooks.setPictureHyperlink) hooks.setPictureHyperlink(*viewer, *o);
            SetModified(1);
            return 1;
        }
        // Only the outer objects are cut by offsets. For 2/9 to 5/3, object 2 is searched from 9
        // to its end, 3 and 4 whole, and 5 from 1 to 3.
        const int from = i == startObject ? startOffset : 1, to = i == endObject ? endOffset : kEndPosition;
        const int found = text->LinkTargetInRange(from, to, notes);
        // 0 means no link here. A -1, or a link in a second object even with the same target, ends
        // the command before the hook is called.
        if (found == -1 || (found && target)) return 1;
        if (found) target = found;
    }
    auto* text = dynamic_cast<ScrObjText*>(ObjectAt(startObject));
    const uint32_t document = table_bookmarks::ShownDocument(*viewer);
    if (!text || !document) return 1;
    if (state) return enable();
    // The hook gets the start object alone. If the range goes on into another object, the end
    // becomes kEndPosition: 2/9 to 5/3 is passed as object 2 from 9 to kEndPosition.
    hooks.setBookmark(*text, startOffset, endObject == startObject ? endOffset : kEndPosition, document, target,
                      notes);
    if (id == table_bookmarks::kCmdInsertHyperlink) SetModified(1);
    InvalidateLayout();
    return 1;
}

// Looks for a list, first in the current object, then through the closed ranges in order, and
// hands the command to the first one found. Without a list it returns 0 and leaves state
// untouched.
int ScrObjTable::PutInFolderCommand(int* state) {
    if (SelectionIsEmpty()) return 0;
    UpdateCellSelection();
    if (selection.Mode() != TableSelection::kText) return 0;
    ScrObjList* list = dynamic_cast<ScrObjList*>(ObjectAt(ScrObjOwner::current));
    ViewerSelection& ranges = selection.Ranges();
    for (uint32_t k = 0; !list && k < ranges.Count(); k++) {
        const SelectionEl& e = ranges.At(k);
        if (IsOpen(e)) continue;
        // The ends may be stored in either order. Offsets play no part, since a list counts as
        // soon as the range touches its object.
        const int from = std::min(e.startObject, e.endObject), to = std::max(e.startObject, e.endObject);
        for (int i = from; !list && i <= to && i < int(Count()); i++) list = dynamic_cast<ScrObjList*>(ObjectAt(i));
    }
    if (!list) return 0;
    return state ? list->CommandState(table_bookmarks::kCmdPutInFolder, state) : list->Command(table_bookmarks::kCmdPutInFolder);
}
