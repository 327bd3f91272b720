// The script functions of the copy by razdels:
//   "CopyVolumeDocFun"(list, progress, onError): CopyDocsToRazdelVolumes over
//       the list's documents; progress(0, done, total); onError(number, text)
//       for each failing document when it is given (a value that is not a
//       function skips failures silently). Answers undefined.
//   "FindRazdelsFun"(list, progress): FindRazdels; answers a new List (all
//       areas) of the documents rewritten, undefined when none was.
// A first argument that is not a List raises 7002 before anything is read.
//
// The lists reach the functions through ScriptListAccess. Until the script
// document library registers its "List" class here, the stand-in goes
// through the search objects' DocListHooks: a list's documents are those
// its template finds, and results are made by fromDocuments.
#pragma once

#include <cstdint>

#include "database/app/DataBaseYield.h"
#include "script/Val.h"

class DataBase;
class DocArray;
class Executor;
class ValObj;

class ScriptListAccess {
public:
    virtual ~ScriptListAccess() = default;
    // The documents of a List value into out; false when it is not a List.
    // Errors: those of running the list's query.
    virtual bool Documents(const Val& value, DataBase& database, DocArray& out) = 0;
    // A new List (one reference for the caller) of documents of area; null
    // when none can be made.
    virtual ValObj* NewList(uint16_t area, DataBase& database, const DocArray& documents) = 0;
};
// Registers the access (null: the stand-in); answers the one replaced.
ScriptListAccess* SetScriptListAccess(ScriptListAccess* access);
ScriptListAccess& CurrentScriptListAccess();

// The progress of the two functions: pumps the waiting messages once, then
// calls the script's function; the keyboard never cancels.
class CopyVolumeDocYield : public DataBaseYield {
public:
    // callback undefined: no calls.
    CopyVolumeDocYield(Executor& ex, const Val& callback) : ex(ex), callback(callback) {}
    // Errors: those of the callback and the message pump.
    void Progress(uint32_t kind, uint32_t done, uint32_t total) override;
    int KeyPressed() override { return 0; }

private:
    Executor& ex;
    Val callback;
};

// Calls a script function value with int/string arguments through ex,
// keeping ex's code position; false when the value is not a function.
bool CallScriptValue(Executor& ex, const Val& function, const Val* arguments, uint32_t count);

// Pulls the two functions into the program.
void LinkVolumeDocFunctions();
