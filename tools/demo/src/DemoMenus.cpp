// SaveLinkMenuDocument: the demo's menu command that links the document a user reads.
#include "DemoMenus.h"

#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/documents/Doc.h"
#include "demo/DemoDatabase.h"
#include "docmodel/BinField.h"
#include "linkcorpus/LinkCorpus.h"
#include "script/Compiler.h"

namespace demo {

namespace {

constexpr uint16_t kPrompt = 4, kMenuNumber = 7, kRunCode = 10;
// The Tools popup of the main menu bar (counted from 0).
constexpr char kToolsMenu[] = "4";

}  // namespace

// Legal acts, fixed phrases, dates with numbers, references inside the act,
// with the rules of key 1; the pass's total goes to "autolink.log". A
// condition takes only a boolean, so the document is compared, not tested.
const char kLinkScript[] =
    "var d = Application.GetCurrentDoc();\n"
    "if (d != undefined) {\n"
    "  var l = new AutoHiperLink(0, 1);\n"
    "  l.initProhod(1, 1); l.initProhod(4, 1); l.initProhod(3, 1); l.initProhod(10, 1);\n"
    "  d.Lock();\n"
    "  l.setLinks(d, 1, 1); l.setLinks(d, 4, 1); l.setLinks(d, 3, 1); l.setLinks(d, 10, 1);\n"
    "  d.Write();\n"
    "  d.Unlock();\n"
    "  l = undefined;\n"
    "  Application.RefreshWindows();\n"
    "}\n";

uint32_t SaveLinkMenuDocument(DataBase& database) {
    Doc doc(&database);
    doc.SetArea(kMenuArea);
    doc.SetStringField(kMenuName, link_corpus::ToCp1251("Связать ссылками текущий документ").c_str());
    doc.SetStringField(kPrompt,
                       link_corpus::ToCp1251("Найти в тексте ссылки на акты и превратить их в гиперссылки").c_str());
    doc.SetStringField(kMenuNumber, kToolsMenu);
    VirtualText source, code;
    source.Write(kLinkScript, uint32_t(strlen(kLinkScript)));
    source.Seek(0);
    ScriptCompiler compiler(source, code);
    if (!compiler.CompileUnit()) ThrowError(600);
    std::vector<uint8_t> bytes(code.Size());
    code.Seek(0);
    if (!bytes.empty()) code.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    auto field = std::make_unique<BinField>(kRunCode, 0);
    field->SetBytes(bytes.data(), uint32_t(bytes.size()));
    doc.AddField(field.get());
    field.release();
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}

}  // namespace demo
