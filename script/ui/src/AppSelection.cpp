// "SelectionPart" and "Selection": a container of a viewer (the viewer
// itself or a table's cells) found again at every access through its
// document window, so that a part kept after the window closed reads
// undefined instead of following a freed viewer.
#include <algorithm>

#include "AppValues.h"

#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docwindows/DocWindow.h"
#include "gui/Window.h"
#include "script/DocumentRunner.h"
#include "script/ImageObj.h"
#include "script/ScriptErrors.h"
#include "scriptui/AppObj.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerSelection.h"

ClassPtr SelectionPartClass("SelectionPart", nullptr);
ClassPtr SelectionClass("Selection", nullptr);

namespace {

using namespace app_values;

// Ids are kMemberBase plus what FindMemberName returns, in this order. Numbers below kMemberBase
// stay free for indexing, so part[0] and part.Text cannot be confused.
const char kPartNames[] =
    "TextField\0Text\0StartPos\0EndPos\0List\0Image\0Name\0Rows\0FirstRow\0AfterLastRow\0FirstColumn\0"
    "AfterLastColumn\0";
const char kRangeNames[] = "StartObj\0EndObj\0";

// The container's table at index as a container of its cells; null when
// the object there is no table.
ScrObjOwner* TableOwner(ScrObjOwner* owner, int index) {
    // The document object tells whether this is a table, but the cells belong to the screen
    // object, so that one is cast and returned. A null owner passes through as null, which lets
    // Find walk a path without testing each step.
    ScreenObj* object = owner ? owner->ObjectAt(index) : nullptr;
    if (!object || !dynamic_cast<DocObjTable*>(object->AsDocObject())) return nullptr;
    return dynamic_cast<ScrObjOwner*>(object);
}

// The pointer leads into the live selection, so it is used at once and not kept. Range -1, the
// viewer as a whole, gives null like any other number out of range.
const SelectionEl* RangeAt(ScrObjOwner* owner, int32_t range) {
    ViewerSelection* selection = owner ? owner->Selection() : nullptr;
    if (!selection || range < 0 || uint32_t(range) >= selection->Count()) return nullptr;
    return &(*selection)[uint32_t(range)];
}

uint32_t RangeCount(ScrObjOwner* owner) {
    ViewerSelection* selection = owner ? owner->Selection() : nullptr;
    return selection ? selection->Count() : 0;
}

// Where a part of object k starts (end 0) or ends (end 1) inside a text of
// n positions; false when the range does not reach the object.
bool TextPosition(const SelectionEl& r, int k, uint32_t n, bool end, int32_t& out) {
    // Offsets in a range count from 1, script positions from 0. With n = 5, a start offset of 3
    // gives 2 and a start in an earlier object gives 0; an end in a later object makes v = 6,
    // which is cut to 5, the end of the text.
    uint32_t v;
    if (!end) {
        if (r.startObject > k) return false;
        v = r.startObject < k ? 0 : r.startOffset;
    } else {
        if (r.endObject < k) return false;
        v = r.endObject > k ? n + 1 : r.endOffset;
    }
    out = int32_t(v > n ? n : v ? v - 1 : 0);
    return true;
}

// Rows may differ in length, so the widest one counts: rows of 2, 4 and 3 cells give 4, a table
// without rows gives 0.
uint32_t ColumnCount(DocObjTable& table) {
    uint32_t columns = 0;
    for (uint32_t r = 0; r < table.Rows().Count(); r++) columns = std::max(columns, table.Rows()[r]->cells.Count());
    return columns;
}

// "FirstRow" (first, rows), "AfterLastRow", "FirstColumn", "AfterLastColumn".
bool CellBound(DocObjTable& table, const SelectionEl& r, int k, bool first, bool rows, int32_t& out) {
    // The lower bounds are inclusive and the upper ones exclusive. A range from row 1, column 2 to
    // row 3, column 4 gives 1 and 4 for the rows, 2 and 5 for the columns. A range that enters
    // from an earlier object starts at 0.
    TableCellPos cell;
    if (first) {
        if (r.startObject > k) return false;
        if (r.startObject < k) {
            out = 0;
            return true;
        }
        table.CellOfPosition(r.startOffset, cell);
        out = int32_t(rows ? cell.row : cell.column);
        return true;
    }
    if (r.endObject < k) return false;
    if (r.endObject > k) {
        // Past the table's end: the row, or the column, after the last.
        out = int32_t(rows ? table.Rows().Count() : ColumnCount(table));
        return true;
    }
    table.CellOfPosition(r.endOffset, cell);
    out = int32_t(rows ? cell.row : cell.column) + 1;
    return true;
}

}  // namespace

// ---- SelectionPlace ----

Viewer* SelectionPlace::FindViewer() const {
    // Starts from the window handle, which can be looked up after the window has closed, while the
    // stored viewer pointer may by then be dangling and must not be followed.
    auto* docWindow = dynamic_cast<DocWindow*>(Window::FromHandle(window));
    if (!docWindow || !viewer) return nullptr;
    // The viewer is only compared: the window's panes are what is alive.
    for (int i = 0; i < docWindow->Count(); i++)
        if (docWindow->PaneViewer(i) == viewer) return viewer;
    return nullptr;
}

// tables is a path of object indexes from the viewer inwards: {3, 1} means the table at object 3
// and, in its cells, the table at object 1. If a step no longer finds a table, the result is null.
ScrObjOwner* SelectionPlace::Find() const {
    ScrObjOwner* owner = FindViewer();
    for (int index : tables) owner = TableOwner(owner, index);
    return owner;
}

// ---- SelVal ----

SelVal::SelVal(SelectionPlace place, int32_t range, int32_t object)
    : ValObj(SelectionPartClass.GetClass()), place(std::move(place)), range(range), object(object) {}

// The part was made from the text field, so it is released first.
SelVal::~SelVal() {
    if (part) part->Release();
    if (textField) textField->Release();
}

int32_t SelVal::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kPartNames, name)) return int32_t(kMemberBase) + pos;
    return ValObj::FindMember(name, create);
}

void SelVal::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

// Finds whose ranges an index on this value means: the container's own when no object is set,
// otherwise those inside the table at that object. inner receives the matching place, so tables
// {3} with object 1 becomes {3, 1}; it is left alone when there is no such table.
ScrObjOwner* SelVal::RangesOwner(SelectionPlace* inner) const {
    ScrObjOwner* owner = place.Find();
    if (object < 0) {
        if (inner) *inner = place;
        return owner;
    }
    ScrObjOwner* table = TableOwner(owner, object);
    if (table && inner) {
        *inner = place;
        inner->tables.push_back(object);
    }
    return table;
}

// Borrows the member from the text field's own part object. The field is made once and kept, the
// part is made anew at each read; any step that fails leaves out undefined.
void SelVal::ReadPartMember(const char* member, Val& out) {
    const DocumentLibraryHooks& hooks = GetDocumentLibraryHooks();
    Viewer* viewer = place.FindViewer();
    if (!viewer || !viewer->Field() || !hooks.makeTextField || !hooks.makePart) return;
    if (part) {
        part->Release();
        part = nullptr;
    }
    if (!textField) textField = hooks.makeTextField(*viewer->Field(), nullptr);
    if (!textField) return;
    part = hooks.makePart(textField, uint32_t(object));
    if (!part) return;
    const int32_t id = part->FindMember(member, false);
    if (id != kIdUnknown) part->GetMember(id, out);
}

// Ids fall into three groups: negative ones from kIdValueOf up belong to the base class, those
// from 0 to below kMemberBase pick a range, and the rest are the names. The place is looked up
// again at each read, and a name that does not fit the kind of object reads undefined.
void SelVal::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id >= kIdValueOf && id < 0) {
        ValObj::GetMember(id, out);  // "valueOf", "constructor"
        return;
    }
    ScrObjOwner* owner = place.Find();
    if (!owner) return;  // the window or the viewer is gone
    if (id >= 0 && uint32_t(id) < kMemberBase) {
        SelectionPlace inner;
        ScrObjOwner* ranges = RangesOwner(&inner);
        if (const SelectionEl* r = RangeAt(ranges, id))
            TakeObject(out, new SelElVal(inner, id, r->startObject, r->endObject));
        return;
    }
    switch (id) {
    case kIdTextField: {
        const DocumentLibraryHooks& hooks = GetDocumentLibraryHooks();
        Viewer* viewer = place.FindViewer();
        if (viewer && viewer->Field() && hooks.makeTextField)
            TakeObject(out, hooks.makeTextField(*viewer->Field(), nullptr));
        return;
    }
    // Comes from the window with the focus, not from the place this value points to.
    case kIdList: CurrentDocumentList(out); return;
    default: break;
    }
    // All names from here on need both a range and an object, so for a value made with -1 and -1
    // they read undefined.
    const SelectionEl* r = RangeAt(owner, range);
    ScreenObj* screen = object >= 0 ? owner->ObjectAt(object) : nullptr;
    DocObject* doc = screen ? screen->AsDocObject() : nullptr;
    if (!r || !doc) return;
    int32_t value = 0;
    if (auto* text = dynamic_cast<DocObjText*>(doc)) {
        switch (id) {
        case kIdText: ReadPartMember("Text", out); return;
        case kIdStartPos:
        case kIdEndPos:
            if (TextPosition(*r, object, text->Text().Length(), id == kIdEndPos, value)) out.SetInt(value);
            return;
        default: return;
        }
    }
    if (auto* table = dynamic_cast<DocObjTable*>(doc)) {
        switch (id) {
        case kIdRows: ReadPartMember("Rows", out); return;
        case kIdFirstRow:
        case kIdAfterLastRow:
        case kIdFirstColumn:
        case kIdAfterLastColumn:
            // The two flags turn the id into a choice: "AfterLastRow" passes first = false and
            // rows = true.
            if (CellBound(*table, *r, object, id == kIdFirstRow || id == kIdFirstColumn,
                          id == kIdFirstRow || id == kIdAfterLastRow, value))
                out.SetInt(value);
            return;
        default: return;
        }
    }
    if (auto* picture = dynamic_cast<DocObjPict*>(doc)) {
        if (id == kIdImage && picture->Picture()) TakeObject(out, new ImageObj(picture->Picture()));
        return;
    }
    if (auto* heading = dynamic_cast<DocObjHeader*>(doc))
        if (id == kIdName) out.SetString(heading->Name());
}

// The ranges are counted again at each step, so a loop ends early when the selection shrinks or
// the window closes under it.
bool SelVal::Enumerate(uint32_t& cursor, Val& out) {
    if (cursor >= RangeCount(RangesOwner(nullptr))) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

// Accepts only a value that stands for a whole container; one that stands for a single object
// gives null. The returned selection belongs to the viewer or table, not to the caller.
ViewerSelection* SelVal::FirstTextPart(const Val& value) {
    auto* part = dynamic_cast<SelVal*>(value.Object());
    if (!part || part->object >= 0) return nullptr;
    ScrObjOwner* owner = part->place.Find();
    return owner ? owner->Selection() : nullptr;
}

// ---- SelElVal ----

SelElVal::SelElVal(SelectionPlace place, int32_t range, uint16_t startObject, uint16_t endObject)
    : ValObj(SelectionClass.GetClass()),
      place(std::move(place)),
      range(range),
      startObject(startObject),
      endObject(endObject) {}

int32_t SelElVal::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kRangeNames, name)) return int32_t(kMemberBase) + pos;
    return ValObj::FindMember(name, create);
}

void SelElVal::SetMember(int32_t, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

// Indexes are the object numbers in the container, not counted from the start of the range: for a
// range over objects 4 to 6, index 4 is the first and index 0 reads undefined. The bounds were
// copied when this value was made, yet they too read undefined once the place is gone.
void SelElVal::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id >= kIdValueOf && id < 0) {
        ValObj::GetMember(id, out);
        return;
    }
    if (!place.Find()) return;
    if (id == kIdStartObj) {
        out.SetInt(startObject);
    } else if (id == kIdEndObj) {
        out.SetInt(endObject);
    } else if (id >= startObject && id <= endObject) {
        TakeObject(out, new SelVal(place, range, id));
    }
}

// Yields the indexes GetMember accepts: with objects 4 to 6, cursor 0, 1 and 2 give 4, 5 and 6,
// and cursor 3 ends the loop.
bool SelElVal::Enumerate(uint32_t& cursor, Val& out) {
    if (!place.Find()) return false;
    const uint32_t k = startObject + cursor;
    if (k > endObject) return false;
    out.SetInt(int32_t(k));
    ++cursor;
    return true;
}
