// The element stream: what a recording handler sees.
#include <string>

#include "DocModelFixture.h"
#include "core/PictureData.h"
#include "docmodel/DocElements.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"

namespace docmodel_test {
namespace {

// Records events as text: "<2 1=0 2=3>" starts, "</2>" ends, "'abc'" characters.
class Recorder : public DocHandler<TavDocElem> {
public:
    void StartDocument() override { log += "["; }
    void EndDocument() override { log += "]"; }
    // Type refuse gets the answer 0, every other type 1. In the refused paragraph case that 0 ends
    // the walk: no end element follows, not even for the enclosing element 1, yet EndDocument
    // still closes the log.
    int StartElement(TavDocElem& e) override {
        log += "<" + std::to_string(e.type);
        for (const TavDocAttr& a : e.attributes) {
            // The values of these two attributes are logged as a bare p, so the expected strings
            // do not depend on what they hold.
            log += " " + std::to_string(a.id) + "=" +
                   (a.id == kAttrName || a.id == kAttrAnchor ? std::string("p") : std::to_string(a.value));
        }
        log += ">";
        return e.type == refuse ? 0 : 1;
    }
    void EndElement(TavDocElem& e) override { log += "</" + std::to_string(e.type) + ">"; }
    void Characters(const char* c, uint32_t start, uint32_t n) override {
        // The text begins start bytes into c and is n bytes long, so it is cut by length and not
        // by a terminator.
        log += "'" + std::string(c + start, n) + "'";
    }
    std::string log;
    uint32_t refuse = 999;
};

class Blanks : public DocErrorHandler<TavDocExc> {
public:
    // Only errors with code 0 are counted; one with another code leaves calls unchanged, and the
    // test then sees a lower number.
    void FatalError(TavDocExc* e) override { calls += e->code == 0; }
    int calls = 0;
};

using DocElementsTest = DocModelTest;

std::string S(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += char(b);
    return out;
}

// Each row pairs stored bytes and a style with the full event log. Under style 3 leading blanks
// become element 3 with their count in attribute 3, while under style 0 they stay text. After a
// line break the count rides on element 4 instead: "a\n  b" gives 3=2. Bytes 0x83 0x80 turn into
// element 5 only under style 0x8000. Bytes 13 and 14 become a blank and a tab, each reported by
// its own Characters call, hence the separate quotes.
TEST_F(DocElementsTest, Sequences) {
    struct Case {
        const char* name;
        uint16_t style;
        std::string bytes;
        uint32_t refuse;
        const char* expected;
    } cases[] = {
        {"justified indent", 3, "   ab", 999, "<1 18=0><2 1=0 2=3><3 3=3 2=3></3>'ab'</2></1>"},
        {"left aligned", 0, "  ab", 999, "<1 18=0><2 1=0 2=0>'  ab'</2></1>"},
        {"line break", 3, "a\n  b", 999, "<1 18=0><2 1=0 2=3>'a'<4 3=2 2=3></4>'b'</2></1>"},
        {"refused paragraph", 0, "abc", 2, "<1 18=0><2 1=0 2=0>"},
        {"box bytes", 0x8000, S({'x', 0x83, 0x80, 'y'}), 999,
         "<1 18=0><2 1=3 2=32768>'x'<5>'- '</5>'y'</2></1>"},
        {"characters outside pseudographics", 0, S({'x', 0x84, 0x88, 0x85, 'y'}), 999,
         "<1 18=0><2 1=0 2=0>'x\x84\x88\x85y'</2></1>"},
        {"blank and tab", 0, S({'a', 13, 14, 'b'}), 999, "<1 18=0><2 1=0 2=0>'a'' ''\t''b'</2></1>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocTextField field(kText);
        Paragraph(field, c.bytes)->SetStyle(c.style);
        Recorder recorder;
        recorder.refuse = c.refuse;
        ElementHandler context(recorder);
        ParseFieldElements(context, field, 0, field.Count());
        EXPECT_EQ(recorder.log, std::string("[") + c.expected + "]");
    }
}

TEST_F(DocElementsTest, RunsObjectsAndSeparators) {
    DocTextField field(kText);
    DocObjText* p = Paragraph(field, "");
    // The count before growing is the index of the new record, and AppendMarkedText needs that
    // index as the marker's value.
    const uint32_t font = p->Fonts().Count();
    p->Fonts().Grow(1);
    p->Fonts()[font] = FontRecord{1, 0, 0, 200};
    p->AppendMarkedText(0x3009, font, "bold");
    p->AppendMarkedText(kMarkLink, 42, "link");
    auto* pict = new DocObjPict;
    auto* contents = new PictureData;
    pict->SetPicture(contents);
    // SetPicture took its own reference, so the creator's is given up here and the picture object
    // keeps the contents alive.
    contents->Release();
    p->InsertObjectMarker(pict, -1, 1, 7);
    auto* table = new DocObjTable(&field);
    auto* row = new TableRow;
    row->InsertCells(0, 1);
    // A table holds its objects in one flat list and each cell says how many are its own, so this
    // 1 must match the single heading inserted below.
    row->cells[0].objects = 1;
    table->Rows().InsertRow(row, -1);
    auto* heading = new DocObjHeader;
    heading->SetName("H");
    table->InsertObject(heading, -1);
    field.InsertObject(table, -1);
    Paragraph(field, "z");
    Recorder recorder;
    ElementHandler context(recorder);
    ParseFieldElements(context, field, 0, field.Count());
    // Marker values resurface as attributes: 42 in 12=42 and 7 in 4=7. Element 4 separates the
    // first paragraph from the table; none appears between the table and the last paragraph.
    EXPECT_EQ(recorder.log,
              "[<1 18=0><2 1=0 2=0><9 5=0 9=200>'bold'</9><7 12=42>'link'</7><8 4=7><10 2=0></10></8></2>"
              "<4></4><11><12 14=0 15=0><13><15 19=p></15></13></12></11><2 1=0 2=0>'z'</2></1>]");
}

TEST_F(DocElementsTest, DocumentWithoutTextFields) {
    TavrixFields document;
    Recorder recorder;
    ElementHandler context(recorder);
    ParseDocumentElements(context, document);
    EXPECT_EQ(recorder.log, "[<0></0>]");
}

// With 81 blanks no blank element is emitted. The error handler is called once with code 0, and
// the walk goes on to the letter.
TEST_F(DocElementsTest, MoreThanEightyBlanksGoToTheErrorHandler) {
    DocTextField field(kText);
    Paragraph(field, std::string(81, ' ') + "a")->SetStyle(3);
    Recorder recorder;
    Blanks blanks;
    ElementHandler context(recorder, &blanks);
    ParseFieldElements(context, field, 0, 1);
    EXPECT_EQ(blanks.calls, 1);
    EXPECT_EQ(recorder.log, "[<1 18=0><2 1=0 2=3>'a'</2></1>]");
}

TEST_F(DocElementsTest, TextMarksOfTheRunningText) {
    DocTextField field(kText);
    Paragraph(field, "abcdef");
    gsTable& marks = *field.Text().marks;
    // The first number is an offset into the field's text, in ascending order; it equals the
    // paragraph offset because this paragraph starts at 0. Kinds 7 and 8 open and close element 6
    // around "bc", and kind 100 passes its 9 on as attribute 20. Attribute 18 of the root is 1
    // here and 0 in the tests that set no marks.
    for (gsPtr m : {gsPtr{1, 7, 0}, gsPtr{3, 8, 0}, gsPtr{4, 100, 9}, gsPtr{5, 4, 0}}) {
        const uint32_t at = marks.Count();
        marks.Grow(1);
        marks[at] = m;
    }
    Recorder recorder;
    ElementHandler context(recorder);
    ParseFieldElements(context, field, 0, 1);
    EXPECT_EQ(recorder.log, "[<1 18=1><2 1=0 2=0>'a'<6>'bc'</6>'d'<18 20=9></18>'e'<4></4></2></1>]");
}

}  // namespace
}  // namespace docmodel_test
