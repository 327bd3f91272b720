// RTFWriter: links broken by marks written again, neighbour links, anchors and runs, filters and errors, and
// links and bookmarks as LibreOffice reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ElementEvents.h"
#include "RtfFixture.h"
#include "RtfControlWords.h"
#include "RtfEventWriter.h"
#include "testsupport/RaisedBy.h"
#include "testsupport/TestFolder.h"

namespace rtf_test {
namespace {

using namespace element_events;

// A native host: links to "t<target>" with location "loc<anchor>", marks
// named "mark<n>", anchors "anchor<n>".
class TestRtfWriter : public RTFWriter {
public:
    Stream& OutputStream() override { return out; }
    int AcceptElement(TavDocElem& element) override { return element.type != skipType; }
    int WantLinks() override { return 1; }
    std::string LinkTarget(uintptr_t t, uintptr_t) override { return targetPrefix + std::to_string(t); }
    std::string LinkLocation(uintptr_t, uintptr_t a) override { return a ? "loc" + std::to_string(a) : ""; }
    std::string LinkTooltip(uintptr_t, uintptr_t) override { return "tip"; }
    const int* LinkNewWindow(uintptr_t, uintptr_t) override { return &newWindow; }
    int WantContextMarks() override { return 1; }
    int HighlightContextMarks() override { return highlight; }
    int LinkNeighbourMarks() override { return neighbours; }
    std::string MarkBookmarkName(uint32_t n) override { return markPrefix + std::to_string(n); }
    std::string PrevMarkLinkText() override { return "<<"; }
    std::string NextMarkLinkText() override { return ">>"; }
    std::string PrevMarkLinkTooltip() override { return "previous"; }
    std::string NextMarkLinkTooltip() override { return "next"; }
    std::string AnchorBookmarkName(uint32_t n) override { return "anchor" + std::to_string(n); }

    StringStream out;
    std::string targetPrefix = "t", markPrefix = "mark";
    int newWindow = 0, highlight = 0, neighbours = 0;
    uint32_t skipType = 0xFFFF;
};

// The RTF without line breaks.
std::string Rtf(TestRtfWriter& w, const std::vector<Ev>& events) {
    Play(w, events);
    std::string s;
    for (char c : w.out.text)
        if (c != '\r' && c != '\n') s += c;
    return s;
}

// The quoted values after each occurrence of key.
std::vector<std::string> Values(const std::string& xml, const std::string& key) {
    std::vector<std::string> values;
    for (size_t at = xml.find(key); at != std::string::npos; at = xml.find(key, at + 1)) {
        const size_t from = at + key.size();
        values.push_back(xml.substr(from, xml.find('"', from) - from));
    }
    return values;
}

class RtfEventWriterTest : public RtfTest {};

// A field of two marks inside one link.
std::vector<Ev> LinkAroundTwoMarks() {
    return {S(1, {{18, 2}}), S(2, {{1, 0}, {2, 0}}), S(7, {{12, 5}}), T("before "), S(6), T("one"), E(6), T(" middle "),
            S(6), T("two"), E(6), T(" after"), E(7), E(2), E(1)};
}

TEST_F(RtfEventWriterTest, LinkInterruptedByMarksIsWrittenAgain) {
    EXPECT_STREQ(RtfControlWords::Name(kRtfBkmkstart), "bkmkstart");
    EXPECT_STREQ(RtfControlWords::Name(kRtfBkmkend), "bkmkend");
    TestRtfWriter w;
    const std::string rtf = Rtf(w, LinkAroundTwoMarks());
    // Before, in and after each mark.
    EXPECT_EQ(Count(rtf, "HYPERLINK \"t5\""), 5u) << rtf;
    const size_t first = rtf.find("before"), mark = rtf.find("{\\*\\bkmkstart mark0}");
    ASSERT_NE(mark, std::string::npos) << rtf;
    // The link's groups are closed before the bookmark: the nesting there
    // is the top level's.
    int depth = 0;
    for (size_t i = first; i < mark; i++) depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
    EXPECT_EQ(depth, -3) << rtf;  // the result's two groups and the field's
    EXPECT_NE(rtf.find("one}}}{\\*\\bkmkend mark0}{\\field"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\*\\bkmkstart mark1}"), std::string::npos);
    EXPECT_EQ(Count(rtf, "{"), Count(rtf, "}"));
}

TEST_F(RtfEventWriterTest, NeighbourLinksSkipTheEnds) {
    TestRtfWriter w;
    w.neighbours = 1;
    w.highlight = 1;
    const std::string rtf = Rtf(w, {S(1, {{18, 3}}), S(6), T("a"), E(6), S(6), T("b"), E(6), S(6), T("c"), E(6), E(1)});
    // Marks 0 and 1 link forward, marks 1 and 2 back.
    EXPECT_EQ(Count(rtf, "\\\\o \"next\""), 2u) << rtf;
    EXPECT_EQ(Count(rtf, "\\\\o \"previous\""), 2u);
    EXPECT_NE(rtf.find("\\\\l \"mark1\""), std::string::npos);
    EXPECT_NE(rtf.find("\\\\l \"mark2\""), std::string::npos);
    EXPECT_NE(rtf.find("\\\\l \"mark0\""), std::string::npos);
    EXPECT_EQ(rtf.find("mark3"), std::string::npos);
    EXPECT_LT(rtf.find("{\\*\\bkmkstart mark0}"), rtf.find("\\\\o \"previous\""));
    EXPECT_GT(rtf.rfind("{\\*\\bkmkend mark2}"), rtf.rfind("\\\\o \"next\""));
}

TEST_F(RtfEventWriterTest, AnchorsRunsAndOffsets) {
    TestRtfWriter w;
    w.markPrefix = "m{1}\\";
    const std::string rtf =
        Rtf(w, {S(1, {{18, 1}}), S(18, {{20, 9}}), E(18), S(5), T("++"), E(5), S(9, {{5, 0}, {7, 0}}), T("b"), E(9),
                S(8, {{4, 10}}), T("x"), E(8), S(8, {{4, uintptr_t(uint16_t(-10))}}), T("y"), E(8), S(6), T("m"), E(6),
                E(1)});
    EXPECT_NE(rtf.find("{\\*\\bkmkstart anchor9}{\\*\\bkmkend anchor9}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\f5 ++}"), std::string::npos);
    // Black: its number when the table has it, else no colour word.
    const size_t table = rtf.find("{\\colortbl");
    ASSERT_NE(table, std::string::npos);
    const std::string colors = rtf.substr(table, rtf.find('}', table) - table);
    const size_t black = colors.find(";\\red0\\green0\\blue0;");
    std::string expected = "{\\b\\ul";
    if (black != std::string::npos) expected += "\\cf" + std::to_string(Count(colors.substr(0, black + 1), ";"));
    EXPECT_NE(rtf.find(expected + " b}"), std::string::npos) << rtf;
    const int shift = PixelsToTwipsY(10) / 10;
    EXPECT_NE(rtf.find("{\\dn" + std::to_string(shift) + " x}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\up" + std::to_string(shift) + " y}"), std::string::npos);
    // Bookmark names pass through the text escapes.
    EXPECT_NE(rtf.find("{\\*\\bkmkstart m\\{1\\}\\\\0}"), std::string::npos);
}

TEST_F(RtfEventWriterTest, FiltersAndErrors) {
    TestRtfWriter w;
    w.skipType = 7;
    const std::string rtf = Rtf(w, LinkAroundTwoMarks());
    EXPECT_EQ(rtf.find("HYPERLINK"), std::string::npos);
    EXPECT_NE(rtf.find("after"), std::string::npos);
    // Events before any document or field element write nothing.
    TestRtfWriter none;
    Play(none, {S(2), T("lost"), E(2)});
    EXPECT_EQ(none.out.text, "");

    TavDocExc blanks;
    const Raised r = RaisedBy([&] { w.FatalError(&blanks); });
    EXPECT_EQ(r.code, 789);
    EXPECT_EQ(r.text, "max indent size exceeded");
    TavDocExc other{3};
    EXPECT_EQ(CodeOf([&] { w.FatalError(&other); }), 0);
}

// LibreOffice reads the links and bookmarks with the host's texts, also
// when they hold RTF's special characters and quotes.
TEST_F(RtfEventWriterTest, LibreOfficeReadsLinksAndBookmarks) {
    REQUIRE_TOOL("soffice");
    TestFolder folder;
    TestRtfWriter w;
    w.neighbours = 1;
    w.targetPrefix = "http://x.test/a{b}c\\d\"e/";
    w.markPrefix = "mk{x}";
    Play(w, {S(1, {{18, 2}}), S(2, {{1, 0}, {2, 0}}), S(7, {{12, 5}}), T("linked"), E(7), T(" "),
             S(7, {{12, 6}, {13, 4}}), T("placed"), E(7), S(6), T("one"), E(6), T(" "), S(6), T("two"), E(6),
             S(18, {{20, 3}}), T("anchored"), E(18), E(2), E(1)});
    folder.Write("links.rtf", w.out.text);
    const std::string command = "cd '" + folder.HostPath("").string() +
                                "' && soffice --headless -env:UserInstallation=file://" +
                                folder.HostPath("profile").string() +
                                " --convert-to fodt links.rtf >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string fodt = folder.Read("links.fodt");
    const std::vector<std::string> hrefs = Values(fodt, "xlink:href=\""),
                                   bookmarks = Values(fodt, "<text:bookmark-start text:name=\"");
    // LibreOffice keeps the field code's own escapes of a backslash and a
    // quote: the argument stays one, with no switch split off.
    const std::vector<std::string> wantedHrefs = {"http://x.test/a{b}c\\\\d\\&quot;e/5",
                                                  "http://x.test/a{b}c\\\\d\\&quot;e/6#loc4", "#mk{x}1", "#mk{x}0"};
    EXPECT_EQ(hrefs, wantedHrefs) << fodt;
    const std::vector<std::string> wantedMarks = {"mk{x}0", "mk{x}1", "anchor3"};
    EXPECT_EQ(bookmarks, wantedMarks) << fodt;
}

}  // namespace
}  // namespace rtf_test
