// Screen tables for tests: tables described row by row (margin, gap, cells
// with width, borders and the texts of their paragraphs) are built in a
// document's text field, stored in a volume in a temporary folder and read
// back, so that the tables under test come through the screen list as the
// viewer gets them. The table's owner is the recording test owner of the
// screen-text tests (available width 400, left 0).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataBaseFixture.h"
#include "TestLanguage.h"
#include "ViewerFixture.h"
#include "database/app/AppDataBase.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"
#include "core/VirtualText.h"
#include "screentables/ScrObjTable.h"
#include "search/SearchEngine.h"
#include "testsupport/TestFolder.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"

namespace table_test {

using namespace viewer_test;

constexpr uint16_t kArea = 10;
constexpr uint16_t kTextField = 5;

struct CellSpec {
    int width = 80;
    uint8_t borders = kAllBorders;
    std::vector<std::string> texts{"x"};  // one paragraph each
};
struct RowSpec {
    int16_t margin = 0;
    uint16_t gap = 2;
    std::vector<CellSpec> cells;
};
using TableSpec = std::vector<RowSpec>;

inline ScrObjText* AddParagraph(DocObjOwner& owner, const std::string& bytes, uint16_t style = 0) {
    auto* p = new ScrObjText(&owner, int32_t(owner.Count()));
    owner.InsertObject(static_cast<DocObjText*>(p), -1);
    p->SetStyle(style);
    StringsUser& c = p->Text();
    c.Seek(c.Length());
    if (!bytes.empty()) c.Write(bytes.data(), uint32_t(bytes.size()));
    return p;
}

// A table appended to owner (a field or a table's cell list).
inline ScrObjTable* AddTable(DocObjOwner& owner, const TableSpec& spec, uint16_t placement = 0) {
    auto* table = static_cast<ScrObjTable*>(static_cast<DocObjTable*>(CreateScrObjTable(&owner)));
    owner.InsertObject(static_cast<DocObjTable*>(table), -1);
    table->wordA = placement;
    for (const RowSpec& r : spec) {
        auto row = std::make_unique<TableRow>();
        row->leftIndent = r.margin;
        row->gap = r.gap;
        row->cells.Grow(uint32_t(r.cells.size()));
        for (size_t k = 0; k < r.cells.size(); k++)
            row->cells[uint32_t(k)] = TableCell{uint16_t(r.cells[k].width), uint16_t(r.cells[k].texts.size()),
                                                r.cells[k].borders};
        table->Rows().InsertRow(row.release(), -1);
        for (const CellSpec& c : r.cells)
            for (const std::string& t : c.texts) AddParagraph(*static_cast<DocObjTable*>(table), t);
    }
    table->InvalidateLayout();
    return table;
}

// rows x cells bordered cells of width w, each one paragraph "r.c".
inline TableSpec Grid(int rows, int cells, int w = 60) {
    TableSpec spec;
    for (int r = 0; r < rows; r++) {
        RowSpec row;
        for (int c = 0; c < cells; c++)
            row.cells.push_back(CellSpec{w, kAllBorders, {std::to_string(r) + "." + std::to_string(c)}});
        spec.push_back(row);
    }
    return spec;
}

// A volume with one text area; documents written there and read back as
// screen documents.
class TableVolume {
public:
    TableVolume() {
        RegisterFieldTypes();
        RegisterDocFieldTypes();
        RegisterWordIndex();
        RegisterSearchEngine();
        RegisterScreenFieldTypes();
        RegisterScrObjTable();
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(1, new DefNumField("name", kStringFieldType, 0));
        fields->AddAttribute(kTextField, new DefNumField("text", kTextFieldType, 0));
        structure->AddArea(kArea, fields);
        MakeVolumeFile(folder.SystemPath("v.db4"), structure);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("v.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        database->GetLanguageInfo()->SetLanguageBlock(TestLanguage().LanguageBlock());
        SetAppDataBase(database.get());
    }
    ~TableVolume() {
        doc.reset();
        SetAppDataBase(nullptr);
        database.reset();
    }
    // Builds a document with fill, stores it and reads it back into doc;
    // answers the read field.
    template <class Fill>
    SDocTextField* Store(Fill fill) {
        uint32_t number = 0;
        {
            ScreenDoc made(database.get());
            made.SetArea(kArea);
            made.SetStringField(1, "tables");
            auto* field = dynamic_cast<SDocTextField*>(made.GetTextField(kTextField, 1));
            fill(*field);
            made.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            made.Store(nullptr);
            made.EndSave();
            number = made.Number();
        }
        doc = std::make_unique<ScreenDoc>(database.get());
        doc->Read(number);
        return dynamic_cast<SDocTextField*>(doc->GetTextField(kTextField, 0));
    }
    // The tables of a field in object order.
    static std::vector<ScrObjTable*> Tables(SDocTextField& field) {
        std::vector<ScrObjTable*> all;
        for (uint32_t i = 0; i < field.Count(); i++)
            if (auto* t = dynamic_cast<ScrObjTable*>(field.ObjectAt(i))) all.push_back(t);
        return all;
    }

    TestFolder folder;
    std::unique_ptr<myDataBase> database;
    std::unique_ptr<ScreenDoc> doc;
};

class TableTest : public ViewerTest {
protected:
    // One stored table read back, owned by a test owner.
    ScrObjTable& Load(const TableSpec& spec, uint16_t placement = 0) {
        field = volume.Store([&](SDocTextField& f) {
            AddParagraph(f, "before ");
            AddTable(f, spec, placement);
            AddParagraph(f, "after ");
        });
        auto tables = TableVolume::Tables(*field);
        EXPECT_EQ(tables.size(), 1u);
        owner = std::make_unique<TestOwner>(field);
        tables[0]->SetOwner(owner.get());
        return *tables[0];
    }

    // The owner outlives the volume's documents: their objects still ask it
    // for its window while they go.
    std::unique_ptr<TestOwner> owner;
    TableVolume volume;
    SDocTextField* field = nullptr;
};

}  // namespace table_test

namespace table_test {

// The table's stored bytes (object stream, then its texts).
inline std::string SavedBytes(DocObject& table) {
    VirtualText objects, text;
    table.Save(objects, text);
    std::string all(objects.Size() + text.Size(), '\0');
    objects.Seek(0);
    if (objects.Size()) objects.Read(all.data(), objects.Size());
    text.Seek(0);
    if (text.Size()) text.Read(all.data() + objects.Size(), text.Size());
    return all;
}

// Shows a block as a table command sets it: the owner's selection stands
// in the table (a caret there), which the table takes first, then the
// block is set directly and holds while the owner's ranges stay.
inline void ShowBlock(ScrObjTable& t, TestOwner& owner, int r0, int c0, int r1, int c1) {
    owner.selection = {SelectionEl{0, 2, 0, 2}};
    t.UpdateCellSelection();
    TableBlock b;
    b.firstRow = r0;
    b.firstCell = c0;
    b.endRow = r1 + 1;
    b.endCell = c1 + 1;
    t.CellSelection().SetBlock(b);
}

// A screen object of a fixed size that can be told to raise an error when
// it is measured.
class SizedBox : public DocObject, public ScreenObj {
public:
    SizedBox(int w, int h) : width(w), height(h) {}
    uint16_t TypeCode() const override { return kDocObjPict; }
    DocObject* AsDocObject() override { return this; }
    int LinesHeight(int first, int, int, int* next, int) override {
        if (raise) ThrowError(raise);
        if (next) *next = 1;
        return first > 0 ? 0 : height;
    }
    int LineCount() override { return 1; }
    int Width() override { return width; }
    void Paint(HDC, int, int, const RECT&, HBRUSH) override { painted++; }
    DocObject* CopyRange(int, int, DocObjOwner* target, int index, int) override {
        auto* copy = new SizedBox(width, height);
        target->InsertObject(copy, index);
        return copy;
    }
    int width, height;
    int32_t raise = 0;
    int painted = 0;
};

}  // namespace table_test
