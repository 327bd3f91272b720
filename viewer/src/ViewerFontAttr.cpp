// Font attributes of the selection: gathering what the selected objects
// have in common, and applying the commands 2908-2912 to every selected
// object inside one undo group.
#include <algorithm>

#include "core/Error.h"
#include "docmodel/DocTextField.h"
#include "viewer/ScreenDoc.h"
#include "viewer/EditUndo.h"
#include "viewer/FontAttrDlg.h"
#include "viewer/Viewer.h"
#include "gui/CommandIds.h"

namespace {

// The selected part of every object of the current range, in order; a
// table the range reaches beyond answers for the selection it holds.
template <class Visit>
void ForSelectedObjects(Viewer& view, Visit visit) {
    // For a range from object 2, offset 5, to object 4, offset 7, the visits get 5 to the end, 1
    // to the end, and 1 to 7. The ranges are gathered in a local selection first, so a visit may
    // change the view's own selection during the walk.
    ViewerSelection ranges;
    view.SelectedRanges(ranges);
    for (const SelectionEl& e : ranges) {
        const int last = std::min<int>(e.endObject, view.ObjectCount() - 1);
        for (int i = e.startObject; i <= last; i++) {
            ScreenObj* o = view.ObjectAt(i);
            if (!o) continue;
            const int from = i == e.startObject ? std::max(1, int(e.startOffset)) : 1;
            const int to = i == e.endObject ? int(e.endOffset) : kEndPosition;
            try {
                visit(i, o, from, to, e);
            } catch (const Error&) {
                // That object stays as it is; the walk goes on.
            }
        }
    }
}

}  // namespace

// Only clears bits, so it can be applied for one object after another. Bold and italic share mask
// bit 1: bold (1) against bold italic (3) clears it. Bit 2 stands for the colour.
void FontAttrCommonMask(int* mask, const FontRecord& a, const FontRecord& b) {
    if ((a.attributes & 3) != (b.attributes & 3)) *mask &= ~1;
    if (a.red != b.red || a.green != b.green || a.blue != b.blue) *mask &= ~2;
    if ((a.attributes & 4) != (b.attributes & 4)) *mask &= ~4;
    if ((a.attributes & 8) != (b.attributes & 8)) *mask &= ~8;
}

// The kind, less one, is the attribute's bit number for the callers. 0 means that the command
// names no single attribute, as with the dialog's own.
int Viewer::FontAttrOfCommand(int command) {
    switch (command) {
    case cmd::kBold: return 1;
    case cmd::kItalic: return 2;
    case cmd::kUnderline: return 3;
    case cmd::kStrikeout: return 4;
    default: return 0;
    }
}

// One object that allows the change is enough for bit 1, but bit 2 needs all of them to have the
// attribute. With no object visited the result is 0.
int Viewer::FontAttrState(const FontRecord* record, int kind) {
    const FontRecord none;
    int state = 0;
    bool first = true, checked = false;
    ForSelectedObjects(*this, [&](int, ScreenObj* o, int from, int to, const SelectionEl&) {
        const int s = o->FontAttrState(from, to, record ? *record : none, kind);
        if (s & 1) state |= 1;
        checked = first ? (s & 2) != 0 : checked && (s & 2);
        first = false;
    });
    return state | (checked ? 2 : 0);
}

int Viewer::GatherFontAttrs(FontRecord* record) {
    int mask = 0;
    bool first = true;
    ForSelectedObjects(*this, [&](int, ScreenObj* o, int from, int to, const SelectionEl&) {
        FontRecord own;
        const int m = o->GatherFontAttrs(&own, from, to);
        // The first object supplies the record and the starting mask; each later one can only take
        // bits away. With nothing visited the mask is 0 and the record stays untouched.
        if (first) {
            *record = own;
            mask = m;
            first = false;
            return;
        }
        mask &= m;
        FontAttrCommonMask(&mask, *record, own);
    });
    return mask;
}

int Viewer::SelectionUsesDefaultFontAttrs() {
    // Stays 1 unless some object objects, so an empty walk also answers 1.
    int all = 1;
    ForSelectedObjects(*this, [&](int, ScreenObj* o, int from, int to, const SelectionEl&) {
        if (!o->UsesDefaultFontAttrs(from, to)) all = 0;
    });
    return all;
}

// With a record it applies one attribute, as the toggle commands do; without one it asks the
// dialog, which starts from what the selection has in common.
void Viewer::FontAttributes(const FontRecord* given, int kind) {
    FontRecord record = given ? *given : FontRecord{};
    int useDefault = 0, keepColours = 0;
    if (!given) {
        const int mask = GatherFontAttrs(&record);
        FontAttrDlg dialog(record, mask);
        dialog.useDefault = SelectionUsesDefaultFontAttrs();
        dialog.Execute();
        // Cancelling leaves before the undo group is opened.
        if (!dialog.accepted) return;
        useDefault = dialog.useDefault;
        keepColours = dialog.DefaultColourChosen();
        record = dialog.record;
        kind = 0;
    }
    UndoGroup group(this, 0);
    bool changed = false;
    SelectionEl* current = selection.Current();
    ForSelectedObjects(*this, [&](int i, ScreenObj* o, int from, int to, const SelectionEl& e) {
        int a = from, b = to;
        if (useDefault) {
            o->ClearFontAttrs(&a, &b);
        } else {
            FontRecord apply = record;
            if (given) {
                // Starts from the object's own attributes and replaces only the one asked for, so
                // the others survive.
                o->GatherFontAttrs(&apply, from, to);
                FontAttr::Set(apply, record, kind);
            }
            if (keepColours) {
                // Flag by flag, so that every run keeps its colour; text
                // outside the runs keeps the style's colour.
                FontRecord style;
                FontAttr::FromStyle(style, uint16_t(o->Format()));
                FontAttr::Set(apply, style, 5);
                // Each pass works on the positions the one before it left in a and b.
                for (int flag = 1; flag <= 4; flag++) o->ApplyFontAttrs(apply, &a, &b, flag);
            } else {
                o->ApplyFontAttrs(apply, &a, &b, kind);
            }
        }
        // Reached only if the object took the change, since an error leaves the visit earlier.
        changed = true;
        // The object may renumber its positions.
        if (!current) return;
        // Carries the selection's end over to the new numbering: if offset 5 became 6, the end
        // that stood at 5 now stands at 6. Both ends are compared, as the selection may have been
        // made backwards.
        if (i == e.startObject && from != kEndPosition) {
            if (current->startObject == e.startObject && current->startOffset == e.startOffset) current->startOffset = uint32_t(a);
            else if (current->endObject == e.startObject && current->endOffset == e.startOffset) current->endOffset = uint32_t(a);
        }
        if (i == e.endObject && to != kEndPosition) {
            if (current->endObject == e.endObject && current->endOffset == e.endOffset) current->endOffset = uint32_t(b);
            else if (current->startObject == e.endObject && current->startOffset == e.endOffset) current->startOffset = uint32_t(b);
        }
    });
    if (changed && field && !useDefault) field->AddColor(record.red, record.green, record.blue);
    if (current && !IsOpen(*current)) {
        // An ordered copy finds the later end for the caret, without turning the live selection
        // round.
        SelectionEl e = *current;
        if (ComparePlaces(e.startObject, e.startOffset, e.endObject, e.endOffset) > 0) {
            std::swap(e.startObject, e.endObject);
            std::swap(e.startOffset, e.endOffset);
        }
        const int last = std::min<int>(e.endObject, ObjectCount() - 1);
        if (ScreenObj* o = ObjectAt(last)) {
            SetCurrent(last);
            // If the range reaches beyond the last object, the caret goes to the end of that
            // object instead.
            o->SetCaret(last == e.endObject ? int(e.endOffset) : kEndPosition, 0);
        }
    }
    Relayout();
}
