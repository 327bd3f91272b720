// The RTF reader: edge cases, progress, errors, and round trips of the system's own RTF through the writer and
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RtfFixture.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "database/fields/StringField.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "RtfControlWords.h"
#include "output/RtfReader.h"
#include "database/app/SearchHooks.h"
#include "docmodel/BinField.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ViewerFontMetrics.h"

namespace rtf_test {
namespace {

// The objects of an owner as text: kinds, formats, bytes, marks, runs,
// cells and pictures, nested objects in brackets.
std::string Describe(DocObjOwner& owner) {
    // One line per object, so that two documents can be compared as strings and a failure shows
    // where they part. Nested objects are described by the same function.
    std::string out;
    char number[64];
    for (uint32_t i = 0; i < owner.Count(); ++i) {
        DocObject* o = owner.ObjectAt(i);
        if (auto* p = dynamic_cast<DocObjText*>(o)) {
            // The style is printed as four hex digits: a heading is P4000, a centred paragraph
            // P0002.
            std::snprintf(number, sizeof number, "P%04x[", p->Style());
            out += number;
            for (const uint8_t b : p->Bytes()) {
                // Control bytes are printed in decimal behind a backslash: a line break is \10,
                // and the bytes around a marked run are \0 and \1. A bold word thus reads
                // \0Bold\1.
                if (b < 32) std::snprintf(number, sizeof number, "\\%u", b), out += number;
                else out += char(b);
            }
            out += "]";
            for (uint32_t m = 0; m < p->Markers().Count(); ++m) {
                // The low byte of the kind tells what is marked, while the whole kind is printed.
                // A font run shows as 12297, which is 0x3009, with low byte 9.
                const DocMarker& k = p->Markers()[m];
                // A font run's value is only its record's place.
                std::snprintf(number, sizeof number, "<%u,%u", k.kind, (k.kind & 0xFF) == kMarkFont ? 0 : k.value);
                out += number;
                // A value beyond the font records prints the mark without its font, so a broken
                // reference shows as a difference and is not read out of bounds.
                if ((k.kind & 0xFF) == kMarkFont && k.value < p->Fonts().Count()) {
                    const FontRecord& f = p->Fonts()[k.value];
                    std::snprintf(number, sizeof number, " a%u %u.%u.%u", f.attributes, f.red, f.green, f.blue);
                    out += number;
                }
                if ((k.kind & 0xFF) == kMarkContext && k.value < p->ContextMarks().Count()) {
                    const ContextMark& c = p->ContextMarks()[k.value];
                    out += " d" + std::to_string(c.document);
                    for (const uint32_t h : c.anchor.hashes) out += " " + std::to_string(h);
                }
                out += ">";
            }
            if (p->Count()) out += "(" + Describe(*p) + ")";
        } else if (auto* pict = dynamic_cast<DocObjPict*>(o)) {
            // A picture object may hold no picture data; its four numbers are then zeros.
            PictureData* d = pict->Picture();
            std::snprintf(number, sizeof number, "I%u,%u,%u,%u,f%u", d ? d->width : 0, d ? d->height : 0,
                          d ? d->extra : 0, d ? d->size : 0, pict->flags);
            out += number;
        } else if (auto* list = dynamic_cast<DocObjList*>(o)) {
            std::snprintf(number, sizeof number, "L%u,%u,%d,t%d", list->Flags(), list->Area(),
                          list->Documents().Count(), list->GetTemplate() ? 1 : 0);
            out += number;
        } else if (dynamic_cast<DocObjContens*>(o)) {
            out += "C";
        } else if (auto* h = dynamic_cast<DocObjHeader*>(o)) {
            out += std::string("H") + h->Name();
        } else if (auto* table = dynamic_cast<DocObjTable*>(o)) {
            out += "T";
            // Each row prints its indent and gap, then width, object count and borders for each
            // cell. The contents follow after all rows as one flat list. With counts 2 and 1, the
            // first two objects belong to the first cell and the third to the second.
            for (uint32_t r = 0; r < table->Rows().Count(); ++r) {
                const TableRow& row = *table->Rows()[r];
                std::snprintf(number, sizeof number, "[%d,%u", row.leftIndent, row.gap);
                out += number;
                for (uint32_t c = 0; c < row.cells.Count(); ++c) {
                    std::snprintf(number, sizeof number, "{%u,%u,%u}", row.cells[c].width, row.cells[c].objects,
                                  row.cells[c].borders);
                    out += number;
                }
                out += "]";
            }
            out += "(" + Describe(*table) + ")";
        } else {
            // An object of another kind shows its type code, so it can't vanish from a comparison
            // unnoticed.
            out += "?" + std::to_string(o->TypeCode());
        }
        out += "\n";
    }
    return out;
}

std::unique_ptr<Doc> ReadInto(Doc& doc, const std::string& rtf, RtfReadMode mode = RtfReadMode::kFull) {
    VirtualText input;
    input.Write(rtf.data(), uint32_t(rtf.size()));
    // The text was just written into the same stream, so the position goes back to the first byte
    // before the reading.
    input.Seek(0);
    return ReadRtf(doc, input, nullptr, mode);
}

class RtfReaderTest : public RtfSampleTest {
protected:
    // The body of field 4 after reading rtf into a fresh document.
    std::string Body(const std::string& rtf) {
        Doc doc(database.get());
        ReadInto(doc, rtf);
        // Text without the system's own field marks lands in text field 4. When the reading makes
        // no such field the result is "none", which differs from an empty field.
        auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
        return field ? Describe(*field) : "none";
    }
    // Builds the expected description of a paragraph from Windows-1251 bytes. It would hide the
    // fixture's method of the same name, which adds a real paragraph, so the using declaration
    // below brings that one back.
    static std::string Para(const std::string& bytes, uint16_t style = 0) {
        char head[16];
        std::snprintf(head, sizeof head, "P%04x[", style);
        return head + bytes + "]";
    }
    using RtfSampleTest::Para;
    static std::string Text(Doc& doc) {
        auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
        return field ? Describe(*field) : "none";
    }
};

TEST_F(RtfReaderTest, EdgeCases) {
    // A run in red alone: no attribute bits, then the three colour parts.
    const std::string red = "<12297,0 a0 255.0.0>";
    // Widths go through the same conversion as the reader's, so the expectations hold for whatever
    // screen resolution is in use. \cellx gives right edges: edges 1000, 2000 and 3000 with the
    // first two cells merged make widths of 2000 and 1000, and the merged cell keeps both texts.
    const int w1000 = TwipsToPixelsX(1000), w2000 = TwipsToPixelsX(2000);
    // 1440 by 720 twips is one inch by half an inch. The case with \picscalex50 halves the width
    // to 720 and leaves the height as it is.
    const std::string pic = "I" + std::to_string(TwipsToPixelsX(1440)) + "," + std::to_string(TwipsToPixelsY(720));
    // Paragraphs of one alignment share an object, joined by \10; a change of alignment starts
    // another. An empty paragraph before such a change goes to the following object as a leading
    // line break. A \par at the very end adds no line. Alignment counts for the whole paragraph,
    // so \ql a\qj b is justified throughout. An indent of \fi300 and a tab both become five
    // blanks.
    const struct {
        std::string rtf;
        // The result depends on the font table too. Without MS LineDraw in it, bytes 0x86 0x81
        // become "+-"; with it, 0x86 in another font stays as it is and 0x81 in that font becomes
        // "-". A zero byte in the text leaves no body at all, even for the paragraph before it.
        std::string body;
    } cases[] = {
        {"{\\rtf1\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row}",
         "T[0,0{" + std::to_string(w2000) + ",2,0}{" + std::to_string(w1000) + ",1,0}](" + Para("a") + "\n" +
             Para("b") + "\n" + Para("c") + "\n)\n"},
        {"{\\rtf1{\\pict\\wmetafile8\\picwgoal1440\\pichgoal720 0102}}", pic + ",0,2,f0\n"},
        {"{\\rtf1{\\pict\\wmetafile8\\picbmp\\picwgoal1440\\pichgoal720\\picscalex50 0102}}",
         "I" + std::to_string(TwipsToPixelsX(720)) + "," + std::to_string(TwipsToPixelsY(720)) + ",1,2,f0\n"},
        {"{\\rtf1{\\pict\\pngblip\\picwgoal1440 0102}}", "none"},
        {"{\\rtf1{\\shp{\\*\\shpinst{\\pict\\wmetafile8\\picwgoal1440\\pichgoal720 01}}"
         "{\\pict\\wmetafile8\\picwgoal1440\\pichgoal720 0203}}}",
         pic + ",0,1,f0\n"},
        {"{\\rtf1{\\*\\shppict{\\pict\\pngblip 01}}{\\nonshppict{\\pict\\wmetafile8\\picwgoal1440\\pichgoal720 0a0b}}}",
         pic + ",0,2,f0\n"},
        {"{\\rtf1{\\v #P 2 4 3 1 1 0a0b}}", "I4,3,1,2,f1\n"},
        {"{\\rtf1 a{\\v #M3 77}b{\\v #S}c{\\v #M0 5}d{\\v #S}{\\v #M7 1}e{\\v #S}}", Para("a\\0b\\1cde") + "<3,77>\n"},
        {"{\\rtf1 \\u1072\\'e0}", Para("\xE0") + "\n"},
        {"{\\rtf1 \\u1072 x}", Para("\xE0x") + "\n"},
        {"{\\rtf1 \\u-4000?}", Para("??") + "\n"},
        {"{\\rtf1{\\stylesheet{\\s1 Heading 1;}{\\s2 \\'c7\\'e0\\'e3\\'ee\\'eb\\'ee\\'e2\\'ee\\'ea 2;}{\\s3 Body;}}"
         "\\pard\\plain\\s1 One\\par\\pard\\plain\\s3 two\\par\\pard\\plain\\s2 Three}",
         Para("One", 0x4000) + "\n" + Para("two") + "\n" + Para("Three", 0x4000) + "\n"},
        // A field's instruction is dropped; its result is read in its place.
        {"{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK \"http://example.ru\"}{\\fldrslt \\'c7\\'e0\\'ea\\'ee\\'ed}}b}",
         Para("a\xC7\xE0\xEA\xEE\xED" "b") + "\n"},
        {"{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt {\\b Bold} plain}}b}",
         Para("a\\0Bold\\1 plainb") + "<12297,0 a1 0.0.0>\n"},
        {"{\\rtf1 a{\\field{\\*\\fldinst A}{\\fldrslt x{\\field{\\*\\fldinst B}{\\fldrslt {\\i in}}} y}}b}",
         Para("ax\\0in\\1 yb") + "<12297,0 a2 0.0.0>\n"},
        {"{\\rtf1 a{\\field{\\*\\fldinst PAGE}}{\\field{\\fldinst NUMPAGES}{\\fldrslt}}b}", Para("ab") + "\n"},
        {"{\\rtf1 a{\\v{\\field{\\*\\fldinst A}{\\fldrslt hidden}}}b}", Para("ab") + "\n"},
        {"{\\rtf1 {\\caps abc} def\\'e0}", Para("ABC def\xE0") + "\n"},
        {"{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}{\\cf2 red} {\\cf1 none}}",
         Para("\\0red\\1 none") + red + "\n"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 \\'86\\'81}", Para("+-") + "\n"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f7 MS LineDraw;}}\\f0 \\'86{\\f7 \\'81}}", Para("\x86-") + "\n"},
        {"{\\rtf1 a}b", Para("a") + "\n"},
        {"{\\rtf1\\brdrs\\brdrw15 a\\fs24\\lang1049 b}", Para("ab") + "\n"},
        {"{\\rtf1 a{\\*\\unknownword x}b\\otherword c\\_d}", Para("abc_d") + "\n"},
        {"{\\rtf1\\qc a\\par b\\par\\qr c\\par}", Para("a\\10b", 2) + "\n" + Para("c", 1) + "\n"},
        {"{\\rtf1 a\\par\\qr\\par\\qc b}", Para("a") + "\n" + Para("\\10b", 2) + "\n"},
        {"{\\rtf1\\qr a  \\par b \\par c}", Para("a\\10b\\10c", 1) + "\n"},
        {"{\\rtf1 a{\\footnote note}\\par b}", Para("a\\10" + std::string(25, '_') + "\\10note\\10\\10b") + "\n"},
        {"{\\rtf1\\ql a\\qj b}", Para("a b", 3) + "\n"},
        {"{\\rtf1 {\\b bold}{\\b more} {\\i it}}", Para("\\0boldmore\\1 \\0it\\1") + "<12297,0 a1 0.0.0><12297,0 a2 0.0.0>\n"},
        {"{\\rtf1\\qj\\fi300 a\\par b}", Para("     a\\10     b", 3) + "\n"},
        {"{\\rtf1 a\\tab b\\emdash\\line c\\rquote\\ldblquote}", Para("a     b-\\10c'\"") + "\n"},
        {std::string("{\\rtf1 a\\par text\0rest}", 23), "none"},
        {"{\\rtf1\\trowd\\cellx1000\\intbl a\\cell b\\cell c\\cell\\row after}",
         "T[0,0{" + std::to_string(w1000) + ",3,0}](" + Para("a") + "\n" + Para("b") + "\n" + Para("c") + "\n)\n" +
             Para("after") + "\n"},
        {"{\\rtf1\\trowd\\trleft-500\\cellx500\\intbl a\\cell\\row}",
         "T[0,0{" + std::to_string(TwipsToPixelsX(1000)) + ",1,0}](" + Para("a") + "\n)\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Body(c.rtf), c.body) << c.rtf;
}

TEST_F(RtfReaderTest, ProgressHearsTheOffsetsRead) {
    // Ten bytes are added at a time to the seven of the start, which gives 10007, and the brace
    // makes 10008. That is long enough for several reports.
    std::string rtf = "{\\rtf1 ";
    while (rtf.size() < 10000) rtf += "word \\par ";
    rtf += "}";
    VirtualText input;
    input.Write(rtf.data(), uint32_t(rtf.size()));
    input.Seek(0);
    std::vector<uint32_t> heard;
    // The callback captures nothing and reaches the vector through the data pointer, which is the
    // second value here.
    const RtfProgress progress{[](void* data, uint32_t passed) { static_cast<std::vector<uint32_t>*>(data)->push_back(passed); },
                               &heard};
    Doc doc(database.get());
    ReadRtf(doc, input, &progress);
    ASSERT_GE(heard.size(), 3u);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    // The last report comes when the whole input has been read, so a progress display can reach
    // its end.
    EXPECT_EQ(heard.back(), rtf.size());
}

TEST_F(RtfReaderTest, SharedAndIgnoredActions) {
    const RtfReaderAction* actions = RtfReaderActions();
    // \pard returns a paragraph to left alignment, which is what \ql asks for, so one handler
    // serves both.
    EXPECT_EQ(actions[kRtfPard].handler, actions[kRtfQl].handler);
    EXPECT_NE(actions[kRtfPard].handler, actions[kRtfQr].handler);
    EXPECT_EQ(actions[kRtfBrdrs].handler, actions[kRtfBrdrw].handler);
    for (const int word : {kRtfFs, kRtfLang, kRtfFldinst}) EXPECT_EQ(actions[word].kind, RtfActionKind::kIgnored);
    for (int n = 0; n < RtfControlWords::kCount; ++n) {
        // Goes through the whole control word table, so a word added with a kind that needs a
        // handler but without one fails here under its own name.
        if (actions[n].kind != RtfActionKind::kIgnored && actions[n].kind != RtfActionKind::kLiteral) {
            EXPECT_TRUE(actions[n].handler) << RtfControlWords::Name(n);
        }
    }
}

TEST_F(RtfReaderTest, Errors) {
    // 129 cells with right edges from 10 to 1290 twips, more than the reader takes in one row.
    std::string cells = "{\\rtf1\\trowd";
    for (int i = 1; i <= 129; ++i) cells += "\\cellx" + std::to_string(i * 10);
    cells += "\\intbl a\\cell\\row}";
    // Malformed input raises 689: no \rtf at the start, another version, bad or cut hex digits,
    // too many cells, a metafile type that is not read, a bad #N head. A #P picture that can't be
    // read raises 615.
    const struct {
        std::string rtf;
        int32_t code;
    } cases[] = {
        {"a}", 689},
        {"{\\rtf2 a}", 689},
        {"{\\rtf1 \\'zz}", 689},
        {"{\\rtf1 \\'e", 689},
        {cells, 689},
        {"{\\rtf1{\\pict\\wmetafile7 00}}", 689},
        {"{\\rtf1{\\v #N5 1}text}", 689},
        {"{\\rtf1{\\v #P 99 }}", 615},
    };
    for (const auto& c : cases) {
        // A fresh document for each case, so that what one failed reading leaves behind can't
        // affect the next.
        Doc doc(database.get());
        EXPECT_EQ(CodeOf([&] { ReadInto(doc, c.rtf); }), c.code) << c.rtf;
    }
    // A damaged field or form is dropped and the reading goes on.
    Doc doc(database.get());
    // Declared outside the lambda, so that the returned form is still there to be checked after
    // the call.
    std::unique_ptr<Doc> form;
    EXPECT_EQ(CodeOf([&] { form = ReadInto(doc, "{\\rtf1{\\v #F2 0100}{\\v #J0102}{\\v #F77 00}text}"); }), 0);
    EXPECT_FALSE(form);
    // The one field is the text field with the visible text; the damaged #F marks added none.
    EXPECT_EQ(doc.FieldCount(), 1u);
    // Long names and huge parameters are taken in their bounds.
    EXPECT_EQ(Body("{\\rtf1 " + std::string(300, 'x') + "\\" + std::string(300, 'b') +
                   "99999999999999999999 a\\trowd\\trleft99999999999\\cellx99999999999\\intbl b\\cell\\row}"),
              Para(std::string(300, 'x') + "a") + "\nT[32767,0{0,1,0}](" + Para("b") + "\n)\n");
}

// The stored form of a field set or a field.
std::string Stored(TavrixFields& set) {
    // As hex digits, a difference can be read in the failure message. Hex goes back to the start
    // of the stream itself, so no seek is needed after the writing.
    VirtualText out;
    set.Write(out, nullptr);
    return Hex(out);
}
std::string Stored(TavrixField& field) {
    VirtualText out;
    field.Write(out, nullptr);
    return Hex(out);
}

class RtfRoundTripTest : public RtfReaderTest {
protected:
    // Every kind of object the RTF keeps whole: paragraphs of each format,
    // runs, a context mark, a picture, a table, a list with its search card,
    // in two text fields, with a string and a binary field.
    void BuildKept(Doc& doc) {
        // Unlike BuildSample, this leaves out the contents object, whose lines come back as an
        // extra paragraph, and the heading it lists. Everything here must compare equal after a
        // round trip.
        doc.AddField(new StringField(Cp1251("Имя документа").c_str(), kNameField));
        auto* field = new DocTextField(kText);
        doc.AddField(field);
        Para(*field, "Слева обычный текст", 0);
        Para(*field, "Справа", 1);
        Para(*field, "По центру", 2);
        Para(*field, "     Выровнено по ширине", 3);
        Para(*field, "Заголовок", 0x4000);
        // A pseudographic paragraph that already consists of plain characters. Frame bytes such as
        // BuildSample's are shown as + and -, so they would not come back as the same bytes.
        Para(*field, "+--+", 0x8000);
        auto* runs = Para(*field, "Жирный курсив подчёркнутый зачёркнутый красный", 3);
        // Byte positions of the five words, each end just behind its word. In Windows-1251 a
        // letter is one byte, so "Жирный" is 0 to 6 and "курсив" starts at 7, after the blank.
        const uint32_t starts[] = {0, 7, 14, 27, 39}, ends[] = {6, 13, 26, 38, 46};
        // Display style 6 is bold already, so bold alone would be no run.
        const uint8_t attributes[] = {2, 4, 8, 6, 0};
        // Goes from the last word to the first, because a run puts a byte before and after its
        // text. Marking the first word first would move the second from 7 to 9.
        for (int i = 4; i >= 0; --i) {
            FontRecord f{};
            f.attributes = attributes[i];
            // The last word has no attribute and differs by its colour alone, so the round trip
            // must keep a run for colour too.
            if (i == 4) f.red = 255;
            runs->SetFontRun(f, starts[i], ends[i], 0);
        }
        // Context mark 0 is the first record of its paragraph. BuildSample uses 17, which leaves
        // seventeen records in front of it.
        MarkPictureAndTable(*field, 0);
        auto* list = new DocObjList(field);
        list->Documents().Insert(listed[0]);
        list->Documents().Insert(listed[1]);
        // With a template the list is described with t1, so losing the search card on the way
        // shows as t0.
        list->SetTemplate(new Template(docmodel_test::kArea));
        field->InsertObject(list, -1);
        Para(*field, "Конец", 1);
        auto* second = new DocTextField(kSecondText);
        doc.AddField(second);
        Para(*second, "Второе поле", 0);
        auto* bin = new BinField(9, 1);
        bin->SetBytes("\x01\x02\xFF", 3);
        doc.AddField(bin);
    }

    std::string Write(Doc& doc, TavrixFields* form) {
        // Field numbers in the order of writing, ended by 0. The second field comes first, so the
        // reader has to go by the number and not by the position.
        const uint16_t fields[] = {kSecondText, kText, 0};
        StringStream s;
        EXPECT_GT(WriteDocRtf(s, doc, form, fields, database.get(), nullptr, 1, nullptr), 0);
        return s.text;
    }

    static std::string Text(Doc& doc, uint16_t number) {
        auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, number));
        return field ? Describe(*field) : "none";
    }
};

TEST_F(RtfRoundTripTest, SystemRtfComesBackWhole) {
    // Must come before BuildKept, which puts the numbers from listed into the list; until the two
    // documents are saved they are zero.
    SaveListed();
    Doc doc(database.get());
    doc.SetArea(docmodel_test::kArea);
    BuildKept(doc);
    // Saved before it is written, because the document's number and volume go into the RTF and are
    // compared after the reading.
    Save(doc);
    Doc form(database.get());
    form.AddField(new StringField("form", kNameField));
    const std::string rtf = Write(doc, &form);

    Doc back(database.get());
    std::unique_ptr<Doc> formBack = ReadInto(back, rtf);
    EXPECT_EQ(back.Number(), doc.Number());
    EXPECT_EQ(back.VolumeNumber(), doc.VolumeNumber());
    ASSERT_TRUE(formBack);
    EXPECT_EQ(Stored(*formBack), Stored(form));
    for (const uint16_t n : {kText, kSecondText}) EXPECT_EQ(Text(back, n), Text(doc, n)) << n;
    for (const uint16_t n : {uint16_t(kNameField), uint16_t(9)}) {
        // Both stay null when a field is missing, and the assertion below then stops the test
        // before they are used.
        TavrixField *a = nullptr, *b = nullptr;
        for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f))
            if (f->FieldNumber() == n) a = f;
        for (TavrixField* f = back.FirstField(); f; f = back.NextField(f))
            if (f->FieldNumber() == n) b = f;
        ASSERT_TRUE(a && b) << n;
        EXPECT_EQ(Stored(*b), Stored(*a));
    }
    // Written again, the same bytes.
    EXPECT_EQ(Write(back, formBack.get()), rtf);
}

// Outside pseudographic paragraphs bytes 0x80-0x8F are the Windows-1251
// characters the screen shows; they go out as such and come back the same.
TEST_F(RtfRoundTripTest, BytesFrom0x80To0x8FComeBackFromAFormattedParagraph) {
    std::string all;
    for (int b = 0x80; b <= 0x8F; ++b) all += char(b);
    Doc doc(database.get());
    doc.SetArea(docmodel_test::kArea);
    auto* field = new DocTextField(kText);
    doc.AddField(field);
    // Left aligned, justified, and a centred heading, whose style combines 0x4000 with alignment
    // 2.
    for (const uint16_t format : {0, 3, 0x4000 | 2}) {
        // Added empty and filled below, because Para takes UTF-8 and these bytes must go in
        // unconverted.
        auto* p = Para(*field, "", format);
        const std::string text = "a " + all + " z";
        p->Text().Write(text.data(), uint32_t(text.size()));
        FontRecord italic{};
        italic.attributes = 2;
        // The text starts with two characters before byte 0x80, so positions 4 to 12 cover 0x82 to
        // 0x89. The run begins and ends among the tested bytes, and 0x80 and 0x81 stay side by
        // side in front of it for the search below.
        p->SetFontRun(italic, 4, 12, 0);
    }
    Save(doc);
    const std::string rtf = Write(doc, nullptr);
    // The line breaks are taken out first, since the writer may break a line between two escapes.
    EXPECT_NE(Joined(rtf).find("\\'80\\'81"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("{\\f7 "), std::string::npos) << rtf;
    Doc back(database.get());
    ReadInto(back, rtf);
    EXPECT_EQ(Text(back, kText), Text(doc, kText));
}

TEST_F(RtfRoundTripTest, ContentsLinesDependOnTheDocument) {
    SaveListed();
    Doc doc(database.get());
    doc.SetArea(docmodel_test::kArea);
    BuildSample(doc);
    Save(doc);
    const std::string rtf = Write(doc, nullptr);
    const std::string lines = Cp1251("Раздел первый");
    const std::string listLine = Cp1251("Первый закон");

    Doc stored(database.get());
    ReadInto(stored, rtf);
    const std::string inDatabase = Text(stored, kText);
    // A database document keeps the contents' line as a paragraph right after the contents object,
    // while the list's lines are dropped and its two document numbers stay.
    EXPECT_NE(inDatabase.find("C\n" + Para(lines) + "\nL0,65535,2,t0\n"), std::string::npos) << inDatabase;
    EXPECT_EQ(inDatabase.find(listLine), std::string::npos);

    ScreenDoc screen(database.get());
    ReadInto(screen, rtf);
    const std::string onScreen = Text(screen, kText);
    // In a screen document the list follows the contents object directly: the contents' line is
    // dropped as well.
    EXPECT_NE(onScreen.find("C\nL0,65535,2,t0\n"), std::string::npos) << onScreen;
    EXPECT_EQ(onScreen.find(lines), std::string::npos);
}

TEST_F(RtfRoundTripTest, ForeignPasteTakesNoHiddenHead) {
    SaveListed();
    Doc doc(database.get());
    doc.SetArea(docmodel_test::kArea);
    BuildKept(doc);
    Save(doc);
    Doc form(database.get());
    form.AddField(new StringField("form", kNameField));
    const std::string rtf = Write(doc, &form);
    // Makes sure the RTF holds the document number, form and field marks. Without them the checks
    // below would pass even if foreign mode ignored nothing.
    ASSERT_NE(rtf.find("#N"), std::string::npos);
    ASSERT_NE(rtf.find("#J"), std::string::npos);
    ASSERT_NE(rtf.find("#F"), std::string::npos);

    ASSERT_EQ(CurrentRtfDocReader(), &ReadRtf);
    ScreenDoc pasted(database.get());
    VirtualText input;
    input.Write(rtf.data(), uint32_t(rtf.size()));
    input.Seek(0);
    // The same RTF gives a form back in full mode; here the result must be empty.
    EXPECT_FALSE(CurrentRtfDocReader()(pasted, input, nullptr, RtfReadMode::kForeign));
    EXPECT_EQ(pasted.Number(), 0u);
    EXPECT_EQ(pasted.VolumeNumber(), Doc::kNoVolumeNumber);
    // The name and the binary field travel in hidden marks, so none but text fields may appear.
    for (TavrixField* f = pasted.FirstField(); f; f = pasted.NextField(f))
        EXPECT_EQ(f->TypeCode(), kTextFieldType) << f->FieldNumber();
    // The visible body is still read whole, with its runs, context mark, picture, table and list.
    EXPECT_EQ(Text(pasted, kText), Text(doc, kText));
}

// Paragraphs of every alignment, a heading, runs, a table with a merged
// cell and two footnotes, as flat ODF.
const char kFlatOdf[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:default-outline-level="1"><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>
<style:style style:name="PR" style:family="paragraph"><style:paragraph-properties fo:text-align="end"/></style:style>
<style:style style:name="PC" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
<style:style style:name="PJ" style:family="paragraph"><style:paragraph-properties fo:text-align="justify"/></style:style>
<style:style style:name="TB" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="TI" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
<style:style style:name="TR" style:family="text"><style:text-properties fo:color="#ff0000"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:style-name="Heading_20_1" text:outline-level="1">Заголовок документа</text:h>
<text:p>Слева текст</text:p>
<text:p text:style-name="PR">Справа текст</text:p>
<text:p text:style-name="PC">По центру</text:p>
<text:p text:style-name="PJ">По ширине</text:p>
<text:p>Обычный <text:span text:style-name="TB">жирный</text:span> и <text:span text:style-name="TI">курсив</text:span> и <text:span text:style-name="TR">красный</text:span>.</text:p>
<table:table table:name="T1"><table:table-column table:number-columns-repeated="3"/>
<table:table-row><table:table-cell table:number-columns-spanned="2"><text:p>Объединённая</text:p></table:table-cell><table:covered-table-cell/><table:table-cell><text:p>Третья</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell><text:p>Один</text:p></table:table-cell><table:table-cell><text:p>Два</text:p></table:table-cell><table:table-cell><text:p>Три</text:p></table:table-cell></table:table-row>
</table:table>
<text:p>Сноска здесь<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Текст сноски</text:p></text:note-body></text:note> и вторая<text:note text:id="n2" text:note-class="footnote"><text:note-citation>2</text:note-citation><text:note-body><text:p>Вторая сноска</text:p></text:note-body></text:note>.</text:p>
</office:text></office:body>
</office:document>
)";

// Russian letters of a UTF-8 text as the HTML entities unrtf writes.
std::string Entities(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const uint8_t c = uint8_t(utf8[i]);
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // Puts a two-byte UTF-8 character together from five bits of the first byte and six of the
        // second: 0xD0 0xA1 gives 0x421, written as &#1057;. Longer sequences are not handled, so
        // the text must be ASCII and letters of two bytes.
        const uint32_t u = (uint32_t(c & 0x1F) << 6) | (uint8_t(utf8[++i]) & 0x3F);
        out += "&#" + std::to_string(u) + ";";
    }
    return out;
}

// The text of an object: its bytes without the marked-run bytes.
std::string PlainText(DocObject* object) {
    // Stays empty for an object that is not a text, so a wrong kind fails the comparison and not
    // the call.
    std::string out;
    if (auto* p = dynamic_cast<DocObjText*>(object))
        for (const uint8_t b : p->Bytes())
            if (b != 0 && b != 1) out += char(b);
    return out;
}

TEST_F(RtfReaderTest, LibreOfficeRtfReads) {
    // Ends the test here when the program is missing, before anything is written to disk.
    REQUIRE_TOOL("soffice");
    TestFolder folder;
    folder.Write("doc.fodt", kFlatOdf);
    folder.Write("plain.txt", "Первая строка текста\nВторая строка\n");
    // LibreOffice gets a user profile inside the test folder, so a running instance or the user's
    // own settings can't affect the conversion. One call converts both files.
    const std::string command = "cd '" + folder.HostPath("").string() +
                                "' && soffice --headless -env:UserInstallation=file://" +
                                folder.HostPath("profile").string() + " --convert-to rtf --outdir '" +
                                folder.HostPath("out").string() + "' doc.fodt plain.txt >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    Doc plain(database.get());
    ReadInto(plain, folder.Read("out/plain.rtf"), RtfReadMode::kForeign);
    // The two lines of the text file are paragraphs of one alignment and so become a single object
    // with a line break inside.
    EXPECT_EQ(Text(plain), Para(Cp1251("Первая строка текста\\10Вторая строка")) + "\n");

    Doc doc(database.get());
    ReadInto(doc, folder.Read("out/doc.rtf"), RtfReadMode::kForeign);
    auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
    ASSERT_TRUE(field);
    const struct {
        uint16_t style;
        const char* text;
    } paragraphs[] = {
        {0x4000, "Заголовок документа"}, {0, "Слева текст"}, {1, "Справа текст"},
        {2, "По центру"},                {3, "По ширине"},   {0, "Обычный жирный и курсив и красный."},
    };
    // Six paragraphs, the table at place 6 and the paragraph with the footnotes at place 7 are
    // used by index below.
    ASSERT_GE(field->Count(), 8u) << Describe(*field);
    for (uint32_t i = 0; i < 6; ++i) {
        auto* p = dynamic_cast<DocObjText*>(field->ObjectAt(i));
        ASSERT_TRUE(p) << i;
        EXPECT_EQ(p->Style(), paragraphs[i].style) << i;
        // The outline number's tab of the heading stands before it.
        std::string text = PlainText(p);
        text.erase(0, text.find_first_not_of(' '));
        EXPECT_EQ(text, Cp1251(paragraphs[i].text)) << i;
    }
    // The loop above has already asserted that the object at place 5 is a text, so the plain cast
    // holds.
    auto* runs = static_cast<DocObjText*>(field->ObjectAt(5));
    // NextFontRun keeps its place in index from one call to the next, so the runs come in the
    // order of the text. It starts at 0 and is not touched in between.
    uint32_t index = 0, start = 0, end = 0;
    FontRecord font;
    const struct {
        const char* text;
        uint8_t attributes, red;
    } expected[] = {{"жирный", 1, 0}, {"курсив", 2, 0}, {"красный", 0, 255}};
    const std::vector<uint8_t> bytes = runs->Bytes();
    for (const auto& e : expected) {
        ASSERT_TRUE(runs->NextFontRun(&index, &start, &end, &font)) << e.text;
        // The run's start is the place of its opening byte and its end that of the closing one, so
        // the word lies between them. After "Обычный " the opening byte is at 8, the word at 9 to
        // 14 and the closing byte at 15.
        EXPECT_EQ(std::string(bytes.begin() + start + 1, bytes.begin() + end), Cp1251(e.text));
        EXPECT_EQ(font.attributes, e.attributes) << e.text;
        EXPECT_EQ(font.red, e.red) << e.text;
    }
    EXPECT_FALSE(runs->NextFontRun(&index, &start, &end, &font));

    auto* table = dynamic_cast<DocObjTable*>(field->ObjectAt(6));
    ASSERT_TRUE(table) << Describe(*field);
    ASSERT_EQ(table->Rows().Count(), 2u);
    const TableRow& merged = *table->Rows()[0];
    // The spanned cell counts as one, so the first row has two cells over the same columns in
    // which the second row has three.
    ASSERT_EQ(merged.cells.Count(), 2u);
    EXPECT_EQ(table->Rows()[1]->cells.Count(), 3u);
    const uint16_t wide = merged.cells[0].width, narrow = merged.cells[1].width;
    // The widths come from the converter's layout, so the test asks just that the cell over two
    // columns is wider than the one over a single column.
    EXPECT_GT(wide, narrow);
    const char* cells[] = {"Объединённая", "Третья", "Один", "Два", "Три"};
    // Cell contents stand in one list, row after row: two from the first row, then three.
    ASSERT_EQ(table->Count(), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(PlainText(table->ObjectAt(i)), Cp1251(cells[i])) << i;

    // Two notes of one paragraph: each on its own line, after its number.
    std::string note;
    // Turns tabs into blanks and a row of blanks into one, so the check does not depend on how the
    // converter sets a note's number apart from its text.
    for (const char c : PlainText(field->ObjectAt(7)))
        if (!((c == ' ' || c == '\t') && !note.empty() && note.back() == ' ')) note += c == '\t' ? ' ' : c;
    // Compares the beginning: the paragraph with both numbers in place, the rule of 25
    // underscores, then the notes. What follows them is left open.
    EXPECT_EQ(note.rfind(Cp1251("Сноска здесь1 и вторая2.") + "\n" + std::string(25, '_') + "\n" +
                             Cp1251("1 Текст сноски\n2 Вторая сноска"),
                         0),
              0u)
        << note;

    // Written again, another reader finds every text in it.
    if (!HaveTool("unrtf")) return;
    StringStream again;
    ASSERT_GT(WriteScreenDocRtf(*field, again, nullptr, database.get(), nullptr, 0, nullptr), 0);
    folder.Write("again.rtf", again.text);
    ASSERT_EQ(std::system(("cd '" + folder.HostPath("").string() +
                           "' && unrtf --html again.rtf > again.html 2>/dev/null").c_str()),
              0);
    const std::string html = folder.Read("again.html");
    // The words are turned into entities first, because the converted page holds Russian letters
    // in that form.
    for (const char* text : {"документа", "Справа", "центру", "жирный", "Объединённая", "Три", "сноски"})
        EXPECT_NE(html.find(Entities(text)), std::string::npos) << text;
}

// Two footnotes as LibreOffice writes them: the automatic marks keep their
// numbers where they stand; the notes' texts follow the paragraph, each on
// its own line and starting with its number.
TEST_F(RtfReaderTest, FootnoteMarksStayInTheText) {
    std::ifstream file(std::string(OUTPUT_TEST_DATA) + "/rtf/footnotes.rtf", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string rtf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A missing file gives an empty string and fails here, not later in the reading.
    ASSERT_FALSE(rtf.empty());
    Doc doc(database.get());
    ReadInto(doc, rtf, RtfReadMode::kForeign);
    auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
    ASSERT_TRUE(field);
    // The paragraph, the notes and the closing line share one alignment, so all of it is one
    // object.
    ASSERT_EQ(field->Count(), 1u) << Describe(*field);
    EXPECT_EQ(PlainText(field->ObjectAt(0)), Cp1251("Первая сноска1 и вторая2.\n" + std::string(25, '_') +
                                                     "\n1     Текст первой\n2     Текст второй\n\nКонец"))
        << Describe(*field);
    // A mark inside a note's own text is not counted again: it gives the
    // number of the mark the note belongs to, a blank apart from the text.
    // A note without a mark has no number; one whose mark the body lacks
    // takes the next.
    EXPECT_EQ(Body("{\\rtf1 a\\chftn{\\footnote \\chftn x}b\\chftn{\\footnote \\chftn y}\\par c}"),
              Para("a1b2\\10" + std::string(25, '_') + "\\101 x\\102 y\\10\\10c") + "\n");
    // The first note has no mark and starts with its text. The second has one while the body has
    // none, so it gets 1. Its tab becomes five blanks, and its closing \par adds no line to the
    // two breaks that follow the notes.
    EXPECT_EQ(Body("{\\rtf1 a{\\footnote x}b{\\footnote \\chftn\\tab y\\par}\\par c}"),
              Para("ab\\10" + std::string(25, '_') + "\\10x\\101     y\\10\\10c") + "\n");
}

}  // namespace
}  // namespace rtf_test
