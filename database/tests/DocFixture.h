// Verbs for document tests: volumes with a small structure of documents, a
// database over them, documents made, saved and read back, and a search
// that answers link conditions from the link indexes of the volumes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "core/DocArray.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/app/Update.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "database/keys/LinkKey.h"
#include "database/volume/AllOpenVolums.h"
#include "database/volume/DataBaseVolume.h"
#include "testsupport/ChildProcess.h"

namespace doc_test {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;       // string: the names
constexpr uint16_t kContainer = 2;  // link: the document containing this one (indexed)
constexpr uint16_t kList = 3;       // link list: not short data

// Area 10 with a name, a containment link and a link list.
inline DefAreas* DocStructure() {
    auto* structure = new DefAreas;
    auto* fields = new DefFields;
    fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, 0));
    fields->AddAttribute(
        kContainer, new DefNumField("container", kLinkFieldType, DefNumField::kIndexed | DefNumField::kContainment));
    fields->AddAttribute(kList, new DefNumField("list", kArrayFieldType, 0));
    structure->AddArea(kArea, fields);
    return structure;
}

// A new volume file of that structure with the key roots of its indexed
// attributes.
inline void MakeDocVolume(const std::string& path) {
    DefAreas* structure = DocStructure();
    const IndexedAttribute indexed[] = {{kArea, kContainer}};
    MakeVolumeFile(path, structure, indexed, 1);
    structure->Release();
}

// Link conditions answered from the link index of their attribute in every
// volume: the documents whose link is one of the targets, as far as they
// exist.
inline int LinkIndexSearch(TavrixFields& card, DocArray& result, DataBase* database, const DocArray*, DataBaseYield*,
                           DataBaseYield*) {
    const auto& tmpl = static_cast<Template&>(card);
    DocArray found;
    for (TavrixField* f = card.FirstField(); f; f = card.NextField(f)) {
        auto* condition = dynamic_cast<LinkCondition*>(f);
        if (!condition) continue;
        for (uint32_t v = 0; v < database->VolumeCount(); ++v) {
            BTree* tree = database->GetVolume(v)->FindIndex(tmpl.Area(), condition->FieldNumber());
            if (!tree) continue;
            BTreeReadLock lock(tree);
            for (int32_t t = 0; t < condition->Targets().Count(); ++t) {
                const uint32_t target = condition->Targets().GetAt(uint32_t(t));
                uint8_t key[8];
                tree->MakeKey(key, &target, 0);
                for (int more = tree->Find(key, 1); more; more = tree->Next(key, nullptr, 0)) {
                    uint32_t linked = 0;
                    const uint32_t document = tree->SplitKey(key, &linked);
                    if (linked != target) break;
                    found.Insert(document);
                }
            }
        }
    }
    DocArray existing;
    database->SelectExistingDocuments(existing, found);
    result.Union(existing);
    return existing.Count() > 0;
}

class DocTestBase : public DataBaseTest {
protected:
    void SetUp() override {
        oldSearch = SetTemplateSearch(LinkIndexSearch);
        // Link attributes get their index while no other factory is there.
        oldKeyFactory = FieldTypeRegistry::SetKeyFactory(FieldTypeRegistry::kMain, kLinkFieldType, LinkKey::Make);
        if (oldKeyFactory) FieldTypeRegistry::SetKeyFactory(FieldTypeRegistry::kMain, kLinkFieldType, oldKeyFactory);
    }
    void TearDown() override {
        database.reset();
        UpdList::Instance().Free();  // saves queued notifications nobody delivered
        SetTemplateSearch(oldSearch);
        FieldTypeRegistry::SetKeyFactory(FieldTypeRegistry::kMain, kLinkFieldType, oldKeyFactory);
        DataBaseTest::TearDown();
    }

    // A database over new volumes of the document structure.
    DataBase& Open(std::initializer_list<const char*> names = {"v.db4"}) {
        database = std::make_unique<DataBase>();
        for (const char* name : names) {
            if (!folder.Exists(name)) MakeDocVolume(Path(name));
            database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        }
        return *database;
    }

    // Adds the volume at path to db as a volume object of its own, as
    // another process opens it: the registry of open volumes, copied by a
    // fork, would hand it the parent's (whose open files and locks it would
    // share).
    static void AddOwnVolume(DataBase& db, const std::string& path) {
        DataBaseVolume* volume = AllOpenVolums::NewVolume();
        volume->Open(path.c_str(), OpenSharing::kShared, OpenAccess::kReadWrite, OpenTolerance::kStrict);
        volume->SetFlags(kVolumeWritable);
        db.InsertVolume(volume, kAppend, kNextNumber);
        volume->Release();
    }

    // A document of the area with a name, an optional container and a list.
    static void Fill(Doc& doc, const std::string& name, uint32_t container = 0) {
        doc.SetArea(kArea);
        doc.SetStringField(kName, name.c_str());
        if (container) {
            auto link = std::make_unique<LinkField>(kContainer, container);
            doc.AddField(link.get());
            link.release();
        }
        DocArray set;
        set.Insert(7);
        set.Insert(70000);
        auto list = std::make_unique<ArrayField>(set, kList, nullptr);
        doc.AddField(list.get());
        list.release();
    }

    // Runs body to its end in a forked child and answers "ok", or "error N"
    // with the code it ended with. The child opens its volumes anew
    // (AddOwnVolume).
    template <class Body>
    static std::string InOtherProcess(Body body) {
        ChildProcess child([&](ChildProcess::Link&) -> std::string {
            try {
                body();
            } catch (const Error& e) {
                return "error " + std::to_string(e.Code());
            }
            return "ok";
        });
        return child.Result();
    }

    // Saves a new document (number 0) or an existing one; answers its number.
    static uint32_t Save(Doc& doc, DataBaseVolume* volume = nullptr) {
        doc.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    uint32_t SaveNew(const std::string& name, uint32_t container = 0, DataBaseVolume* volume = nullptr) {
        Doc doc(database.get());
        Fill(doc, name, container);
        return Save(doc, volume);
    }

    // The name a full read gives, or "error N".
    static std::string NameOf(DataBase& db, uint32_t number) {
        Doc doc(&db);
        try {
            doc.Read(number);
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
        const char* name = doc.GetNameText(0);
        return name ? name : "(none)";
    }

    std::unique_ptr<DataBase> database;
    TemplateSearch oldSearch = nullptr;
    FieldTypeRegistry::KeyFactory oldKeyFactory = nullptr;
};

}  // namespace doc_test
