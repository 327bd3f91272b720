// The requests other windows make of the view (places, the top, redraws,
// script errors) and the view commands that switch and reshape text: the
// edit-mode switch and deleting a display line.
#include <algorithm>
#include <climits>
#include <vector>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "database/fields/WordAnchor.h"
#include "gui/ShellServices.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjHeader.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"

// Returns 0 when the anchor cannot be looked up or found, and 1 once it is found, even if no
// object on the screen side holds its address.
int Viewer::GoToPlace(const WordAnchor& anchor) {
    // Anchors are word hashes of the database's language: without it no
    // place can be found.
    if (!field || !CurrentLanguageInfo() || !field->FindAnchor(anchor)) return 0;
    // The search leaves the field's text standing at the anchor, and that position is the address
    // the objects are asked about.
    const int64_t address = field->Text().Tell();
    // The old top is noted before it changes; the scroll distance is measured from it after the
    // new layout.
    const int oldObject = topObject, oldLine = topLine;
    for (int i = 0; i < ObjectCount(); i++) {
        ScreenObj* o = ObjectAt(i);
        if (!o || !o->TextLength()) continue;
        const int64_t caret = o->CaretToAddress(address);
        // A negative caret means the address is not in this object.
        if (caret < 0) continue;
        topObject = lastVisible = i;
        o->TopToAddress(address);
        // While topRestored is not set, noting the new top is enough; layout, caret and scrolling
        // are left out.
        if (!topRestored) return 1;
        o->RestoreTopPosition();
        LayoutVisible();
        if (IsEditMode(0)) {
            SetCurrent(i);
            o->SetCaret(int(caret), 1);
        }
        if (layoutWidth) {
            ScrollWindowBy(ScrollDistance(oldObject, oldLine));
            int from = 0, to = 0;
            // The whole paragraph around the caret is brought into view sideways, not just the
            // caret.
            o->ParagraphRange(&from, &to, int(caret));
            int left = 0, right = 0;
            o->HorizontalExtent(from, to, &left, &right);
            ShowHorzRange(left, right, 0);
        }
        return 1;
    }
    return 1;
}

void Viewer::SetTopAt(int object, int heading) {
    const int n = ObjectCount();
    if (!n) return;
    const int oldObject = topObject, oldLine = topLine;
    // An index out of range goes to the nearest object: with 10 objects, 15 becomes 9 and -1
    // becomes 0.
    topObject = std::clamp(object, 0, n - 1);
    topLine = 0;
    ScreenObj* o = ObjectAt(topObject);
    int left = 0, width = 0;
    if (heading) {
        // Only a heading inside a table moves the top line.
        auto* table = dynamic_cast<ScrObjOwner*>(o);
        auto* header = table ? dynamic_cast<ScrObjHeader*>(table->ObjectAt(heading)) : nullptr;
        if (header) {
            // The top is set one line before the one LineAtY finds, but never before the first: 5
            // becomes 4, 0 stays 0.
            topLine = std::max(0, o->LineAtY(table->ObjectTop(header, 0)) - 1);
            left = table->ObjectLeft(header);
            width = header->Width();
        }
    }
    lastVisible = topObject;
    LayoutVisible();
    if (IsEditMode(0)) SetCurrent(topObject);
    if (layoutWidth) {
        ScrollWindowBy(ScrollDistance(oldObject, oldLine));
        // The width stays 0 unless a header was found, so it also tells whether there is anything
        // to show sideways.
        if (width) ShowHorzRange(left, left + width, 0);
    }
}

// Notifies objects from the top one down until their lines exceed what the window holds. An exact
// fit does not stop the loop, so one more object is then included.
void Viewer::RedrawScreenObjects() {
    const int screen = std::max(1, LinesInHeight(clientHeight));
    int lines = 0;
    for (int i = topObject; i < ObjectCount() && lines <= screen; i++) {
        ScreenObj* o = ObjectAt(i);
        if (!o) continue;
        o->Request(kNoticePaletteChanged, 0, 0);
        // For the top object the lines scrolled off do not count: 10 lines with topLine 3 give 7.
        // Counting at least 1 keeps the sum growing even for an object without lines.
        lines += std::max(1, o->LineCount() - (i == topObject ? topLine : 0));
    }
}

void Viewer::ShowScriptError(const ScriptErrorRange& range) {
    if (!field) return;
    const int64_t length = field->TextLength();
    const int64_t start = std::clamp<int64_t>(range.start, 0, length);
    // The sum is made in 64 bits so that it cannot overflow before it is clamped. Start 10 and
    // length 5 give the end 16, in a text of at least that length.
    const int64_t end = std::clamp<int64_t>(int64_t(range.start) + range.length + 1, 0, length);
    // The texts holding both ends, by their ranges in the field's text.
    int startObject = -1, endObject = -1;
    int64_t startBase = 0, endBase = 0;
    for (int i = 0; i < ObjectCount(); i++) {
        DocObject* d = field->ObjectAt(uint32_t(i));
        StringsUser* text = d ? d->GetText(0) : nullptr;
        if (!text || !dynamic_cast<ScreenText*>(ObjectAt(i))) continue;
        const int64_t from = text->Start(), to = from + int64_t(text->Length());
        // Both borders count as inside, so a start on the border of two texts goes to the earlier
        // one.
        if (startObject < 0 && start >= from && start <= to) startObject = i, startBase = from;
        if (end >= from && end <= to) {
            endObject = i, endBase = from;
            break;
        }
    }
    if (startObject >= 0 && endObject >= 0) {
        ViewerSelection old;
        old.Assign(selection);
        selection.Clear();
        // In a text beginning at 4, start 10 and end 16 become the positions 7 and 12.
        selection.SetPoint(startObject, int(start - startBase + 1), ViewerSelection::kModeErrors, 0);
        selection.SetActiveEnd(endObject, int(end - endBase), nullptr);
        selection.extending = 0;
        SetSelection(old);
        ScrollToRange(selection);
        Invalidate(nullptr, 0);
        if (IsEditMode(0)) {
            SetCurrent(endObject);
            if (ScreenObj* o = ObjectAt(endObject)) o->SetCaret(int(end - endBase), 1);
        }
    }
    // The message appears even when no text holds the range; the selection is then left alone.
    Shell().ShowError(Error(range.code));
}

void Viewer::AfterEditModeSwitch() {
    for (int i = 0; i < ObjectCount(); i++)
        if (ScreenObj* o = ObjectAt(i)) o->Invalidate(kInvalidateEditMode, 0, 0);
    if (IsEditMode(0)) {
        DropContextMarks();
        // The caret needs an object to stand in, so an empty text gets a paragraph first.
        if (!ObjectCount()) AppendEmptyParagraph();
        bool placed = false;
        if (SelectionEl* e = selection.Current(); e && !SelectionIsEmpty() && !IsOpen(*e)) {
            int object = e->endObject, offset = int(e->endOffset);
            // A selection ending behind the last object is moved to the end of that object;
            // INT_MAX is cut to its position count below.
            if (object >= ObjectCount()) object = ObjectCount() - 1, offset = INT_MAX;
            ScreenObj* o = ObjectAt(object);
            int y = 0, first = 0;
            // The end of the selection takes the caret only if it is on the screen. Otherwise the
            // first visible line gets it.
            if (o && object >= topObject && object <= lastVisible && VisiblePart(object, &y, &first) &&
                y < clientHeight) {
                SetCurrent(object);
                o->SetCaret(std::min(offset, o->PositionCount()), 1);
                placed = true;
            }
        }
        if (!placed) {
            int index = -1, line = 0;
            if (ScreenObj* o = ObjectAtY(0, &index, 1, &line); o && index >= 0) {
                // The point is at the window's left edge, in the last pixel row of the line: a
                // line starting at 60 and 16 high gives 75.
                o->PlaceCaretAt(-horzOrigin, o->YOfLine(line) + o->LinesHeight(line, -1, line, nullptr, 1) - 1);
                SetCurrent(index);
            }
        }
    }
    Relayout();
    StateShow().editing = IsEditMode(0);
}

void Viewer::DeleteString() {
    ScreenObj* o = ObjectAt(current);
    if (!IsEditMode(0) || !o) return;
    auto* text = dynamic_cast<ScrObjText*>(o);
    if (!text) {
        // An object that is not a text has no display line to delete, so just an existing
        // selection is removed.
        if (!SelectionIsEmpty()) {
            DeleteSelection(2);
            Relayout();
        }
        return;
    }
    // One group holds both deletions below, the line and its line end.
    UndoGroup group(this, 0);
    // The display line at the caret, without its line end.
    auto lineAt = [&](int* from, int* to) {
        // The line is measured anew at every call, because the first deletion changes the layout
        // and the caret.
        text->LayOut();
        const int caret = text->CaretPosition();
        const int line = std::max(0, text->LineOfPosition(caret, 0));
        *from = int(text->LineStart(line)) + 1;
        *to = line + 1 < text->LineCount() ? int(text->LineStart(line + 1)) + 1 : static_cast<ScreenObj*>(text)->PositionCount();
        const std::vector<uint8_t> bytes = text->Bytes();
        // Positions count from 1 and bytes from 0, so the last byte of the line is at to - 2. For
        // "abc" and a line feed, from is 1 and to is 5; byte 3 is the line feed, and to becomes 4.
        if (*to > *from && *to - 2 < int(bytes.size()) && bytes[size_t(*to - 2)] == 10) (*to)--;
    };
    int from = 0, to = 0;
    lineAt(&from, &to);
    if (to > from) {
        StartSelection(from, to, text, ViewerSelection::kModeExact);
        DeleteSelection(0);
    }
    lineAt(&from, &to);
    // An empty line: its line end goes too.
    if (to == from && from < static_cast<ScreenObj*>(text)->PositionCount()) {
        StartSelection(from, from + 1, text, ViewerSelection::kModeExact);
        DeleteSelection(0);
    }
    CollapseSelection();
    Relayout();
}
