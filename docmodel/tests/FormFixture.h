// Verbs for form tests: a database whose area 10 holds cards (names, tags,
// a number, an author link, a date, references, two texts, a file), area 11 has only
// names, and area 1002 holds forms indexed on their served areas; cards and
// forms made in memory or saved; a search that answers link conditions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "DocFixture.h"
#include "database/app/AppDataBase.h"
#include "database/documents/Doc.h"
#include "database/documents/DocCaches.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "database/keys/LinkKey.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/Form.h"
#include "docmodel/FormHash.h"

namespace formtest {

constexpr uint16_t kCards = 10;
constexpr uint16_t kBare = 11;
constexpr uint16_t kTags = 2;      // string, several values
constexpr uint16_t kNo = 3;        // number
constexpr uint16_t kAuthor = 4;    // link to a card
constexpr uint16_t kDate = 7;      // string
constexpr uint16_t kRefs = 8;      // link list
constexpr uint16_t kComment = 12;  // text
constexpr uint16_t kHidden = 13;   // text kept out of default forms
constexpr uint16_t kFile = 14;     // attached file

inline DefAreas* FormStructure() {
    auto* structure = new DefAreas;
    auto* cards = new DefFields;
    cards->SetName("Cards");
    cards->AddAttribute(kNameField, new DefNumField("Name", kStringFieldType, 0));
    cards->AddAttribute(kTags, new DefNumField("Tags", kStringFieldType, 0));
    cards->AddAttribute(kNo, new DefNumField("No", kNumberFieldType, 0));
    auto* author = new DefNumField("Author", kLinkFieldType, 0);
    author->linkedArea = kCards;
    cards->AddAttribute(kAuthor, author);
    cards->AddAttribute(kDate, new DefNumField("Date", kStringFieldType, 0));
    auto* refs = new DefNumField("Refs", kArrayFieldType, 0);
    refs->linkedArea = kCards;
    cards->AddAttribute(kRefs, refs);
    cards->AddAttribute(kComment, new DefNumField("Comment", kTextFieldType, 0));
    cards->AddAttribute(kHidden, new DefNumField("Hidden", kTextFieldType, 2));
    cards->AddAttribute(kFile, new DefNumField("File", kBinFieldType, 0));
    structure->AddArea(kCards, cards);
    auto* bare = new DefFields;
    bare->AddAttribute(kNameField, new DefNumField("Name", kStringFieldType, 0));
    structure->AddArea(kBare, bare);
    auto* forms = new DefFields;
    forms->AddAttribute(kFormName, new DefNumField("Name", kStringFieldType, 0));
    forms->AddAttribute(kFormAreas, new DefNumField("Areas", kLinkFieldType, DefNumField::kIndexed));
    forms->AddAttribute(kFormScreen, new DefNumField("Screen", kTextFieldType, 0));
    forms->AddAttribute(kFormListLine, new DefNumField("Line", kTextFieldType, 0));
    forms->AddAttribute(kFormInfo, new DefNumField("Info", kTextFieldType, 0));
    structure->AddArea(kFormArea, forms);
    return structure;
}

// A paragraph appended to field holding bytes.
inline DocObjText* AddParagraph(DocTextField& field, const std::string& bytes) {
    auto* p = new DocObjText(&field, int32_t(field.Count()));
    field.InsertObject(p, -1);
    if (!bytes.empty()) p->Text().Write(bytes.data(), uint32_t(bytes.size()));
    return p;
}

// A text field numbered number of doc, one paragraph per text given.
inline DocTextField& AddText(Doc& doc, uint16_t number, const std::vector<std::string>& paragraphs) {
    auto* field = new DocTextField(number);
    doc.AddField(field);
    for (const std::string& p : paragraphs) AddParagraph(*field, p);
    return *field;
}

inline void AddLink(Doc& doc, uint16_t number, uint32_t target) {
    auto* link = new LinkField(number, target);
    doc.AddField(link);
}

inline void AddString(Doc& doc, uint16_t number, const char* text, uint16_t type = kStringFieldType) {
    TavrixField* field = type == kNumberFieldType ? new NumberField(text, number) : new StringField(text, number);
    doc.AddField(field);
}

inline std::string BytesOf(DocObject* object) {
    auto* p = dynamic_cast<DocObjText*>(object);
    if (!p) return "<not a paragraph>";
    const std::vector<uint8_t> b = p->Bytes();
    return std::string(b.begin(), b.end());
}

// The paragraphs' texts of a text field, one string each ("<obj N>" for
// another object of type N).
inline std::vector<std::string> Paragraphs(DocObjOwner& owner) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < owner.Count(); ++i) {
        DocObject* o = owner.ObjectAt(i);
        out.push_back(o->TypeCode() == kDocObjText ? BytesOf(o) : "<obj " + std::to_string(o->TypeCode()) + ">");
    }
    return out;
}

class FormTest : public doc_test::DocTestBase {
protected:
    void SetUp() override {
        DocTestBase::SetUp();
        RegisterDocFieldTypes();
        RegisterFormCache();
        FieldTypeRegistry::SetKeyFactory(FieldTypeRegistry::kMain, kLinkFieldType, LinkKey::Make);
        DefAreas* structure = FormStructure();
        const IndexedAttribute indexed[] = {{kFormArea, kFormAreas}};
        MakeVolumeFile(Path("f.db4"), structure, indexed, 1);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(Path("f.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    }
    void TearDown() override {
        DataBaseCache::Register(DataBaseCache::kForms, nullptr);
        DocTestBase::TearDown();
    }

    // A card of area 10 in memory with name (none when empty).
    std::unique_ptr<Doc> Card(const char* name = "Smith", uint16_t area = kCards) {
        auto doc = std::make_unique<Doc>(database.get());
        doc->SetArea(area);
        doc->SetNumber(2000000123);
        if (name && *name) AddString(*doc, kNameField, name);
        return doc;
    }

    // A form document in memory: area 1002 with the given templates (an
    // empty template leaves the field out).
    std::unique_ptr<Doc> FormDoc(const std::vector<std::string>& screen, const std::string& line = "",
                                 const std::string& info = "") {
        auto form = std::make_unique<Doc>(database.get());
        form->SetArea(kFormArea);
        AddString(*form, kFormName, "Test form");
        AddLink(*form, kFormAreas, kAreaLinkBase + kCards);
        if (!screen.empty()) AddText(*form, kFormScreen, screen);
        if (!line.empty()) AddText(*form, kFormListLine, {line});
        if (!info.empty()) AddText(*form, kFormInfo, {info});
        return form;
    }

    // A form over doc (borrowed) and a form document (taken).
    std::unique_ptr<Form> FormOver(Doc& doc, std::unique_ptr<Doc> formDoc, FormDocValue* value = nullptr) {
        SharedDoc* holder = new SharedDoc(formDoc.release());
        FormDocValue* v = value ? value : new FormDocHolder(&doc, false);
        if (value) value->AddRef();
        auto form = std::make_unique<Form>(v, holder, nullptr);
        v->Release();
        holder->Release();
        return form;
    }

    uint32_t SaveDoc(Doc& doc) { return Save(doc); }

    // Saves a form serving served (0x10000 + area each).
    uint32_t SaveForm(const char* name, std::initializer_list<uint16_t> served, const std::string& line = "%1") {
        Doc form(database.get());
        form.SetArea(kFormArea);
        AddString(form, kFormName, name);
        for (uint16_t area : served) AddLink(form, kFormAreas, kAreaLinkBase + area);
        AddText(form, kFormListLine, {line});
        return Save(form);
    }

    FormHash& Hash() { return *dynamic_cast<FormHash*>(database->Cache(DataBaseCache::kForms)); }

    std::string FormName(SharedDoc* form) {
        const char* name = form->Get()->GetNameText(0);
        std::string out = name ? name : "(none)";
        form->Release();
        return out;
    }
};

}  // namespace formtest
