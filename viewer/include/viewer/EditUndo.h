// The undo API that editing code calls: a group brackets one user action,
// a suspension turns recording off, and the record makers write undo
// records into the pending log of the open group.
//
// The pending log is one global list of 32-byte records in pages of 128.
// When the outermost group of a view closes, its records are written newest
// first into the view's undo stream, which the view's parent window keeps
// (asked with notice 0x6001); the parent replays the newest group through
// the view's request 2701.
//
// Stream form of one group: optional u16 33 (continues the previous group),
// the records (u16 type, path as u8 count and u16 indexes, u32 value, then
// the fields of the type), the end mark u32 34.
#pragma once

#include <cstdint>
#include <vector>

class DocObjOwner;
class ObjectPath;
class ScrObjOwner;
class ScreenObj;
class SDocTextField;
class VMapText;

// One undo record: 32 packed bytes.
#pragma pack(push, 1)
struct UndoRecord {
    uint16_t type;
    uint8_t path[7];        // three u16 indexes, then the count used
    uint8_t secondPath[7];
    uint32_t value;
    uint16_t marker;
    uint32_t data;
    uint8_t extra[6];
};
#pragma pack(pop)
static_assert(sizeof(UndoRecord) == 32);

// Brackets one user action on a viewer (type: its key or character, 0 for
// commands).
class UndoGroup {
public:
    UndoGroup(ScrObjOwner* viewer, int type);
    ~UndoGroup();
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

private:
    [[maybe_unused]] ScrObjOwner* viewer;
};

// Recording off while it lives; the previous state comes back after.
class UndoSuspend {
public:
    explicit UndoSuspend(ScrObjOwner* viewer);
    ~UndoSuspend();
    UndoSuspend(const UndoSuspend&) = delete;
    UndoSuspend& operator=(const UndoSuspend&) = delete;

private:
    [[maybe_unused]] ScrObjOwner* viewer;
    bool previous;
};

// What the log keeps per view: the group nesting, the suspension, the open
// group's type, and while a group is written the stream, its insertion
// position and the undo document of saved object copies.
struct UndoViewState {
    int nesting = 0;
    int suspended = 0;
    int groupType = 0;
    VMapText* stream = nullptr;
    uint32_t insertAt = 0;
    uint32_t sizeAtOpen = 0;
    SDocTextField* undoDocument = nullptr;
};

// The parent window's answer to notice 0x6001 (a = the view, b = this
// place): the stream (a text that inserts at its position and erases) and
// the undo document.
struct UndoStreamPlace {
    VMapText* stream = nullptr;
    SDocTextField* undoDocument = nullptr;
};
enum : int {
    kNoticeUndoStream = 0x6001,
    kRequestUndo = 2701,  // to the view: a = stream at the newest group, b = undo document
};
// A stream grows by at most this much in one group before the user is asked.
constexpr uint32_t kUndoGroupLimit = 0x18000;

namespace EditUndo {
// Start state: no records, last kind -1, previous group kind -1.
void Init();
int Count();
UndoRecord* LastRecord();
// Removes the newest record; answers the one before it (null when none).
UndoRecord* PopRecord();
UndoRecord* RecordAt(int index);
// The kind of the last change (-1 none): 1 a caret record, 2-6 character
// records; groups of equal character kinds chain.
int& LastKind();
// The path of an object from the view (count in byte 6).
void PathOf(ScreenObj* object, uint8_t path[7]);
// Writes the pending group into the view's stream.
void WriteGroup(ScrObjOwner* view);
// Replays one group from the stream's position (recording suspended).
// Answers whether the group continued an earlier one.
int Undo(ScrObjOwner* view, VMapText& stream, SDocTextField* undoDocument);
// Copies count saved objects of the undo document from index from into
// owner at index.
void RestoreObjects(ScrObjOwner* owner, SDocTextField* undoDocument, int from, int index, int count);
// Appends whole copies of object (and second) to the undo document; the
// path (object's when null) and the count of copies go into the record.
// Errors: 600 without an undo document or handle.
void SaveObjectCopy(UndoRecord* handle, ScreenObj* object, ScreenObj* second, ObjectPath* path);

// A new zeroed record of the open group in *handle; 0 (handle null) when
// nothing may be recorded.
int NewRecord(UndoRecord** handle, ScrObjOwner* viewer, int force);
// Type 1: the object's caret (a text) or current link.
int RecordTextEdit(UndoRecord* handle, ScreenObj* object, int keepKind);
int RecordObjectsRemoved(ScrObjOwner* viewer, ScreenObj* object, int count, ObjectPath* path);
int RecordObjectsMerged(ScrObjOwner* viewer, ScreenObj* object, ObjectPath* path);
int RecordObjectReplaced(ScrObjOwner* viewer, ScreenObj* object, ScreenObj* second, ObjectPath* path);
int RecordObjectChanged(ScrObjOwner* viewer, ScreenObj* object, ObjectPath* path);
int RecordObjectInserted(ScrObjOwner* viewer, ObjectPath* path);
int RecordScrollPosition(ScrObjOwner* viewer);
// Type 17 with a copy of the table's stored rows.
int RecordTableRows(ScrObjOwner* viewer, ScreenObj* table);
// The stored rows of the type 17 record being replayed, or the set of the
// type 23 record (empty when none).
const std::vector<uint8_t>& ReplayedRows();
// Type 24: a list's state (replay: counts reset, laid out again).
int RecordListState(ScrObjOwner* viewer, ScreenObj* list);
// Type 23: a list's document set in its stream form (replay: the set back).
int RecordListSet(ScrObjOwner* viewer, ScreenObj* list, std::vector<uint8_t> set);
}  // namespace EditUndo
