// Arbitrary bytes read by a script as a document ("Document.ReadFromStream",
// then written back with "SaveTo"), and as a text: the "Value" of a
// "MarkField" and the argument of "FromMarkCode". Errors are expected
// answers; anything else crashes, and the sanitizer build finds leaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/Error.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "script/Compiler.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptLibrary.h"
#include "script/ScriptProgram.h"
#include "FuzzInput.h"
#include "script/StreamObj.h"
#include "scriptlib/DocumentLibrary.h"

namespace {

using fuzz_input::input;

const char kScript[] =
    "try { d = Document.ReadFromStream(FuzzBytes()); o = new VirtualText(); d.SaveTo(o);"
    "  for (f = d.Attr(1, false); f; f = d.Next(f, false)) f.toString(); } catch (e) {}"
    "try { FromMarkCode(FuzzText()); } catch (e) {}"
    "try { m = (new Document()).NewField(1, FuzzText(), 6); m.Value; } catch (e) {}"
    "return 1;";

struct Setup {
    Setup() {
        BindLanguage(0);
        std::atexit([] { UnbindLanguage(); });
        InitScriptLibrary();
        InitDocumentLibrary();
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
    try {
        fuzz_input::RunScript(setup.code, setup.database.get());
    } catch (const Error&) {
    }
    return 0;
}
