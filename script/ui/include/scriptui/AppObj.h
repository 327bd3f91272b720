// "Application": the scripts' handle on the running program, one object for
// the whole process, and the small classes it hands out.
//
// The object is also a variable scope: a name that is none of its members
// becomes a variable of its own, shared by every script and kept until the
// program ends. Its members have ids from 0xF0000000 + 1 in list order, so
// they never meet the variables' element indexes.
//
// "SelectionPart" and "Selection" walk the selection of the current viewer
// down to single objects; "Toolbar" reads and changes the main window's
// toolbars. None of them owns what it points at: each finds its viewer (or
// toolbar) again at every access and reads undefined once it is gone.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wintypes.h"
#include "script/ClassObj.h"
#include "script/Vars.h"

class ClassGlobal;
class DocWindow;
class ScrObjOwner;
class ToolBarDef;
class ToolBarOwner;
class Viewer;
class ViewerSelection;

extern ClassPtr SelectionPartClass;  // "SelectionPart"
extern ClassPtr SelectionClass;      // "Selection"
extern ClassPtr ToolbarClass;        // "Toolbar"
extern ClassPtr TButtonClass;        // "TButton"
extern ClassGlobal ProcsClass;       // "Procs": registered, never made

class AppObj : public Vars {
public:
    static constexpr uint32_t kBase = 0xF0000000u;
    enum : int32_t {
        kIdName = int32_t(kBase + 1),
        kIdFindObjects,
        kIdGetCurrentList,
        kIdGetCurrentText,
        kIdStatus,
        kIdVersion,
        kIdOSversion,
        kIdGetFindObjects,
        kIdDoCommand,
        kIdEnableCommand,
        kIdGetCurrentDoc,
        kIdShowDoc,
        kIdToolbar,
        kIdDataBase,
        kIdShowHelp,
        kIdBasePath,
        kIdHomePath,
        kIdConfig,
        kIdPutFind,
        kIdUpdatePath,
        kIdOperUpPath,
        kIdGetSelection,
        kIdClearSelection,
        kIdRefreshWindows,
        kIdLanguageID,
        kIdGetCurrentRazdel,
        kIdConfigPath,
    };

    // The one object with a reference for the caller; made on first call.
    static ValObj* Instance();
    // Drops the process's own reference at the program's end; the object
    // and its variables go with the last scope that holds it. Once only.
    static void ReleaseInstance();

    int32_t FindMember(const char* name, bool create) override;
    int32_t FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint = nullptr) override;
    // "Status" writes the status line; other members raise 7010; names
    // that are variables are written as such.
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;

private:
    AppObj();
    ~AppObj() override;
};

// The pieces of the program the Application object reads without being
// allowed to reach them directly (they live in higher folders). Unset
// members give the empty text.
struct AppHooks {
    const char* (*updatePath)() = nullptr;  // the update folder of the settings
};
// Replaces the registrations; answers the ones replaced.
AppHooks SetAppHooks(const AppHooks& hooks);

// Keeps "Application" and "Procs" in a program that links this library.
void LinkApplicationClasses();

// Where a selection part lives: a document window, one of its viewers and
// the path of table objects from the viewer down to the container whose
// selection is meant (empty: the viewer's own).
struct SelectionPlace {
    HWND window = nullptr;     // looked up again, never followed
    Viewer* viewer = nullptr;  // compared against the window's panes
    std::vector<int> tables;

    // The container, found again from the window; null once the window,
    // the viewer or a table on the path is gone.
    ScrObjOwner* Find() const;
    Viewer* FindViewer() const;
};

// "SelectionPart": the whole selection of a container (object -1) or one
// object of one of its ranges.
class SelVal : public ValObj {
public:
    enum : int32_t {
        kIdTextField = int32_t(0xFFFF0001u),
        kIdText,
        kIdStartPos,
        kIdEndPos,
        kIdList,
        kIdImage,
        kIdName,
        kIdRows,
        kIdFirstRow,
        kIdAfterLastRow,
        kIdFirstColumn,
        kIdAfterLastColumn,
    };

    SelVal(SelectionPlace place, int32_t range, int32_t object);
    ~SelVal() override;

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;

    // The selection of the container of a whole-selection part; null for
    // any other value or once the viewer is gone.
    static ViewerSelection* FirstTextPart(const Val& value);

private:
    // The container whose ranges [i] gives: the part's own container for
    // the whole selection, the table's inner one for a table object, else
    // none.
    ScrObjOwner* RangesOwner(SelectionPlace* inner) const;
    void ReadPartMember(const char* member, Val& out);

    SelectionPlace place;
    int32_t range;
    int32_t object;
    ValObj* textField = nullptr;  // counted, made on first need
    ValObj* part = nullptr;       // counted, the last part object made
};

// "Selection": one range of a container's selection.
class SelElVal : public ValObj {
public:
    enum : int32_t { kIdStartObj = int32_t(0xFFFF0001u), kIdEndObj };

    SelElVal(SelectionPlace place, int32_t range, uint16_t startObject, uint16_t endObject);

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;

private:
    SelectionPlace place;
    int32_t range;
    uint16_t startObject, endObject;
};

// "Toolbar" as the list of the toolbars.
class ToolbarObj : public ValObj {
public:
    enum : int32_t { kIdReset = int32_t(0xFFFF0001u), kIdAdd, kIdDelete };

    ToolbarObj();

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    void CallMethod(int32_t id, Executor& ex) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;
};

// "Toolbar" as one toolbar.
class TBobj : public ValObj {
public:
    enum : int32_t { kIdName = int32_t(0xFFFF0001u), kIdVisible };

    explicit TBobj(ToolBarDef* toolbar);

    int32_t FindMember(const char* name, bool create) override;
    void SetMember(int32_t id, const Val& value, Executor& ex) override;
    void GetMember(int32_t id, Val& out) override;
    bool Enumerate(uint32_t& cursor, Val& out) override;

    // The toolbar when the owner's list still holds it, else null.
    ToolBarDef* Find() const;

private:
    ToolBarDef* toolbar;  // only compared against the owner's list
};

// "GetCurrentList": a new "List" of the documents the first window of the
// focus chain answers for, else undefined.
void CurrentDocumentList(Val& out);

// The toolbars scripts see: the main window's when it owns toolbars, else
// the saved set.
ToolBarOwner& ScriptToolBarOwner();
