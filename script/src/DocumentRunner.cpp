// Running the compiled code kept in documents: UnitSource reads a document's code field, and RunProgramWith and
// RunProgramToResult run it with the registered document hooks.
#include "script/DocumentRunner.h"

#include "core/Error.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/BinField.h"
#include "docmodel/DocTextField.h"
#include "script/GlobalVars.h"
#include "script/StreamObj.h"
#include "script/Vars.h"

namespace {

// Finds compiled code in a document, runs it and reports its errors together with the source text.
// RunDocumentScript supplies the document as this object, RunDocumentCode builds the program,
// RunProgramWith binds the scopes and creates the executor, and RunProgramToResult runs it and
// sorts the errors. A finished or failed run can outlive the call: it goes to the caller's KeptRun
// or else to the registered adopter. The hooks and the adopter are shared by the whole process,
// and each setter returns the previous value so that it can be put back.
constexpr uint16_t kTaggedCodeField = 101;  // binary fields whose kind names the purpose

ScriptDocumentHooks documentHooks;
DocumentLibraryHooks libraryHooks;

// Releases a counted object when it goes.
struct Released {
    ValObj* obj;
    ~Released() {
        if (obj) obj->Release();
    }
};

}  // namespace

ScriptDocumentHooks SetScriptDocumentHooks(const ScriptDocumentHooks& hooks) {
    ScriptDocumentHooks old = documentHooks;
    documentHooks = hooks;
    return old;
}

const ScriptDocumentHooks& GetScriptDocumentHooks() { return documentHooks; }

DocumentLibraryHooks SetDocumentLibraryHooks(const DocumentLibraryHooks& hooks) {
    DocumentLibraryHooks old = libraryHooks;
    libraryHooks = hooks;
    return old;
}

const DocumentLibraryHooks& GetDocumentLibraryHooks() { return libraryHooks; }

// A field with the wanted number wins. Otherwise the tagged fields are searched for one whose kind
// is that number, and null means there is no code.
BinField* FindCodeField(Doc& document, uint16_t n) {
    if (auto* own = dynamic_cast<BinField*>(document.FindField(kBinFieldType, n))) return own;
    for (TavrixField* f = document.FindField(kBinFieldType, kTaggedCodeField); f; f = document.NextField(f)) {
        auto* bin = dynamic_cast<BinField*>(f);
        // The next field may already be of another type or number, which ends the group of tagged
        // fields.
        if (!bin || f->TypeCode() != kBinFieldType || f->FieldNumber() != kTaggedCodeField) break;
        if (bin->Kind() == n) return bin;
    }
    return nullptr;
}

// ---- UnitSource

UnitSource::UnitSource(Executor& ex, uint16_t unit, Doc* document, uint16_t n) {
    if (unit == 0 && document) {
        // The text points into the caller's document, which must therefore outlive this object.
        text = TextOf(*document, n);
        return;
    }
    ScriptProgram& program = ex.Program();
    if (unit & ScriptProgram::kLibraryUnitBit) {
        GlobalVars* library = program.Library();
        uint16_t entry = unit & ~ScriptProgram::kLibraryUnitBit;
        // A missing library or an entry out of range leaves the source without text, and no error
        // is raised.
        if (!library || entry >= library->UnitCount()) return;
        const LibraryUnit& u = library->Unit(entry);
        Read(u.database, u.docNumber, u.field);
        return;
    }
    Read(program.UnitData(unit), program.UnitOwner(unit), program.UnitTag(unit));
}

UnitSource::UnitSource(DataBase* database, uint32_t owner, uint16_t field) { Read(database, owner, field); }

UnitSource::~UnitSource() = default;

void UnitSource::Read(DataBase* database, uint32_t owner, uint16_t field) {
    if (!database || !owner) return;
    try {
        // The document is kept in a member because the text found in it points into it.
        read = std::make_unique<Doc>(database);
        read->Read(owner);
        text = TextOf(*read, field);
    } catch (const Error&) {
        text = nullptr;  // a document that cannot be read has no source
    }
}

Stream* UnitSource::TextOf(Doc& document, uint16_t field) {
    auto* t = dynamic_cast<DocTextField*>(document.FindField(kTextFieldType, field));
    return t ? &t->Text() : nullptr;
}

// ---- Runs

namespace {
RunAdopter runAdopter = nullptr;
}  // namespace

RunAdopter SetRunAdopter(RunAdopter adopter) {
    RunAdopter old = runAdopter;
    runAdopter = adopter;
    return old;
}

KeptRun& KeptRun::operator=(KeptRun&& other) noexcept {
    // The old executor was built on the old program, so it must go before that program is
    // replaced.
    executor.reset();
    program = std::move(other.program);
    executor = std::move(other.executor);
    return *this;
}

// A script error has three ways out: an abort passes unchanged, an error the callback accepts
// gives an empty result and a normal return, and any other is thrown on as a plain Error.
void RunProgramToResult(Executor& ex, StreamObj* output, Val& result, Doc* document, uint16_t n) {
    ex.SetOutput(output);
    try {
        ex.RunProgram();
        ex.Pop(result);
    } catch (ErrorVM& error) {
        if (error.Code() == kErrAborted) throw;
        const RunContext& context = ex.Context();
        if (context.callback) {
            UnitSource source(ex, uint16_t(error.unit), document, n);
            // The callback gets the error by reference, so a text it adds is still included when
            // it returns false and the error is thrown below.
            if (context.callback(error, source.Text(), context.hostValue)) {
                result.Clear();
                return;
            }
        }
        throw Error(error.GetError());
    }
}

void RunProgramWith(Doc& document, uint16_t n, ScriptProgram& program, ValObj* thisObj, Val& result,
                    StreamObj* output, HostErrorCallback callback, uintptr_t hostValue, std::unique_ptr<Executor>* keep,
                    RunContext* context) {
    program.SetWithScope(thisObj);
    program.SetThis(thisObj);
    RunContext local;
    RunContext& run = context ? *context : local;
    // These three fields are overwritten even in a context the caller passed in.
    run.database = document.Database();
    run.callback = callback;
    run.hostValue = hostValue;
    auto ex = std::make_unique<Executor>(program, run);
    try {
        RunProgramToResult(*ex, output, result, &document, n);
    } catch (...) {
        // A failed run is handed out as well, so its executor can outlast the error.
        if (keep) *keep = std::move(ex);
        throw;
    }
    if (keep) *keep = std::move(ex);
}

bool RunDocumentCode(Doc& document, uint16_t n, Val& result, ValObj* thisObj, HostErrorCallback callback,
                     GlobalVars* scope, StreamObj* output, uintptr_t hostValue, KeptRun* keep, RunContext* context) {
    BinField* code = FindCodeField(document, n);
    // False only means that the document has no such code; a failed run throws.
    if (!code) return false;
    Vars* own = new Vars();
    Released ownHeld{own};
    auto program = std::make_unique<ScriptProgram>(own, scope ? scope : GetGlobalScope());
    // The stream may have been left at another position, and the unit has to be read from its
    // start.
    code->Bytes().Seek(0);
    program->AddUnit(code->Bytes(), document.Number(), document.Database(), n);
    Vars* empty = nullptr;
    // The code always gets a this object, if need be an empty one, which is released at the end.
    if (!thisObj) thisObj = empty = new Vars();
    Released emptyHeld{empty};
    std::unique_ptr<Executor> ex;
    // Without a caller's keep the run is offered to the adopter at its end.
    KeptRun offered;
    // The caller's keep comes first, then the adopter. With neither, the program and its executor
    // end with this call.
    KeptRun* to = keep ? keep : runAdopter ? &offered : nullptr;
    auto handOver = [&] {
        if (!to) return;
        to->executor.reset();
        to->program = std::move(program);
        to->executor = std::move(ex);
        // The offered run is a local object, so the adopter has to move out whatever it wants to
        // keep.
        if (to == &offered) runAdopter(offered);
    };
    try {
        RunProgramWith(document, n, *program, thisObj, result, output, callback, hostValue, to ? &ex : nullptr,
                       context);
    } catch (...) {
        handOver();
        throw;
    }
    handOver();
    return true;
}

bool RunDocumentScript(Doc& document, uint16_t n, Val& result, HostErrorCallback callback, GlobalVars* scope,
                       KeptRun* keep, RunContext* context) {
    ValObj* self = documentHooks.makeDocument ? documentHooks.makeDocument(document) : nullptr;
    Released held{self};
    // The context's own host value is passed along because RunProgramWith writes this argument
    // back into the context; a plain 0 would erase it.
    return RunDocumentCode(document, n, result, self, callback, scope, nullptr, context ? context->hostValue : 0, keep,
                           context);
}
