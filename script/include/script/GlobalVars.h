// Registration of script classes, global functions and global objects, and
// the process-wide global scope they are installed into.
//
// Each registration is a static object that links itself into one process
// list when the program starts; a new `GlobalVars` walks that list from its
// head, so the registration constructed last installs first and a name
// registered twice keeps the value installed last. Every scope makes its own
// class and global objects.
//
// A registration only takes part when its object file is linked: keep it in
// a file the program references, or link the library as a whole archive.
//
// Lifetime: CreateGlobalScope (when the application's database opens) to
// ReleaseGlobalScope (when it is destroyed); every run that uses the scope
// holds a reference of its own.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "script/ClassObj.h"
#include "script/Executor.h"
#include "script/Vars.h"

class GlobalVars;
class Stream;
class DataBase;

// A static registration, linked at the head of the process list while it lives.
class GlobalReg {
public:
    GlobalReg();
    GlobalReg(const GlobalReg&) = delete;
    GlobalReg& operator=(const GlobalReg&) = delete;
    // Installs the registration's name and value into scope.
    virtual void Install(GlobalVars& scope) = 0;
    // Unlinks it from the list.
    virtual ~GlobalReg();

    // Head of the list: the registration constructed last.
    static GlobalReg* First();
    GlobalReg* Next() const { return next; }

private:
    GlobalReg* next;  // registration constructed before this one
};

// A class scripts create with `new`: installs a fresh class object made by
// the factory. Its ClassPtr is the class record of the class's instances.
class ClassGlobal : public GlobalReg, public ClassPtr {
public:
    ClassGlobal(const char* name, ClassFactory factory) : ClassPtr(name, factory) {}
    void Install(GlobalVars& scope) override;
};

// A global function: installs the routine as a native value (tag 7).
class FuncGlobal : public GlobalReg {
public:
    FuncGlobal(const char* name, NativeFunc routine) : name(name), routine(routine) {}
    void Install(GlobalVars& scope) override;

private:
    const char* name;    // static text
    NativeFunc routine;
};

// A global object: installs what the factory makes (nothing for null).
class ObjGlobal : public GlobalReg {
public:
    using Factory = ValObj* (*)();
    ObjGlobal(const char* name, Factory factory) : name(name), factory(factory) {}
    void Install(GlobalVars& scope) override;

private:
    const char* name;  // static text
    Factory factory;
};

// Compiled code kept in the global scope: the functions that start-up
// scripts define stay callable from it. Unit numbers with bit 15 set name
// these entries; an entry without code is free.
struct LibraryUnit {
    Stream* code;          // owned code text, null when the entry is free
    uint32_t docNumber;    // document the code came from
    uint16_t check;        // check value of that document's record
    DataBase* database;    // database of that document
    uint16_t field;        // binary field that held the code
    ValObj* thisObj;       // counted, may be null
};

class GlobalVars : public Vars {
public:
    static constexpr uint16_t kLibraryUnitBit = 0x8000;

    // An empty "VarSet" scope into which every registration installs itself,
    // from the head of the list on.
    GlobalVars();
    // Deletes the units' code texts and releases their this-objects, then
    // the variables go, last first.
    ~GlobalVars() override;

    // Stores a unit, reusing a free entry first; takes over code and adds a
    // reference to thisObj. Returns the unit number (without bit 15).
    // Errors: 617, 652.
    uint16_t AddUnit(Stream* code, uint32_t docNumber, uint16_t check, DataBase* database,
                     uint16_t field, ValObj* thisObj);
    // Removes every global whose value is a function of the unit (the value
    // cleared, the name removed), deletes the unit's code, releases its
    // this-object and frees the entry. An unknown or free unit is left alone.
    void UnloadUnit(uint16_t unit);

    // Runs code as one unit into this scope: its top-level variables and
    // functions land in the scope itself, with a new "VarSet" as with-scope
    // and thisObj (may be null) as this-object; every function the run made
    // moves to a library unit (one per run unit, holding a copy of its code
    // and the document number, check value, database, field and thisObj).
    // Answers the text of the unit's result (malloc; null for none). On
    // failure the callback (when given) sees the error and the source of the
    // unit's document, every value the run made is removed by name again,
    // and the error passes on. Errors: the run's.
    char* Execute(Stream& code, uint32_t docNumber, uint16_t check, uint16_t field, DataBase* database,
                  ValObj* thisObj, HostErrorCallback callback, uintptr_t hostValue);
    // Runs again every library unit whose document changed since it ran
    // (read anew; a document without the code any more loses its
    // functions). While any script runs, the reload is only noted and
    // happens when the outermost run ends. Never fails.
    void ReloadChangedUnits();

    uint32_t UnitCount() const { return units.Count(); }
    // Requires: unit < UnitCount().
    const LibraryUnit& Unit(uint16_t unit) const { return units[unit]; }

private:
    UnsortCore<LibraryUnit, 10, 0> units;  // library units by number
};

// Builds the process-wide global scope, replacing one that exists.
void CreateGlobalScope();
// Gives up the process-wide reference; the pointer is null from then on.
void ReleaseGlobalScope();
// The process-wide scope (borrowed), or null while none exists.
GlobalVars* GetGlobalScope();
