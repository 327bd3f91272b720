// Paragraph formats and font attributes across the cells: with nothing
// selected inside it (or all of it) the table answers the paragraph
// formats for its own placement; otherwise each operation goes to the cell
// objects its selection covers.
#include <algorithm>

#include "core/Error.h"
#include "screentables/ScrObjTable.h"
#include "viewer/EditUndo.h"
#include "viewer/FontAttrDlg.h"
#include "viewer/ScrObjText.h"
#include "viewer/Viewer.h"

namespace {
// Type stamped on the undo record whose data is the table's former wordA, as SetFormat fills it.
constexpr int kUndoTableFormat = 14;
}

// The comparison extends a copy of the selection, so asking the question leaves the real selection
// as it was.
bool ScrObjTable::SelectionIsEmptyOrWhole() {
    if (SelectionIsEmpty()) return true;
    TableSelection whole(selection);
    whole.SelectAll();
    return whole.Equal(selection);
}

// Lists the parts in ascending object order, with offsets counted from 1 and kEndPosition meaning
// to the object's end. A text range from object 2, offset 5, to object 4, offset 3, gives {2, 5,
// end}, {3, 1, end}, {4, 1, 3}. A block selection gives whole objects.
std::vector<ScrObjTable::CoveredPart> ScrObjTable::CoveredObjects() {
    std::vector<CoveredPart> parts;
    UpdateCellSelection();
    if (selection.Mode() == TableSelection::kNone) return parts;
    if (selection.Mode() == TableSelection::kText) {
        const SelectionEl* e = selection.Ranges().Current();
        if (!e) return parts;
        // The end is held to the last existing object. Below, the part's end is compared with the
        // unclamped endObject, so a range that was cut short runs to kEndPosition in its last
        // part.
        const int a = e->startObject, b = std::min<int>(e->endObject, int(Count()) - 1);
        for (int i = a; i <= b; i++)
            parts.push_back(CoveredPart{i, i == a ? int(e->startOffset) : 1,
                                        i == int(e->endObject) ? int(e->endOffset) : kEndPosition});
        return parts;
    }
    TableBlock& b = selection.Block();
    for (int r = b.FirstRow(); r < b.EndRow() && uint32_t(r) < RowCount(); r++) {
        // The block's cursorFirst and cursorEnd are read per row, so the row has to be set before
        // the column loop.
        b.SetRow(r);
        for (int k = std::max(0, b.cursorFirst); k < b.cursorEnd && uint32_t(k) < CellCount(uint32_t(r)); k++) {
            // A cell's objects lie consecutively in the table's flat object list, so the index of
            // the first one and the cell's count give the rest.
            const int first = int(CellObjectIndex(uint32_t(k), uint32_t(r)));
            for (int i = 0; i < Cell(uint32_t(r), uint32_t(k))->objects; i++)
                parts.push_back(CoveredPart{first + i, 1, kEndPosition});
        }
    }
    return parts;
}

int ScrObjTable::FormatCommandMask() { return SelectionIsEmptyOrWhole() ? 0x8003 : 0xC003; }

// A wordA of 0 means that no placement was ever set, which is kept apart from a left placement
// stored in the low two bits. With a partial selection the answer is 0, as the cells then have
// their own formats.
int ScrObjTable::Format() {
    if (!SelectionIsEmptyOrWhole()) return 0;
    if (wordA == 0) return kUnformattedParagraph;
    switch (wordA & 3) {
    case 2: return kAlignRightText;
    case 3: return kAlignCentreText;
    default: return kAlignLeftText;
    }
}

void ScrObjTable::SetFormat(int word) {
    if (Viewer* viewer = InViewer()) {
        UndoRecord* record = nullptr;
        // The old flags must be taken before ApplyPlacement overwrites them. With no viewer, or no
        // record handed out, the placement still changes, only without undo.
        if (EditUndo::NewRecord(&record, viewer, 0) && record) {
            record->type = kUndoTableFormat;
            EditUndo::PathOf(this, record->path);
            // The flags word itself: a placement never set comes back.
            record->data = wordA;
        }
    }
    ApplyPlacement(word);
}

void ScrObjTable::FormatSelection(int command, int checked) {
    EnsureLayout(false);
    if (SelectionIsEmptyOrWhole()) {
        // Commands other than right and centre pass 0, which makes ApplyPlacement clear wordA
        // altogether; checked plays no part in this branch.
        SetFormat(command == kCmdAlignRight ? kAlignRightText : command == kCmdAlignCentre ? kAlignCentreText : 0);
        return;
    }
    const std::vector<CoveredPart> parts = CoveredObjects();
    if (parts.empty()) return;
    // The rows are recorded before the first object changes, and only once it is known that
    // something is covered.
    if (Viewer* viewer = InViewer()) EditUndo::RecordTableRows(viewer, this);
    for (const CoveredPart& part : parts)
        if (ScreenObj* o = ObjectAt(part.index); o && o->FormatCommandMask())
            o->SetFormat(ApplyFormatCommand(command, o->Format(), checked));
    InvalidateLayout();
    if (owner) owner->RelayoutObject(this);
}

void ScrObjTable::ApplyPlacement(int word) {
    if (word == 0) {
        wordA = 0;
    } else {
        // The low two bits of a nonzero word become 1, 2 or 3, never 0, and the other bits of
        // wordA stay. A wordA of 0x12 and a word ending in binary 11 give 0x10 | 1 = 0x11.
        static const uint16_t kPlacement[] = {1, 2, 3, 1};
        wordA = uint16_t((wordA & ~3) | kPlacement[word & 3]);
    }
    SetModified(1);
    InvalidateLayout();
    if (owner) owner->RelayoutObject(this);
}

// Gives the format bits the covered objects agree on, or -1 when nothing is selected, no object
// supports the mask, or two of them differ.
int ScrObjTable::SelectedCellsState(int mask) {
    if (SelectionIsEmpty()) return -1;
    int result = -1;
    bool found = false;
    for (const CoveredPart& part : CoveredObjects()) {
        ScreenObj* o = ObjectAt(part.index);
        if (!o || (o->FormatCommandMask() & mask) != mask) continue;
        // A mask of 1 is widened to both low bits, so that formats 1 and 3 count as different
        // instead of both yielding 1.
        if (mask == 1) mask = 3;
        const int value = o->Format() & mask;
        if (!found) {
            result = value;
            found = true;
        } else if (value != result) {
            return -1;
        }
    }
    return found ? result : -1;
}

// Bit 0 of the answer is set if it is set for some covered object, bit 1 only if it is set for
// those that answered without exception. States 3 and 1 therefore combine to 1. An object that
// throws is left out and does not count as the first.
int ScrObjTable::FontAttrState(int, int, const FontRecord& record, int kind) {
    EnsureLayout(false);
    if (SelectionIsEmpty()) return 0;
    int answer = 0;
    bool first = true;
    for (const CoveredPart& part : CoveredObjects()) {
        ScreenObj* o = ObjectAt(part.index);
        if (!o) continue;
        int state = 0;
        try {
            state = o->FontAttrState(part.from, part.to, record, kind);
        } catch (const Error&) {
            continue;
        }
        answer |= state & 1;
        if (first) answer |= state & 2;
        else if (!(state & 2)) answer &= ~2;
        first = false;
    }
    return answer;
}

// Shared body of ApplyFontAttrs and ClearFontAttrs: it records the rows for undo, then runs apply
// on the objects with their covered ranges.
void ScrObjTable::ForCoveredFonts(int* to, const std::function<void(ScreenObj&, int*, int*)>& apply) {
    EnsureLayout(false);
    if (SelectionIsEmpty()) return;
    const std::vector<CoveredPart> parts = CoveredObjects();
    if (parts.empty()) return;
    if (Viewer* viewer = InViewer()) EditUndo::RecordTableRows(viewer, this);
    bool failed = false;
    Error firstError(0);
    for (const CoveredPart& part : parts) {
        ScreenObj* o = ObjectAt(part.index);
        if (!o) break;
        int from = part.from, end = part.to;
        try {
            apply(*o, &from, &end);
        } catch (const Error& error) {
            // The others still change; the first failure is told after.
            if (!failed) firstError = error;
            failed = true;
            continue;
        }
        // The operation may move the end of the range it was given, and the caller's end follows
        // by the same amount: a part ending at 8 that comes back as 10 adds 2. Parts running to
        // kEndPosition have no stated end to correct.
        if (to && selection.Mode() == TableSelection::kText && part.to != kEndPosition) *to += end - part.to;
    }
    // The layout is dropped before the error is thrown, since other objects may have changed
    // already.
    InvalidateLayout();
    if (failed) throw firstError;
}

// The caller's start is ignored, because the ranges come from the table's own selection.
void ScrObjTable::ApplyFontAttrs(const FontRecord& record, int*, int* to, int kind) {
    ForCoveredFonts(to, [&](ScreenObj& o, int* a, int* b) { o.ApplyFontAttrs(record, a, b, kind); });
}

void ScrObjTable::ClearFontAttrs(int*, int* to) {
    ForCoveredFonts(to, [](ScreenObj& o, int* a, int* b) { o.ClearFontAttrs(a, b); });
}

int ScrObjTable::GatherFontAttrs(FontRecord* record, int, int) {
    EnsureLayout(false);
    if (!Count()) return 0;
    if (SelectionIsEmpty()) {
        // With nothing selected the current object answers, or the first one when current is
        // negative.
        ScreenObj* o = ObjectAt(std::max(0, ScrObjOwner::current));
        return o ? o->GatherFontAttrs(record, 0, 0) : 0;
    }
    int mask = 0;
    bool first = true;
    for (const CoveredPart& part : CoveredObjects()) {
        ScreenObj* o = ObjectAt(part.index);
        if (!dynamic_cast<ScreenText*>(o)) continue;
        try {
            if (first) {
                // The first text object that does not throw fills the caller's record; later ones
                // go to a scratch record and can only narrow the mask at the &=.
                mask = o->GatherFontAttrs(record, part.from, part.to);
                first = false;
            } else {
                FontRecord other;
                mask &= o->GatherFontAttrs(&other, part.from, part.to);
                FontAttrCommonMask(&mask, *record, other);
            }
        } catch (const Error&) {
            continue;
        }
    }
    return mask;
}

// Answers 0 as soon as one covered object has attributes of its own; an empty table counts as
// using the defaults.
int ScrObjTable::UsesDefaultFontAttrs(int, int) {
    EnsureLayout(false);
    if (!Count()) return 1;
    if (SelectionIsEmpty()) {
        ScreenObj* o = ObjectAt(std::max(0, ScrObjOwner::current));
        return o ? o->UsesDefaultFontAttrs(0, 0) : 1;
    }
    for (const CoveredPart& part : CoveredObjects())
        if (ScreenObj* o = ObjectAt(part.index); o && !o->UsesDefaultFontAttrs(part.from, part.to)) return 0;
    return 1;
}

