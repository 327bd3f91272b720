// Arbitrary bytes as the query of a "HighLight" (every element and its
// text) and of a "SelContext" (every term and the terms to mark), with and
// without words or forms. Errors are expected answers; anything else
// crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "HighLight.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "database/app/DataBase.h"

namespace {

struct Setup {
    Setup() {
        BindLanguage(0);
        // Let the library go before the program's static objects do.
        std::atexit([] { UnbindLanguage(); });
        database = std::make_unique<DataBase>();
    }
    std::unique_ptr<DataBase> database;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    // The query as a script text: its bytes up to the first zero.
    const std::string query(reinterpret_cast<const char*>(data), size);
    for (bool flag : {false, true}) {
        try {
            auto* high = new HighLight(query.c_str(), flag, setup.database.get());
            for (const StringToken& element : high->Elements()) (void)high->TextOf(element);
            Val v;
            for (uint32_t i = 0; i < high->Elements().size(); ++i) high->GetMember(int32_t(i), v);
            high->Release();
        } catch (const Error&) {
        }
        auto* terms = new SelContext(query.c_str(), flag, setup.database.get());
        for (uint32_t i = 0; i < terms->TermCount(); ++i) (void)terms->TermText(i);
        (void)terms->MarkedTerms(setup.database.get());
        terms->Release();
    }
    return 0;
}
