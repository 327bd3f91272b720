// Verbs for search tests: a database of two volumes with indexed date,
// string, number and link attributes, documents made by a formula, and the
// truth a condition should give, document by document.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "core/DocArray.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/fields/DateField.h"
#include "database/fields/DefAreas.h"
#include "database/documents/DocKinds.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/app/SearchHooks.h"
#include "database/fields/StringField.h"
#include "database/app/Update.h"
#include "search/SearchEngine.h"
#include "search/TemplatesCondition.h"

namespace search_test {

constexpr uint16_t kArea = 10;
constexpr uint16_t kOtherArea = 20;
constexpr uint16_t kName = 1;   // string, indexed
constexpr uint16_t kCites = 2;  // link, indexed: the document a document cites
constexpr uint16_t kDate = 3;   // date, indexed
constexpr uint16_t kNo = 4;     // number, indexed
constexpr uint16_t kNote = 5;   // string, not indexed; only some documents have it
constexpr uint16_t kTarget = 900;  // numbers from here on are cited, never saved

// Area 10 with the attributes above; area 20 with a name only.
inline DefAreas* SearchStructure(bool withArea = true) {
    auto* structure = new DefAreas;
    if (withArea) {
        auto* fields = new DefFields;
        fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kCites, new DefNumField("cites", kLinkFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kDate, new DefNumField("date", kDateFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kNo, new DefNumField("no", kNumberFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kNote, new DefNumField("note", kStringFieldType, 0));
        structure->AddArea(kArea, fields);
    }
    auto* other = new DefFields;
    other->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    structure->AddArea(kOtherArea, other);
    return structure;
}

inline void MakeSearchVolume(const std::string& path, bool withArea = true) {
    DefAreas* structure = SearchStructure(withArea);
    const IndexedAttribute all[] = {{kArea, kName}, {kArea, kCites}, {kArea, kDate}, {kArea, kNo}, {kOtherArea, kName}};
    if (withArea) {
        MakeVolumeFile(path, structure, all, 5);
    } else {
        MakeVolumeFile(path, structure, all + 4, 1);
    }
    structure->Release();
}

// The values of a generated document.
struct Values {
    std::string name;
    uint32_t cites;
    PackedDate date;
    std::string no;
    const char* note;  // null: none
};

// Document k's values; version 2 is the one a later volume holds.
inline Values ValuesOf(uint32_t k, int version = 1) {
    static const char* const words[] = {"ALPHA", "BETA", "GAMMA", "DELTA", "ALPINE", "BETTA", "GAMMON", "ALPHABET"};
    const uint32_t m = k * 7 + uint32_t(version - 1) * 3;
    Values v;
    v.name = std::string(words[m % 8]) + (m % 3 ? " " + std::to_string(m % 5) : "");
    v.cites = kTarget + m % 4;
    v.date = MakePackedDate(2000 + int(m % 6), 1 + int(m % 12), 1 + int(m % 28));
    static const char* const numbers[] = {"5", "12", "012", "120", "129", "1250", "13", "7", "0012", "99"};
    v.no = numbers[m % 10];
    v.note = m % 4 == 0 ? "noted" : nullptr;
    return v;
}

class SearchTest : public DataBaseTest {
protected:
    static void SetUpTestSuite() {
        DataBaseTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void TearDown() override {
        database.reset();
        UpdList::Instance().Free();
        DataBaseTest::TearDown();
    }

    // The existing documents whose link of field 2 is target.
    DocArray Citing(uint32_t target) {
        DocArray citing;
        for (uint32_t n : List(Existing())) {
            Doc doc(database.get());
            doc.Read(n);
            if (doc.FindField(kLinkFieldType, kCites)->GetValue() == target) citing.Insert(n);
        }
        return citing;
    }

    DataBase& Open(std::initializer_list<const char*> names = {"one.db4", "two.db4"}) {
        database = std::make_unique<DataBase>();
        for (const char* name : names) {
            if (!folder.Exists(name)) MakeSearchVolume(Path(name));
            database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        }
        return *database;
    }
    DataBaseVolume* Volume(uint32_t i) { return database->GetVolume(i); }

    static void Fill(Doc& doc, const Values& v) {
        doc.SetArea(kArea);
        doc.SetStringField(kName, v.name.c_str());
        doc.SetStringField(kNote, v.note);
        auto add = [&](TavrixField* f) {
            std::unique_ptr<TavrixField> owned(f);
            doc.AddField(f);
            owned.release();
        };
        add(new LinkField(kCites, v.cites));
        add(new DateField(kDate, v.date));
        add(new NumberField(v.no.c_str(), kNo));
    }
    uint32_t Save(Doc& doc, DataBaseVolume* volume) {
        doc.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
    // A new document of area 10 with k's values in volume.
    uint32_t SaveNew(uint32_t k, DataBaseVolume* volume, int version = 1) {
        Doc doc(database.get());
        Fill(doc, ValuesOf(k, version));
        return Save(doc, volume);
    }

    // Two volumes: 40 documents in the first; the second holds a new
    // version of documents 3, 9, 15, ... and 20 documents of its own; one
    // document of each volume is deleted. Numbers go to numbers[k].
    void Generate() {
        Open();
        for (uint32_t k = 0; k < 40; ++k) numbers.push_back(SaveNew(k, Volume(0)));
        for (uint32_t k = 3; k < 40; k += 6) {
            Doc doc(database.get());
            doc.Read(numbers[k]);
            doc.Clear();
            doc.SetNumber(numbers[k]);
            Fill(doc, ValuesOf(k, 2));
            Save(doc, Volume(1));
            versions[numbers[k]] = 2;
        }
        for (uint32_t k = 40; k < 60; ++k) numbers.push_back(SaveNew(k, Volume(1)));
        DeleteDocument(numbers[4], database.get(), nullptr, nullptr, 0);
        DeleteDocument(numbers[50], database.get(), nullptr, nullptr, 0);
        FlushDocUpdates();
    }

    // The documents that exist, as the database reads them.
    DocArray Existing() {
        DocArray all, existing;
        for (uint32_t n : numbers) all.Insert(n);
        database->SelectExistingDocuments(existing, all);
        return existing;
    }

    // The documents of the database that the card accepts, read one by one.
    DocArray Truth(Template& card) {
        DocArray truth;
        const DocArray existing = Existing();
        for (int32_t i = 0; i < existing.Count(); ++i) {
            const uint32_t n = existing.GetAt(uint32_t(i));
            uint32_t block = 0;
            uint16_t number = 0;
            DataBaseVolume* volume = database->VolumeOfDocument(n, block, number);
            FindDoc doc(database.get());
            doc.Read(n);
            if (card.MatchDocument(volume, doc)) truth.Insert(n);
        }
        return truth;
    }

    static std::vector<uint32_t> List(const DocArray& set) {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < set.Count(); ++i) out.push_back(set.GetAt(uint32_t(i)));
        return out;
    }

    std::unique_ptr<DataBase> database;
    std::vector<uint32_t> numbers;
    std::map<uint32_t, int> versions;
};

}  // namespace search_test
