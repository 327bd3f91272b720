// Scripts exporting documents: the parser, the RTF and HTML writers and
// their converters.
#include <gtest/gtest.h>

#include "DocModelFixture.h"
#include "LibraryTestSupport.h"
#include "core/PictureData.h"
#include "docmodel/DocObjPict.h"
#include "output/RtfWriter.h"
#include "ScriptFormats.h"
#include "script/GlobalVars.h"
#include "script/NativeArgs.h"
#include "script/ScriptLibrary.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/DocumentLibrary.h"

namespace {

using docmodel_test::DocModelTest;
using docmodel_test::kArea;
using docmodel_test::kText;
using namespace librarytest;

// TestText(document): the bytes of the document's first text field.
void TestText(Executor& ex) {
    NativeArgs args(ex);
    DocVal* document = DocValOf(args.Get(0));
    std::string text;
    auto* field = document ? dynamic_cast<DocTextField*>(document->Need().FindFieldOfType(kTextFieldType)) : nullptr;
    // Without a field the loop doesn't run, and the script gets an empty string. Objects that
    // aren't text, such as tables and pictures, are skipped.
    for (uint32_t i = 0; field && i < field->Count(); ++i)
        if (auto* p = dynamic_cast<DocObjText*>(field->ObjectAt(i))) {
            StringsUser& bytes = p->Text();
            std::string piece(bytes.Length(), '\0');
            // The text is read from its beginning whatever the current position is, and an empty
            // text isn't read at all.
            bytes.Seek(0);
            if (!piece.empty()) bytes.Read(piece.data(), bytes.Length(), MustFill::Yes);
            // The bar closes each text object, so a result shows how many objects there were, even
            // empty ones.
            text += piece + "|";
        }
    Val v;
    v.SetString(text.c_str());
    ex.Push(v);
}
// A global object, so it is constructed before the tests run and scripts can then call the
// function by this name.
FuncGlobal testTextGlobal("TestText", TestText);

// Each test starts from a saved document with two links, 42 and 43, and a second paragraph full of
// characters that HTML must escape. Scripts run in one SourceRun, so variables set by one call of
// Text or Export are still there in the next, and many checks depend on that order.
class ScriptFormatsTest : public DocModelTest {
protected:
    void SetUp() override {
        DocModelTest::SetUp();
        InitScriptLibrary();
        InitDocumentLibrary();
        RegisterRtfOutput();
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(kNameField, "linked");
        auto* text = static_cast<DocTextField*>(doc.GetTextField(kText, 1));
        DocObjText* p = Paragraph(*text, "See ");
        p->AppendMarkedText(kMarkLink, 42, "statute");
        p->AppendMarkedText(kMarkLink, 43, "code");
        Paragraph(*text, "Second <paragraph> & more");
        // The number is kept as text because it is pasted into script source.
        number = std::to_string(Save(doc));
        // The run is created last, when the libraries are registered and the document is in the
        // database.
        run = std::make_unique<SourceRun>(database.get());
    }
    void TearDown() override {
        // The run was given the database pointer, so it goes before the base class takes down its
        // own state.
        run.reset();
        DocModelTest::TearDown();
    }
    std::string Text(const std::string& source) {
        try {
            return run->Text(source);
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
    }
    // The script that exports the document with writer and setup, and
    // answers what was written.
    std::string Export(const std::string& functions, const std::string& writer, const std::string& setup) {
        // The converters in functions come first, so setup can name them. v.reset() goes back to
        // the start before reading, as writing left the position at the end. Afterwards d, v, w
        // and p stay defined for further scripts.
        return Text(functions + " d = new Document(" + number + "); v = new VirtualText(); w = new " + writer +
                    "(v);" + setup + " p = new TavrixFormatParser(); p.setHandler(w); p.parse(d);"
                    "v.reset(); return v.read(100000);");
    }

    std::string number;
    std::unique_ptr<SourceRun> run;
};

TEST_F(ScriptFormatsTest, TheParserNeedsAWriterAndADocumentOrTextField) {
    // Parsing without a writer is no error but gives null. This script also creates the d and p
    // that the next lines use.
    EXPECT_EQ(Text("d = new Document(" + number + "); p = new TavrixFormatParser(); return p.parse(d) == null;"),
              "True");
    // The codes follow a pattern: 7002 for an argument of the wrong kind, 7020 for a missing one,
    // 7010 for an assignment the object doesn't take.
    EXPECT_EQ(Text("p.setHandler(d);"), "error 7002");
    EXPECT_EQ(Text("p.setHandler();"), "error 7020");
    EXPECT_EQ(Text("p.parse(5);"), "error 7002");
    EXPECT_EQ(Text("new TavrixFormatRTFWriter();"), "error 7020");
    EXPECT_EQ(Text("new TavrixFormatHTMLWriter(5);"), "error 7002");
    EXPECT_EQ(Text("p.x = 1;"), "error 7010");
    // A text field alone, part by part.
    const std::string part = Text("v = new VirtualText(); w = new TavrixFormatHTMLWriter(v); p.setHandler(w);"
                                  "p.parse(d.Attr(5), 1); v.reset(); return v.read(1000);");
    EXPECT_NE(part.find(">Second &lt;paragraph&gt; &amp; more"), std::string::npos) << part;
    // Parts count from 0, so part 1 is the second paragraph, and nothing of the first may appear.
    EXPECT_EQ(part.find("See"), std::string::npos) << part;
    // A text field its document dropped is not walked.
    EXPECT_EQ(Text("t = d.Attr(5); d.Lock(); d.DeleteField(t); d.Unlock(); p.parse(t);"), "error 7002");
}

// The converter returns nothing for 43, so that link loses its address and only its text remains.
// In the round trip, the area comes back as 0 because it isn't carried over, and the single bar at
// the end shows that both paragraphs return as one text object.
TEST_F(ScriptFormatsTest, AnRtfWriterWithATargetConverterWritesOnlyTheLinksItNames) {
    const std::string rtf = Export("function t(n) { if (n == 42) return 'doc' + n + '.rtf'; }",
                                   "TavrixFormatRTFWriter", "w.setHyperlinkConverter(t);");
    EXPECT_NE(rtf.find("HYPERLINK \"doc42.rtf\""), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("43"), std::string::npos) << rtf;
    // The field has neither a \l switch for a place within the target nor a \o switch for a
    // tooltip; in RTF their backslash is doubled.
    EXPECT_EQ(rtf.find("\\\\l"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\\\o"), std::string::npos) << rtf;

    // What it wrote reads back as the same texts.
    EXPECT_EQ(Text("function t(n) { return 'x'; } d = new Document(" + number +
                   "); v = new VirtualText(); w = new TavrixFormatRTFWriter(v); p = new TavrixFormatParser();"
                   "p.setHandler(w); p.parse(d); v.reset(); e = Document.ReadFromRTF(v);"
                   "return e.Area + ' ' + TestText(e);"),
              "0 See statutecode \nSecond <paragraph> & more|");
}

TEST_F(ScriptFormatsTest, ConvertersVariablesAndTheirErrors) {
    // Unlike the parser, a writer accepts a new variable, and a function stored there can be
    // called like a method.
    EXPECT_EQ(Text("v = new VirtualText(); w = new TavrixFormatRTFWriter(v);"
                   "function f(n) { return 'm' + n; } w.setCtxMarkerConverter(true, f, true); w.extra = f;"
                   "return w.extra(3);"),
              "m3");
    ValObj* writer = nullptr;
    {
        // The settings are read from the C++ object behind the script's w. The call above passed
        // no link texts or tooltips, so these are the defaults.
        Val w = run->Eval("return w;");
        writer = w.Object();
        auto* rtf = dynamic_cast<RTFWriterObj*>(writer);
        ASSERT_NE(rtf, nullptr);
        EXPECT_EQ(rtf->PrevMarkLinkText(), "<<");
        EXPECT_EQ(rtf->NextMarkLinkText(), ">>");
        EXPECT_EQ(rtf->PrevMarkLinkTooltip(), "");
        EXPECT_EQ(rtf->NextMarkLinkTooltip(), "");
        // Compared as a whole, so one flag too many fails just like a missing one.
        EXPECT_EQ(rtf->ScriptFlags(), uint32_t(RTFWriterObj::kMarkers | RTFWriterObj::kHighlight |
                                                RTFWriterObj::kNeighbours));
    }
    // A built-in method name can't be overwritten, although w.extra could be set.
    EXPECT_EQ(Text("w.setHyperlinkConverter = 1;"), "error 7010");
    // The fourth converter returns the number 1, which isn't accepted, and the error comes out
    // through p.parse.
    EXPECT_EQ(Export("function t(n) { return 'x'; } function nw(n) { return 1; }", "TavrixFormatRTFWriter",
                     "w.setHyperlinkConverter(t, t, t, nw);"),
              "error 7002");
    // A converter that parses with the writer that calls it is refused;
    // the outer writing goes on and ends whole.
    const std::string nested = Export(
        "function t(n) { try { p.parse(d); } catch (e) { r = r + e.Code; } return 'doc' + n; } r = '';",
        "TavrixFormatRTFWriter", "w.setHyperlinkConverter(t);");
    EXPECT_NE(nested.find("HYPERLINK \"doc42\""), std::string::npos) << nested;
    EXPECT_NE(nested.find("HYPERLINK \"doc43\""), std::string::npos) << nested;
    // Leaving line ends aside, the last character must be the closing brace, so the refused inner
    // parse did not cut the outer output short.
    EXPECT_EQ(nested.rfind("}"), nested.find_last_not_of("\r\n")) << nested;
    // Each of the two links calls the converter once and each inner parse fails with 600, so r
    // grows from '' to "600" to "600600".
    EXPECT_EQ(Text("return r;"), "600600");
}

TEST_F(ScriptFormatsTest, TheHtmlWritersConvertersGiveEscapedAddresses) {
    // The converter returns raw text, a.htm?n=42&"x" for the first link; escaping it for the
    // attribute is the writer's work.
    const std::string html = Export("function l(n) { return 'a.htm?n=' + n + '&\"x\"'; }", "TavrixFormatHTMLWriter",
                                    "w.setLinkConverter(l);");
    EXPECT_NE(html.find("HREF=\"a.htm?n=42&amp;&quot;x&quot;\""), std::string::npos) << html;
    // This w is the writer left behind by Export.
    EXPECT_EQ(Text("return w.setLinkConverter();"), "error 7020");

    // A picture: the converter gets a "Picture" over it.
    Doc doc(database.get());
    doc.SetArea(kArea);
    auto* text = static_cast<DocTextField*>(doc.GetTextField(kText, 1));
    auto* picture = new DocObjPict(text);
    text->InsertObject(picture, -1);
    auto* contents = new PictureData(4, 3);
    picture->SetPicture(contents);
    // SetPicture has the contents by now, so the reference from new is given up here.
    contents->Release();
    // Export builds its script from this member, so it now loads the document with the picture.
    number = std::to_string(Save(doc));
    // The constructor name shows what the converter was handed, and the added angle brackets show
    // that picture addresses are escaped too.
    const std::string pictured = Export("function pic(p) { return '<' + p.constructor + '>.png'; }",
                                        "TavrixFormatHTMLWriter", "w.setPictureConverter(pic);");
    EXPECT_NE(pictured.find("SRC=\"&lt;Picture&gt;.png\""), std::string::npos) << pictured;
}

}  // namespace
