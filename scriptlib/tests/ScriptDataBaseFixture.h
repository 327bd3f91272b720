// Verbs for the tests of the script database classes: volume files with
// the areas the classes work on, documents and script documents saved into
// them, and script runs over a database.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "DataBaseFixture.h"
#include "LibraryTestSupport.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "database/volume/DataBaseVolume.h"
#include "docmodel/BinField.h"
#include "docmodel/DocTextField.h"
#include "script/ScriptLibrary.h"
#include "scriptlib/DataBaseObj.h"
#include "scriptlib/DocumentLibrary.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"

namespace scriptdb {

using namespace librarytest;

constexpr uint16_t kActs = 10;        // name 1 (indexed), number 2 (indexed), link 3 to kKinds, "Name" 4
constexpr uint16_t kKinds = 1003;     // name 1 (indexed), link 3 to kActs
constexpr uint16_t kForms = 1002;     // name 1 (indexed)
constexpr uint16_t kScripts = 1010;   // name 1 (indexed), code in binary field 3
constexpr uint16_t kCodeField = 3;
constexpr uint32_t kTitleOffset = 161;

inline DefNumField* Attribute(const char* name, uint16_t type, uint16_t flags, uint16_t linked = 0) {
    auto* field = new DefNumField(name, type, flags);
    field->linkedArea = linked;
    return field;
}

// The structure every test volume has; without scripts no area 1010.
inline DefAreas* TestStructure(bool scripts = true) {
    auto* structure = new DefAreas;
    auto* acts = new DefFields;
    acts->SetName("Acts");
    acts->AddAttribute(1, Attribute("name", kStringFieldType, DefNumField::kIndexed));
    acts->AddAttribute(2, Attribute("number", kNumberFieldType, DefNumField::kIndexed));
    acts->AddAttribute(3, Attribute("kind", kLinkFieldType, 0, kKinds));
    acts->AddAttribute(4, Attribute("Name", kStringFieldType, 0));
    structure->AddArea(kActs, acts);
    for (auto [area, name] : {std::pair<uint16_t, const char*>{kForms, "Forms"}, {kKinds, "Kinds"}, {kScripts, "Scripts"}}) {
        if (area == kScripts && !scripts) continue;
        auto* fields = new DefFields;
        fields->SetName(name);
        fields->AddAttribute(1, Attribute("name", kStringFieldType, DefNumField::kIndexed));
        if (area == kKinds) fields->AddAttribute(3, Attribute("act", kLinkFieldType, 0, kActs));
        structure->AddArea(area, fields);
    }
    return structure;
}

inline void AddCode(Doc& doc, uint16_t number, const std::string& source) {
    std::vector<uint8_t> code = Compile(source);
    auto field = std::make_unique<BinField>(number, 0);
    field->SetBytes(code.data(), uint32_t(code.size()));
    doc.AddField(field.release());
}

// TestNote(text): what volume scripts ran, in order, joined by ",".
inline std::string gNotes;
inline void Note(Executor& ex) {
    NativeArgs args(ex);
    std::unique_ptr<char, FreeDeleter> text(args.GetString(0));
    gNotes += std::string(gNotes.empty() ? "" : ",") + text.get();
    ex.Push(Val::Undefined());
}
inline FuncGlobal noteGlobal("TestNote", Note);

// The Windows-1251 form of a UTF-8 text of Russian letters (the test
// sources are UTF-8, the system's text is Windows-1251).
inline std::string W(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = uint8_t(utf8[i]);
        if ((c == 0xD0 || c == 0xD1) && i + 1 < utf8.size()) {
            const uint32_t code = (uint32_t(c & 0x1F) << 6) | (uint8_t(utf8[++i]) & 0x3F);
            out += code == 0x401 ? '\xA8' : code == 0x451 ? '\xB8' : char(code - 0x410 + 0xC0);
        } else {
            out += char(c);
        }
    }
    return out;
}

// TestBase(): the application's kind of "DataBase" object over the test's
// database (its volume scripts run in the process-wide scope).
inline DataBase* gTestDb = nullptr;
inline void TestBase(Executor& ex) {
    NativeArgs args(ex);
    Val v;
    auto* object = new kDBobject(*gTestDb);
    v.SetObject(object);
    object->Release();
    ex.Push(v);
}
inline FuncGlobal baseGlobal("TestBase", TestBase);

// A path as a quoted script text.
inline std::string Quoted(const std::string& path) {
    std::string out = "'";
    for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "'";
}

class ScriptDataBaseTest : public DataBaseTest {
protected:
    void SetUp() override {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        InitScriptLibrary();
        InitDocumentLibrary();
        gNotes.clear();
    }
    void TearDown() override {
        gTestDb = nullptr;
        database.reset();
        DataBaseTest::TearDown();
    }

    // A volume file in the test folder with the test structure, indexes and
    // a title; answers its path.
    std::string MakeScriptVolume(const std::string& name, const char* title = "", bool scripts = true) {
        DefAreas* structure = TestStructure(scripts);
        const std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
        MakeVolumeFile(Path(name), structure, indexed.data(), uint32_t(indexed.size()));
        structure->Release();
        std::fstream file(folder.HostPath(name), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(kTitleOffset);
        file.write(title, std::streamsize(strlen(title)));
        return Path(name);
    }
    // The test's database over those volume files, in order.
    DataBase& Open(const std::vector<std::string>& paths) {
        database = std::make_unique<DataBase>();
        for (const std::string& path : paths)
            database->AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        gTestDb = database.get();
        return *database;
    }

    // Saves a document of area named name into volume (null: the last) of
    // the test's database; source, when given, becomes its binary field 3.
    uint32_t Save(uint16_t area, const char* name, const std::string& source = "", DataBaseVolume* volume = nullptr,
                  const char* number = nullptr, uint32_t link = 0) {
        Doc doc(database.get());
        doc.SetArea(area);
        doc.SetStringField(1, name);
        if (number) doc.AddField(new NumberField(number, 2));
        if (link) doc.AddField(new LinkField(3, link));
        if (!source.empty()) AddCode(doc, kCodeField, source);
        doc.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    std::string Title(const std::string& name) const {
        const std::string bytes = folder.Read(name);
        return std::string(bytes.c_str() + kTitleOffset, strnlen(bytes.c_str() + kTitleOffset, 128));
    }

    std::unique_ptr<DataBase> database;
};

}  // namespace scriptdb
