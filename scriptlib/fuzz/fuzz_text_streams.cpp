// Arbitrary bytes a script imports into a text field under every format
// keyword of "FromStream", and uses as the context of "SetLink" and as the
// code of "SetContextAnchor"; the field is then exported and printed.
// Errors are expected answers; anything else crashes, and the sanitizer
// build finds leaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/Error.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "script/Compiler.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptLibrary.h"
#include "script/ScriptProgram.h"
#include "FuzzInput.h"
#include "script/StreamObj.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/DocumentLibrary.h"
#include "scriptlib/STextField.h"

namespace {

using fuzz_input::input;
Doc* document = nullptr;

// FuzzDoc(): the document of this input.
void FuzzDoc(Executor& ex) {
    NativeArgs args(ex);
    auto* object = new DocVal(document);
    Val v;
    v.SetObject(object);
    object->Release();
    ex.Push(v);
}
FuncGlobal docGlobal("FuzzDoc", FuzzDoc);

// Plain text as one paragraph: the program's formatter lives above this
// library and has its own fuzz target.
int OneParagraph(VMapText& text, DocObjOwner& target, int32_t index, int, int) {
    auto* paragraph = new DocObjText(&target, index < 0 ? int32_t(target.Count()) : index);
    target.InsertObject(paragraph, index);
    std::string bytes(text.Size() - text.Tell(), '\0');
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()));
    paragraph->Text().Write(bytes.data(), uint32_t(bytes.size()));
    return 1;
}

const char kScript[] =
    "t = FuzzDoc().Attr(8, true, 4);"
    "try { t.FromStream(FuzzBytes(), 'RTF', 0); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), 'TEXT', 0, true, 'koi8-r'); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), 'TEXT', 1, false, 'x-cp866'); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), 'BITMAP'); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), 'FILE_BITMAP'); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), 'CLIP_BITMAP'); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), 'METAFILE'); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), 'FILE_METAFILE'); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), 'CLIP_METAFILE'); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), 'DIB'); } catch (e) {}"
    "try { t.FromStream(FuzzBytes(), FuzzText()); } catch (e) {}"
    "try { t[0].SetLink(1, 2, 5, FuzzText()); t[0].Links; } catch (e) {}"
    "try { t.SetContextAnchor(FuzzText(), 3); t.SearchText(FuzzText()); } catch (e) {}"
    "try { w = new VirtualText(); t.ToStream(w, 'TEXT', 0, -1, 'koi8-r', 20); t.ToStream(w, 'RTF'); } catch (e) {}"
    "try { v = new VirtualText(); v.Print(t); } catch (e) {}"
    "return t.TextLength() > 0;";

struct Setup {
    Setup() {
        BindLanguage(0);
        std::atexit([] { UnbindLanguage(); });
        RegisterDocFieldTypes();
        InitScriptLibrary();
        InitDocumentLibrary();
        SetAutoFormatHook(OneParagraph);
        database = std::make_unique<DataBase>();
        fuzz_input::CompileScript(kScript, code);
    }
    std::unique_ptr<DataBase> database;
    VirtualText code;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    input.assign(reinterpret_cast<const char*>(data), size);
    Doc doc(setup.database.get());
    auto* body = static_cast<DocTextField*>(doc.GetTextField(8, 1));
    auto* paragraph = new DocObjText(body, 0);
    body->InsertObject(paragraph, -1);
    paragraph->Text().Write("alpha beta gamma", 16);
    document = &doc;
    // Every step catches its own errors: the run must reach its end with
    // the field still there.
    const Val result = fuzz_input::RunScript(setup.code, setup.database.get());
    int32_t reached = 0;
    if (!result.GetBool(reached) || !reached) std::abort();
    document = nullptr;
    return 0;
}
