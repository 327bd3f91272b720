// Verbs for document-model tests: the application's database over one
// volume whose area 10 has names (string field 1) and a text (field 5),
// documents saved and read back, and paragraphs built in a text field.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DataBaseFixture.h"
#include "TestLanguage.h"
#include "database/app/AppDataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"

namespace docmodel_test {

constexpr uint16_t kArea = 10;
constexpr uint16_t kText = 5;

class DocModelTest : public DataBaseTest {
protected:
    void SetUp() override {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterWordIndex();
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(kNameField, new DefNumField("name", kStringFieldType, 0));
        fields->AddAttribute(kText, new DefNumField("text", kTextFieldType, 0));
        structure->AddArea(kArea, fields);
        MakeVolumeFile(Path(), structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // Word rules with the Latin letters the tests write.
        database->GetLanguageInfo()->SetLanguageBlock(TestLanguage().LanguageBlock());
        SetAppDataBase(database.get());
    }
    void TearDown() override {
        SetAppDataBase(nullptr);
        database.reset();
        SetWordIndexFactory(nullptr);
        SetFontAttrsEnabled(true);
        DataBaseTest::TearDown();
    }

    // A paragraph appended to field holding bytes.
    static DocObjText* Paragraph(DocTextField& field, const std::string& bytes) {
        auto* p = new DocObjText(&field, int32_t(field.Count()));
        field.InsertObject(p, -1);
        p->Text().Write(bytes.data(), uint32_t(bytes.size()));
        return p;
    }

    // A table appended to field: rows of cells, each cell 8 units wide and
    // counting one object (the caller appends them).
    static DocObjTable* AppendTable(DocObjOwner& field, uint32_t rows, uint32_t cells) {
        auto* table = new DocObjTable(&field);
        field.InsertObject(table, -1);
        for (uint32_t r = 0; r < rows; r++) {
            auto* row = new TableRow;
            row->InsertCells(0, cells);
            for (uint32_t c = 0; c < cells; c++) row->cells[c] = TableCell{8, 1, 0};
            table->Rows().InsertRow(row, -1);
        }
        return table;
    }

    static std::string Bytes(MapStringsUser& cursor) {
        std::string out(cursor.Length(), '\0');
        cursor.Seek(0);
        if (!out.empty()) cursor.Read(out.data(), cursor.Length(), MustFill::Yes);
        return out;
    }

    static std::string All(VMapText& text) {
        std::string out(text.Size(), '\0');
        text.Seek(0);
        if (!out.empty()) text.Read(out.data(), text.Size(), MustFill::Yes);
        return out;
    }

    // Saves doc as a new document; answers its number.
    static uint32_t Save(Doc& doc) {
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    std::unique_ptr<myDataBase> database;
};

}  // namespace docmodel_test
