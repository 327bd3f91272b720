// A database for the "Document" tests: one area with an attribute of every
// field type, a script run over it, and documents saved by the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ScriptDataBaseFixture.h"
#include "core/PackedDate.h"
#include "database/documents/DocKinds.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DateField.h"
#include "database/fields/MarkField.h"
#include "docmodel/DocObjText.h"
#include "script/DocumentRunner.h"
#include "script/StreamObj.h"

namespace scriptdoc {

using namespace scriptdb;

constexpr uint16_t kDocs = 10;
enum : uint16_t {
    kName = 1,
    kNumber = 2,
    kDate = 3,
    kLink = 4,
    kMark = 5,
    kArray = 6,
    kBinary = 7,
    kBody = 8,
    kCode = 10,
    kSource = 20,
};

inline DefAreas* DocumentStructure() {
    auto* structure = new DefAreas;
    auto* area = new DefFields;
    area->SetName("Docs");
    area->AddAttribute(kName, Attribute("name", kStringFieldType, DefNumField::kIndexed));
    area->AddAttribute(kNumber, Attribute("number", kNumberFieldType, 0));
    area->AddAttribute(kDate, Attribute("date", kDateFieldType, 0));
    area->AddAttribute(kLink, Attribute("link", kLinkFieldType, 0, kDocs));
    area->AddAttribute(kMark, Attribute("mark", kMarkFieldType, 0));
    area->AddAttribute(kArray, Attribute("array", kArrayFieldType, 0, kDocs));
    area->AddAttribute(kBinary, Attribute("file", kBinFieldType, 0));
    area->AddAttribute(kBody, Attribute("body", kTextFieldType, 0));
    area->AddAttribute(kCode, Attribute("code", kTextFieldType, 0));
    area->AddAttribute(kSource, Attribute("source", kTextFieldType, 0));
    structure->AddArea(kDocs, area);
    return structure;
}

// What a test's native global answers: a new object, handed to the run.
inline void PushNew(Executor& ex, ValObj* object) {
    NativeArgs args(ex);
    Val v;
    v.SetObject(object);
    object->Release();
    ex.Push(v);
}

// What a test's native global answers: a new "VirtualText" of bytes.
inline void PushBytes(Executor& ex, const void* bytes, size_t n) {
    auto* text = new VirtualTextObj();
    if (n) text->Text().Write(bytes, uint32_t(n));
    text->Text().Seek(0);
    Val v;
    v.SetObject(text);
    text->Release();
    ex.Push(v);
}

class ScriptDocumentTest : public ScriptDataBaseTest {
protected:
    void SetUp() override {
        ScriptDataBaseTest::SetUp();
        docsBefore = Doc::LiveCount();
    }
    void TearDown() override {
        run.reset();
        EXPECT_EQ(Doc::LiveCount(), docsBefore);  // every document a script read is gone
        ScriptDataBaseTest::TearDown();
    }

    std::string MakeDocVolume(const std::string& name) {
        DefAreas* structure = DocumentStructure();
        const std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
        MakeVolumeFile(Path(name), structure, indexed.data(), uint32_t(indexed.size()));
        structure->Release();
        return Path(name);
    }
    // One volume (or those named, with their flags), the database and a
    // run over it.
    void OpenDocs(const std::vector<std::pair<std::string, uint32_t>>& volumes = {{"docs.db4", 0}}) {
        for (const auto& [name, flags] : volumes) MakeDocVolume(name);
        Reopen(volumes);
    }
    // The database again over volumes made before.
    void Reopen(const std::vector<std::pair<std::string, uint32_t>>& volumes = {{"docs.db4", 0}}) {
        run.reset();
        database = std::make_unique<DataBase>();
        for (const auto& [name, flags] : volumes)
            database->AddVolume(Path(name).c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, flags);
        gTestDb = database.get();
        run = std::make_unique<SourceRun>(database.get());
    }

    static void AddParagraph(Doc& doc, uint16_t field, const std::string& text) {
        auto* body = static_cast<DocTextField*>(doc.GetTextField(field, 1));
        auto* p = new DocObjText(body, int32_t(body->Count()));
        body->InsertObject(p, -1);
        p->Text().Write(text.data(), uint32_t(text.size()));
    }
    static uint32_t Store(Doc& doc, DataBaseVolume* volume = nullptr) {
        doc.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }
    // A new document of the area with a name, not saved.
    std::unique_ptr<Doc> NewDoc(const char* name) {
        auto doc = std::make_unique<Doc>(database.get());
        doc->SetArea(kDocs);
        doc->SetStringField(kName, name);
        return doc;
    }
    // A document with a name, a date, a link and a body paragraph.
    uint32_t SaveDoc(const char* name, PackedDate date = 0, uint32_t link = 0, DataBaseVolume* volume = nullptr) {
        std::unique_ptr<Doc> doc = NewDoc(name);
        if (date) doc->AddField(new DateField(kDate, date));
        if (link) doc->AddField(new LinkField(kLink, link));
        AddParagraph(*doc, kBody, std::string("Body of ") + name);
        return Store(*doc, volume);
    }

    std::string Text(const std::string& source) {
        try {
            return run->Text(source);
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
    }
    int32_t Fails(const std::string& source) { return run->Fails(source); }
    static std::string N(uint32_t number) { return std::to_string(number); }

    std::unique_ptr<SourceRun> run;
    int32_t docsBefore = 0;
};

}  // namespace scriptdoc
