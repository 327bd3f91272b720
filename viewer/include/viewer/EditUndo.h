// The undo API that editing code calls: a group brackets one user action,
// a suspension turns recording off, and the record makers write undo
// records into the pending log of the open group.
//
// The log behind these names comes with the keyboard-and-editing work; until
// then no group ever opens, so every maker answers 0 (nothing recorded),
// which is the behaviour of recording off.
#pragma once

#include <cstdint>

class ObjectPath;
class ScrObjOwner;
class ScreenObj;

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

namespace EditUndo {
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
int RecordTableRows(ScrObjOwner* viewer, ScreenObj* table);
}  // namespace EditUndo
