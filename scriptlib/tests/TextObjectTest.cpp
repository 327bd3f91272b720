// The paragraph part objects: format, links, bounds, division, the text
// stream over the running text, and objects outliving their paragraph.
#include <gtest/gtest.h>

#include "ScriptDocumentFixture.h"

namespace {

using namespace scriptdoc;

// Checks script access to single paragraphs: their links, anchors, format, line bounds and text
// stream. Open() stores a document with three paragraphs and returns a script prefix that names
// them p, q and r. In the raw text, byte 0 opens a link and byte 1 closes it, with the target kept
// in a separate marker list. Scripts see offsets that count these bytes but read text without
// them.
class TextObjectTest : public ScriptDocumentTest {
protected:
    // A paragraph 'ab' link('cde' -> 100) 'fgh', then one of lines.
    std::string Open() {
        OpenDocs();
        std::unique_ptr<Doc> doc = NewDoc("paragraphs");
        // The length is given because the text contains a zero byte, which would otherwise end it
        // after "ab". The link text starts at raw offset 3, the value scripts get as Offs.
        AddParagraph(*doc, kBody, std::string("ab\0cde\1fgh", 10));
        auto* body = static_cast<DocTextField*>(doc->GetTextField(kBody, 1));
        auto& markers = static_cast<DocObjText*>(body->ObjectAt(0))->Markers();
        // The text has one opening byte, so it needs one marker entry; its second number is the
        // link's target.
        markers.Grow(1);
        markers[0] = DocMarker{0x3003, 100};
        AddParagraph(*doc, kBody, "ab\ncdef\ngh");
        AddParagraph(*doc, kBody, "abcdefgh");
        return "d = new Document(" + N(Store(*doc)) + "); t = d.Attr(8); p = t[0]; q = t[1]; r = t[2]; ";
    }
};

TEST_F(TextObjectTest, MembersOfParagraphs) {
    const std::string open = Open();
    const struct {
        std::string source, expected;
    } cases[] = {
        {"m = p.Links; return m.length + ' ' + m[0].Offs + ' ' + m[0].Link + ' ' + m[0].length;",
         "1 3 100 3"},
        {"return (r.Links == undefined) + ' ' + r.inline.length;", "True 0"},
        {"b = q.Bounds(5, 2); return p.Text.readLine() + '|' + b[0] + ' ' + b[1] + ' ' + q.Bounds(0, 99)[1];",
         "abcdefgh |3 7 11"},
        {"p.Format = 0x12345; return p.Format;", "9029"},
        {"p.Format = 'x';", "error 7002"},
        {"p.Divide();", "error 7020"},
        {"return r.Divide(3) + ' ' + t[3].Type + ' ' + r.Text.readLine() + '|' + t[3].Text.readLine();", "True 1 ab|cdefgh "},
        {"return t[3];", ""},
        {"a = r.SetLink(2, 3, 100); m = r.Links[0]; b = r.SetLink(3, 1, 200);"
         "return a + ' ' + m.Offs + ' ' + m.Link + ' ' + m.length + ' ' + b + ' ' + r.Links.length;",
         "True 3 100 3 False 1"},
        {"r.SetLink(2, 3, 100); m = r.Links[0]; n = r.Links[0]; n.Offs = 0;"
         "return r.DeleteLink(n) + ' ' + r.DeleteLink(m) + ' ' + r.Text.readLine() + '|' + r.Links;",
         "False True abcdefgh |"},
        {"r.SetLink(0, 2, 7, '1BCDEFG0000001'); m = r.Links[0]; return m.Link + ' ' + m.Context;",
         "7 1BCDEFG0000001"},
        {"return r.SetAnchor(3, 7) + ' ' + r.SetAnchor(3, 7) + ' ' + r.Anchors.length + ' ' + r.Anchors[0] + ' ' + "
         "r.SetAnchor(99) + ' ' + q.Anchors;",
         "True True 1 3 False "},
        {"r.DeleteLink(5);", "error 7002"},
    };
    // In q, Bounds(5, 2) widens to the line "cdef", from 3 up to the line feed at 7, and the end
    // 99 is cut to 11, ten characters plus the closing blank. Format keeps 16 bits: 0x12345
    // becomes 0x2345, which is 9029. DeleteLink goes by the offset in the object it gets, so n
    // with Offs set to 0 matches nothing while m still does.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

TEST_F(TextObjectTest, StreamWritesAndRemovalsKeepTheMarkupAndObjectsOutliveTheirParagraph) {
    const std::string open = Open();
    const struct {
        std::string source, expected;
    } cases[] = {
        // Markup bytes written by a script are dropped.
        {"s = p.Text; s.write('X'); s.writeByte(0); s.writeByte(1); s.write('Y'); s.writeByte(4); s.writeByte(5);"
         "s = p.Text; return s.readLine() + '|' + p.Links[0].Offs + ' ' + p.Links[0].length;",
         "XYabcdefgh |5 3"},
        // A removal across the link leaves its markup bytes: the link shrinks.
        {"s = p.Text; s.skip(1); s.remove(5); m = p.Links[0]; s = p.Text;"
         "return s.readLine() + '|' + m.Offs + ' ' + m.length + ' ' + s.reset();",
         "afgh |2 0 False"},
        {"s = r.Text; o = r; t.Remove(2); return (s.readLine() == undefined) + ' ' + o.Format + ' ' + o.Index;",
         "True  -1"},
        {"o = r; t.Remove(2); o.Format = 1;", "error 7010"},
        // The edited paragraphs store and read back with their markers.
        {"s = p.Text; s.skip(1); s.remove(5); s.writeByte(1); r.SetLink(1, 2, 300); d.Lock(); d.Write(); d.Unlock();"
         "e = new Document(d.NumDoc); u = e.Attr(8); a = u[0].Links[0]; b = u[2].Links[0];"
         "return u[0].Text.readLine() + '|' + a.Offs + ' ' + a.Link + ' ' + b.Offs + ' ' + b.Link + ' ' + b.length;",
         "afgh |2 100 2 300 2"},
    };
    // After skip(1), remove(5) covers b, the opening byte, c, d and e. The opening byte stays,
    // leaving "afgh" and an empty link at offset 2. Once its paragraph is removed, an object has
    // index -1 and refuses a new format. The case that calls d.Write() comes last because it
    // replaces the stored text that the others start from.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

}  // namespace
