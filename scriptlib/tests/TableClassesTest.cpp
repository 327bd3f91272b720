// Table parts through scripts: rows, cells, widths and borders, joined
// cells, the cells' insertion members, and row and cell objects whose cell
// went away.
#include <gtest/gtest.h>

#include "ScriptDocumentFixture.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "output/RtfWriter.h"
#include "STableObj.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/STextField.h"
#include "viewer/ViewerSelection.h"

namespace {

using namespace scriptdoc;

// The position is set to 0 first, since a writer leaves it wherever it stopped; the same text can
// therefore be read again by a second call. An empty text skips the read and gives an empty
// string.
std::string All(VirtualText& text) {
    std::string bytes(text.Size(), '\0');
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    return bytes;
}

class TableClassesTest : public ScriptDocumentTest {
protected:
    // A stored document whose body is a paragraph and an empty table.
    uint32_t SaveTableDoc() {
        // The paragraph becomes object 0 of the body and the table object 1, which is why the
        // scripts take the table as d.Attr(8)[1] and drop it with Remove(1).
        std::unique_ptr<Doc> doc = NewDoc("table");
        AddParagraph(*doc, kBody, "before");
        auto* body = static_cast<DocTextField*>(doc->GetTextField(kBody, 1));
        body->InsertObject(body->CreateObject(kDocObjTable), -1);
        return Store(*doc);
    }

    // Script objects over an unstored document whose body is one table
    // with one row of cells, kept alive by held.
    struct Held {
        // Declared first so that it is destroyed last: members go in reverse order, and the three
        // values below hold script objects that refer into this document.
        std::unique_ptr<Doc> doc;
        Val document, field, table;
    };
    // The returned reference is to the object in held.table, so it must not be used after held is
    // gone.
    STableObj& OpenTable(Held& held, uint32_t cells) {
        held.doc = NewDoc("unstored");
        auto* body = static_cast<DocTextField*>(held.doc->GetTextField(kBody, 1));
        body->InsertObject(body->CreateObject(kDocObjTable), -1);
        DocVal* value = new DocVal(held.doc.get());
        held.document.SetObject(value);
        // The value has its own reference by now, so the one from new is given up; the pointer
        // stays usable below because held.document keeps the object alive.
        value->Release();
        auto* field = new STextField(*body, value);
        held.field.SetObject(field);
        field->Release();
        held.table.SetObject(field->ScriptObject(*body->ObjectAt(0)));
        held.table.Object()->Release();
        auto& table = dynamic_cast<STableObj&>(*held.table.Object());
        auto row = std::make_unique<TableRow>();
        row->InsertCells(0, cells);
        // The row gets its cells before it joins the table, and release() passes its ownership on;
        // -1 appends.
        table.Table()->Rows().InsertRow(row.release(), -1);
        return table;
    }
};

// Each case reads the stored document anew and no case stores it, so rows, widths and texts
// changed by one case don't reach the next.
TEST_F(TableClassesTest, RowsCellsBordersAndJoinedCells) {
    OpenDocs();
    const std::string n = N(SaveTableDoc());
    // Two rows of three cells of widths 100, 200, 300; each cell holds one
    // paragraph with its column's letter.
    const std::string open =
        "d = new Document(" + n + "); tb = d.Attr(8)[1]; r = tb.Rows; r.Add(3); r.Add(3);"
        "for (i in r) for (k in r[i]) { c = r[i][k]; c.Width = 100 * (k + 1); "
        "  c.InsertText().Text.write('abc'.charAt(k)); }"
        "function cell(i, k) { return r[i][k][0].Text.readLine(); } ";
    // A row object stands for a position, not for the row it was made from. In the case with three
    // Add calls, a is position 2; Add(0, 0) then puts an empty row in front, position 2 now holds
    // the old second row, and a.length gives 3 rather than 2. The rows end with 0, 3, 3, 2 and 1
    // cells. Union on a first cell adds the widths, 100 + 200 = 300, and takes in the next cell's
    // paragraph; on a row's last cell it answers False.
    const struct {
        // Undefined joins a string as nothing, so an expectation that ends in a blank, or is made
        // only of blanks, stands for members that gave undefined.
        std::string source, expected;
    } cases[] = {
        {"s = ''; for (k in r[0]) s = s + k; return tb.Type + ' ' + r.length + ' ' + r[0].length + ' ' + s + ' ' + r[2];",
         "7 2 3 012 "},
        {"c = r[0][0]; u = c.Union(); x = r[0]; return u + ' ' + x.length + ' ' + x[0].Width + ' ' + x[1].Width + ' ' +"
         "c.length + ' ' + c[0].Text.readLine() + c[1].Text.readLine() + ' ' + cell(0, 1) + ' ' + x[1].Union();",
         "True 2 300 300 2 ab c False"},
        {"c = r[1][1]; c.BorderLeft = 1; c.BorderTop = 1; c.BorderRight = 1; c.BorderRight = 0;"
         "return c.BorderLeft + ' ' + c.BorderTop + ' ' + c.BorderRight + ' ' + c.BorderBottom;",
         "True True False False"},
        {"r[0][0].BorderTop = 'x';", "error 7002"},
        {"r[0][0].Width = true; a = r[0][0].Width; r[0][0].Width = 65537; return a + ' ' + r[0][0].Width;", "1 1"},
        {"r[0][0].Width = 'x';", "error 7002"},
        {"s = ''; for (v = 0; v < 4; v++) { tb.Format = v; s = s + tb.Format; } return s;", "0120"},
        {"tb.Format = 'x';", "error 7002"},
        {"tb.Shake(); return tb.Format + ' ' + r.length + ' ' + r[0][0].length;", "0 2 1"},
        {"a = r.Add(2); b = r.Add(0, 0); c = r.Add(1, -1); return a.length + ' ' + b.length + ' ' + c.length + ' ' +"
         "r.length + ' ' + r[0].length + ' ' + r[3].length + ' ' + r[4].length + ' ' + cell(1, 2);",
         "3 0 1 5 0 2 1 c"},
        {"r.Add(-1);", "error 617"},
        {"r.Add(20000);", "error 617"},
        {"x = r[0]; x.Margin = -5; x.Gap = -5; return x.Margin + ' ' + x.Gap;", "-5 65531"},
        {"r[0].Margin = 'x';", "error 7002"},
        {"r[0].length = 1;", "error 7010"},
        {"r.length = 1;", "error 7010"},
        {"r[0][0].length = 1;", "error 7010"},
        {"tb.Rows = 1;", "error 7010"},
        {"return tb.GetObject(5).Text.readLine() + ' ' + tb.GetObject(6) + ' ' + tb.GetObject(-1);", "c  "},
        {"r[0][1].InsertText(0).Text.write('x');"
         "return r[0][1].length + ' ' + cell(0, 0) + cell(0, 1) + r[0][1][1].Text.readLine() + cell(0, 2) + cell(1, 0);",
         "2 axbca"},
        // A paragraph divided in a cell leaves both halves in that cell.
        {"c = r[0][1]; c.InsertText().Text.write('xyz'); v = c[1].Divide(2);"
         "return v + ' ' + c.length + ' ' + c[1].Text.readLine() + '|' + c[2].Text.readLine() + ' ' + cell(0, 2) +"
         "cell(1, 0);",
         "True 3 x|yz ca"},
        {"c = r[0][2]; c.Remove(0); return c.length + ' ' + c[0] + ' ' + cell(1, 0) + ' ' + tb.GetObject(5);", "0  a "},
        // A cell joined away stands for nothing any more.
        {"c = r[0][2]; r[0][1].Union(); return c.length + ' ' + c.Width + ' ' + c.BorderTop + ' ' + c[0];", "   "},
        {"c = r[0][2]; r[0][1].Union(); c.Width = 5;", "error 7010"},
        {"c = r[0][2]; r[0][1].Union(); c.InsertText();", "error 7010"},
        {"c = r[0][2]; r[0][1].Union(); return c.Union();", "False"},
        {"x = r[1]; tb.Owner.Remove(1); return x.length + ' ' + x[0] + ' ' + tb.Rows + ' ' + tb.Format;", "   "},
        {"x = r[1]; tb.Owner.Remove(1); x.Gap = 1;", "error 7010"},
        // A cell's objects kept past their table read as gone.
        {"o = r[0][1][0]; s = o.Text; tb.Owner.Remove(1);"
         "return o.Type + ' ' + o.Index + ' ' + o.Format + ' ' + o.Text + ' ' + s.readLine();",
         " -1   "},
        {"o = r[0][1][0]; tb.Owner.Remove(1); o.Format = 1;", "error 7010"},
        {"o = tb.GetObject(2); t = new Document(" + n + ").Attr(8); t.Remove(1); d.Attr(8).Value = t;"
         "return o.Type + ' ' + o.Index + ' ' + o.Text + ' ' + d.Attr(8)[0].Type + d.Attr(8)[1];",
         " -1  1"},
        // New paragraphs of the field keep their own text.
        {"t = d.Attr(8); t.InsertText().Text.write('x'); t.InsertText(0).Text.write('y');"
         "return t[0].Text.readLine() + '|' + t[1].Text.readLine() + '|' + t[3].Text.readLine() + '|' + cell(0, 0);",
         "y|before |x|a"},
    };
    // Some results show values cut to 16 bits: a Width of 65537 comes back as 1 and a Gap of -5 as
    // 65531 (65536 - 5), while Margin keeps -5. GetObject counts through the cells row by row:
    // with one paragraph in each of six cells, 5 is the last cell's "c", and 6 or -1 gives
    // nothing.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

TEST_F(TableClassesTest, ACellWritesOnlyItsOwnObjectsAsRtf) {
    RegisterRtfOutput();
    OpenDocs();
    Held held;
    STableObj& table = OpenTable(held, 3);
    const char* texts[] = {"AAAone", "BBBtwo", "CCCthree"};
    STblCell* cells[3];
    Val cellHeld[3];
    // The array cells keeps bare pointers for the calls below, while cellHeld keeps the objects
    // alive. It is declared after held, so the cells are released before the table they were made
    // over.
    for (uint32_t k = 0; k < 3; ++k) {
        cells[k] = new STblCell(table, 0, k);
        cellHeld[k].SetObject(cells[k]);
        cells[k]->Release();
    }
    for (uint32_t k = 0; k < 3; ++k) {
        DocObject* p = cells[k]->Create(kDocObjText);
        // Position 0 counts within the cell, not within the table. Insert takes the paragraph
        // itself rather than a copy, so the text written through p afterwards is the cell's.
        cells[k]->Insert(p, 0);
        static_cast<DocObjText*>(p)->Text().Write(texts[k], uint32_t(strlen(texts[k])));
    }
    VirtualText rtf;
    // The middle cell has a neighbour on either side, so text taken in from before or after it
    // would show in the checks below. A null selection asks for the whole cell.
    ASSERT_GT(cells[1]->WriteRtf(rtf, nullptr), 0);
    const std::string whole = All(rtf);
    EXPECT_NE(whole.find("BBBtwo"), std::string::npos);
    EXPECT_EQ(whole.find("AAAone"), std::string::npos);
    EXPECT_EQ(whole.find("CCCthree"), std::string::npos);
    // A selection past the cell's end stops at its last object.
    ViewerSelection selection;
    selection.Grow(1);
    // The cell holds only object 0. If 5 were counted on into the row, the next cells' texts would
    // be written as well.
    selection[0].endObject = 5;
    VirtualText part;
    ASSERT_GT(cells[0]->WriteRtf(part, &selection), 0);
    EXPECT_NE(All(part).find("AAAone"), std::string::npos);
    EXPECT_EQ(All(part).find("BBBtwo"), std::string::npos);
}

// An object inside a cell's paragraph, kept past the table, reads as gone.
TEST_F(TableClassesTest, AnInlineObjectOfACellOutlivesItsTable) {
    OpenDocs();
    Held held;
    STableObj& table = OpenTable(held, 1);
    Val cellHeld, textHeld, inlineHeld;
    auto* cell = new STblCell(table, 0, 0);
    cellHeld.SetObject(cell);
    cell->Release();
    auto* paragraph = static_cast<DocObjText*>(cell->Create(kDocObjText));
    cell->Insert(paragraph, 0);
    paragraph->InsertObject(new DocObjPict(paragraph), -1);
    textHeld.SetObject(cell->ScriptObject(*paragraph));
    textHeld.Object()->Release();
    auto& text = dynamic_cast<SObj&>(*textHeld.Object());
    inlineHeld.SetObject(text.InlineObject(0));
    inlineHeld.Object()->Release();
    auto& picture = dynamic_cast<SObj&>(*inlineHeld.Object());
    // Checked before the removal, so that the null found afterwards can be put down to the
    // removal.
    ASSERT_NE(picture.Part(), nullptr);
    // Object 0 is the table, and its cell, paragraph and picture go with it. The script objects
    // live on through textHeld and inlineHeld, but the paragraph pointer must not be used from
    // here on.
    dynamic_cast<STextField&>(*held.field.Object()).Remove(0);
    for (SObj* object : {&text, &picture}) {
        EXPECT_EQ(object->Part(), nullptr);
        Val type, index;
        object->GetMember(SObj::kIdType, type);
        object->GetMember(SObj::kIdIndex, index);
        EXPECT_TRUE(type.IsUndefined());
        int32_t i = 0;
        EXPECT_TRUE(index.GetInt(i));
        EXPECT_EQ(i, -1);
    }
}

}  // namespace
