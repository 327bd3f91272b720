// Arbitrary bytes read as a stored search card and evaluated over a small
// database of one volume.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "DataBaseFixture.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/documents/Doc.h"
#include "database/app/SearchHooks.h"
#include "search/SearchEngine.h"

namespace {

// Builds, once per process, a database whose single volume holds two documents of area 10, with
// ALPHA and BETA in field 1. Each input is then read as a Template and searched for in that same
// database. An Error or UserInterrupted ends the run normally, and the database stays for the next
// input.
struct Setup {
    Setup() {
        BindLanguage(0);
        // Let the library go before the program's static objects do.
        std::atexit([] { UnbindLanguage(); });
        RegisterSearchEngine();
        DefAreas* structure = OneAttribute(10, 1, 2);
        MakeVolumeFile(folder.SystemPath("f.db4"), structure);
        structure->Release();
        database = std::make_unique<DataBase>();
        database->AddVolume(folder.SystemPath("f.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        for (const char* name : {"ALPHA", "BETA"}) {
            Doc doc(database.get());
            doc.SetArea(10);
            doc.SetStringField(1, name);
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
        }
    }
    // Declared before database, so it is destroyed after it: the volume's folder outlives the
    // object that has the volume open.
    TestFolder folder;
    std::unique_ptr<DataBase> database;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    try {
        VirtualText text;
        // An empty input may come with a null pointer, so nothing is written and the card is read
        // from an empty text.
        if (size) text.Write(data, uint32_t(size));
        text.Seek(0);
        Template card;
        card.ReadFrom(text);
        // Searching with the copy puts the copy constructor to work on whatever ReadFrom accepted.
        Template copy(card);
        DocArray found;
        copy.SearchByTemplate(found, setup.database.get(), nullptr, nullptr, nullptr);
    } catch (const Error&) {
    } catch (const UserInterrupted&) {
    }
    return 0;
}
