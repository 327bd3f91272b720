// Printing a text field through script handlers: blanks and line feeds,
// paragraph formats, links, fonts and the context marks of the text.
#include <gtest/gtest.h>

#include "ScriptDocumentFixture.h"
#include "docmodel/Form.h"
#include "scriptlib/DocVal.h"

namespace {

using namespace scriptdoc;

// TestPrinted(): a "Document" over the test's own document, as hosts lend
// them (field runs are never stored).
Doc* gPrinted = nullptr;
// gPrinted must be set before a script calls this, and its document must live until that script
// has ended.
void TestPrinted(Executor& ex) { PushNew(ex, new DocVal(gPrinted)); }
FuncGlobal printedGlobal("TestPrinted", TestPrinted);

class TextPrintTest : public ScriptDocumentTest {
protected:
    void TearDown() override {
        // A script in this class switches font attributes off. Should it fail before switching
        // them on again, this restores the shared setting for the tests that follow.
        SetFontAttrsEnabled(true);
        ScriptDocumentTest::TearDown();
    }
    // The casts are unchecked: the body must exist and its last part must be a text paragraph, as
    // it is straight after AddParagraph.
    static DocObjText& Last(Doc& doc) {
        auto* body = static_cast<DocTextField*>(doc.GetTextField(kBody, 1));
        return *static_cast<DocObjText*>(body->ObjectAt(body->Count() - 1));
    }
    static void Styled(Doc& doc, const std::string& text, uint16_t style) {
        AddParagraph(doc, kBody, text);
        Last(doc).SetStyle(style);
    }
    // Suits text with one pair of the bytes 0 and 1, since it makes a single marker entry for the
    // opening byte.
    static void Marked(Doc& doc, const std::string& text, DocMarker marker) {
        AddParagraph(doc, kBody, text);
        auto& markers = Last(doc).Markers();
        markers.Grow(1);
        markers[0] = marker;
    }
    // Handlers that write their names (and arguments) into v.
    static constexpr const char* kHandlers =
        "v = new VirtualText(); function tag(s) { v.write('<' + s + '>'); return true; }"
        "function nl() { tag('NL'); } function nb() { tag('_'); }"
        "function rs() { tag('RS'); } function re() { tag('RE'); } function cs() { tag('CS'); }"
        "function ce() { tag('CE'); } function hs() { tag('HS'); } function he() { tag('HE'); }"
        "function ls(d) { tag('L' + d.NumDoc); return linkOpen; } function le() { tag('/L'); }"
        "function ol(n) { tag('OL' + n); } function fs(c, b, i) { tag('F' + c + b + i); return true; }"
        "function fe() { tag('/F'); } function ss() { tag('S'); } function se() { tag('/S'); }"
        "function an(k) { tag('A' + k); } linkOpen = true;";
    // Must run after kHandlers, which defines these functions, and after t is set. Tags and
    // printed text go to the same stream v, so the result shows their order.
    static constexpr const char* kInstall =
        "t.NewLine = nl; t.nbSpace = nb; t.RightStart = rs; t.RightEnd = re; t.CenterStart = cs;"
        "t.CenterEnd = ce; t.HeaderStart = hs; t.HeaderEnd = he; t.LinkStart = ls; t.LinkEnd = le;"
        "t.OutLinkStart = ol; t.FontStart = fs; t.FontEnd = fe; t.selStart = ss; t.selEnd = se; t.Anchor = an;";
};

TEST_F(TextPrintTest, BlanksLineFeedsAndFormats) {
    OpenDocs();
    std::unique_ptr<Doc> doc = NewDoc("formats");
    // The expected tags show the styles at work: 1 sets the text right, 2 centres it, and 0x4000
    // adds a header.
    Styled(*doc, "a  b", 1);
    Styled(*doc, "x\ny", 0x4001);
    Styled(*doc, "cd", 2);
    const std::string open = "d = new Document(" + N(Store(*doc)) + "); t = d.Attr(8); ";
    const struct {
        std::string source, expected;
    } cases[] = {
        {"v = new VirtualText(); v.Print(t); v.reset(); return v.readLine();", "a b xy cd "},
        {std::string(kHandlers) + kInstall + "v.Print(t); v.reset(); return v.readLine();",
         "<RS>a <_>b <NL><HS>x<NL>y <NL><HE><RE><CS>cd <NL><CE>"},
        {"t.Preformat = true; v = new VirtualText(); v.Print(t); v.reset(); return v.readLine() + '|' + v.readLine();",
         "a  b x|y cd "},
        {std::string(kHandlers) + kInstall + "a = t.ChangeFormat(0x8006, 1) + ' ' + t.ChangeFormat(-1, -1); v.reset(); return a + v.readLine();",
         "32770 -1<RE><CS>"},
    };
    // Without handlers, two blanks shrink to one and a line feed vanishes; with them, the second
    // blank calls nbSpace. Right alignment stays open across the first two paragraphs, so RS and
    // RE appear once. ChangeFormat takes the new format, then the old one: from 1 to 0x8006 it
    // closes right, opens centre and returns 0x8002, which is 32770. Passing -1 twice writes
    // nothing.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

TEST_F(TextPrintTest, LinksFontsAndMarks) {
    OpenDocs();
    std::unique_ptr<Doc> target = NewDoc("target");
    // The target is stored first because its number goes into the marker below.
    const uint32_t targetNumber = Store(*target);
    std::unique_ptr<Doc> doc = NewDoc("marks");
    Marked(*doc, std::string("ab\0cd\1e", 7), DocMarker{0x3003, targetNumber});
    // No document has this number, so the printer calls OutLinkStart with the number itself
    // instead of LinkStart with a Document.
    Marked(*doc, std::string("\0gone\1", 6), DocMarker{0x3003, 99999});
    Marked(*doc, std::string("\0red\1", 5), DocMarker{0x3009, 0});
    // Last() now means the "red" paragraph, which is the one that needs the font record.
    auto& fonts = Last(*doc).Fonts();
    fonts.Insert(0, 1);
    // The handler gets the colour as one number with the first colour byte lowest: 0x112233 is
    // 1122867. The leading 1 arrives as bold without italic.
    fonts[0] = FontRecord{1, 0x33, 0x22, 0x11};
    const std::string open = "d = new Document(" + N(Store(*doc)) + "); t = d.Attr(8); " + kHandlers + kInstall;
    const std::string print = "v.Print(t); v.reset(); return v.readLine();";
    const std::string link = "<L" + N(targetNumber) + ">";
    const struct {
        std::string source, expected;
    } cases[] = {
        {print, "ab" + link + "cd</L>e <NL><OL99999>gone</L> <NL><F1122867TrueFalse>red</F> <NL>"},
        {"linkOpen = false; " + print, "ab" + link + "cde <NL><OL99999>gone</L> <NL><F1122867TrueFalse>red</F> <NL>"},
        {"f = new FontAttribute(); f.bold = true; f.color.red = 255; f.color = true;"
         "return f.bold + ' ' + f.italic + ' ' + f.color.red + ' ' + f.color.green + ' ' + f.color.blue;",
         "True False 255 0 0"},
        {"SetOutput(v); t[2].Print(1, 2); t[0].Print(0, 9); v.reset(); return v.readLine();",
         "re<NL>ab" + link + "cd</L>e <NL>"},
        {"t[0].SetAnchor(1, 5); " + print, "a<A5>b" + link + "cd</L>e <NL><OL99999>gone</L> <NL><F1122867TrueFalse>red</F> <NL>"},
        // Without font attributes a document is stored without its font
        // runs. Last: it stores the document again.
        {"function cnt() { n = n + 1; } function fonts() { d.Lock(); d.Write(); d.Unlock(); e = new Document(d.NumDoc);"
         "x = e.Attr(8); n = 0; x.FontStart = cnt; w = new VirtualText(); w.Print(x); return n; }"
         "DisableFontAttrs(); a = fonts(); EnableFontAttrs(); return a + ' ' + fonts();",
         "0 1"},
    };
    // When LinkStart answers false, LinkEnd is not called for that link, but the link to 99999
    // still closes although its handler returns nothing. t[2].Print(1, 2) starts behind the
    // opening byte at 0, so "re" comes without font tags, and the length 9 for t[0] runs past its
    // end without harm.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

TEST_F(TextPrintTest, FieldRunsGiveTheirFieldObjects) {
    OpenDocs();
    std::unique_ptr<Doc> doc = NewDoc("fields");
    // The marker refers to the document's own name field, whose text is "fields"; this is what the
    // handler's argument turns into.
    const uint32_t name = FieldAnchorValue(*doc, doc->FindField(kStringFieldType, kName));
    Marked(*doc, std::string("a\0b\1c", 5), DocMarker{0x3007, name});
    // This value matches no field, so FieldStart is still called but its argument prints as
    // nothing.
    Marked(*doc, std::string("\0gone\1", 6), DocMarker{0x3007, kMissingFieldAnchor + 99});
    // The scripts reach this document through TestPrinted() and not by number, so it is never
    // stored. That is why no blank stands before <NL> here, unlike in the tests that read a stored
    // document.
    gPrinted = doc.get();
    // This fs replaces the font handler of the same name in kHandlers; the paragraphs here have no
    // font runs.
    const std::string open = std::string("d = TestPrinted(); t = d.Attr(8); ") + kHandlers + kInstall +
                             "function fs(f) { tag('FS' + f); return fieldOpen; } t.FieldStart = fs; fieldOpen = true;";
    const std::string print = "v.Print(t); v.reset(); return v.readLine();";
    const struct {
        std::string source, expected;
    } cases[] = {
        {print, "a<FSfields>b</L>c<NL><FS>gone</L><NL>"},
        {"fieldOpen = false; " + print, "a<FSfields>bc<NL><FS>gone<NL>"},
    };
    // Field runs close through LinkEnd, and as with links a false answer from the start handler
    // leaves out the closing tag.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
    // The pointer is cleared before doc is destroyed at the end of the test, so it is not left
    // dangling.
    gPrinted = nullptr;
}

}  // namespace
