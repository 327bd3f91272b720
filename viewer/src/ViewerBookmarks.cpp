// Bookmarks and hyperlinks over the selection (commands 2920 and 2610):
// the objects of the range are walked for the one link target they hold,
// and the first paragraph that can carry a bookmark receives it. The
// bookmark itself belongs to the document windows, through the hooks.
#include <algorithm>
#include <climits>
#include <vector>

#include "database/documents/Doc.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "gui/CommandIds.h"

// BookmarkCommand answers two kinds of call with one walk: act 0 asks whether the command can run
// now, a set act carries it out. The range is put in order, then a first pass looks for the link
// target and may end early at a table or a picture. A second pass offers the paragraphs to
// canSetBookmark until one accepts, and that one goes to setBookmark with the document number and
// the target. The hooks are one shared object, and without canSetBookmark, setBookmark or a field
// the command answers 0.
BookmarkHooks& TheBookmarkHooks() {
    static BookmarkHooks hooks;
    return hooks;
}

int Viewer::BookmarkCommand(int id, int act) {
    BookmarkHooks& hooks = TheBookmarkHooks();
    if (!hooks.canSetBookmark || !hooks.setBookmark || !field) return 0;
    if (id == cmd::kInsertHyperlink && !IsEditMode(0)) return 0;
    auto* doc = dynamic_cast<Doc*>(document);
    const uint32_t key = doc ? doc->Number() : 0;
    if (viewKind == 3 || !key) return 0;
    const int notes = id == cmd::kSetBookmark;
    std::vector<SelectionEl> ranges;
    if (SelectionIsEmpty()) {
        // 2920 marks the current link, or the whole document; 2610 needs a
        // range.
        if (!act) return notes;
        ScreenObj* o = ObjectAt(current);
        if (o && IsTableLike(o)) return o->Command(id);
        auto* text = dynamic_cast<ScrObjText*>(o);
        if (!text || !text->CurrentLinkSelection(ranges) || ranges.empty()) {
            if (notes && hooks.editBookmark) hooks.editBookmark(*this, key);
            return 1;
        }
        SetCurrent(-1);
    } else {
        if (field->FieldNumber() > 0xEFFF) return 0;
        for (uint32_t i = 0; i < selection.Count(); i++)
            if (!IsOpen(selection.At(i))) ranges.push_back(selection.At(i));
        if (ranges.empty()) return 0;
    }
    SelectionEl e = ranges.front();
    // A selection made backwards has its start behind its end; the passes below count upwards and
    // need the lower place first.
    if (ComparePlaces(e.startObject, e.startOffset, e.endObject, e.endOffset) > 0) {
        std::swap(e.startObject, e.endObject);
        std::swap(e.startOffset, e.endOffset);
    }
    const int last = std::min(int(e.endObject), ObjectCount() - 1);
    // Gives the part of object i inside the range. From object 2 offset 5 to object 4 offset 9,
    // object 2 gets 5 to INT_MAX, object 3 gets 1 to INT_MAX and object 4 gets 1 to 9.
    auto partOf = [&](int i, int* from, int* to) {
        *from = i == int(e.startObject) ? int(e.startOffset) : 1;
        *to = i == int(e.endObject) && e.endOffset != SelectionEl::kOpenOffset ? int(e.endOffset) : INT_MAX;
    };
    int target = 0;
    bool found = false;
    for (int i = e.startObject; i <= last; i++) {
        ScreenObj* o = ObjectAt(i);
        if (!o) continue;
        int from = 0, to = 0;
        partOf(i, &from, &to);
        if (IsTableLike(o)) {
            if (act) {
                if (o->Command(id)) return 1;
            } else {
                int state = 0;
                // A table that cannot take the command does not end the query; the walk goes on
                // with the next object.
                if (o->CommandState(id, &state) == 1 && (state & 1)) return 1;
            }
            continue;
        }
        if (auto* text = dynamic_cast<ScrObjText*>(o)) {
            const int answer = text->LinkTargetInRange(from, to, notes);
            if (!answer) continue;
            // Several targets: nothing to mark.
            if (answer == -1 || found) return act;
            found = true;
            target = answer;
            continue;
        }
        if (id == cmd::kInsertHyperlink && dynamic_cast<ScrObjPict*>(o)) {
            if (!act) return !found;
            if (hooks.setPictureHyperlink) hooks.setPictureHyperlink(*this, *o);
            return 1;
        }
        return act;
    }
    for (int i = e.startObject; i <= last; i++) {
        auto* text = dynamic_cast<ScrObjText*>(ObjectAt(i));
        int from = 0, to = 0;
        partOf(i, &from, &to);
        if (!text || !hooks.canSetBookmark(*text, from, to)) continue;
        if (act) hooks.setBookmark(*text, from, to, key, target, notes);
        return 1;
    }
    // No paragraph accepted: a query answers 0, while a real call still answers non-zero.
    return act;
}
