// The text field's own members over a stored document: insertion and
// removal, copies of other fields, pictures, context marks and anchors,
// free properties; and the picture, list and font members of its parts.
#include <gtest/gtest.h>

#include "ScriptDocumentFixture.h"
#include "scriptlib/STextField.h"

namespace {

using namespace scriptdoc;

// TestBareField(): a "TextField" over a field of no document.
DocTextField gBareField(8);
// The null argument leaves the field without a document value. MarkContext and SetContextAnchor
// must then answer False, as one of the context cases checks.
void TestBareField(Executor& ex) { PushNew(ex, new STextField(gBareField, nullptr)); }
// Scripts find the function by this name; constructing the global is what ties the two together.
FuncGlobal bareFieldGlobal("TestBareField", TestBareField);

// Open stores two documents and answers script source that reads them. Each test puts that source
// in front of every case, so a case starts from the documents as stored, whatever the case before
// it changed in memory.
class TextFieldMembersTest : public ScriptDocumentTest {
protected:
    // Three paragraphs, and another document of two; answers the opening
    // of every case: t the field, u the other's, h handlers that tag v.
    std::string Open() {
        OpenDocs();
        // The scripts open the stored copies by number, so this object and the other one may be
        // destroyed when Open returns.
        std::unique_ptr<Doc> doc = NewDoc("members");
        AddParagraph(*doc, kBody, "alpha beta gamma delta");
        AddParagraph(*doc, kBody, "epsilon zeta eta theta");
        AddParagraph(*doc, kBody, "abcdefgh");
        std::unique_ptr<Doc> other = NewDoc("other");
        AddParagraph(*other, kBody, "one");
        AddParagraph(*other, kBody, "two");
        // C++ leaves open which of the two Store calls runs first. Either order will do, since
        // each number is placed beside its own document's variable. The handlers are set here,
        // before a case can call printed(), so that marks and anchors come out as tags in its
        // answer.
        return "d = new Document(" + N(Store(*doc)) + "); t = d.Attr(8); e = new Document(" + N(Store(*other)) +
               "); u = e.Attr(8); v = new VirtualText(); function tag(s) { v.write('<' + s + '>'); }"
               "function ss() { tag('S'); } function se() { tag('/S'); } function an(k) { tag('A' + k); }"
               "t.selStart = ss; t.selEnd = se; t.Anchor = an;"
               "function printed() { v.Print(t); v.reset(); return v.readLine(); }";
    }
};

TEST_F(TextFieldMembersTest, InsertionRemovalCopiesAndProperties) {
    const std::string open = Open();
    // Positions past the end, and -1, mean the end: with three paragraphs, InsertText at -1, at
    // 1000 or without a position gives index 3. Remove clips its count in the same way, so
    // Remove(1, 10) answers 2, the parts really removed, and Remove(5) answers 0. When the field
    // is copied into itself at 1, the first letters a, e, a become a, then the copy a, e, a, then
    // the rest e, a: "aaeaea". The copy must not pick up parts it has just inserted.
    const struct {
        std::string source, expected;
    } cases[] = {
        {"a = t.InsertText(-1).Index; t.Remove(3); b = t.InsertText().Index; t.Remove(3);"
         "c = t.InsertText(1000).Index; return a + ' ' + b + ' ' + c + ' ' + t.InsertList(1).Type + ' ' +"
         "t.InsertHeader(0).Type + ' ' + t.InsertTable(2).Type + ' ' + t[2].Index;",
         "3 3 3 3 5 7 2"},
        {"return t.Remove(1, 10) + ' ' + (t[1] == undefined) + ' ' + t.Remove(5);", "2 True 0"},
        {"t.Remove();", "error 7020"},
        {"p = t.Insert(u, 1); return p.Index + ' ' + p.Text.readLine() + '|' + t[2].Text.readLine() + '|' +"
         "t[3].Text.readLine() + '|' + (t[5] == undefined);",
         "1 one |two |epsilon zeta eta theta |True"},
        // A field copied into itself: each part once, in order.
        {"p = t.Insert(t, 1); s = ''; for (i in t) s = s + t[i].Text.readLine().charAt(0); return p.Index + ' ' + s;",
         "1 aaeaea"},
        {"p = t.Insert(u[1]); q = t.Insert(5); return p.Index + ' ' + p.Text.readLine() + '|' + q.Index + q.Type;",
         "3 two |41"},
        {"p = t.InsertPicture(undefined, 20, 10); i = p.Image; q = t.InsertPicture(0);"
         "return p.Type + ' ' + p.Index + ' ' + i.Width + ' ' + i.Height + ' ' + i.getPixel(3, 3) + ' ' + q.Index;",
         "2 4 20 10 16777215 0"},
        {"t.Value = u; t.Value = 5; return t.Attr + ' ' + t[0].Text.readLine() + '|' + t[1].Text.readLine() + '|' +"
         "(t[2] == undefined) + ' ' + u[0].Text.readLine();",
         "8 one |two |True one "},
        {"t.Value = d;", "error 7002"},
        // Objects of the parts "Value" replaced read as gone.
        {"o = t[0]; s = o.Text; t.Value = u; return (s.readLine() == undefined) + ' ' + o.Index + ' ' + o.Links;",
         "True -1 "},
        // A new part in a removed one's place is another part, though it may
        // take the removed one's memory.
        {"o = t[1]; s = o.Text; t.Remove(1); n = t.InsertText(1); return (s.readLine() == undefined) + ' ' + o.Index +"
         "' ' + (o.Type == undefined) + ' ' + n.Index;",
         "True -1 True 1"},
        {"function fx(x) { return this.Attr + x; } t.f = fx; t.g = 3; return t.f(1) + ' ' + t.g + ' [' + t + ']';",
         "9 3 []"},
        {"s = ''; for (i in t) s = s + i; return s;", "012"},
    };
    // A part's script object follows the part, not its place: the picture appended at 3 reports
    // index 4 once another is inserted at 0. After Remove or an assignment to Value the object
    // reports -1, even when a new part stands at the old index.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

TEST_F(TextFieldMembersTest, ContextMarksAnchorsAndSearch) {
    const std::string open = Open();
    // The search ignores case and takes a line break for a space: "BETA", byte 10 and "gamma" find
    // "beta gamma". The anchor lands at offset 6, after the six characters of "alpha ". Setting it
    // twice answers True both times, yet it prints once. The length check accepts one to eight
    // groups of seven characters, 7 to 56.
    const struct {
        std::string source, expected;
    } cases[] = {
        {"w = new VirtualText(); w.write('BETA'); w.writeByte(10); w.write('gamma'); w.reset();"
         "c = t.SearchText(w.read(10)); return (c.length >= 7 && c.length <= 56 && c.length % 7 == 0) + ' ' +"
         "t.SetContextAnchor(c, 5) + ' ' + t.SetContextAnchor(c, 5) + ' ' + t[0].Anchors[0] + ' ' + printed();",
         "True True False 6 alpha <A5>beta gamma delta epsilon zeta eta theta abcdefgh "},
        {"return t.SearchText('missing words') + ' ' + t.SetContextAnchor('') + ' ' + t.SetContextAnchor('0000001');",
         " False False"},
        {"a = t.MarkContext('alpha'); b = t.MarkContext('zeta'); return a + ' ' + b + ' ' + t[1].Context.length + ' ' +"
         "(t[0].Context == undefined) + ' ' + printed();",
         "True True 1 True alpha beta gamma delta epsilon <S>zeta</S> eta theta abcdefgh "},
        {"return t.MarkContext('nowhere') + ' ' + (t[1].Context == undefined);", "False True"},
        {"f = TestBareField(); return f.MarkContext('alpha') + ' ' + f.SetContextAnchor('0000001');", "False False"},
        {"return (t[0].MarkerString(7) == t.SearchText('beta gamma')) + ' ' + t[0].MarkerString(7).length;", "True 56"},
    };
    // The field has one context mark at a time: marking "zeta" takes the mark off "alpha", so
    // t[0].Context is undefined and a single pair of tags is printed.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

TEST_F(TextFieldMembersTest, PicturesListsAndFonts) {
    const std::string open = Open();
    // Saved after Open, which makes the database it goes into. The cases use its number as a link
    // target and a list entry.
    const uint32_t listed = SaveDoc("listed");
    const std::string numbers = N(listed) + ", " + N(listed + 1);
    // Adding a number that the list already has answers False and leaves its Size at 1. A
    // picture's Format of 3 reads back as 0, while 2 is kept. SetDefaultFontAttributes empties the
    // attribute array but leaves the text as it was.
    const struct {
        std::string source, expected;
    } cases[] = {
        {"p = t.InsertPicture(); p.Format = 3; a = p.Format; p.Format = 2; p.SetLink(" + N(listed) +
             ", 0); m = p.Link;"
             "return a + ' ' + p.Format + ' ' + m.Offs + ' ' + m.Link + ' ' + m.length + ' ' + m.Context + ' ' + p.List;",
         "0 2 0 " + N(listed) + " 0  "},
        {"p = t.InsertPicture(); p.SetLink(4, 33); a = p.Link.Context; p.DeleteLink(); return a + ' ' + p.Link;",
         "0000011 "},
        {"p = t.InsertPicture(); p.Image = new Picture(4, 6); return p.Image.Width + ' ' + p.Image.Height;", "4 6"},
        {"p = t.InsertPicture(); p.Image = 3;", "error 7002"},
        {"p = t.InsertList(); a = p.Add(" + N(listed) + "); b = p.Add(" + N(listed) +
             "); p.Area = 10; l = p.List; return a + ' ' + b + ' ' + p.Area + ' ' + l.Size + ' ' + l[0] + ' ' + p.Mode;",
         "True False 10 1 " + N(listed) + " 0"},
        {"p = t.InsertList(); o = new Array(); o[0] = 2; o[1] = 1; p.SetOrder(o); p.SetOrder(3); p.SetOrder(); p.Nothing = 1; l = new List(10); return p.Add(l);", "True"},
        {"p = t.InsertList(); p.Add('x');", "error 7002"},
        {"f = new FontAttribute(); f.bold = true; f.color.red = 255; r = t[2]; r.SetFontAttributes(f, 2, 3);"
         "a = r.GetFontAttrArray(); x = a[0].attributes; b = r.GetFontAttrArray(7); r.SetDefaultFontAttributes();"
         "return a.length + ' ' + a[0].pos + ' ' + a[0].count + ' ' + x.bold + x.italic + ' ' + x.color.red + ' ' +"
         "x.color.green + ' ' + b.length + ' ' + r.GetFontAttrArray().length + ' ' + r.Text.readLine();",
         "1 3 3 TrueFalse 255 0 0 0 abcdefgh "},
        {"t[2].SetFontAttributes();", "error 7020"},
        {"t[2].SetFontAttributes(5);", "error 7002"},
        {"p = t.InsertPicture(); return p.SetFontAttributes + ' ' + t[3].GetFontAttrArray;", " "},
    };
    (void)numbers;
    // In the last case a picture is asked for font members that belong to text parts. Both read as
    // undefined rather than raise an error, so only the blank between them is left.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

}  // namespace
