// EditUndo: UndoGroup and UndoSuspend around edits, the record makers (text edits, objects removed, merged,
// replaced or inserted, list and table states) and Undo, which replays a group from the view's undo stream.
#include "viewer/EditUndo.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObject.h"
#include "gui/Edit.h"
#include "gui/MessageDialog.h"
#include "gui/ShellServices.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ScreenObj.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerSelection.h"

namespace {

// Collects the records of an edit in memory and later replays them from the view's undo stream.
// The outermost UndoGroup takes the stream and its insertion point and makes the opening records;
// the record makers add theirs through NewRecord; when that group closes, WriteGroup writes them
// last to first and ends with mark 34. Undo reads in that order, so the latest change is reversed
// first. Object copies are kept at the end of the undo document, in step with the records. The
// pending log is shared by the views, while nesting, suspension and stream belong to a view's
// state.
constexpr int kPageRecords = 128;

// The pending log: pages of 128 records; appending never moves a record,
// so a handle stays good while the group runs.
struct Page {
    UndoRecord records[kPageRecords];
    int count = 0;
};
std::vector<std::unique_ptr<Page>> pages;
int recordCount = 0;
// The kind of the running edit, -1 for none. WriteGroup compares it with the previous group's kind
// to decide whether the two are undone together.
int lastKind = -1;
int previousGroupKind = -1;
// The view of the previous group: typing chains only within one view, since
// the views of a window share one undo log.
const ScrObjOwner* previousView = nullptr;
// Recording switched off without a view to hold the flag.
int suspendedWithoutView = 0;
// The view of the last record made, for a caret record of the current object.
ScrObjOwner* recordingView = nullptr;
// The records an outermost group writes when it opens; a group with no
// more than these changed nothing and is not written.
int openRecords = 0;
// Types 17 and 23 keep bytes (a table's stored rows, a list's document
// set): while pending here (data is the 1-based index), in the stream as u32
// length and bytes; the bytes of the record being replayed are kept for the
// object.
std::vector<std::vector<uint8_t>> savedRows;
std::vector<uint8_t> replayedRows;

void WriteU8(Stream& s, uint8_t v) { s.Write(&v, 1); }
uint8_t ReadU8(Stream& s) {
    uint8_t v = 0;
    s.Read(&v, 1);
    return v;
}

UndoViewState* StateOf(ScrObjOwner* view) { return view ? view->UndoState() : nullptr; }

// A slot given back by PopRecord can be handed out again, so the record is zeroed here; the
// writers rely on unset fields being 0.
UndoRecord* Append() {
    if (pages.empty() || pages.back()->count == kPageRecords) pages.push_back(std::make_unique<Page>());
    Page& p = *pages.back();
    UndoRecord* r = &p.records[p.count++];
    std::memset(r, 0, sizeof *r);
    recordCount++;
    return r;
}

// Frees the pages, so record handles taken earlier are dead afterwards. The kinds and openRecords
// are left to the caller.
void Clear() {
    pages.clear();
    recordCount = 0;
    savedRows.clear();
}

// Packs up to three indexes, low byte first, with their number in byte 6: {2, 300} becomes 2, 0,
// 44, 1, 0, 0, 2. A deeper path throws instead of being cut.
void SetPath(uint8_t path[7], const std::vector<uint16_t>& indexes) {
    if (indexes.size() > ObjectPath::kDepth) ThrowError(kErrBounds);
    std::memset(path, 0, 7);
    for (size_t i = 0; i < indexes.size(); i++) {
        path[2 * i] = uint8_t(indexes[i]);
        path[2 * i + 1] = uint8_t(indexes[i] >> 8);
    }
    path[6] = uint8_t(indexes.size());
}

std::vector<uint16_t> PathIndexes(const uint8_t path[7]) {
    std::vector<uint16_t> out;
    // A stored depth above 3 is read as 3, so the loop stays within the six index bytes.
    for (int i = 0; i < std::min<int>(path[6], 3); i++) out.push_back(uint16_t(path[2 * i] | path[2 * i + 1] << 8));
    return out;
}

// The path of the current object, down through owners that have a current
// object of their own.
void CurrentPath(ScrObjOwner* view, uint8_t path[7]) {
    std::vector<uint16_t> indexes;
    ScrObjOwner* owner = view;
    while (owner && owner->current >= 0 && indexes.size() < ObjectPath::kDepth) {
        ScreenObj* o = owner->ObjectAt(owner->current);
        if (!o) break;
        indexes.push_back(uint16_t(owner->current));
        owner = dynamic_cast<ScrObjOwner*>(o);
    }
    SetPath(path, indexes);
}

// An explicit path wins over the object's own position. With neither a path nor an object the
// result is the empty path.
void PathFrom(ObjectPath* path, ScreenObj* object, uint8_t out[7]) {
    if (!path) {
        EditUndo::PathOf(object, out);
        return;
    }
    std::vector<uint16_t> indexes;
    for (uint32_t i = 0; i < path->Depth(); i++) indexes.push_back(path->At(i));
    SetPath(out, indexes);
}

// The stream form holds just the levels in use: a depth byte, then two bytes per level, so a path
// of one level takes 3 bytes instead of 7.
void WritePath(Stream& s, const uint8_t path[7]) {
    const auto indexes = PathIndexes(path);
    WriteU8(s, uint8_t(indexes.size()));
    for (uint16_t i : indexes) WriteU16(s, i);
}

uint8_t ReadPath(Stream& s, uint8_t path[7]) {
    const uint8_t n = ReadU8(s);
    if (n > ObjectPath::kDepth) ThrowError(kErrBounds);
    std::vector<uint16_t> indexes;
    for (int i = 0; i < n; i++) indexes.push_back(ReadU16(s));
    SetPath(path, indexes);
    return n;
}

uint16_t ExtraU16(const UndoRecord& r) { return uint16_t(r.extra[0] | r.extra[1] << 8); }
uint32_t ExtraU32(const UndoRecord& r, int at) {
    return uint32_t(r.extra[at]) | uint32_t(r.extra[at + 1]) << 8 | uint32_t(r.extra[at + 2]) << 16 |
           uint32_t(r.extra[at + 3]) << 24;
}
void SetExtraU16(UndoRecord& r, uint16_t v) {
    r.extra[0] = uint8_t(v);
    r.extra[1] = uint8_t(v >> 8);
}
void SetExtraU32(UndoRecord& r, int at, uint32_t v) {
    for (int i = 0; i < 4; i++) r.extra[at + i] = uint8_t(v >> (8 * i));
}

// One record in its stream form.
void WriteRecord(Stream& s, const UndoRecord& r) {
    WriteU16(s, r.type);
    WritePath(s, r.path);
    WriteU32(s, r.value);
    switch (r.type) {
    case 2: case 3: case 4: case 5: case 6: case 8: WriteU32(s, r.data); break;
    case 7:
        WritePath(s, r.secondPath);
        WriteU32(s, r.data);
        break;
    case 9: case 14: case 28: case 29: WriteU16(s, uint16_t(r.data)); break;
    // The 16-bit value written here replaces the 32-bit one when the record is read back. The
    // extra field holds the number of object copies that belong to the record.
    case 10: case 12: case 13:
        WriteU16(s, uint16_t(r.value));
        WriteU16(s, uint16_t(r.data));
        WriteU16(s, ExtraU16(r));
        break;
    case 11:
        WriteU16(s, uint16_t(r.value));
        WriteU16(s, uint16_t(r.data));
        break;
    case 15: WriteU16(s, ExtraU16(r)); break;
    case 19: case 26: WriteU32(s, 0xFFFFFFFFu); break;  // no saved texts are kept here
    case 20: WriteU32(s, ExtraU32(r, 0)); break;
    case 21: case 22:
        WriteU32(s, r.data);
        WriteU32(s, ExtraU32(r, 0));
        break;
    case 30:
        WriteU8(s, uint8_t(r.data));
        s.Write(r.extra, 6);
        WriteU16(s, r.marker);
        break;
    case 31: WriteU16(s, r.marker); break;
    case 32: WriteU32(s, r.data); break;
    case 17: case 23: {
        static const std::vector<uint8_t> none;
        // The index is 1-based so that 0 can mean no bytes were saved; that is written as length
        // 0.
        const std::vector<uint8_t>& rows = r.data && r.data <= savedRows.size() ? savedRows[r.data - 1] : none;
        WriteU32(s, uint32_t(rows.size()));
        if (!rows.empty()) s.Write(rows.data(), uint32_t(rows.size()));
        break;
    }
    default: break;
    }
}

// The caller has read the type and set it in r, since the type decides which fields follow.
void ReadRecord(Stream& s, UndoRecord& r) {
    ReadPath(s, r.path);
    r.value = ReadU32(s);
    switch (r.type) {
    case 2: case 3: case 4: case 5: case 6: case 8: r.data = ReadU32(s); break;
    case 7:
        ReadPath(s, r.secondPath);
        r.data = ReadU32(s);
        break;
    case 9: case 14: case 28: case 29: r.data = ReadU16(s); break;
    case 10: case 12: case 13:
        r.value = ReadU16(s);
        r.data = ReadU16(s);
        SetExtraU16(r, ReadU16(s));
        break;
    case 11:
        r.value = ReadU16(s);
        r.data = ReadU16(s);
        break;
    case 15: SetExtraU16(r, ReadU16(s)); break;
    case 19: case 26: {
        const uint32_t n = ReadU32(s);
        // Any other length means saved texts follow; they are stepped over so that the next record
        // is read from its start.
        if (n != 0xFFFFFFFFu) s.Seek(s.Tell() + n);
        break;
    }
    case 20: SetExtraU32(r, 0, ReadU32(s)); break;
    case 21: case 22:
        r.data = ReadU32(s);
        SetExtraU32(r, 0, ReadU32(s));
        break;
    case 30:
        r.data = ReadU8(s);
        s.Read(r.extra, 6);
        r.marker = ReadU16(s);
        break;
    case 31: r.marker = ReadU16(s); break;
    case 32: r.data = ReadU32(s); break;
    case 17: case 23: {
        const uint32_t n = ReadU32(s);
        // Replaces the bytes of the record before, so an object has to fetch them through
        // ReplayedRows while its own record is being applied.
        replayedRows.assign(n, 0);
        if (n) s.Read(replayedRows.data(), n);
        break;
    }
    default: break;
    }
}

// Makes every level of the path current and answers the object and its
// innermost owner.
ScreenObj* Lookup(ScrObjOwner* view, const uint8_t path[7], ScrObjOwner** owner, bool makeCurrent) {
    ScrObjOwner* o = view;
    ScreenObj* object = nullptr;
    const auto indexes = PathIndexes(path);
    for (size_t i = 0; i < indexes.size(); i++) {
        if (i) {
            auto* inner = dynamic_cast<ScrObjOwner*>(object);
            // The owner is not set on this way out, so callers start it at null and test it.
            if (!inner) return nullptr;
            o = inner;
        }
        object = o->ObjectAt(indexes[i]);
        // Leaves the loop rather than the function, because the owner is still wanted: an object
        // removed from the end of its list has nothing at its index now, yet Undo must know where
        // to put it back.
        if (!object) break;
        if (makeCurrent && o->current != indexes[i]) o->SetCurrent(indexes[i]);
    }
    *owner = o;
    return object;
}

// An owner that is itself an object (a table) corrects its own records
// of the objects it lost or got back (its cells' counts).
void FinishInOwner(ScrObjOwner* owner, UndoRecord& r, Stream& stream) {
    if (auto* outer = dynamic_cast<ScreenObj*>(owner)) outer->UndoApply(&r, &stream);
}

uint16_t LastIndex(const uint8_t path[7]) {
    const auto indexes = PathIndexes(path);
    return indexes.empty() ? 0 : indexes.back();
}

}  // namespace

UndoGroup::UndoGroup(ScrObjOwner* viewer_, int type) : viewer(viewer_) {
    UndoViewState* s = StateOf(viewer);
    // The test comes before the nesting count is raised, so a group opened while recording is
    // suspended leaves the state untouched.
    if (!s || s->suspended || !viewer->IsEditMode(0)) return;
    ScrObjOwner* view = viewer->UndoView();
    // An inner group just raises the count; its records join the outermost group, whose type stays
    // in force.
    if (s->nesting++) return;
    s->groupType = type;
    // Groups of these two types record nothing: NewRecord refuses while one is outermost, and the
    // destructor writes nothing for it.
    if (type == 16 || type == 17) return;
    UndoStreamPlace place;
    view->UndoPlace(&place);
    s->stream = place.stream;
    s->undoDocument = place.undoDocument;
    // The place is remembered now because WriteGroup seeks back to it when the group closes.
    s->insertAt = s->stream ? s->stream->Tell() : 0;
    s->sizeAtOpen = s->stream ? s->stream->Size() : 0;
    Clear();
    lastKind = -1;
    ViewerSelection* selection = view->Selection();
    SelectionEl* e = selection ? selection->Current() : nullptr;
    // A closed, non-empty selection is kept as a type 7 record, start in path and value, end in
    // secondPath and data. NewRecord refuses without a stream, so this has to follow the lines
    // that set it.
    if (e && !IsOpen(*e) && !view->SelectionIsEmpty()) {
        UndoRecord* r = nullptr;
        if (EditUndo::NewRecord(&r, view, 0) && r) {
            r->type = 7;
            SetPath(r->path, {e->startObject});
            r->value = e->startOffset;
            SetPath(r->secondPath, {e->endObject});
            r->data = e->endOffset;
        }
    }
    UndoRecord* r = nullptr;
    // The caret is recorded after the selection. Replay runs backwards, so once the edits are
    // reversed the caret is set first and the selection last. Passing 1 keeps lastKind at -1, for
    // the edit itself to set.
    if (EditUndo::NewRecord(&r, view, 0) && r) EditUndo::RecordTextEdit(r, nullptr, 1);
    // This is 2 with a selection and 1 without, and it is the count WriteGroup measures against to
    // see whether anything was changed.
    openRecords = recordCount;
}

UndoGroup::~UndoGroup() {
    UndoViewState* s = StateOf(viewer);
    if (!s || s->suspended || s->nesting <= 0) return;
    // Inner groups end here; the outermost one goes on to write.
    if (--s->nesting) return;
    const int type = s->groupType;
    // The type is copied and reset before the write, so the state is ready for the next group even
    // if writing throws.
    s->groupType = 0;
    if (type == 16 || type == 17) return;
    try {
        EditUndo::WriteGroup(viewer->UndoView());
    } catch (...) {
        // A failed write loses only the undo step, never the edit.
        s->stream = nullptr;
        s->undoDocument = nullptr;
    }
}

UndoSuspend::UndoSuspend(ScrObjOwner* viewer_) : viewer(viewer_) {
    UndoViewState* s = StateOf(viewer);
    int& flag = s ? s->suspended : suspendedWithoutView;
    // The earlier value is kept and put back by the destructor, so suspensions may nest: an inner
    // one ending does not switch recording on again under an outer one.
    previous = flag != 0;
    flag = 1;
}
UndoSuspend::~UndoSuspend() {
    UndoViewState* s = StateOf(viewer);
    (s ? s->suspended : suspendedWithoutView) = previous ? 1 : 0;
}

namespace EditUndo {

void Init() {
    Clear();
    openRecords = 0;
    lastKind = -1;
    previousGroupKind = -1;
}

int Count() { return recordCount; }

// Counts in the order of recording across the pages: with a full first page, index 130 becomes
// index 2 of the second. Past the end the answer is null; the index must not be negative.
UndoRecord* RecordAt(int index) {
    for (auto& p : pages) {
        if (index < p->count) return &p->records[index];
        index -= p->count;
    }
    return nullptr;
}

// Drops emptied pages from the end first, so the last page left holds at least one record.
UndoRecord* LastRecord() {
    while (!pages.empty() && !pages.back()->count) pages.pop_back();
    return pages.empty() ? nullptr : &pages.back()->records[pages.back()->count - 1];
}

// Answers the record that is last after the removal, not the removed one, and null when none is
// left.
UndoRecord* PopRecord() {
    if (!LastRecord()) return nullptr;
    pages.back()->count--;
    recordCount--;
    return LastRecord();
}

// A reference, so that editing code can set the kind as well as read it.
int& LastKind() { return lastKind; }

void PathOf(ScreenObj* object, uint8_t path[7]) {
    std::vector<uint16_t> indexes;
    while (object && object->owner) {
        const int i = object->owner->IndexOf(object);
        if (i < 0) break;
        // The walk goes from the object outwards, so each index is put in front and the path reads
        // from the view inwards.
        indexes.insert(indexes.begin(), uint16_t(i));
        object = dynamic_cast<ScreenObj*>(object->owner);
    }
    SetPath(path, indexes);
}

// Answers 1 with a zeroed record, or 0 with a null handle when nothing is to be recorded, which is
// no error. With a viewer it needs an open, recording group that has a stream; without one, force
// must be set and recording not suspended.
int NewRecord(UndoRecord** handle, ScrObjOwner* viewer, int force) {
    if (handle) *handle = nullptr;
    if (viewer) {
        UndoViewState* s = StateOf(viewer);
        if (!s || s->suspended || !s->nesting || s->groupType == 16 || s->groupType == 17) return 0;
        // Without a stream from the parent nothing would be kept.
        if (!s->stream) return 0;
    } else if (!force || suspendedWithoutView) {
        return 0;
    }
    if (!handle) ThrowError(kErrInternal, 600);
    UndoRecord* r = Append();
    if (viewer) {
        recordingView = viewer->UndoView();
        // The path starts as that of the current object; makers that know their object overwrite
        // it.
        CurrentPath(recordingView, r->path);
    }
    *handle = r;
    return 1;
}

int RecordTextEdit(UndoRecord* handle, ScreenObj* object, int keepKind) {
    if (!handle) return 0;
    handle->type = 1;
    if (object) {
        PathOf(object, handle->path);
    } else if (recordingView) {
        ScrObjOwner* owner = nullptr;
        // No object was given, so the one NewRecord put in the path is looked up, without making
        // anything current.
        object = Lookup(recordingView, handle->path, &owner, false);
    }
    // A text keeps its caret position, other objects their current link; Undo makes the same
    // distinction when it puts the value back.
    if (object) handle->value = uint32_t(dynamic_cast<ScreenText*>(object) ? object->CaretPosition() : object->CurrentLink());
    if (!keepKind) lastKind = 1;
    return 1;
}

// Must run before the object is changed or removed, since the copy is what Undo puts back. It
// throws unless an open group has supplied an undo document.
void SaveObjectCopy(UndoRecord* handle, ScreenObj* object, ScreenObj* second, ObjectPath* path) {
    if (!handle || !object) ThrowError(kErrInternal, 600);
    ScrObjOwner* view = object->owner ? object->owner->UndoView() : nullptr;
    UndoViewState* s = StateOf(view);
    if (!s || !s->undoDocument) ThrowError(kErrInternal, 600);
    object->CopyRange(0, kEndPosition, s->undoDocument, -1, 1);
    int count = 1;
    if (second) {
        second->CopyRange(0, kEndPosition, s->undoDocument, -1, 1);
        count = 2;
    }
    PathFrom(path, object, handle->path);
    // RestoreObjects takes copies from the end of the undo document, and this count tells Undo how
    // many of them are this record's.
    SetExtraU16(*handle, uint16_t(count));
}

namespace {
int RecordCopies(ScrObjOwner* viewer, ScreenObj* object, ScreenObj* second, ObjectPath* path, uint16_t type,
                 int count) {
    UndoRecord* r = nullptr;
    if (!object || !NewRecord(&r, viewer, 0) || !r) return 0;
    SaveObjectCopy(r, object, second, path);
    // Removing three objects saves the first here and the two after it in the loop below, and the
    // extra field then becomes 3.
    if (count > 1 && object->owner) {
        // The further removed objects follow the first in the list.
        UndoViewState* s = StateOf(viewer);
        const int i = object->owner->IndexOf(object);
        for (int k = 1; k < count; k++)
            if (ScreenObj* o = object->owner->ObjectAt(i + k)) o->CopyRange(0, kEndPosition, s->undoDocument, -1, 1);
        SetExtraU16(*r, uint16_t(count));
    }
    r->type = type;
    // Called last, so that the owner gets the record with its type, path and count filled in.
    if (object->owner) object->owner->PlaceUndoRecord(r);
    return 1;
}
}  // namespace

int RecordObjectsRemoved(ScrObjOwner* viewer, ScreenObj* object, int count, ObjectPath* path) {
    return RecordCopies(viewer, object, nullptr, path, 10, count);
}
int RecordObjectsMerged(ScrObjOwner* viewer, ScreenObj* object, ObjectPath* path) {
    return RecordCopies(viewer, object, nullptr, path, 12, 1);
}
// With a second object two copies are kept; undoing takes out the one object at the index and puts
// both back there, in order.
int RecordObjectReplaced(ScrObjOwner* viewer, ScreenObj* object, ScreenObj* second, ObjectPath* path) {
    return RecordCopies(viewer, object, second, path, 13, 1);
}
int RecordObjectChanged(ScrObjOwner* viewer, ScreenObj* object, ObjectPath* path) {
    return RecordCopies(viewer, object, nullptr, path, 15, 1);
}

// No copy is needed, because undoing an insertion just deletes the object the path names.
int RecordObjectInserted(ScrObjOwner* viewer, ObjectPath* path) {
    UndoRecord* r = nullptr;
    if (!NewRecord(&r, viewer, 0) || !r) return 0;
    r->type = 11;
    PathFrom(path, nullptr, r->path);
    ScrObjOwner* owner = nullptr;
    // The innermost owner on the path gets to place the record; when the path leads nowhere the
    // owner stays null and the viewer does it.
    Lookup(viewer->UndoView(), r->path, &owner, false);
    (owner ? owner : viewer)->PlaceUndoRecord(r);
    return 1;
}

int RecordScrollPosition(ScrObjOwner* viewer) {
    auto* view = dynamic_cast<Viewer*>(viewer ? viewer->UndoView() : nullptr);
    UndoRecord* r = nullptr;
    if (!view || !NewRecord(&r, viewer, 0) || !r) return 0;
    r->type = 32;
    // The path serves as a plain number here: its one level is the index of the top object, and
    // data is the line. Undo reads both back for SetTop.
    SetPath(r->path, {uint16_t(view->topObject)});
    r->data = uint32_t(view->topLine);
    return 1;
}

const std::vector<uint8_t>& ReplayedRows() { return replayedRows; }

// Holds no state of its own beyond the path: Undo has no case for type 24 and leaves it to the
// list's UndoApply.
int RecordListState(ScrObjOwner* viewer, ScreenObj* list) {
    UndoRecord* r = nullptr;
    if (!list || !NewRecord(&r, viewer, 0) || !r) return 0;
    r->type = 24;
    PathOf(list, r->path);
    return 1;
}

int RecordListSet(ScrObjOwner* viewer, ScreenObj* list, std::vector<uint8_t> set) {
    UndoRecord* r = nullptr;
    if (!list || !NewRecord(&r, viewer, 0) || !r) return 0;
    r->type = 23;
    PathOf(list, r->path);
    savedRows.push_back(std::move(set));
    // The size after the push is the 1-based index of the bytes just stored.
    r->data = uint32_t(savedRows.size());
    return 1;
}

int RecordTableRows(ScrObjOwner* viewer, ScreenObj* table) {
    UndoRecord* r = nullptr;
    if (!table || !NewRecord(&r, viewer, 0) || !r) return 0;
    // A record type, separate from the group type 17 that NewRecord refuses.
    r->type = 17;
    PathOf(table, r->path);
    if (auto* stored = dynamic_cast<DocObjTable*>(table->AsDocObject())) {
        VirtualText bytes;
        stored->Rows().Write(bytes);
        std::vector<uint8_t> copy(bytes.Size());
        // Writing leaves the position at the end, so it goes back to the start before the bytes
        // are copied out.
        bytes.Seek(0);
        if (!copy.empty()) bytes.Read(copy.data(), uint32_t(copy.size()));
        savedRows.push_back(std::move(copy));
        r->data = uint32_t(savedRows.size());
    }
    return 1;
}

// Does nothing without a stream. Otherwise it empties the log and lets go of the stream and the
// undo document, so a later group has to fetch them again.
void WriteGroup(ScrObjOwner* view) {
    UndoViewState* s = StateOf(view);
    if (!s || !s->stream) return;
    VMapText& stream = *s->stream;
    if (recordCount <= openRecords) {
        Clear();
        openRecords = 0;
        s->stream = nullptr;
        s->undoDocument = nullptr;
        return;
    }
    // Groups chain when both have the same kind, in the same view, and that kind is neither -1 nor
    // 1, the kind RecordTextEdit sets.
    const bool continues =
        lastKind != -1 && lastKind == previousGroupKind && lastKind != 1 && previousView == view;
    const uint32_t before = stream.Size();
    stream.Seek(s->insertAt);
    // The chain mark goes in front of the records, so Undo knows of it before it reaches the end
    // mark.
    if (continues) WriteU16(stream, 33);
    while (UndoRecord* r = LastRecord()) {
        WriteRecord(stream, *r);
        PopRecord();
    }
    // Written as 32 bits, low half first: Undo reads 34 where a type would stand, stops, and then
    // takes the high half.
    WriteU32(stream, 34);
    // Covers the chain mark and the end mark too, so erasing this many bytes removes the whole
    // group.
    const uint32_t written = stream.Tell() - s->insertAt;
    previousGroupKind = lastKind;
    previousView = view;
    if (stream.Size() - before > kUndoGroupLimit) {
        char text[512], caption[128];
        LoadResStringTo(1760, text, sizeof text);
        LoadResStringTo(9067, caption, sizeof caption);
        // 6 is the Yes answer. It takes the group out of the stream again, and the kind is reset
        // so that the next group does not chain to one that is gone. Otherwise the window's parent
        // is asked to undo the edit.
        if (MessageDialog::Run(text, caption, kBoxYesNo | kBoxQuestion) == 6) {
            stream.Seek(s->insertAt);
            stream.Erase(written);
            previousGroupKind = -1;
        } else if (HWND parent = view->WindowHandle() ? GetParent(view->WindowHandle()) : nullptr) {
            PostMessageA(parent, WM_COMMAND, kRequestUndo, 0);
        }
    }
    s->stream = nullptr;
    s->undoDocument = nullptr;
    Shell().ResetToolBarsOnIdle(1);
}

void RestoreObjects(ScrObjOwner* owner, SDocTextField* undoDocument, int from, int index, int count) {
    if (!owner || !undoDocument) ThrowError(kErrInternal, 600);
    for (int k = 0; k < count; k++) {
        DocObject* saved = undoDocument->ObjectAt(uint32_t(from + k));
        ScreenObj* face = ScreenFace(saved);
        if (!face || !owner->List()) continue;
        // Copies go in ascending order so that they keep their sequence: with from 5, index 3 and
        // count 2, saved objects 5 and 6 land at 3 and 4.
        DocObject* copy = face->CopyRange(0, kEndPosition, owner->List(), index + k, 1);
        // When CopyRange answers null, the object now standing at the target index is taken
        // instead.
        if (ScreenObj* c = ScreenFace(copy ? copy : owner->List()->ObjectAt(uint32_t(index + k)))) {
            c->SetOwner(owner);
            if (DocObject* d = c->AsDocObject()) d->SetModified(1);
        }
    }
}

// The stream must stand at the start of a group. One group is replayed, and the answer is 1 when
// it is chained to the one before it.
int Undo(ScrObjOwner* view, VMapText& stream, SDocTextField* undoDocument) {
    auto* viewer = dynamic_cast<Viewer*>(view);
    // Replaying types keys in either mode, so the user's own setting is kept here and put back at
    // the end.
    const int keepInsert = InsertMode;
    int continues = 0;
    for (;;) {
        const uint16_t type = ReadU16(stream);
        if (type == 33) {
            continues = 1;
            continue;
        }
        if (type > 33) {
            ReadU16(stream);  // the end mark's high half
            break;
        }
        UndoRecord r{};
        r.type = type;
        ReadRecord(stream, r);
        // Deleting and typing below pass through the ordinary editing code, which would otherwise
        // record the undo as new edits. It is renewed for each record.
        UndoSuspend suspend(view);
        ScrObjOwner* owner = nullptr;
        // Types up to 6 may type keys, and those go to the current object, so the recorded one has
        // to be made current first.
        const bool makeCurrent = type <= 6;
        ScreenObj* object = Lookup(view, r.path, &owner, makeCurrent);
        bool done = false;
        auto typeKey = [&](int key) {
            if (viewer) viewer->InputChar(&key);
        };
        switch (type) {
        case 1: case 2: case 3: case 4: case 5: case 6: {
            if (!object) break;
            if (dynamic_cast<ScreenText*>(object)) object->SetCaret(int(r.value), 0);
            else object->SetCurrentLink(int(r.value));
            done = true;
            if (type == 1) break;
            if (viewer) viewer->CollapseSelection();
            // A typed character is taken back with a backspace at the recorded caret.
            if (type == 2 || type == 3) {
                InsertMode = 1;
                typeKey(8);
            } else if (type == 4) {
                // An overwritten character is typed over its replacement, but a line end (13)
                // cannot be. With value 5 the caret goes to 6, a backspace removes the new
                // character, Enter is typed, and the caret returns to 5.
                if (r.data == 13) {
                    InsertMode = 1;
                    object->SetCaret(int(r.value) + 1, 0);
                    typeKey(8);
                    typeKey(13);
                } else {
                    InsertMode = 0;
                    typeKey(int(r.data));
                }
                object->SetCaret(int(r.value), 0);
            } else if (type == 5) {
                InsertMode = 1;
                typeKey(int(r.data));
                // The character goes back in and the caret returns in front of it; type 6 below
                // leaves the caret behind it.
                object->SetCaret(int(r.value), 0);
            } else {
                InsertMode = 1;
                typeKey(int(r.data));
            }
            break;
        }
        case 7:
            if (viewer) {
                viewer->selection.Clear();
                SelectionEl& e = viewer->selection.At(0);
                e.startObject = LastIndex(r.path);
                e.startOffset = r.value;
                e.endObject = LastIndex(r.secondPath);
                e.endOffset = r.data;
                viewer->InvalidateRanges(viewer->selection);
            }
            done = true;
            break;
        case 10: case 12: case 13: case 15: {
            const int index = LastIndex(r.path);
            const int count = ExtraU16(r);
            // With 9 objects in the undo document and a count of 2, the copies are objects 7 and
            // 8. Records are replayed last to first, so a record's copies are at the end when its
            // turn comes.
            const int from = int(undoDocument ? undoDocument->Count() : 0) - count;
            if (!undoDocument || from < 0 || !owner) break;
            // Type 10 removed its objects, so nothing stands in their place; for the other types
            // the changed object has to go before the saved ones come back.
            if (type != 10) owner->DeleteObjects(index, 1);
            RestoreObjects(owner, undoDocument, from, index, count);
            // The used copies are dropped, which leaves the next record's copies at the end.
            undoDocument->DeleteObjects(uint32_t(from), uint32_t(count));
            FinishInOwner(owner, r, stream);
            done = true;
            break;
        }
        case 11:
            if (owner && object) {
                owner->DeleteObjects(LastIndex(r.path), 1);
                FinishInOwner(owner, r, stream);
            }
            done = true;
            break;
        case 16:
            if (owner) owner->SetCurrent(LastIndex(r.path));
            done = true;
            break;
        case 32:
            if (viewer) {
                viewer->SetTop(LastIndex(r.path), int(r.data));
                viewer->Relayout();
            }
            done = true;
            break;
        default: break;
        }
        // Records not dealt with above go to the object itself, and if it answers 0, to the owner
        // when that is an object too.
        if (!done && object && !object->UndoApply(&r, &stream)) {
            if (auto* outer = dynamic_cast<ScreenObj*>(owner)) outer->UndoApply(&r, &stream);
        }
    }
    InsertMode = keepInsert;
    // A chained group posts another undo request instead of looping here, and the layout is left
    // to the last group of the chain.
    if (continues) {
        if (HWND h = view->WindowHandle())
            if (HWND parent = GetParent(h)) PostMessageA(parent, WM_COMMAND, kRequestUndo, 0);
    } else {
        view->Relayout();
    }
    return continues;
}

}  // namespace EditUndo
