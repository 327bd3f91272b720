// The table read in the viewer: activation, a caret at the table, and text
// search and paragraph ranges through its cell objects.
#include <algorithm>

#include "core/Error.h"
#include "screentables/ScrObjTable.h"
#include "viewer/Viewer.h"

namespace {
constexpr int kFindBackwards = 0x80;
}

void ScrObjTable::Activate() {
    EnsureLayout(false);
    ScreenObj::Activate();
    // Outside edit mode a cell object stays current only with a current link.
    try {
        if (!IsEditMode(0)) {
            ScreenObj* o = ObjectAt(ScrObjOwner::current);
            // SetCurrent lets go of an object without a current link, so that reading does not
            // leave a cell object current for no reason.
            if (!o || !o->CurrentLink()) SetCurrent(-1);
        }
    } catch (const Error&) {
        // A table cell that cannot be read leaves no current link.
    }
    // Clears an index that no longer leads to an object, including after an error above.
    if (!ObjectAt(ScrObjOwner::current)) ScrObjOwner::current = -1;
    if (ScreenObj* o = ObjectAt(ScrObjOwner::current)) {
        o->Activate();
        // A nested table shows dotted edges only while it is active in edit mode, so a change of
        // activation has to be repainted.
        if (dynamic_cast<ScrObjTable*>(o)) RedrawObject(o);
    }
}

// The object stays current while inactive, so a later Activate can find it again.
void ScrObjTable::Deactivate() {
    EnsureLayout(false);
    ScreenObj::Deactivate();
    if (ScreenObj* o = ObjectAt(ScrObjOwner::current)) {
        o->Deactivate();
        if (dynamic_cast<ScrObjTable*>(o)) RedrawObject(o);
    }
}

int ScrObjTable::IsCollapsed(const SelectionEl* e) {
    // The owner asks this while it decides whether its own selection is
    // empty: the table's selection as it stands answers.
    if (!SelectionIsEmptyAsIs()) return 0;
    // With an empty selection here, the given selection matters only if it starts in this table;
    // otherwise the answer is collapsed.
    if (!e || !owner || e->startObject != owner->IndexOf(this)) return 1;
    int at = 0, offset = 0;
    ScreenObj* o = ObjectAtOffset(int(e->startOffset), &at, &offset, false);
    if (!o) return 1;
    // The object gets a copy reduced to a single place in its own numbering, so a table inside a
    // cell can pass the question further down.
    SelectionEl inside = *e;
    inside.startObject = inside.endObject = uint16_t(at);
    inside.startOffset = inside.endOffset = uint32_t(offset);
    return o->IsCollapsed(&inside);
}

// Searches object by object from the given position. On success *position is the object's start
// plus the offset it reported; on failure *position is unchanged.
int ScrObjTable::Find(const char* text, int flags, int* position, LanguageSpecificInfo* language, int repeat,
                      DataBaseYield* yield) {
    EnsureLayout(false);
    const int n = int(Count());
    if (!n) return 0;
    int p = *position, at = 0, offset = 0;
    if (flags & kFindBackwards) {
        if (p == kEndPosition) p = int(DocObjTable::PositionCount()) - 2;
        else if (p > 0) p--;
        if (!ObjectAtOffset(p, &at, &offset, false)) return 0;
        // Objects before the starting one are searched from their end, hence the end position in
        // each further step.
        for (int i = at; i >= 0; i--, offset = kEndPosition) {
            if (offset != kEndPosition) offset++;
            ScreenObj* o = Face(uint32_t(i));
            if (const int found = o ? o->Find(text, flags, &offset, language, repeat, yield) : 0) {
                *position = PositionOf(i) + offset;
                return found;
            }
        }
        return 0;
    }
    // One step back finds the object, and the offset is raised again below. Position 10 looks up
    // 9; if that is offset 2 of an object, its search starts at 3.
    if (p > 0) p--;
    if (!ObjectAtOffset(p, &at, &offset, false) || offset == kEndPosition) return 0;
    offset++;
    // Objects after the first are searched from their beginning.
    for (int i = at; i < n; i++, offset = 0) {
        ScreenObj* o = Face(uint32_t(i));
        if (const int found = o ? o->Find(text, flags, &offset, language, repeat, yield) : 0) {
            *position = PositionOf(i) + offset;
            return found;
        }
    }
    return 0;
}

int ScrObjTable::ParagraphRange(int* from, int* to, int position) {
    // The base class answers for position -1, the table as a whole. For other positions its range
    // is replaced by the one of the cell object: for an object at 20, its range 0 to 8 becomes 20
    // to 28.
    const int whole = ScreenObj::ParagraphRange(from, to, position);
    if (position == -1) return whole;
    int at = 0, offset = 0;
    ScreenObj* o = ObjectAtOffset(position, &at, &offset, false);
    if (!o) return 0;
    int a = 0, b = 0;
    const int r = o->ParagraphRange(&a, &b, offset);
    *from = a + PositionOf(at);
    *to = b + PositionOf(at);
    return r;
}

// ---- The reading place and text addresses ----

void ScrObjTable::RememberAt(int y) {
    int at = 0, offset = 0;
    // If nothing is hit, the place remembered before stays as it is.
    if (!HitTest(1, y, kHitNearest | kHitClamp, &at, &offset)) return;
    rememberedObject = at;
    rememberedOffset = offset;
}

void ScrObjTable::SaveTopPosition() {
    // A place that is already remembered wins, so a second call before it is used does not replace
    // it.
    if (rememberedObject >= 0 || !owner) return;
    int y = 0, first = 0;
    if (!owner->VisiblePart(owner->IndexOf(this), &y, &first)) return;
    RememberAt(first > 0 ? YOfLine(first) : 0);
}

void ScrObjTable::SetSavedLine(int line) {
    // Cleared first, so that a failed hit leaves no place instead of an old one.
    rememberedObject = rememberedOffset = -1;
    RememberAt(line > 0 ? YOfLine(line) : 0);
}

// Uses up the remembered place, first taking the present top if there is none. Returns its line,
// or 0 if no place could be found.
int ScrObjTable::TakeSavedLine() {
    SaveTopPosition();
    if (rememberedObject < 0) return 0;
    const int p = std::max(0, PositionOf(rememberedObject) + rememberedOffset);
    rememberedObject = rememberedOffset = -1;
    return LineOfPosition(p, 0);
}

void ScrObjTable::RestoreTopPosition() {
    // A nested call (the viewer laying out again meanwhile) does nothing.
    if (placeGuard) return;
    // Only a table directly in the viewer can set the viewer's top. Elsewhere the place stays
    // remembered.
    auto* viewer = dynamic_cast<Viewer*>(owner);
    if (!viewer) return;
    placeGuard = 1;
    try {
        EnsureLayout(false);
        if (ScreenObj* o = rememberedObject >= 0 ? ObjectAt(rememberedObject) : nullptr) {
            // The object's top inside the table plus the height of the remembered line inside the
            // object.
            const int y = ObjectTop(o, 0) - OwnerY() + o->YOfLine(o->LineOfPosition(rememberedOffset, 0));
            viewer->SetTop(viewer->IndexOf(this), LineAtY(std::max(0, y)));
        }
    } catch (const Error&) {
        // The place is only a convenience: it is given up.
    }
    // Also reached after a caught Error, so the guard opens again and the place is not tried
    // twice.
    placeGuard = 0;
    rememberedObject = rememberedOffset = -1;
}

// The first cell object that knows the address becomes current and its answer is returned; -1
// means that none does.
int64_t ScrObjTable::CaretToAddress(int64_t address) {
    EnsureLayout(false);
    for (uint32_t i = 0; i < Count(); i++) {
        ScreenObj* o = Face(i);
        const int64_t r = o ? o->CaretToAddress(address) : -1;
        if (r != -1) {
            SetCurrent(int(i));
            return r;
        }
    }
    return -1;
}

int ScrObjTable::TopToAddress(int64_t address) {
    EnsureLayout(false);
    for (uint32_t i = 0; i < Count(); i++) {
        ScreenObj* o = Face(i);
        if (const int r = o ? o->TopToAddress(address) : 0) {
            rememberedObject = int(i);
            // The object answers with its offset plus 1, so that 0 can mean not found; an answer
            // of 1 stands for offset 0.
            rememberedOffset = r - 1;
            return r;
        }
    }
    return 0;
}

// Finds the cell object whose text holds the position, inserts the note there and returns the new
// link's index in the table, counted from 0.
int ScrObjTable::InsertNoteAt(int position, int wordCount, uint32_t value) {
    EnsureLayout(false);
    StringsUser* first = GetText(0);
    if (!first) return 0;
    // The position counts from the table's first text; each cell object
    // counts from its own.
    const int64_t address = int64_t(first->Start()) + position;
    for (uint32_t i = 0; i < Count(); i++) {
        DocObject* d = DocObjOwner::ObjectAt(i);
        StringsUser* text = d ? d->GetText(0) : nullptr;
        ScreenObj* o = Face(i);
        if (!text || !o) continue;
        const int64_t start = text->Start();
        // The end is exclusive. With the first text at 1000, position 250 is address 1250; an
        // object starting at 1200 with length 100 takes it as its own position 50.
        if (address < start || address >= start + int64_t(d->TextLength())) continue;
        const int marker = o->InsertNoteAt(int(address - start), wordCount, value);
        // Already inside a note: the caller searches on.
        if (marker < 0) return marker;
        // The new marker changes the object's contents, so the table is laid out again before its
        // links are counted.
        InvalidateLayout();
        EnsureLayout(false);
        // The marker's place counts from 0, while a paragraph's link number is that place plus 1.
        const int ordinal = LinkOrdinalOf(o, marker + 1);
        return ordinal < 0 ? 0 : LinksBefore(int(i)) + ordinal;
    }
    return 0;
}
