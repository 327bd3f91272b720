// Verbs of the volume-structure tests: a source volume "src.db4" whose
// structure has the test areas, area 8 and the service areas, holding
// forms, menu and script documents, an area-8 document, razdel 500 and
// documents of areas 1 and 10 linked to it; and new volumes made as the
// administration makes them.
#pragma once

#include <cstring>
#include <string>

#include "ListFixture.h"
#include "VolumeStructure.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"

namespace list_test {

constexpr uint16_t kForms = 1002, kMenus = 1003, kScripts = 1010, kLinkedArea = 8;
constexpr uint32_t kRazdelSrc = 500;
constexpr uint32_t kForm = 600, kDefaultForm = 601, kMenu = 700, kMenuTarget = 710, kScript = 800,
                   kAreaEight = 900;

// The test structure with area 8 and the service areas.
inline DefAreas* SourceStructure() {
    DefAreas* structure = ListStructure();
    auto* eight = new DefFields;
    eight->SetName("Eight");
    eight->AddAttribute(kName, new DefNumField("Name", kStringFieldType, DefNumField::kIndexed));
    // A razdel link, as the areas of the link copy have: area 8 is still
    // never offered there.
    eight->AddAttribute(kRazdel, new DefNumField("Razdel", kLinkFieldType, 0));
    structure->AddArea(kLinkedArea, eight);
    DefAreas* service = StructureFromResource(volume_structure::kServiceAreas);
    for (uint32_t i = 0; i < service->Count(); ++i)
        structure->AddArea(service->NumberAt(i), new DefFields(*service->AreaAt(i)));
    service->Release();
    return structure;
}

class NewVolumeTest : public ListTest {
protected:
    void TearDown() override {
        database.reset();
        for (DataBaseVolume* v : made) v->Release();
        made.clear();
        ListTest::TearDown();
    }

    // The database over src.db4 with the documents of the file comment.
    DataBase& OpenSource() {
        DefAreas* structure = SourceStructure();
        const std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
        MakeVolumeFile(Path("src.db4"), structure, indexed.data(), uint32_t(indexed.size()));
        structure->Release();
        database = std::make_unique<DataBase>();
        database->AddVolume(Path("src.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        Put({kRazdelSrc, razdels::kArea, "source razdel"});
        Put({kForm, kForms, "form", {}, {{3, kPlain}}});
        Put({kDefaultForm, kForms, "default form", {}, {{3, kPlain + 65536u}}});
        Put({kMenu, kMenus, "menu", {}, {{3, kMenuTarget}}});
        Put({kMenuTarget, kOther, "menu target"});
        Put({kScript, kScripts, "script"});
        Put({kAreaEight, kLinkedArea, "eight"});
        return *database;
    }

    // A new volume file opened as the administration creates one, with a
    // copy of structure (released here).
    DataBaseVolume& NewVolume(const std::string& name, DefAreas* structure) {
        DataBaseVolume* v = AllOpenVolums::OpenOrCreate(Path(name).c_str(), AllOpenVolums::FileMode::kCreate,
                                                        OpenSharing::kShared, OpenAccess::kReadWrite,
                                                        OpenTolerance::kStrict);
        made.push_back(v);
        LoadLanguageTables(*v);
        v->SetStructure(structure);
        structure->Release();
        return *v;
    }
    static void SetTitle(uint8_t* header, const char* title) {
        memset(header + volume_format::kOffTitle, 0, 128);
        memcpy(header + volume_format::kOffTitle, title, strlen(title));
    }
    // What volume holds of number: "record", "mark" or "-".
    static std::string HeldIn(DataBaseVolume& volume, uint32_t number) {
        MainKeyIndex* key = volume.GetMainKey();
        if (!key) return "-";
        MainKeyReadLock lock(*key);
        MainKeyIndex::Entry entry{};
        if (!key->FindEntry(number, entry)) return "-";
        return entry.block == MainKeyIndex::kNoRecord ? "mark" : "record";
    }
    std::unique_ptr<CopyVolDoc> CopyOf(DataBaseVolume& volume, uint32_t number) const {
        auto doc = std::make_unique<CopyVolDoc>(database.get(), &volume, &volume);
        doc->ReadFromSource(number);
        return doc;
    }

    std::vector<DataBaseVolume*> made;
};

}  // namespace list_test
