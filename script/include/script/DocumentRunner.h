// Running the compiled code kept in documents.
//
// The code for purpose n (3 and 11 search objects, 7 a form's start, 10 a
// menu command, 12 a menu command's state) is the document's binary field
// numbered n, else the first binary field numbered 101 whose kind is n
// (fields 101 visited in order, stopping at the first that is not a binary
// field numbered 101). Its source is the text field numbered n.
//
// A document run gets a new "VarSet" scope as locals and globals, the
// process-wide scope as library, and a this-object (the "Document" object of
// the script document library when one is registered). Names resolve through
// its own scope, the this-object, its own scope again, then the library.
//
// Failure rules of a run: 666 passes on unchanged; otherwise the failing
// unit's source text is looked up and the run context's host callback may
// deal with the error (answering true ends the run as finished); else the
// `Error` inside the `ErrorVM` passes on as a plain `Error`, after everything
// the call made is released or handed to the caller who asked for it.
#pragma once

#include <cstdint>
#include <memory>

#include "script/Executor.h"
#include "script/ScriptProgram.h"
#include "script/Val.h"

class BinField;
class DataBase;
class Doc;
class DocTextField;
class GlobalVars;
class Stream;
class StreamObj;
class ValObj;

// What the script document library registers: the "Document" object of a
// document, and back. With none registered, document code runs with an
// empty "VarSet" scope as its this-object.
struct ScriptDocumentHooks {
    // A new object (one reference for the caller) standing for document,
    // which must outlive it. Errors: any.
    ValObj* (*makeDocument)(Doc& document) = nullptr;
    // The document of such an object, or null for any other object.
    Doc* (*documentOf)(ValObj* object) = nullptr;
};
// Replaces the registrations; answers the ones replaced.
ScriptDocumentHooks SetScriptDocumentHooks(const ScriptDocumentHooks& hooks);
const ScriptDocumentHooks& GetScriptDocumentHooks();

// What else the script document library registers for the Application
// object. With none registered the members that need it give undefined.
struct DocumentLibraryHooks {
    // A new "TextField" over field, bound to document (a "Document" object,
    // counted by the new object) or to none.
    ValObj* (*makeTextField)(DocTextField& field, ValObj* document) = nullptr;
    // A new "TextObject" or "TableObject" for object index of such a field
    // object; null when the object is neither.
    ValObj* (*makePart)(ValObj* textField, uint32_t index) = nullptr;
    // A new "DataBase" object over database, which it does not own.
    ValObj* (*makeDataBase)(DataBase& database) = nullptr;
    // The database of such an object, or null for any other object.
    DataBase* (*databaseOf)(ValObj* object) = nullptr;
};
DocumentLibraryHooks SetDocumentLibraryHooks(const DocumentLibraryHooks& hooks);
const DocumentLibraryHooks& GetDocumentLibraryHooks();

// The binary field holding document's code for purpose n, or null.
BinField* FindCodeField(Doc& document, uint16_t n);

// The source text of a run's unit: the text field numbered as the unit's
// tag of its owner document, read from the unit's database (library units:
// the entry's document and field). Holds the document it read.
class UnitSource {
public:
    // For unit 0 of a document run, document (with code field n) is used
    // as it is instead of being read again. Never fails: no source is null.
    UnitSource(Executor& ex, uint16_t unit, Doc* document = nullptr, uint16_t n = 0);
    // The same for a document read elsewhere.
    UnitSource(DataBase* database, uint32_t owner, uint16_t field);
    ~UnitSource();
    UnitSource(const UnitSource&) = delete;
    UnitSource& operator=(const UnitSource&) = delete;

    // The running text of the field, or null; valid while this lives.
    Stream* Text() const { return text; }

private:
    void Read(DataBase* database, uint32_t owner, uint16_t field);
    static Stream* TextOf(Doc& document, uint16_t field);

    std::unique_ptr<Doc> read;  // the document read for it, or null
    Stream* text = nullptr;     // in read or the caller's document
};

// What a document run hands back when the caller asks: the executor, then
// the program it runs (destroy the executor first).
struct KeptRun {
    std::unique_ptr<ScriptProgram> program;
    std::unique_ptr<Executor> executor;
    KeptRun() = default;
    KeptRun(KeptRun&&) = default;
    KeptRun& operator=(KeptRun&& other) noexcept;
    ~KeptRun() { executor.reset(); }
};

// Offered every document run that has ended, however, when its caller keeps
// nothing of it: what the run left behind (a modeless window whose handlers
// run on the executor) may move the program and executor out of run and
// keep them; what is left is destroyed. Must not throw.
using RunAdopter = void (*)(KeptRun& run);
// Replaces the adopter (null: none); answers the one replaced.
RunAdopter SetRunAdopter(RunAdopter adopter);

// Runs code n of document with a new "Document" object over it as the
// this-object (released afterwards, also on failure). Answers what
// RunDocumentCode answers.
bool RunDocumentScript(Doc& document, uint16_t n, Val& result, HostErrorCallback callback, GlobalVars* scope,
                       KeptRun* keep = nullptr, RunContext* context = nullptr);

// Runs code n of document with thisObj (may be null: an empty scope) as the
// this-object and scope (may be null: the process-wide one) as library;
// output receives the run's text (may be null). False, and nothing runs,
// when the document holds no such code. keep, when given, receives the
// program and executor, also after a failure; context, when given, is
// filled and used. Errors: the run's, as the failure rules say.
bool RunDocumentCode(Doc& document, uint16_t n, Val& result, ValObj* thisObj, HostErrorCallback callback,
                     GlobalVars* scope, StreamObj* output, uintptr_t hostValue, KeptRun* keep = nullptr,
                     RunContext* context = nullptr);

// Runs program (its unit 0 from code field of document) with thisObj as
// this-object and with-scope. keep receives the executor when given.
void RunProgramWith(Doc& document, uint16_t n, ScriptProgram& program, ValObj* thisObj, Val& result,
                    StreamObj* output, HostErrorCallback callback, uintptr_t hostValue,
                    std::unique_ptr<Executor>* keep = nullptr, RunContext* context = nullptr);

// Gives the executor output, runs the program and pops the result; a
// failure is handled as the failure rules say. document and n (may be
// null) spare reading the source of unit 0 again.
void RunProgramToResult(Executor& ex, StreamObj* output, Val& result, Doc* document = nullptr, uint16_t n = 0);
