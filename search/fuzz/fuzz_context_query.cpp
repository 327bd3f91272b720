// Arbitrary bytes read as one or two context-query patterns (split at the
// first zero byte), parsed and, when they parse, evaluated over a fixed
// text: its words, and its hits one after the other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/wordindex/SplitWords.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"

namespace {

const char kText[] =
    "ALPHA beta GAMMA \\delta/ alpha-beta 12.05.1999 N 17 the \xC7\xC0\xCA\xCE\xCD \xE7\xE0\xEA\xEE\xED\xE0 "
    "OMEGA ALPHA BETA kappa lambda GAMMA alpha";

struct Setup {
    Setup() {
        BindLanguage(0);
        // Let the library go before the program's static objects do.
        std::atexit([] { UnbindLanguage(); });
        RegisterSearchEngine();
        RegisterWordSplitter();
        database = std::make_unique<DataBase>();
    }
    std::unique_ptr<DataBase> database;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t zero = bytes.find('\0');
    ContextCondition condition;
    condition.AddPattern(bytes.substr(0, zero).c_str());
    if (zero != std::string::npos) condition.AddPattern(bytes.substr(zero + 1).c_str());
    try {
        condition.Compile(setup.database.get());
    } catch (const ParcerError&) {
        return 0;
    } catch (const Error&) {
        return 0;
    }
    try {
        condition.MatchString(kText, setup.database->GetLanguageInfo());
        std::vector<uint32_t> terms;
        condition.CollectHighlightWords(setup.database.get(), terms);
        condition.SetContextHits(terms);
        Doc doc(setup.database.get());
        VirtualText text;
        text.Write(kText, sizeof kText - 1);
        text.Seek(0);
        for (int i = 0; i < 20; ++i) {
            const uint32_t at = text.Tell();
            const uint32_t length = condition.SearchInText(text, text.Size() - at, &doc, i == 0);
            if (!length) break;
            text.Seek(text.Tell() + length);
        }
    } catch (const Error&) {
    }
    return 0;
}
