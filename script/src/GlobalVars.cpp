// GlobalVars, the process-wide global scope, and GlobalReg, the registrations of script classes, global functions
// and objects installed into it.
#include "script/GlobalVars.h"

#include <cstdlib>
#include <cstring>

#include "LeadingInteger.h"
#include "NativeText.h"
#include "core/Error.h"
#include "core/Stream.h"
#include "script/DateObj.h"
#include "script/Executor.h"
#include "HashObj.h"
#include "MathObj.h"
#include "script/NativeArgs.h"
#include "script/ScriptErrors.h"
#include "script/StringObj.h"

namespace {

GlobalReg* firstReg = nullptr;       // head of the registration list
GlobalVars* globalScope = nullptr;   // the process-wide scope (one reference)

// Stores value under name in scope, making the variable when it is new.
void Store(GlobalVars& scope, const char* name, const Val& value) {
    int32_t id = scope.FindMember(name, true);
    scope.SetElement(uint32_t(id), value);
}

}  // namespace

// ---- Registrations

// The built-in classes and objects whose files nothing else refers to:
// naming them here links their registrations into every program that
// builds a scope.
extern ClassGlobal* const kLinkedClasses[];
ClassGlobal* const kLinkedClasses[] = {&DateClass, &HashClass};
extern MathObj* (*const kLinkedMath)();
MathObj* (*const kLinkedMath)() = &MathObj::Instance;

GlobalReg::GlobalReg() : next(firstReg) { firstReg = this; }

GlobalReg::~GlobalReg() {
    for (GlobalReg** link = &firstReg; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            return;
        }
    }
}

GlobalReg* GlobalReg::First() { return firstReg; }

void ClassGlobal::Install(GlobalVars& scope) {
    // Each scope gets a class object of its own, not the cached one.
    ValObj* obj = Factory() ? Factory()(Name()) : nullptr;
    if (!obj) return;
    Val value;
    value.SetObject(obj);
    obj->Release();
    Store(scope, Name(), value);
}

void FuncGlobal::Install(GlobalVars& scope) {
    Val value;
    value.SetNative(routine);
    Store(scope, name, value);
}

void ObjGlobal::Install(GlobalVars& scope) {
    ValObj* obj = factory();
    if (!obj) return;
    Val value;
    value.SetObject(obj);
    obj->Release();
    Store(scope, name, value);
}

// ---- The global scope

GlobalVars::GlobalVars() {
    for (GlobalReg* reg = firstReg; reg; reg = reg->Next()) reg->Install(*this);
}

GlobalVars::~GlobalVars() {
    for (LibraryUnit& unit : units) {
        if (!unit.code) continue;
        delete unit.code;
        unit.code = nullptr;
        if (unit.thisObj) unit.thisObj->Release();
        unit.thisObj = nullptr;
    }
    units.Free();
}

uint16_t GlobalVars::AddUnit(Stream* code, uint32_t docNumber, uint16_t check, DataBase* database,
                             uint16_t field, ValObj* thisObj) {
    uint32_t n = 0;
    while (n < units.Count() && units[n].code) ++n;
    if (n == units.Count()) {
        // Unit numbers carry bit 15 as the library mark.
        if (n >= kLibraryUnitBit) ThrowError(kErrArray64K);
        units.Grow(1);
    }
    if (thisObj) thisObj->AddRef();
    units[n] = LibraryUnit{code, docNumber, check, database, field, thisObj};
    return uint16_t(n);
}

void GlobalVars::UnloadUnit(uint16_t unit) {
    if (unit >= units.Count() || !units[unit].code) return;
    uint16_t number = uint16_t(unit | kLibraryUnitBit);
    // Walk backwards: removing a name moves the later entries down.
    for (uint32_t i = NameCount(); i-- > 0;) {
        CodePos pos;
        if (!At(uint32_t(NameAt(i).index)).GetCode(pos) || pos.unit != number) continue;
        VarName name = NameAt(i).name;
        RemoveName(name.text);
    }
    LibraryUnit& entry = units[unit];
    delete entry.code;
    entry.code = nullptr;
    ValObj* thisObj = entry.thisObj;
    entry.thisObj = nullptr;
    if (thisObj) thisObj->Release();
}

void CreateGlobalScope() {
    GlobalVars* scope = new GlobalVars();
    GlobalVars* old = globalScope;
    globalScope = scope;
    if (old) old->Release();
}

void ReleaseGlobalScope() {
    GlobalVars* old = globalScope;
    globalScope = nullptr;
    if (old) old->Release();
}

GlobalVars* GetGlobalScope() { return globalScope; }

// ---- Global functions

namespace {

// "parseInt": a leading "-" negates; "0x" with digits after it reads hex;
// otherwise decimal digits up to the first other byte. Blanks are not
// skipped. The value wraps at 32 bits.
void ParseInt(Executor& ex) {
    NativeArgs args(ex);
    uint32_t value = 0;
    if (args.Count() > 0) {
        OwnedText text(args.GetString(0));
        const char* p = text.get();
        bool negative = *p == '-';
        value = LeadingInteger(negative ? p + 1 : p);
        if (negative) value = 0u - value;
    }
    ex.PushInt(int32_t(value));
}

// "char": a String of the one byte code modulo 256; 0 gives "".
void Char(Executor& ex) {
    NativeArgs args(ex);
    char text[2] = {char(uint8_t(args.GetInt(0))), 0};
    Val result;
    result.SetString(text);
    ex.Push(result);
}

// "GPF" once ended the process on the spot; no document script may do
// that, so it is an unknown method now.
void Gpf(Executor&) { ThrowError(kErrUnknownMethod); }

FuncGlobal parseIntGlobal("parseInt", ParseInt);
FuncGlobal charGlobal("char", Char);
FuncGlobal gpfGlobal("GPF", Gpf);

}  // namespace
