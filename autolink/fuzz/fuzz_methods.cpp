// An arbitrary rule document and an arbitrary paragraph through every
// recognition method: loading the rules and linking the paragraph either
// end or raise an Error; nothing else may happen, and no table is written
// past its bound.
//
// Input: u16 length L of the rule text, the L bytes, then the paragraph.
// The rule text serves as "L_TYP", "L_SNIP", "L_TAV" and "L_INDOC" of a
// fresh rules key.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "TestLanguage.h"
#include "autolink/AutoLinker.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "database/app/AppDataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "linkcorpus/LinkCorpus.h"
#include "search/SearchEngine.h"

namespace {

std::string Plain(const uint8_t* bytes, size_t n) {
    std::string s(reinterpret_cast<const char*>(bytes), n);
    for (char& c : s)
        if (c == 0 || c == 1 || c == 4 || c == 5) c = ' ';
    return s;
}

struct World {
    World() {
        BindLanguage(0);
        RegisterSearchEngine();
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterWordIndex();
        folder = std::filesystem::temp_directory_path() / ("fuzz_methods." + std::to_string(uintptr_t(this)));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        const std::string volume = (folder / "v.db4").string();
        std::filesystem::remove(volume);
        link_corpus::CreateVolume(volume);
        database = std::make_unique<myDataBase>();
        database->AddVolume(volume.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        database->GetLanguageInfo()->SetLanguageBlock(TestLanguage().LanguageBlock());
        SetAppDataBase(database.get());
        link_corpus::SaveRuleDocuments(*database);
    }
    ~World() {
        SetAppDataBase(nullptr);
        database.reset();
        std::error_code ignored;
        std::filesystem::current_path(home, ignored);
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::path folder;
    std::unique_ptr<myDataBase> database;
    int32_t key = 100;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14)) return 0;
    static World world;
    size_t length = size >= 2 ? (data[0] | (data[1] << 8)) : 0;
    const uint8_t* rest = data + std::min<size_t>(size, 2);
    const size_t restSize = size - std::min<size_t>(size, 2);
    length = std::min(length, restSize);
    const std::string rules = Plain(rest, length);
    const std::string text = Plain(rest + length, restSize - length);
    const int32_t key = ++world.key;
    try {
        for (const char* prefix : {"L_TYP", "L_SNIP", "L_TAV", "L_INDOC"})
            link_corpus::SaveRules(*world.database, prefix + std::to_string(key), rules);
        AutoLinker engine(world.database.get());
        Doc doc(world.database.get());
        doc.SetArea(link_corpus::kActs);
        auto* field = static_cast<DocTextField*>(doc.GetTextField(link_corpus::kText, 1));
        auto* paragraph = new DocObjText(field, 0);
        field->InsertObject(paragraph, -1);
        if (!text.empty()) paragraph->Text().Write(text.data(), uint32_t(text.size()));
        for (int32_t kind : {1, 2, 3, 4, 10}) {
            engine.AddMethod(kind, key);
            engine.ProcessDocument(doc, kind, key);
        }
    } catch (const Error&) {
    }
    return 0;
}
