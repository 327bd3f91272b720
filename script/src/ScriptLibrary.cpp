// InitScriptLibrary, the script library's one start-up call: it keeps every registration in the link and fills
// the hooks for the global scope, volume scripts and search-object definitions.
#include "script/ImageObj.h"
#include "OleObjects.h"
#include "script/ScriptLibrary.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "NativeText.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseHooks.h"
#include "database/btree/BTree.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/StringKey.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/volume/LanguageBlock.h"
#include "docmodel/BinField.h"
#include "docmodel/DocTextField.h"
#include "CaseTables.h"
#include "script/ConfigVars.h"
#include "script/DocumentRunner.h"
#include "script/Executor.h"
#include "script/FileObj.h"
#include "script/GlobalVars.h"
#include "script/StreamObj.h"
#include "search/SearchObjects.h"

// The registrations of files nothing else refers to.
extern FuncGlobal* const kLinkedEval;
extern FuncGlobal toBase64Global, fromBase64Global, escapeGlobal, unescapeGlobal;
extern FuncGlobal spellerFunGlobal;
extern FuncGlobal outputGlobal, setOutputGlobal, fullPathGlobal, unlinkGlobal, renameGlobal, copyFileGlobal;

namespace {

constexpr uint16_t kScriptArea = 1010;    // the volume's script documents
constexpr uint16_t kScriptNameField = 1;  // their names, indexed
constexpr uint16_t kVolumeCodeField = 3;  // their code
// Size of the stack buffers that index keys are built and split in. RunVolumeStartupScript raises
// an error for an index whose KeySize() reaches it, so 263 is the largest size accepted.
constexpr uint32_t kKeySizeLimit = 264;

// Does nothing while there is no global scope, so the hook may be called before one is created.
void ReloadProcessScope() {
    if (GlobalVars* scope = GetGlobalScope()) scope->ReloadChangedUnits();
}

// Fits the startup runner to the hook's signature; the hook has no scope or this-object factory to
// pass on.
int VolumeScriptHook(DataBase& database, DataBaseVolume& volume, const char* name) {
    return RunVolumeStartupScript(database, volume, name);
}

// The kept runs of definitions, by definition document.
std::map<uint32_t, std::unique_ptr<KeptRun>>& DefinitionRuns() {
    // Made on first use and shared by the functions below. The key is the definition's document
    // number, so a definition has at most one kept run.
    static std::map<uint32_t, std::unique_ptr<KeptRun>> runs;
    return runs;
}

// Runs a definition's script with the definition as this-object; the run is
// kept for the functions it gave its objects.
void RunDefinition(Doc& script, int entry, Doc& definition, void* scope) {
    // Without a makeDocument hook self stays null and the script runs with no this-object.
    const ScriptDocumentHooks& hooks = GetScriptDocumentHooks();
    ValObj* self = hooks.makeDocument ? hooks.makeDocument(definition) : nullptr;
    // Gives back the reference to the this-object on every way out, including when the script
    // throws.
    struct Held {
        ValObj* obj;
        ~Held() {
            if (obj) obj->Release();
        }
    } held{self};
    Val result;
    auto run = std::make_unique<KeptRun>();
    const uint32_t number = definition.Number();
    // The previous run goes before the new one starts. If the new run leaves no executor, the
    // definition ends up with no entry and CallDefinitionFunction returns false for it.
    DefinitionRuns().erase(number);
    try {
        RunDocumentCode(script, uint16_t(entry), result, self, nullptr, static_cast<GlobalVars*>(scope), nullptr, 0,
                        run.get());
    } catch (...) {
        // A script that throws may already have given functions to its objects, so its run is kept
        // just as after a normal end.
        if (run->executor) DefinitionRuns()[number] = std::move(run);
        throw;
    }
    if (run->executor) DefinitionRuns()[number] = std::move(run);
}

}  // namespace

// Calls a function that a definition's script left behind, found by its code offset and unit, on
// the executor of the kept run. False means there is no such run and result is untouched; what the
// function throws passes through to the caller.
bool CallDefinitionFunction(uint32_t definition, uint32_t offset, uint16_t unit, const Val* arguments, uint32_t count,
                            Val& result) {
    auto found = DefinitionRuns().find(definition);
    if (found == DefinitionRuns().end() || !found->second->executor) return false;
    Executor& ex = *found->second->executor;
    Val list = Args::List(arguments, count);
    // The call moves the kept executor's position, so it is put back on both the normal and the
    // throwing path.
    const CodePos saved = ex.GetPosition();
    try {
        ex.CallFunction(list, CodePos{offset, unit}, nullptr, result, NewLocals::kYes);
    } catch (...) {
        ex.RestorePosition(saved);
        throw;
    }
    ex.RestorePosition(saved);
    return true;
}

// Destroys the kept executors with their runs. Until a definition is run again,
// CallDefinitionFunction returns false for it.
void ReleaseDefinitionRuns() { DefinitionRuns().clear(); }

// Finds the named script through the volume's name index, loads its document and executes its code
// field. Returns 1 once the code has run and 0 when the index, name, document, code or scope is
// missing; an oversized key or an error text from the script is thrown instead.
int RunVolumeStartupScript(DataBase& database, DataBaseVolume& volume, const char* name, GlobalVars* scope,
                           ValObj* (*makeThis)(DataBaseVolume& volume)) {
    BTree* tree = volume.FindIndex(kScriptArea, kScriptNameField);
    if (!tree) return 0;
    // Must come before the key is built: the buffers below have a fixed size.
    if (tree->KeySize() >= kKeySizeLimit) ThrowError(kErrInternal);
    uint32_t number;
    {
        uint8_t key[kKeySizeLimit];
        uint8_t wanted[kKeySizeLimit];
        char found[kKeySizeLimit];
        // Held for the lookup and the comparison only; it is released before the document is read
        // and the script runs.
        BTreeReadLock lock(tree);
        tree->MakeKey(key, name, 0);
        // A hit is not yet a match, because the names are compared in full below: if a search for
        // INIT landed on INITIAL, the function would return 0.
        if (!tree->Find(key, 1)) return 0;
        number = tree->SplitKey(key, found);
        // Both sides in the key form: the volume's upper case.
        MakeStringKey(name, wanted, &volume);
        if (strcmp(found, reinterpret_cast<const char*>(wanted)) != 0) return 0;
    }
    uint32_t block;
    if (!volume.LocateDocument(number, block)) return 0;
    Doc document(&database);
    {
        DataBaseVolumeIODoc record(&volume, block);
        document.ReadFromRecord(record);
    }
    // The cast gives null both for an absent field and for one of another type, so either counts
    // as having no code.
    auto* code = dynamic_cast<BinField*>(document.FindField(kBinFieldType, kVolumeCodeField));
    if (!code) return 0;
    // A scope passed by the caller wins over the global one. This is settled before makeThis is
    // called, so no this-object is made when there is nowhere to run.
    if (!scope) scope = GetGlobalScope();
    if (!scope) return 0;
    struct Held {
        ValObj* obj;
        ~Held() {
            if (obj) obj->Release();
        }
    } self{makeThis ? makeThis(volume) : nullptr};
    // Execute reports failure through the text it returns: null or empty means success, anything
    // else is raised as a thrown value. OwnedText holds the text, so it is released on both paths.
    OwnedText text(scope->Execute(code->Bytes(), number, document.RecordCrc(), kVolumeCodeField, &database, self.obj,
                                  nullptr, 0));
    if (text && *text) ThrowError(kErrThrownValue, 0, text.get());
    return 1;
}

namespace {

// The string class's case follows the language block of the run's database.
bool DataBaseCaseTables(DataBase* database, CaseTables& tables) {
    // Without a language block the tables are left as they were and false is returned.
    const LanguageSpecificInfo* info = database->GetLanguageInfo();
    if (!info) return false;
    tables.upper = info->Table(LanguageSpecificInfo::kUpperCase);
    tables.letters = info->Table(LanguageSpecificInfo::kLetterClasses);
    return true;
}

}  // namespace

void InitScriptLibrary() {
    // Naming the registrations keeps their files in the program.
    [[maybe_unused]] static const void* volatile named;
    // The volatile target keeps the compiler from dropping these stores, and with them the
    // references the linker needs. kLinkedEval is itself a pointer, so its value is stored; the
    // others are named by address.
    for (const void* reg : {static_cast<const void*>(kLinkedEval), static_cast<const void*>(&toBase64Global),
                            static_cast<const void*>(&fromBase64Global), static_cast<const void*>(&escapeGlobal),
                            static_cast<const void*>(&unescapeGlobal), static_cast<const void*>(&outputGlobal),
                            static_cast<const void*>(&setOutputGlobal), static_cast<const void*>(&fullPathGlobal),
                            static_cast<const void*>(&unlinkGlobal), static_cast<const void*>(&renameGlobal),
                            static_cast<const void*>(&copyFileGlobal), static_cast<const void*>(&FileClass),
                            static_cast<const void*>(&OutputStreamClass), static_cast<const void*>(&VirtualTextClass),
                            static_cast<const void*>(&spellerFunGlobal), static_cast<const void*>(&PictureClass),
                            static_cast<const void*>(&OleObjectClass)})
        named = reg;
    RegisterFieldTypes();
    RegisterDocFieldTypes();

    // This is a reference to the shared hooks, so each assignment takes effect at once and hooks
    // not set here keep their values.
    DataBaseHooks& hooks = GetDataBaseHooks();
    hooks.createGlobalScope = CreateGlobalScope;
    hooks.releaseGlobalScope = ReleaseGlobalScope;
    hooks.reloadChangedUnits = ReloadProcessScope;
    hooks.runVolumeScript = VolumeScriptHook;
    RegisterConfigHooks();
    SetCaseTablesSource(DataBaseCaseTables);

    // The setter hands back the hooks in force, so an empty set is swapped in to obtain them. They
    // are then reinstalled with only runDefinition changed; between the two calls no search hooks
    // are set.
    SearchObjectHooks search = SetSearchObjectHooks(SearchObjectHooks{});
    search.runDefinition = RunDefinition;
    SetSearchObjectHooks(search);
}
