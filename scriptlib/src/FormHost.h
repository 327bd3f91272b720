// The script side of form documents: the programs forms run their start
// scripts and template inserts with, and the host that makes them.
//
// A program runs over new form variables (a "VarSet") with the process-wide
// scope as library. Its this-object is the shown document's "Document": the
// form's document value itself when it is one, else a "Document" lent the
// value's document for the program's life.
//
// One thread.
#pragma once

#include <memory>

#include "docmodel/FormScript.h"

class DocVal;
class NativeArgs;
class Val;
class Vars;

class ScriptFormHost final : public FormScriptHost {
public:
    std::unique_ptr<FormProgram> NewProgram(FormDocValue* value, RunContext* context) override;
};

// Reads a script value as forms take it: integer, boolean, text, a
// "Picture"'s image, a field object's field, a "List"'s documents.
void ReadFormValue(const Val& value, Executor* ex, FormScriptValue& out);

// The variables and functions of a program this host made (after its form
// set its variables up), or null for any other program.
Vars* FormProgramScope(FormProgram* program);
// Calls function (code of program) with args, the program's this-object
// and a run of its own; result takes what it returns. Errors: the
// function's, as Error.
void CallFormProgramFunction(FormProgram* program, const Val& function, const NativeArgs& args, Val& result);

// Registers the host for forms (SetFormScriptHost); calling it again
// changes nothing.
void RegisterFormScriptHost();
