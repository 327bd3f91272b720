#include "viewer/EditUndo.h"

namespace {
// Set by UndoSuspend; groups open only with recording on.
bool suspended = false;
}  // namespace

UndoGroup::UndoGroup(ScrObjOwner* viewer_, int) : viewer(viewer_) {}
UndoGroup::~UndoGroup() = default;

UndoSuspend::UndoSuspend(ScrObjOwner* viewer_) : viewer(viewer_), previous(suspended) { suspended = true; }
UndoSuspend::~UndoSuspend() { suspended = previous; }

namespace EditUndo {
int NewRecord(UndoRecord** handle, ScrObjOwner*, int) {
    if (handle) *handle = nullptr;
    return 0;  // no group is open
}
int RecordTextEdit(UndoRecord*, ScreenObj*, int) { return 0; }
int RecordObjectsRemoved(ScrObjOwner*, ScreenObj*, int, ObjectPath*) { return 0; }
int RecordObjectsMerged(ScrObjOwner*, ScreenObj*, ObjectPath*) { return 0; }
int RecordObjectReplaced(ScrObjOwner*, ScreenObj*, ScreenObj*, ObjectPath*) { return 0; }
int RecordObjectChanged(ScrObjOwner*, ScreenObj*, ObjectPath*) { return 0; }
int RecordObjectInserted(ScrObjOwner*, ObjectPath*) { return 0; }
int RecordScrollPosition(ScrObjOwner*) { return 0; }
int RecordTableRows(ScrObjOwner*, ScreenObj*) { return 0; }
}  // namespace EditUndo
