// A document's own code edits its text field, prints it through handlers
// and stores it; the stored document is read back.
#include <gtest/gtest.h>

#include "ScriptDocumentFixture.h"

namespace {

using namespace scriptdoc;

class TextFieldEndToEndTest : public ScriptDocumentTest {};

TEST_F(TextFieldEndToEndTest, DocumentCodeEditsPrintsAndStoresItsText) {
    OpenDocs();
    // Saved first, because its number is written into the code below as the link's target.
    const uint32_t target = SaveDoc("target");
    std::unique_ptr<Doc> doc = NewDoc("edited");
    AddParagraph(*doc, kBody, "intro");
    AddCode(*doc, kCode,
            "t = this.Attr(8); lines = new Array(); lines[0] = 'first line here'; lines[1] = 'second words line';"
            "lines[2] = 'third anchored part';"
            "for (i = 0; i < 3; i++) { p = t.InsertText(); s = p.Text; s.write(lines[i]); }"
            "linked = t[1].SetLink(0, 5, " + N(target) + "); marked = t.MarkContext('words');"
            "anchored = t.SetContextAnchor(t.SearchText('anchored part'), 4);"
            "v = new VirtualText(); function tag(x) { v.write('<' + x + '>'); return true; }"
            "function ls(d) { tag('L' + d.NumDoc); return true; } function le() { tag('/L'); }"
            "function nl() { tag('NL'); } function ss() { tag('S'); } function se() { tag('/S'); }"
            "function an(k) { tag('A' + k); }"
            "t.LinkStart = ls; t.LinkEnd = le; t.NewLine = nl; t.selStart = ss; t.selEnd = se; t.Anchor = an;"
            "v.Print(t); v.reset(); this.Lock(); this.Write(); this.Unlock();"
            "return linked + ' ' + marked + ' ' + anchored + ' ' + v.readLine();");
    // This store keeps only "intro" as body text; the three lines, the link and the anchor reach
    // the database through the script's own Write.
    const uint32_t number = Store(*doc);

    Val result;
    ASSERT_TRUE(RunDocumentScript(*doc, kCode, result, nullptr, run->library));
    // The link covers 5 characters from offset 0, hence "first" between its tags. An anchor marks
    // a point, so A4 has no closing tag.
    EXPECT_EQ(TextOf(result), "True True True intro<NL><L" + N(target) +
                                  ">first</L> line here<NL>second <S>words</S> line<NL>third <A4>anchored part<NL>");

    // A second object reads from the database, so nothing left in doc's memory can satisfy the
    // checks.
    Doc back(database.get());
    back.Read(number);
    auto* body = static_cast<DocTextField*>(back.GetTextField(kBody, 0));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->Count(), 4u);
    auto* linked = static_cast<DocObjText*>(body->ObjectAt(1));
    ASSERT_EQ(linked->Markers().Count(), 1u);
    const DocMarker marker = linked->Markers()[0];
    const uint32_t kind = marker.kind & 0xFFu, value = marker.value;
    EXPECT_EQ(kind, uint32_t(kMarkLink));
    EXPECT_EQ(value, target);
    const std::vector<uint8_t> bytes = linked->Bytes();
    // The length is given because the expected bytes start with a zero, which would otherwise end
    // the string at once: 1 + 5 for "first" + 1 + 10 for " line here" = 17.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 17), std::string("\0first\1 line here", 17));
    auto* last = static_cast<DocObjText*>(body->ObjectAt(3));
    const std::vector<uint8_t> tail = last->Bytes();
    // 19 is the length of the plain words: the anchor set by the script adds no byte among them.
    EXPECT_EQ(std::string(tail.begin(), tail.end()).substr(0, 19), "third anchored part");
}

}  // namespace
