// Script text fields read and write plain text and RTF through the
// program's formatter, writer and reader: code pages in and out, line
// widths, part ranges and a round trip through RTF.
#include <gtest/gtest.h>

#include "ScriptDocumentFixture.h"
#include "AutoFormat.h"
#include "output/RtfWriter.h"
#include "script/StreamObj.h"
#include "scriptlib/STextField.h"

namespace {

using namespace scriptdoc;

// One sentence in Windows-1251, KOI8-R and code page 866.
const char* const kSentences[] = {
    "\xD1\xFA\xE5\xF8\xFC\x20\xE6\xE5\x20\xE5\xF9\xB8\x20\xFD\xF2\xE8\xF5\x20\xEC\xFF\xE3\xEA\xE8\xF5\x20\xE1\xF3\xEB"
    "\xEE\xEA",
    "\xF3\xDF\xC5\xDB\xD8\x20\xD6\xC5\x20\xC5\xDD\xA3\x20\xDC\xD4\xC9\xC8\x20\xCD\xD1\xC7\xCB\xC9\xC8\x20\xC2\xD5\xCC"
    "\xCF\xCB",
    "\x91\xEA\xA5\xE8\xEC\x20\xA6\xA5\x20\xA5\xE9\xF1\x20\xED\xE2\xA8\xE5\x20\xAC\xEF\xA3\xAA\xA8\xE5\x20\xA1\xE3\xAB"
    "\xAE\xAA",
};

// TestSentence(i): a "VirtualText" holding sentence i.
void TestSentence(Executor& ex) {
    const char* sentence;
    {
        NativeArgs args(ex);
        sentence = kSentences[args.GetInt(0)];
    }
    PushBytes(ex, sentence, strlen(sentence));
}
FuncGlobal sentenceGlobal("TestSentence", TestSentence);

std::string Trimmed(std::string text) {
    while (!text.empty() && uint8_t(text.back()) <= ' ') text.pop_back();
    return text;
}

class ScriptTextStreamsTest : public ScriptDocumentTest {
protected:
    void SetUp() override {
        ScriptDocumentTest::SetUp();
        InitDocumentLibrary();
        RegisterRtfOutput();
        saved = SetAutoFormatHook(AutoFormatText);
    }
    void TearDown() override {
        SetAutoFormatHook(saved);
        ScriptDocumentTest::TearDown();
    }
    // t: "alpha one", "beta two" right-aligned and the sentence twice
    // centred (RTF keeps paragraphs of one format as lines of one); u:
    // another field.
    std::string Open() {
        OpenDocs();
        std::unique_ptr<Doc> doc = NewDoc("streams");
        auto* body = static_cast<DocTextField*>(doc->GetTextField(kBody, 1));
        AddParagraph(*doc, kBody, "alpha one");
        AddParagraph(*doc, kBody, "beta two");
        static_cast<DocObjText*>(body->ObjectAt(1))->SetStyle(1);
        AddParagraph(*doc, kBody, std::string(kSentences[0]) + " " + kSentences[0]);
        static_cast<DocObjText*>(body->ObjectAt(2))->SetStyle(2);
        std::unique_ptr<Doc> other = NewDoc("other");
        AddParagraph(*other, kBody, "kept");
        return "d = new Document(" + N(Store(*doc)) + "); t = d.Attr(8); e = new Document(" + N(Store(*other)) +
               "); u = e.Attr(8); w = new VirtualText(); ";
    }
    AutoFormatHook saved = nullptr;
};

TEST_F(ScriptTextStreamsTest, PlainTextComesInOnceConvertedFromItsCodePage) {
    const std::string open = Open();
    const char* const pages[] = {"windows-1251", "koi8-r", "x-cp866"};
    for (int i = 0; i < 3; ++i) {
        const std::string source = open + "r = u.FromStream(TestSentence(" + std::to_string(i) + "), 'TEXT', 0, true, '" +
                                   pages[i] + "'); return r + ' ' + u[0].Text.readLine();";
        EXPECT_EQ(Trimmed(Text(source)), std::string("False ") + kSentences[0]) << pages[i];
    }
    // An unknown code page leaves the bytes as they are.
    EXPECT_EQ(Trimmed(Text(open + "u.FromStream(TestSentence(1), 'TEXT', 0, true, 'ebcdic'); return u[0].Text.readLine();")),
              kSentences[1]);
}

TEST_F(ScriptTextStreamsTest, ExportsAsTextAndRtfAndBackFromRtf) {
    const std::string open = Open();
    // Wrapped at 40 in KOI8-R.
    const std::string wrapped = Text(open + "r = t.ToStream(w, 'TEXT', 2, 1, 'koi8-r', 40);"
                                            "return r + '|' + w.readLine() + '|' + w.readLine() + '|' + w.readLine();");
    const std::string koi8 = kSentences[1];
    EXPECT_EQ(wrapped.substr(0, 6), "False|") << wrapped;
    EXPECT_NE(wrapped.find(koi8.substr(0, 5)), std::string::npos) << wrapped;
    size_t start = 6;
    for (int line = 0; line < 2; ++line) {
        const size_t end = wrapped.find('|', start);
        ASSERT_NE(end, std::string::npos) << wrapped;
        EXPECT_LE(Trimmed(wrapped.substr(start, end - start)).size(), 40u) << wrapped;
        EXPECT_GT(end - start, 10u) << wrapped;
        start = end + 1;
    }
    EXPECT_EQ(Trimmed(Text(open + "t.ToStream(w, 'TEXT', 0, 1); return w.readLine() + '|' + w.readLine();")),
              "alpha one|");
    EXPECT_EQ(Text(open + "t.ToStream(w, 'PICT');"), "error 7001");
    EXPECT_EQ(Text(open + "t.ToStream(5);"), "error 7002");
    // Through RTF and back: the same paragraphs, before what was there.
    EXPECT_EQ(Text(open + "t.ToStream(w, 'RTF'); u.FromStream(w, 'RTF', 0); s = '';"
                          "for (i in u) s = s + u[i].Format + u[i].Text.readLine() + '|'; return s;"),
              "0alpha one |1beta two|2" + std::string(kSentences[0]) + " " + kSentences[0] + "|0kept |");
    EXPECT_EQ(Text(open + "t.ToStream(w, 'RTF', 1, 1); u.FromStream(w, 'RTF'); return u[1].Text.readLine() + u[2];"),
              "beta two");
}

}  // namespace
