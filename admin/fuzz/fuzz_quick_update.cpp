// An arbitrary quick-update file applied to a small database with its
// update-volume folder in a temporary place. Whatever the file holds, the
// only file it may leave behind is one update volume inside that folder:
// the fuzzer stops when a file appears anywhere else in the place or in the
// temporary folder.
//
// Input: the bytes of the ".upo" file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "admin/OperUpdates.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DBaseStyles.h"
#include "database/app/DataBase.h"
#include "database/app/Update.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "platform/paths.h"
#include "search/SearchEngine.h"

namespace {

namespace fs = std::filesystem;

struct Place {
    fs::path root;        // the place: main.db4, q.upo, operup/
    std::string main;     // system paths
    std::string upo;
    std::string operup;
};

std::set<std::string> Listing(const fs::path& dir, bool recursive, const fs::path& skip) {
    std::set<std::string> names;
    std::error_code ec;
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (it->path() == skip) {
                it.disable_recursion_pending();
                continue;
            }
            names.insert(it->path().string());
        }
    } else {
        for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().string());
    }
    return names;
}

// Files of the shared temporary folder (where other programs come and go)
// that this run may have made: temporary volumes and volumes named from
// members. In the place every new file counts.
bool Suspect(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    return name.rfind("DB4", 0) == 0 || name.find(".udb") != std::string::npos ||
           name.find(".UDB") != std::string::npos;
}

const Place& ThePlace() {
    static const Place place = [] {
        Place p;
        BindLanguage(0);
        RegisterSearchEngine();
        p.root = fs::temp_directory_path() / ("tavrix-fuzz-quick-" + std::to_string(std::random_device{}()));
        fs::create_directories(p.root / "operup");
        p.main = platform::ToSystemPath((p.root / "main.db4").string());
        p.upo = platform::ToSystemPath((p.root / "q.upo").string());
        p.operup = platform::ToSystemPath((p.root / "operup").string());
        auto* structure = new DefAreas;
        for (uint16_t area : {uint16_t(5), uint16_t(1015)}) {
            auto* fields = new DefFields;
            fields->AddAttribute(1, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
            fields->AddAttribute(5, new DefNumField("link", kLinkFieldType, DefNumField::kIndexed));
            structure->AddArea(area, fields);
        }
        DataBaseVolume v;
        v.CreateFile(p.main.c_str(), &DefaultLanguageInfo());
        uint8_t header[volume_format::kHeaderSize];
        v.ReadHeaderCheck(header);
        VirtualText text;
        structure->Write(text);
        structure->Release();
        const IndexedAttribute indexed[] = {{5, 1}, {5, 5}, {1015, 1}, {1015, 5}};
        v.WriteStructure(header, 0, text, indexed, 4);
        dbaseStyles.SetUpdateFolder(p.operup.c_str());
        std::atexit([] { fs::remove_all(ThePlace().root); });
        return p;
    }();
    return place;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    const Place& place = ThePlace();
    std::ofstream(place.root / "q.upo", std::ios::binary | std::ios::trunc)
        << std::string(reinterpret_cast<const char*>(data), size);
    const auto rootBefore = Listing(place.root, true, place.root / "operup");
    const auto tempBefore = Listing(fs::temp_directory_path(), false, {});
    try {
        DataBase db;
        db.AddVolume(place.main.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        NUpdArray list;
        list.Append("q.upo", 0, 0, NUpdInfo::kQuickUpdate);
        ApplyQuickUpdate(nullptr, place.upo.c_str(), list[0], 0, &db);
    } catch (const Error&) {
    } catch (const ErrCancel&) {
    }
    UpdList::Instance().Free();
    const auto rootAfter = Listing(place.root, true, place.root / "operup");
    const auto tempAfter = Listing(fs::temp_directory_path(), false, {});
    for (const auto* pair : {&rootAfter, &tempAfter}) {
        const auto& before = pair == &rootAfter ? rootBefore : tempBefore;
        for (const std::string& name : *pair) {
            if (before.count(name) || (pair == &tempAfter && !Suspect(name))) continue;
            std::fprintf(stderr, "a file appeared outside the update-volume folder: %s\n", name.c_str());
            std::abort();
        }
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(place.root / "operup", ec)) fs::remove_all(e.path(), ec);
    return 0;
}
