// Arbitrary bytes read as the default sort orders record (1014) against a
// database whose structure defines areas 10 and 20: reading must neither
// crash nor read past the data, and what was read must write back and read
// again to the same bytes. The first byte is the record's version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "DataBaseFixture.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/fields/FieldTypes.h"
#include "searchui/SortDialog.h"

namespace {

std::string Bytes(VirtualText& text) {
    std::string bytes(text.Size(), 0);
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

struct Setup {
    Setup() {
        BindLanguage(0);
        auto* structure = new DefAreas;
        auto* acts = new DefFields;
        acts->AddAttribute(1, new DefNumField("Name", kStringFieldType, 1));
        acts->AddAttribute(2, new DefNumField("Date", kDateFieldType, 1));
        acts->AddAttribute(4, new DefNumField("Hidden", kStringFieldType, 8 | 1));
        structure->AddArea(10, acts);
        auto* hidden = new DefFields;
        hidden->flags = 1;
        hidden->AddAttribute(1, new DefNumField("Title", kStringFieldType, 1));
        structure->AddArea(20, hidden);
        const std::string path = folder.SystemPath("f.db4");
        MakeVolumeFile(path, structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        // Let the database and the library go before the program's static
        // objects do.
        std::atexit([] {
            SetAppDataBase(nullptr);
            UnbindLanguage();
        });
    }
    TestFolder folder;
    std::unique_ptr<myDataBase> database;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (!size) return 0;
    VirtualText text;
    if (size > 1) text.Write(data + 1, uint32_t(size - 1));
    text.Seek(0);
    SavedHeader header{uint32_t(size + 7), SortStyle::kId, data[0]};
    SortStyle record;
    try {
        record.Load(header, text);
    } catch (const Error&) {
        return 0;
    }
    // Whatever was read writes back and reads again unchanged.
    VirtualText first, second;
    SavedHeader out{};
    record.Save(out, first);
    SortStyle again;
    first.Seek(0);
    try {
        again.Load(out, first);
    } catch (const Error&) {
        abort();
    }
    again.Save(out, second);
    if (Bytes(first) != Bytes(second)) abort();
    return 0;
}
