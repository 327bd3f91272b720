// A script host for form tests on the script engine's compiler and
// interpreter: form variables are a plain scope, the shown document's value
// a scope that also serves as the form's document value, and the functions
// inserts call come from a unit the test compiles.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/FreeDeleter.h"
#include "core/VirtualText.h"
#include "docmodel/FormScript.h"
#include "script/Compiler.h"
#include "script/ErrorVM.h"
#include "script/Executor.h"
#include "script/ScriptProgram.h"
#include "script/Vars.h"

namespace formtest {

// A compiled unit of source. Errors: the compiler's.
inline std::vector<uint8_t> CompileUnit(const std::string& source) {
    VirtualText in;
    in.Write(source.data(), uint32_t(source.size()));
    // The compiler reads from the current position, which writing has left at the end.
    in.Seek(0);
    VirtualText out;
    ScriptCompiler compiler(in, out);
    compiler.CompileUnit();
    std::vector<uint8_t> code(out.Size());
    out.Seek(0);
    // An empty vector may have no storage to read into, so the read is skipped for it.
    // MustFill::Yes asks for the full count, so a short read does not pass as a complete unit.
    if (!code.empty()) out.Read(code.data(), uint32_t(code.size()), MustFill::Yes);
    return code;
}

// The shown document as a script scope.
class TestDocValue final : public Vars, public FormDocValue {
public:
    // The document is not owned, and it must outlive every use of Document().
    explicit TestDocValue(Doc* doc) : doc(doc) {}
    // Both bases declare reference counting. Sending the two overrides to ValObj gives the object
    // a single count, whichever base it is held through.
    void AddRef() override { ValObj::AddRef(); }
    void Release() override { ValObj::Release(); }
    Doc* Document() override { return doc; }

private:
    Doc* doc;
};

// Functions are looked up as members of the program's scopes, form variables live in vars, and
// members of the shown document live in value. A script error leaves as FormScriptError, so
// callers do not meet ErrorVM.
class TestProgram final : public FormProgram {
public:
    TestProgram(TestDocValue* value, const std::string& library, std::string* lastError)
        : value(value), lastError(lastError) {
        value->AddRef();
        program.SetThis(value);
        if (!library.empty()) {
            const std::vector<uint8_t> code = CompileUnit(library);
            VirtualText text;
            text.Write(code.data(), uint32_t(code.size()));
            text.Seek(0);
            program.AddUnit(text, 0, nullptr, 0);
            Executor ex(program);
            // The library is run once here, before a form can call into it, so that its functions
            // are in place when CallByName or CallTextFunction looks for them.
            ex.RunProgram();
        }
    }
    // Gives back the reference taken on the value and the one that vars was created with.
    ~TestProgram() override {
        value->Release();
        vars->Release();
    }

    void SetThis(FormDocValue* v) override {
        auto* doc = dynamic_cast<TestDocValue*>(v);
        // The new reference is taken before the old one is dropped, so setting the same value
        // again cannot free it in between. The argument has to be a TestDocValue.
        doc->AddRef();
        value->Release();
        value = doc;
        program.SetThis(doc);
    }

    // Answers 0 if the name is unknown or holds something other than code, and 1 once the function
    // has run. The function receives the document's value as its single argument. A script error
    // is thrown, not returned.
    int CallByName(const char* name, FormScriptValue* result) override {
        Val function;
        if (!Lookup(name, function)) return 0;
        CodePos pos;
        if (!function.GetCode(pos)) return 0;
        Executor ex(program);
        auto* args = new Args(1);
        Val arg;
        arg.SetObject(args);
        // The argument value now holds the list, so the creator's reference can go; args stays
        // usable below because arg keeps it alive.
        args->Release();
        Val self;
        // TestDocValue has two bases, and the cast picks the one that is a script object.
        self.SetObject(static_cast<Vars*>(value));
        args->Set(0, self);
        Val out;
        Call(ex, [&] { ex.CallFunction(arg, pos, program.This(), out, NewLocals::kYes); });
        // A caller may pass null to run the function for its effects alone.
        if (result) Fill(out, ex, *result);
        return 1;
    }

    // Looks in the globals alone, unlike CallByName. Slot 0 of the two arguments is left unset, so
    // in caption2(f, c) the f is undefined and c is the caption: "Cap" comes back as "New Cap".
    int CallTextFunction(const char* name, DocTextField&, const char* caption, FormScriptValue& result) override {
        Val function;
        int32_t id = program.Globals()->FindMember(name, false);
        if (id < 0) return 0;
        program.Globals()->GetMember(id, function);
        CodePos pos;
        if (!function.GetCode(pos)) return 0;
        Executor ex(program);
        auto* args = new Args(2);
        Val arg;
        arg.SetObject(args);
        args->Release();
        Val text;
        text.SetString(caption);
        args->Set(1, text);
        Val out;
        Call(ex, [&] { ex.CallFunction(arg, pos, program.This(), out, NewLocals::kYes); });
        Fill(out, ex, result);
        return 1;
    }

    int CallListFunction(const char*, FormScriptValue&) override { return 0; }

    void GetVariable(const char* name, FormScriptValue& out) override { Read(vars, name, out); }
    // Overwrites with undefined and does not remove the member; a name that does not exist is not
    // created.
    void ClearVariable(const char* name) override {
        const int32_t id = vars->FindMember(name, false);
        if (id >= 0) vars->SetElement(uint32_t(id), Val::Undefined());
    }
    void SetVariableInt(const char* name, int32_t v) override {
        Val x;
        x.SetInt(v);
        // The true asks FindMember to create a missing name, so the index it returns can be used
        // at once.
        vars->SetElement(uint32_t(vars->FindMember(name, true)), x);
    }
    // Tests for the name, not its value: a member that holds undefined still counts as present.
    bool ThisHasMember(const char* name) override { return value->FindMember(name, false) >= 0; }
    void GetThisMember(const char* name, FormScriptValue& out) override { Read(value, name, out); }
    void SetThisMemberInt(const char* name, int32_t v) override {
        Val x;
        x.SetInt(v);
        value->SetElement(uint32_t(value->FindMember(name, true)), x);
    }
    void SetThisMemberText(const char* name, const char* text) override {
        Val x;
        x.SetString(text);
        value->SetElement(uint32_t(value->FindMember(name, true)), x);
    }
    int CopyFromPrevious(ValObj*, const char*, bool) override { return 0; }
    void SetPrevious(ValObj*) override {}

    void SetStartScript(Stream& code, uint32_t owner, DataBase* database, uint16_t field) override {
        program.AddUnit(code, owner, database, field);
    }
    int RunStartScript(FormErrorCallback callback, void* data, DocObjOwner* source, Executor*) override {
        // With the document's value as the with scope, the start script can use the document's
        // members by their bare names.
        program.SetWithScope(static_cast<Vars*>(value));
        Executor ex(program);
        Val result;
        try {
            ex.RunProgram();
            // Popped inside the try, so an error raised here is reported in the same way as one
            // from the run.
            ex.Pop(result);
        } catch (const ErrorVM& error) {
            // The callback comes before the throw, while the executor still exists and can be
            // examined.
            if (callback) callback(error, source, &ex, value, data);
            throw FormScriptError(error, nullptr);
        }
        int32_t b = 0;
        // A result with no boolean reading counts as consent. "return false;" gives b = 0 and so
        // 0, while "return 3;" ends as 1 whether or not it reads as a boolean.
        return result.GetBool(b) ? (b ? 1 : 0) : 1;
    }

    Vars* Variables() const { return vars; }

private:
    bool Lookup(const char* name, Val& out) {
        // The first scope that has the name wins: locals hide the with scope, which hides the
        // globals. A scope may be null, for instance when no with scope is set.
        for (ValObj* scope : {static_cast<ValObj*>(program.Locals()), program.WithScope(),
                              static_cast<ValObj*>(program.Globals())}) {
            if (!scope) continue;
            const int32_t id = scope->FindMember(name, false);
            if (id >= 0) {
                scope->GetMember(id, out);
                return true;
            }
        }
        return false;
    }

    template <class F>
    void Call(Executor&, F call) {
        // Keeps the message in lastError before converting the exception, so a test can compare
        // what the form shows with what the interpreter raised.
        try {
            call();
        } catch (const ErrorVM& error) {
            char text[512];
            Error::GetText(error, text, sizeof text);
            if (lastError) *lastError = text;
            throw FormScriptError(error, nullptr);
        }
    }

    static void Read(Vars* scope, const char* name, FormScriptValue& out) {
        out.Reset();
        const int32_t id = scope->FindMember(name, false);
        // An unknown name leaves the result as Reset made it, so the caller sees an undefined
        // variable and not an error.
        if (id < 0) return;
        Val v;
        scope->GetMember(id, v);
        Executor* none = nullptr;
        Fill(v, none, out);
    }
    static void Fill(const Val& v, Executor& ex, FormScriptValue& out) { Fill(v, &ex, out); }
    static void Fill(const Val& v, Executor* ex, FormScriptValue& out) {
        out.Reset();
        // The readings are independent, and several may hold for one value: the integer 5 sets
        // isInt and also gives the text "5". The caller picks the one it needs.
        out.defined = !v.IsUndefined();
        out.isInt = v.GetInt(out.intValue);
        out.isBool = v.GetBool(out.boolValue);
        // ToString hands over a buffer the caller must free. If it gives none, the text stays
        // empty.
        std::unique_ptr<char, FreeDeleter> text(v.ToString(ex));
        if (text) out.text = text.get();
    }

    // Must stay above program, whose initialiser uses it; members are initialised in the order
    // they are declared.
    Vars* vars = new Vars();
    ScriptProgram program{vars, nullptr};
    TestDocValue* value;
    // Points into the host that made the program, so the host has to outlive it.
    std::string* lastError;
};

class TestHost final : public FormScriptHost {
public:
    TestHost() { old = SetFormScriptHost(this); }
    ~TestHost() override { SetFormScriptHost(old); }
    // A copy would put the old host back a second time when destroyed, so copying is ruled out.
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Compiles the library anew for each program, so a change to library affects forms built
    // afterwards and not existing ones. The value has to be a TestDocValue.
    std::unique_ptr<FormProgram> NewProgram(FormDocValue* value, RunContext*) override {
        ++programs;
        return std::make_unique<TestProgram>(dynamic_cast<TestDocValue*>(value), library, &lastError);
    }

    std::string library;    // source whose functions every program has
    std::string lastError;  // text of the last script error a call raised
    int programs = 0;

private:
    FormScriptHost* old = nullptr;
};

}  // namespace formtest
