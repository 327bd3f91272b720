// Editing the document model: ranges, splitting paragraphs (inside cells too), font runs, marks that stay on their
// characters, copying paragraphs, widening to words and lifting pictures.
#include <functional>
#include <string>
#include <vector>

#include "DocModelFixture.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/ObjRange.h"
#include "docmodel/TextRange.h"
#include "testsupport/RaisedBy.h"

namespace docmodel_test {
namespace {

// Paragraphs are written in a small notation: "(fN" opens a font run with
// attribute bits N, "(K" a run of marker kind K, ")" closes a run, "{" and
// "}" open and close a note, "*" is an embedded picture and "|" a line end.
class DocEditingTest : public DocModelTest {
protected:
    static DocObjText* Build(DocObjOwner& owner, const std::string& notation) {
        auto* p = new DocObjText(&owner, int32_t(owner.Count()));
        owner.InsertObject(p, -1);
        for (size_t i = 0; i < notation.size(); i++) {
            const char c = notation[i];
            uint8_t b = uint8_t(c);
            DocMarker marker{};
            bool marked = true;
            if (c == '(' && notation[i + 1] == 'f') {
                b = 0;
                marker = DocMarker{0x3009, p->Fonts().Count()};
                p->Fonts().Grow(1);
                p->Fonts()[marker.value] = FontRecord{uint8_t(notation[i + 2] - '0'), 0, 0, 0};
                i += 2;
            } else if (c == '(') {
                b = 0;
                marker = DocMarker{uint16_t(notation[++i] - '0'), 7};
            } else if (c == '{') {
                b = 4;
                marker = DocMarker{kMarkNote, 0};
            } else if (c == '*') {
                b = 0;
                marker = DocMarker{kMarkObject, 0};
                p->InsertObject(new DocObjPict(p), -1);
            } else {
                marked = false;
                b = c == ')' ? 1 : c == '}' ? 5 : c == '|' ? 10 : b;
            }
            p->Text().Write(&b, 1);
            if (marked) {
                p->Markers().Grow(1);
                p->Markers()[p->Markers().Count() - 1] = marker;
            }
        }
        return p;
    }

    // The paragraph in the same notation; checks that every marker byte
    // has its entry.
    static std::string Render(DocObjText& p) {
        std::string out;
        uint32_t n = 0;
        for (uint8_t b : p.Bytes()) {
            if (b == 0 || b == 4) {
                EXPECT_LT(n, p.Markers().Count());
                if (n >= p.Markers().Count()) return out + "?";
                const DocMarker m = p.Markers()[n++];
                const uint8_t kind = uint8_t(m.kind);
                if (kind == kMarkFont) out += "(f" + std::to_string(p.Fonts().At(m.value).attributes);
                else if (kind == kMarkNote) out += "{";
                else if (kind == kMarkObject) out += "*";
                else out += "(" + std::to_string(kind);
            } else {
                out += b == 1 ? ')' : b == 5 ? '}' : b == 10 ? '|' : char(b);
            }
        }
        EXPECT_EQ(n, p.Markers().Count()) << out;
        return out;
    }

    static std::vector<std::string> RenderAll(DocObjOwner& owner) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < owner.Count(); i++) {
            auto* p = dynamic_cast<DocObjText*>(owner.ObjectAt(i));
            out.push_back(p ? Render(*p) : "picture");
        }
        return out;
    }
};

TEST_F(DocEditingTest, RangesContainOverlapAndJoin) {
    const ObjRange r{{1, 5}, {3, 2}};
    struct Case {
        uint16_t object;
        uint32_t offset;
        int in;
    } cases[] = {{2, 0, 1}, {1, 5, 1}, {1, 4, 0}, {3, 2, 1}, {3, 3, 0}, {0, 9, 0}, {2, 1000, 1}};
    for (const Case& c : cases) EXPECT_EQ(r.Contains(c.object, c.offset), c.in) << c.object << ":" << c.offset;
    const ObjRange one{{4, 2}, {4, 6}};
    EXPECT_EQ(one.Contains(4, 6), 1);
    EXPECT_EQ(one.Contains(4, 7), 0);
    EXPECT_EQ(one.Contains(5, 0), 0);

    ObjRange joined = r;
    EXPECT_EQ(joined.Union(ObjRange{{3, 0}, {4, 1}}), 1);
    EXPECT_TRUE(ObjPos::Equal(joined.start, ObjPos{1, 5}));
    EXPECT_TRUE(ObjPos::Equal(joined.end, ObjPos{4, 1}));
    ObjRange apart = r;
    EXPECT_EQ(apart.Union(ObjRange{{3, 3}, {5, 0}}), 0);
    EXPECT_TRUE(ObjPos::Equal(apart.end, ObjPos{3, 2}));
    // A range inside another overlaps it though neither end of the outer
    // one lies in the inner.
    EXPECT_EQ(ObjRange({{2, 1}, {2, 2}}).Overlaps(r), 1);
    EXPECT_EQ(r.Overlaps(ObjRange{{2, 1}, {2, 2}}), 1);
    EXPECT_TRUE(ObjPos::Less(ObjPos{1, 0xFFFFFFFF}, ObjPos{1, 0}));  // offsets compare signed

    const std::vector<ObjRange> a{r, one}, b{r, one}, c{r};
    EXPECT_EQ(ObjRange::ListEqual(a, b), 1);
    EXPECT_EQ(ObjRange::ListEqual(a, c), 0);
    EXPECT_EQ(ObjRange::ListEqual(a, std::vector<ObjRange>{r, joined}), 0);
}

TEST_F(DocEditingTest, SplittingParagraphs) {
    struct Case {
        const char* text;
        uint32_t position;
        int answer;
        std::vector<std::string> after;
    } cases[] = {
        {"ab(f1cdef)g", 5, 1, {"ab(f1c)", "(f1def)g"}},  // both parts bold
        {"ab{cdef}g", 5, 1, {"abc", "defg"}},            // the note dissolves
        {"ab(3cd)ef", 7, 1, {"ab(3cd)", "ef"}},          // a link closed before the cut stays whole
        {"ab*cd", 4, 1, {"ab*", "cd"}},                   // objects are no runs
        {"abc", 1, 0, {"abc"}},
        {"abc", 4, 0, {"abc"}},
        {"abc", 3, 1, {"ab", "c"}},
    };
    for (const Case& c : cases) {
        DocTextField field(kText);
        Build(field, "first");
        Build(field, c.text);
        Build(field, "last");
        EXPECT_EQ(field.SplitParagraph(1, c.position), c.answer) << c.text;
        std::vector<std::string> expected{"first"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        expected.push_back("last");
        EXPECT_EQ(RenderAll(field), expected) << c.text;
        // The strings still follow one another in the running text.
        std::string joined;
        for (uint32_t i = 0; i < field.Count(); i++)
            joined += Bytes(*static_cast<DocObjText*>(field.ObjectAt(i))->GetText(0));
        EXPECT_EQ(All(field.Text()), joined) << c.text;
    }
    // An embedded object after the cut moves with its marker.
    DocTextField field(kText);
    DocObjText* p = Build(field, "ab*cd*");
    ASSERT_EQ(field.SplitParagraph(0, 5), 1);
    EXPECT_EQ(p->Count(), 1u);
    EXPECT_EQ(static_cast<DocObjText*>(field.ObjectAt(1))->Count(), 1u);
    EXPECT_EQ(field.SplitParagraph(5, 2), 0);  // no such object
}

// The new half of a paragraph split in a cell belongs to that cell, called
// on the table or through its owner interface; the cells after it keep
// their own objects, also once stored and read.
TEST_F(DocEditingTest, SplittingAParagraphInACellKeepsTheCells) {
    DocTextField field(kText);
    DocObjTable* table = AppendTable(field, 2, 2);
    for (const char* text : {"ab", "cd", "ef", "gh"}) Build(*table, text);
    auto counts = [](DocObjTable& t) {
        std::vector<int> out;
        for (TableRow* row : t.Rows())
            for (const TableCell& c : row->cells) out.push_back(c.objects);
        return out;
    };
    EXPECT_EQ(table->SplitParagraph(1, 1), 0);
    EXPECT_EQ(table->SplitParagraph(1, 2), 1);
    DocObjOwner& owner = *table;
    EXPECT_EQ(owner.SplitParagraph(4, 2), 1);
    EXPECT_EQ(RenderAll(*table), (std::vector<std::string>{"ab", "c", "d", "ef", "g", "h"}));
    EXPECT_EQ(counts(*table), (std::vector<int>{1, 2, 1, 2}));

    VirtualText record;
    field.Write(record, nullptr);
    record.Seek(0);
    DocTextField back;
    back.Read(record);
    auto* read = dynamic_cast<DocObjTable*>(back.ObjectAt(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(counts(*read), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(Render(*static_cast<DocObjText*>(read->ObjectAt(read->CellObjectIndex(0, 1)))), "ef ");
    EXPECT_EQ(Render(*static_cast<DocObjText*>(read->ObjectAt(read->CellObjectEnd(1, 1) - 1))), "h ");
}

TEST_F(DocEditingTest, RunsSplitAndMerge) {
    struct Case {
        const char* text;
        int op;  // 0 split a font run, 1 split a note, 2 merge
        uint32_t position;
        int answer;
        const char* after;
        uint32_t positionAfter;
    } cases[] = {
        {"a(f1bcd)e", 0, 3, 1, "a(f1b)(f1cd)e", 3},
        {"a(f1bcd)e", 0, 2, 0, "a(f1bcd)e", 2},  // no text of the run before it
        {"a(f1bcd)e", 0, 5, 0, "a(f1bcd)e", 5},  // at the closing byte
        {"a(3bcd)e", 0, 3, 0, "a(3bcd)e", 3},    // another kind
        {"a{bcd}e", 1, 3, 1, "a{b}{cd}e", 3},
        {"a(f1b)(f1cd)e", 2, 4, 1, "a(f1bcd)e", 3},
        {"a(f1b)(f2cd)e", 2, 4, 0, "a(f1b)(f2cd)e", 4},  // other records
        {"a(3b)(3cd)e", 2, 4, 1, "a(3bcd)e", 3},
        {"a(f1b)x(f1cd)e", 2, 5, 0, "a(f1b)x(f1cd)e", 5},
        {"a(f1b)*e", 2, 4, 0, "a(f1b)*e", 4},  // an object is no run
    };
    for (const Case& c : cases) {
        DocTextField field(kText);
        DocObjText* p = Build(field, c.text);
        uint32_t position = c.position;
        const int answer = c.op == 0   ? p->SplitMarkedRun(position, kMarkFont)
                           : c.op == 1 ? p->SplitMarkedRun(position, kMarkNote)
                                       : p->MergeRunsAt(position, 1);
        EXPECT_EQ(answer, c.answer) << c.text;
        EXPECT_EQ(Render(*p), c.after) << c.text;
        if (c.op == 2) {
            EXPECT_EQ(position, c.positionAfter) << c.text;
        }
    }
    // The two halves of a split font run have records of their own.
    DocTextField field(kText);
    DocObjText* p = Build(field, "(f1abcd)");
    ASSERT_EQ(p->SplitMarkedRun(2, kMarkFont), 1);
    const uint32_t first = p->Markers()[0].value, second = p->Markers()[1].value;
    EXPECT_NE(first, second);
}

TEST_F(DocEditingTest, FontRanges) {
    // Positions count the bytes of the paragraph, marker bytes included.
    struct Case {
        const char* text;
        int op;  // 0 clear, 1 set a run (trim), 2 apply bold, 3 apply the whole record 4
        uint32_t start, end;
        const char* after;
        const char* plain;  // the text start..end cover afterwards, without marker bytes
    } cases[] = {
        // Bold over half an italic run: cut at the range end, the inner part
        // bold and italic.
        {"ab(f2cdef)gh", 2, 1, 5, "a(f1b)(f3cd)(f2ef)gh", "bcd"},
        {"abcdef", 2, 1, 3, "a(f1bc)def", "bc"},
        // A run made next to an equal one joins it.
        {"(f1ab)cd", 2, 4, 6, "(f1abcd)", "cd"},
        {"ab(3cd)ef", 2, 0, 9, "(f1ab)(3cd)(f1ef)", "abcdef"},
        {"ab*cd", 2, 0, 5, "(f1ab)*(f1cd)", "abcd"},
        {"ab(f2cd)ef", 3, 0, 10, "(f4abcdef)", "abcdef"},
        {"a(f1bcdef)g", 0, 4, 6, "a(f1bc)de(f1f)g", "de"},
        {"a(f1bcd)efg", 0, 3, 8, "a(f1b)cdefg", "cdef"},
        {"abc(f1def)g", 0, 1, 6, "abcde(f1f)g", "bcde"},
        {"a(f1bc)d(f2e)f", 0, 0, 20, "abcdef", "abcdef"},
        {"  ab|", 1, 0, 5, "  (f1ab)|", nullptr},
        {"  |", 1, 0, 3, "  |", nullptr},
    };
    for (const Case& c : cases) {
        DocTextField field(kText);
        DocObjText* p = Build(field, c.text);
        uint32_t start = c.start, end = c.end;
        const FontRecord bold{1, 0, 0, 0}, four{4, 0, 0, 0};
        if (c.op == 0) p->ClearFontRange(start, end);
        if (c.op == 1) p->SetFontRun(bold, start, end, 1);
        if (c.op == 2) p->ApplyFontRange(bold, start, end, 1);
        if (c.op == 3) p->ApplyFontRange(four, start, end, 0);
        EXPECT_EQ(Render(*p), c.after) << c.text;
        if (!c.plain) continue;
        const std::vector<uint8_t> bytes = p->Bytes();
        ASSERT_LE(start, end) << c.text;
        ASSERT_LE(end, bytes.size()) << c.text;
        std::string plain;
        for (uint32_t i = start; i < end; i++)
            if (bytes[i] > 5) plain += char(bytes[i]);
        EXPECT_EQ(plain, c.plain) << c.text;
    }
}

TEST_F(DocEditingTest, TextMarksStayOnTheirCharacters) {
    DocTextField field(kText);
    Build(field, "xyz");
    DocObjText* p = Build(field, "abcdef");
    // Marks on 'a' (field offset 3), 'c' (5) and 'f' (8).
    for (uint32_t offset : {3u, 5u, 8u}) {
        const gsPtr mark{offset, 1, offset};
        field.Text().marks->InsertSorted(&mark, mark);
    }
    const auto charAt = [&](uint32_t i) { return All(field.Text())[i]; };
    const auto check = [&](const char* step) {
        for (const gsPtr& m : *field.Text().marks) EXPECT_EQ(charAt(m.offset), "xyzabcdef"[m.value]) << step;
    };
    uint32_t start = 1, end = 3;
    p->ApplyFontRange(FontRecord{1, 0, 0, 0}, start, end, 1);  // a(bc)def
    check("font run");
    p->ApplyFontRange(FontRecord{2, 0, 0, 0}, start, end, 0);
    check("replaced run");
    start = 0, end = 8;
    field.Text().modified = 0;
    p->ClearFontRange(start, end);
    EXPECT_EQ(field.Text().modified, 0u);
    check("cleared");
    EXPECT_EQ(Render(*p), "abcdef");
    EXPECT_EQ(field.SplitParagraph(1, 4), 1);
    check("split");
}

TEST_F(DocEditingTest, CopyingParagraphs) {
    DocTextField field(kText);
    DocObjText* p = Build(field, "a(7bc)d{e}(f1f)(3g*");  // the link is never closed
    DocTextField other(kText);
    Build(other, "before");
    DocObject* made = p->CopyTo(other, 1);
    Build(other, "after");
    auto* copy = dynamic_cast<DocObjText*>(made);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(other.ObjectAt(1), made);
    // Temporary runs keep their text without their bytes, notes lose their
    // bytes, a run cut by the end loses its opening byte.
    EXPECT_EQ(Render(*copy), "abcde(f1f)g*");
    ASSERT_EQ(copy->Count(), 1u);
    EXPECT_NE(copy->ObjectAt(0), p->ObjectAt(0));
    EXPECT_NE(dynamic_cast<DocObjPict*>(copy->ObjectAt(0)), nullptr);
    const std::vector<uint8_t> copied = copy->Bytes();
    EXPECT_EQ(All(other.Text()), "before" + std::string(copied.begin(), copied.end()) + "after");
    // The copy's font record is its own.
    copy->Fonts().At(copy->Markers()[0].value).attributes = 8;
    EXPECT_EQ(Render(*p), "a(7bc)d{e}(f1f)(3g*");

    // A copied table gets copies of its paragraphs, each with its string.
    DocObjTable* table = AppendTable(field, 1, 2);
    Build(*table, "one");
    Build(*table, "(f2two)");
    auto* tableCopy = dynamic_cast<DocObjTable*>(table->CopyTo(other, -1));
    ASSERT_NE(tableCopy, nullptr);
    EXPECT_EQ(RenderAll(*tableCopy), (std::vector<std::string>{"one", "(f2two)"}));
    std::string texts;
    for (uint32_t i = 0; i < other.Count(); i++) {
        StringsUser* t = other.ObjectAt(i)->GetText(0);
        for (uint32_t k = 0; t && k < 2; k++, t = t == other.ObjectAt(i)->GetText(1) ? nullptr : t->Next())
            texts += Bytes(*t);
    }
    EXPECT_EQ(All(other.Text()), texts);
}

TEST_F(DocEditingTest, ExtendingToWords) {
    struct Case {
        const char* text;
        uint32_t start, end;  // counted from 1, both included
        uint32_t wantStart, wantEnd;
    } cases[] = {
        {"one two three", 6, 6, 5, 7},
        {"one two three", 4, 9, 5, 13},     // blanks at the ends are left out
        {"abc con-|tinue xyz", 11, 12, 5, 14},  // a word hyphenated at a line end
        {"abc con-|tinue xyz", 6, 6, 5, 14},
        {"abc con- tinue", 6, 6, 5, 7},      // no line end: two words
        {"say \"hi\" now", 5, 8, 5, 7},     // a quotation mark counts when its partner follows
        {"say \"hi now", 5, 8, 6, 7},
        {"ab(cd)ef", 3, 6, 1, 5},
        {"abc", 4, 9, 4, 4},                 // at the end
        {"a   b", 2, 4, 2, 4},               // no word inside: unchanged
    };
    for (const Case& c : cases) {
        DocTextField field(kText);
        std::string text = c.text;
        for (char& ch : text)
            if (ch == '|') ch = 10;
        DocObjText* p = Paragraph(field, text);
        uint32_t start = c.start, end = c.end;
        TextRange::ExtendToWords(p->Text(), start, end, database.get());
        EXPECT_EQ(start, c.wantStart) << c.text << " " << c.start;
        EXPECT_EQ(end, c.wantEnd) << c.text << " " << c.start;
    }
    // Marker bytes inside a word are passed over.
    DocTextField field(kText);
    DocObjText* p = Build(field, "xy (f1ab)cd z");
    uint32_t start = 6, end = 6;
    TextRange::ExtendToWords(p->Text(), start, end, database.get());
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 9u);
}

TEST_F(DocEditingTest, LiftingPictures) {
    struct Case {
        std::vector<const char*> paragraphs;
        uint16_t style;
        std::vector<std::string> after;
    } cases[] = {
        {{"ab", "*", "cd"}, 0, {"ab", "picture", "cd"}},  // a lone picture leaves no paragraph
        {{"ab|*|cd"}, 0, {"ab", "picture", "cd"}},
        {{"ab|*"}, 0, {"ab", "picture"}},
        {{"*|cd"}, 0, {"picture", "cd"}},
        {{"ab*cd", "x*|*"}, 0, {"ab*cd", "x*", "picture"}},
        {{"*|ab|*"}, 0, {"picture", "ab", "picture"}},
    };
    for (const Case& c : cases) {
        DocTextField field(kText);
        for (const char* text : c.paragraphs) Build(field, text);
        static_cast<DocObjText*>(field.ObjectAt(0))->SetStyle(2);
        field.LiftInlineObjects();
        EXPECT_EQ(RenderAll(field), c.after) << c.paragraphs[0];
        for (uint32_t i = 0; i < field.Count(); i++) {
            if (auto* picture = dynamic_cast<DocObjPict*>(field.ObjectAt(i))) {
                EXPECT_LE(picture->flags, 2);
            }
        }
    }
    DocTextField field(kText);
    DocObjText* p = Build(field, "*");
    p->SetStyle(2);
    field.LiftInlineObjects();
    ASSERT_EQ(field.Count(), 1u);
    EXPECT_EQ(static_cast<DocObjPict*>(field.ObjectAt(0))->flags, 2);
    EXPECT_EQ(field.Text().Size(), 0u);
}

TEST_F(DocEditingTest, RunsPlacedRemovedAndWidenedByCallers) {
    DocTextField field(kText);
    struct Case {
        const char* before;
        std::function<void(DocObjText&)> edit;
        const char* after;
        uint32_t index;  // the index the edit answers
    };
    uint32_t answer = 0;
    const std::vector<Case> cases = {
        {"see the act (5x)", [&](DocObjText& p) { answer = p.InsertRun(3, 1, 4, 7); }, "see (3the) act (5x)", 0},
        {"(5x) see the act", [&](DocObjText& p) { answer = p.InsertRun(3, 1, 8, 11); }, "(5x) see (3the) act", 1},
        {"see (3the) act", [&](DocObjText& p) { p.RemoveRun(0); }, "see the act", 0},
        {"a (3b (f1c) d) e", [&](DocObjText& p) { p.RemoveRun(0); }, "a b (f1c) d e", 0},
        {"(5x) see (3the) act", [&](DocObjText& p) { answer = p.MoveRunStart(1, 4); }, "(5x) (3see the) act", 1},
        {"(5x) see (3the) act", [&](DocObjText& p) { answer = p.MoveRunStart(1, 10); }, "(5x) see t(3he) act", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        DocObjText* p = Build(field, c.before);
        answer = 0;
        c.edit(*p);
        EXPECT_EQ(Render(*p), c.after);
        EXPECT_EQ(answer, c.index);
    }
    DocObjText* p = Build(field, "see (3the) act");
    EXPECT_EQ(CodeOf([&] { p->InsertRun(3, 1, 5, 99); }), 600);
    EXPECT_EQ(CodeOf([&] { p->InsertRun(3, 1, 6, 5); }), 600);
    EXPECT_EQ(CodeOf([&] { p->RemoveRun(1); }), 600);
    EXPECT_EQ(CodeOf([&] { p->MoveRunStart(0, 12); }), 600);  // past its closing byte
    EXPECT_EQ(Render(*p), "see (3the) act");
}

}  // namespace
}  // namespace docmodel_test
