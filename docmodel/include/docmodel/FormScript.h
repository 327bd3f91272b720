// What forms ask of the script side: the shown document as a script value,
// the form's program (its variables, the functions template inserts call,
// the start script) and the host that makes programs.
//
// The document model sits below the script engine, so it sees script values
// only through FormScriptValue, a copy of every reading a form makes of a
// value, and the script library registers its implementation with
// SetFormScriptHost at start-up. With no host registered a form has no
// program: names find nothing, checks answer 0, no start script runs and no
// scripted text or list is made.
//
// Previous variables and calling executors are the script side's own
// objects; forms only hand them back to it.
//
// One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/DocArray.h"
#include "core/Error.h"

class DataBase;
class Doc;
class DocObjOwner;
class DocTextField;
class Executor;
class PictureData;
class Stream;
class TavrixField;
class ValObj;
struct RunContext;

// The shown document as scripts see it; counted. The script library's
// document value implements it; FormDocHolder serves forms without scripts.
class FormDocValue {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // The shown document; never null.
    virtual Doc* Document() = 0;

protected:
    virtual ~FormDocValue() = default;
};

// A document value over a document the holder owns or borrows.
class FormDocHolder final : public FormDocValue {
public:
    // Count 1; with own the document is deleted with the holder.
    FormDocHolder(Doc* document, bool own) : document(document), own(own) {}
    FormDocHolder(const FormDocHolder&) = delete;
    FormDocHolder& operator=(const FormDocHolder&) = delete;

    void AddRef() override { ++references; }
    void Release() override;
    Doc* Document() override { return document; }

private:
    ~FormDocHolder() override;

    int32_t references = 1;
    Doc* document;
    bool own;
};

// A script value as a form reads it.
struct FormScriptValue {
    FormScriptValue() = default;
    FormScriptValue(const FormScriptValue&) = delete;
    FormScriptValue& operator=(const FormScriptValue&) = delete;
    ~FormScriptValue();

    // Back to undefined.
    void Reset();
    // Holds picture's image (a reference is taken).
    void SetPicture(PictureData* data);

    bool defined = false;
    bool isInt = false;  // converts to an integer
    int32_t intValue = 0;
    bool isBool = false;  // converts to a boolean
    int32_t boolValue = 0;
    std::string text;             // its text form; undefined gives ""
    PictureData* picture = nullptr;  // a script picture's image, one reference held
    TavrixField* field = nullptr;    // the field a script field object stands for
    bool isList = false;             // a script document list
    DocArray documents;              // its documents
};

// A script error raised by a call the form made: the error, and the run
// that failed for the error callback.
class FormScriptError : public Error {
public:
    FormScriptError(const Error& error, Executor* executor) : Error(error), executor(executor) {}
    Executor* executor;  // the failed run, or null
};

// Told of a script error: the error, the objects of the form's script
// source (text field 7 of the form document) or null, the failed run, the
// program's this-object and the caller's data. Nonzero goes on.
using FormErrorCallback = int (*)(const Error& error, DocObjOwner* source, Executor* executor, FormDocValue* thisObject,
                                  void* data);

// The script program of one form: its variables (a form-variables object),
// a program over them and the run context, with the shown document's value
// as this-object. Every call may raise FormScriptError for a script error
// and Error for anything else.
class FormProgram {
public:
    virtual ~FormProgram() = default;

    // The document value becomes this-object (and with-scope of the start
    // script).
    virtual void SetThis(FormDocValue* value) = 0;
    // Looks name up in the locals, the with-scope, the globals and the
    // library scope; a function is called with this-object as its one
    // argument. 0 when the name is unknown or not a function; else 1, with
    // the result in result when given.
    virtual int CallByName(const char* name, FormScriptValue* result) = 0;
    // A function of the globals called with a script text-field object over
    // field and caption as a String. 0 when there is no such function.
    // Errors also 600 when this-object is no document value.
    virtual int CallTextFunction(const char* name, DocTextField& field, const char* caption,
                                 FormScriptValue& result) = 0;
    // A function of the globals called without arguments; 0 when none.
    virtual int CallListFunction(const char* name, FormScriptValue& result) = 0;

    // Form variables ("_is_name", "_link", "linkParam").
    virtual void GetVariable(const char* name, FormScriptValue& out) = 0;
    virtual void ClearVariable(const char* name) = 0;
    virtual void SetVariableInt(const char* name, int32_t value) = 0;

    // Members of this-object (saved variables, "r", "v").
    virtual bool ThisHasMember(const char* name) = 0;
    virtual void GetThisMember(const char* name, FormScriptValue& out) = 0;
    virtual void SetThisMemberInt(const char* name, int32_t value) = 0;
    virtual void SetThisMemberText(const char* name, const char* text) = 0;
    // previous's variable name into this-object's member; with defined
    // only when it is not undefined. Answers 1 when copied.
    virtual int CopyFromPrevious(ValObj* previous, const char* name, bool defined) = 0;
    // The global "prevDoc" becomes previous.
    virtual void SetPrevious(ValObj* previous) = 0;
    // Each variable of the form's scope with its value, for the window's
    // state record (which gives them back through SetupVariables). The base
    // lists none.
    virtual void ListVariables(const std::function<void(const char* name, const FormScriptValue& value)>&) {}

    // The compiled start script becomes the program's code unit.
    virtual void SetStartScript(Stream& code, uint32_t formNumber, DataBase* database, uint16_t field) = 0;
    // Runs it with this-object and with-scope the document value; errors go
    // to callback (with source) and then pass on. Answers a boolean
    // result as 0 or 1, and 1 for any other result.
    virtual int RunStartScript(FormErrorCallback callback, void* data, DocObjOwner* source, Executor* caller) = 0;
};

class FormScriptHost {
public:
    virtual ~FormScriptHost() = default;
    // A new program over new form variables, with value as this-object.
    virtual std::unique_ptr<FormProgram> NewProgram(FormDocValue* value, RunContext* context) = 0;
};

// Registers the host (null: none); answers the one it replaces.
FormScriptHost* SetFormScriptHost(FormScriptHost* host);
FormScriptHost* GetFormScriptHost();
