// ScriptFormHost: the script side of form documents, the programs that run a form's start script and template
// inserts, and their error context.
#include "FormHost.h"

#include <memory>

#include "HighLight.h"
#include "ScriptValues.h"
#include "docmodel/DocTextField.h"
#include "script/DocumentRunner.h"
#include "script/ErrorContext.h"
#include "script/ErrorVM.h"
#include "script/GlobalVars.h"
#include "script/ImageObj.h"
#include "script/ScriptProgram.h"
#include "script/StringObj.h"
#include "scriptlib/DocList.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/SField.h"
#include "scriptlib/STextField.h"

// Runs the scripts of form documents and turns their results into FormScriptValue, the form code's
// own view of a script value. A ScriptFormProgram holds one form's variables, its program and its
// this-object, and makes a new Executor for each call, so state lasts between calls only in those
// three. SetStartScript has to add the code before RunStartScript can run it, and functions are
// called by name once that code has defined them. Script errors leave as FormScriptError with
// their source context added, while an abort passes on without it.
void ReadFormValue(const Val& value, Executor* ex, FormScriptValue& out) {
    out.Reset();
    // The tests below do not exclude each other: one value can fill the integer, the boolean and
    // the text together, and the form code picks the view it needs.
    out.defined = !value.IsUndefined();
    out.isInt = value.GetInt(out.intValue);
    out.isBool = value.GetBool(out.boolValue);
    if (value.Tag() == kTagObject) {
        ValObj* object = value.Object();
        if (auto* picture = dynamic_cast<ImageObj*>(object)) out.SetPicture(&picture->Contents());
        if (auto* field = dynamic_cast<SField*>(object)) out.field = field->Field();
        // The field behind a text field object can be gone while the script still holds the
        // object, so it is asked only when alive.
        if (auto* text = dynamic_cast<STextField*>(object); text && text->FieldAlive()) out.field = &text->Field();
        if (auto* list = dynamic_cast<DocList*>(object)) {
            out.isList = true;
            out.documents = list->Docs();
        }
    }
    // The text is made for values of each kind, objects too. When no text comes back, out.text
    // stays as Reset left it.
    OwnedString text(value.ToString(ex));
    if (text) out.text = text.get();
}

namespace {

// What a start script's error is handed to, through the run's host value.
struct StartRun {
    FormErrorCallback callback;
    void* data;
    DocObjOwner* source;
    Executor* executor;
    FormDocValue* value;
};

// The running text of the form's script source, or null.
Stream* SourceText(DocObjOwner* source) {
    auto* field = dynamic_cast<DocTextField*>(source);
    return field ? &field->Text() : nullptr;
}

// Gives the error its failing token and source line and tells the form's
// callback; the run then fails with the error.
bool StartScriptError(ErrorVM& error, Stream* source, uintptr_t hostValue) {
    auto* run = reinterpret_cast<StartRun*>(hostValue);
    // The source handed in with the error is preferred; the form's own script text serves only
    // when there is none.
    AddFormErrorContext(error, source ? source : SourceText(run->source), 0);
    if (run->callback) run->callback(error, run->source, run->executor, run->value, run->data);
    return false;
}

// Owns one reference to the this-object and one to the form's value, both dropped by DropThis. The
// variables belong to the program member, and vars is only a short way to them.
class ScriptFormProgram final : public FormProgram {
public:
    ScriptFormProgram(FormDocValue* value, RunContext* context)
        : vars(new FormVars()), program(vars, GetGlobalScope()) {
        vars->Release();  // the program holds it
        // The context is copied, so the caller's may end before this program does. Without one the
        // defaults of RunContext apply.
        if (context) run = *context;
        SetThis(value);
    }
    ~ScriptFormProgram() override { DropThis(); }

    void SetThis(FormDocValue* value) override {
        // A form value that is itself a DocVal becomes "this" directly. Any other value has its
        // document wrapped in a new DocVal, and a null value gives a DocVal without a document.
        DocVal* made = dynamic_cast<DocVal*>(value);
        if (made) made->AddRef();
        else made = new DocVal(value ? value->Document() : nullptr);
        // Both new references are taken before the old ones are dropped, so setting the same value
        // again cannot free it in between.
        if (value) value->AddRef();
        DropThis();
        thisObj = made;
        lender = value;
        program.SetThis(thisObj);
    }

    int CallByName(const char* name, FormScriptValue* result) override {
        Val function;
        if (!Lookup(name, function)) return 0;
        CodePos pos;
        // A member that is not script code, such as a plain value or a native function, gives 0
        // just as a missing name does.
        if (!function.GetCode(pos)) return 0;
        Val self;
        // The this-object is also passed as the function's one argument.
        self.SetObject(thisObj);
        Call(pos, &self, 1, result);
        return 1;
    }

    int CallTextFunction(const char* name, DocTextField& field, const char* caption, FormScriptValue& result) override {
        CodePos pos;
        if (!GlobalFunction(name, pos)) return 0;
        Val args[2];
        // TakeObject takes over the reference that came with new, so the field object ends with
        // the argument unless the script keeps it.
        TakeObject(args[0], new STextField(field, thisObj));
        args[1].SetString(caption);
        Call(pos, args, 2, &result);
        return 1;
    }

    int CallListFunction(const char* name, FormScriptValue& result) override {
        CodePos pos;
        if (!GlobalFunction(name, pos)) return 0;
        Call(pos, nullptr, 0, &result);
        return 1;
    }

    void GetVariable(const char* name, FormScriptValue& out) override { Read(*vars, name, out); }
    void ClearVariable(const char* name) override {
        const int32_t id = vars->FindMember(name, false);
        // Only an existing variable is set to undefined; a missing one is not created, unlike in
        // SetVariableInt.
        if (id >= 0) vars->SetElement(uint32_t(id), Val::Undefined());
    }
    void SetVariableInt(const char* name, int32_t value) override {
        Val v;
        v.SetInt(value);
        vars->SetElement(uint32_t(vars->FindMember(name, true)), v);
    }

    bool ThisHasMember(const char* name) override { return thisObj->FindMember(name, false) >= 0; }
    void GetThisMember(const char* name, FormScriptValue& out) override { Read(*thisObj, name, out); }
    void SetThisMemberInt(const char* name, int32_t value) override {
        Val v;
        v.SetInt(value);
        SetThisMember(name, v);
    }
    void SetThisMemberText(const char* name, const char* text) override {
        Val v;
        v.SetString(text);
        SetThisMember(name, v);
    }
    int CopyFromPrevious(ValObj* previous, const char* name, bool defined) override {
        if (!previous) return 0;
        const int32_t id = previous->FindMember(name, false);
        if (id < 0) return 0;
        Val v;
        previous->GetMember(id, v);
        // With defined set, an undefined value in the previous document counts as missing, so this
        // document keeps its own value.
        if (defined && v.IsUndefined()) return 0;
        SetThisMember(name, v);
        return 1;
    }
    void SetPrevious(ValObj* previous) override {
        // Without a previous document the variable is still written, so one left from an earlier
        // call does not stay visible.
        Val v;
        if (previous) v.SetObject(previous);
        vars->SetElement(uint32_t(vars->FindMember("prevDoc", true)), v);
    }

    // The this-object's own variables, which the window's state record
    // gives back as its members; functions are left out.
    void ListVariables(const std::function<void(const char* name, const FormScriptValue& value)>& each) override {
        for (uint32_t i = 0; i < thisObj->NameCount(); ++i) {
            const VarEntry& entry = thisObj->NameAt(i);
            Val v;
            thisObj->GetMember(entry.index, v);
            CodePos pos;
            NativeFunc native;
            if (v.GetCode(pos) || v.GetNative(native)) continue;
            FormScriptValue value;
            ReadFormValue(v, nullptr, value);
            each(entry.name.text, value);
        }
    }

    void SetStartScript(Stream& code, uint32_t formNumber, DataBase* database, uint16_t field) override {
        program.AddUnit(code, formNumber, database, field);
        // The first database given stays: one from the constructor's context or an earlier call is
        // not replaced.
        if (!run.database) run.database = database;
    }

    int RunStartScript(FormErrorCallback callback, void* data, DocObjOwner* source, Executor*) override {
        // The with scope lets the start script reach the this-object's members by bare name, and
        // Lookup searches it too.
        program.SetWithScope(thisObj);
        program.SetThis(thisObj);
        StartRun start{callback, data, source, nullptr, thisObj};
        // A copy is used because the callback and the pointer to start must not remain in run,
        // which later calls use after start has gone.
        RunContext context = run;
        context.callback = StartScriptError;
        context.hostValue = reinterpret_cast<uintptr_t>(&start);
        Executor ex(program, context);
        // Filled in only now, since the executor needs the context, and the context already holds
        // the address of start.
        start.executor = &ex;
        Val result;
        try {
            RunProgramToResult(ex, nullptr, result);
        } catch (const FormScriptError&) {
            // This error already has the form's wrapping, so it goes on as it is and is not
            // wrapped a second time.
            throw;
        } catch (const Error& error) {
            if (error.Code() == kErrAborted) throw;
            throw FormScriptError(error, nullptr);
        }
        int32_t answer = 0;
        // Only a result that reads as false gives 0; a script that returns nothing usable as a
        // boolean counts as 1.
        return result.GetBool(answer) ? (answer ? 1 : 0) : 1;
    }

    Vars* Scope() const { return vars; }

    void CallValue(const Val& function, const NativeArgs& from, Val& out) {
        CodePos pos;
        if (!function.GetCode(pos)) ThrowError(kErrNotFunction);
        auto* args = new Args(from.Count());
        Val arg;
        TakeObject(arg, args);
        for (uint32_t i = 0; i < from.Count(); ++i) args->Set(i, from.Get(i));
        // The function's code position belongs to this form's program, so it needs an executor of
        // that program and not the caller's.
        Executor ex(program, run);
        try {
            ex.CallFunction(arg, pos, thisObj, out, NewLocals::kYes);
        } catch (const ErrorVM& error) {
            // Its position is in this program's code, not the caller's.
            throw Error(error.GetError());
        }
    }

private:
    void DropThis() {
        if (thisObj) thisObj->Release();
        if (lender) lender->Release();
        thisObj = nullptr;
        lender = nullptr;
    }

    bool Lookup(const char* name, Val& out) {
        // The order decides which of two equal names wins: locals, then the with scope, then
        // globals, then the library. The search ends at the first scope that has the name,
        // whatever its value.
        for (ValObj* scope : {static_cast<ValObj*>(program.Locals()), program.WithScope(),
                              static_cast<ValObj*>(program.Globals()), static_cast<ValObj*>(program.Library())}) {
            if (!scope) continue;
            const int32_t id = scope->FindMember(name, false);
            if (id >= 0) {
                scope->GetMember(id, out);
                return true;
            }
        }
        return false;
    }

    bool GlobalFunction(const char* name, CodePos& pos) {
        // Only the globals are searched, so a local or a document member of the same name cannot
        // take the function's place.
        const int32_t id = program.Globals()->FindMember(name, false);
        if (id < 0) return false;
        Val function;
        program.Globals()->GetMember(id, function);
        return function.GetCode(pos);
    }

    // Calls the function at pos with n arguments and this-object; a script
    // error gets its failing token and source line and goes on as a
    // FormScriptError.
    void Call(const CodePos& pos, const Val* arguments, uint32_t n, FormScriptValue* result) {
        Executor ex(program, run);
        auto* args = new Args(n);
        Val arg;
        // From here arg owns the argument object, so it is released when Call is left by an
        // exception as well.
        TakeObject(arg, args);
        for (uint32_t i = 0; i < n; ++i) args->Set(i, arguments[i]);
        Val out;
        try {
            ex.CallFunction(arg, pos, thisObj, out, NewLocals::kYes);
        } catch (ErrorVM& error) {
            // An abort is no fault in the script, so it goes on as a plain Error without a token
            // or source line.
            if (error.Code() == kErrAborted) throw Error(error.GetError());
            // The source is fetched for the unit the error names, which can differ from the unit
            // the call started in.
            UnitSource source(ex, uint16_t(error.unit));
            AddFormErrorContext(error, source.Text(), 0);
            throw FormScriptError(error.GetError(), nullptr);
        }
        // Converted while the executor still exists, because making the text of a value is given
        // that executor.
        if (result) ReadFormValue(out, &ex, *result);
    }

    void SetThisMember(const char* name, const Val& v) {
        const int32_t id = thisObj->FindMember(name, true);
        // A negative id means the object did not accept the new member, and the value is then
        // dropped without an error.
        if (id >= 0) thisObj->SetElement(uint32_t(id), v);
    }

    static void Read(ValObj& scope, const char* name, FormScriptValue& out) {
        // Reset comes first, so a missing name reads as the empty value and not as the result of
        // an earlier read.
        out.Reset();
        const int32_t id = scope.FindMember(name, false);
        if (id < 0) return;
        Val v;
        scope.GetMember(id, v);
        ReadFormValue(v, nullptr, out);
    }

    // Declared ahead of program because members are built in this order and program is built from
    // it.
    FormVars* vars;
    ScriptProgram program;
    RunContext run;
    DocVal* thisObj = nullptr;        // counted
    FormDocValue* lender = nullptr;   // counted: the form's value
};

ScriptFormHost host;

}  // namespace

Vars* FormProgramScope(FormProgram* program) {
    auto* own = dynamic_cast<ScriptFormProgram*>(program);
    // Null tells the caller that the program was not made by this host.
    return own ? own->Scope() : nullptr;
}

void CallFormProgramFunction(FormProgram* program, const Val& function, const NativeArgs& args, Val& result) {
    auto* own = dynamic_cast<ScriptFormProgram*>(program);
    // A program of another kind cannot run the function, and the script sees that as an unknown
    // method.
    if (!own) ThrowError(kErrUnknownMethod);
    own->CallValue(function, args, result);
}

std::unique_ptr<FormProgram> ScriptFormHost::NewProgram(FormDocValue* value, RunContext* context) {
    return std::make_unique<ScriptFormProgram>(value, context);
}

// The host is one static object without state of its own, so it serves all forms and is not freed
// by the code it is given to.
void RegisterFormScriptHost() { SetFormScriptHost(&host); }
