// The table read in the viewer: activation, a caret at the table, and text
// search and paragraph ranges through its cell objects.
#include "core/Error.h"
#include "screentables/ScrObjTable.h"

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
            if (!o || !o->CurrentLink()) SetCurrent(-1);
        }
    } catch (const Error&) {
    }
    if (!ObjectAt(ScrObjOwner::current)) ScrObjOwner::current = -1;
    if (ScreenObj* o = ObjectAt(ScrObjOwner::current)) {
        o->Activate();
        if (dynamic_cast<ScrObjTable*>(o)) RedrawObject(o);
    }
}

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
    if (!e || !owner || e->startObject != owner->IndexOf(this)) return 1;
    int at = 0, offset = 0;
    ScreenObj* o = ObjectAtOffset(int(e->startOffset), &at, &offset, false);
    if (!o) return 1;
    SelectionEl inside = *e;
    inside.startObject = inside.endObject = uint16_t(at);
    inside.startOffset = inside.endOffset = uint32_t(offset);
    return o->IsCollapsed(&inside);
}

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
    if (p > 0) p--;
    if (!ObjectAtOffset(p, &at, &offset, false) || offset == kEndPosition) return 0;
    offset++;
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
