#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ElementEvents.h"
#include "RtfFixture.h"
#include "output/HtmlWriter.h"
#include "testsupport/TestFolder.h"

namespace {

using rtf_test::StringStream;
using namespace element_events;

// A writer hosted natively: the links give "doc<target>#<anchor>", the
// pictures a fixed source.
class TestHtmlWriter : public HTMLWriter {
public:
    Stream& OutputStream() override { return out; }
    bool LinkAddress(uintptr_t target, uintptr_t anchor, std::string& address) override {
        if (target == 0) return false;
        address = linkPrefix + std::to_string(target) + (anchor ? "#" + std::to_string(anchor) : "");
        return true;
    }
    bool PictureSource(PictureData*, std::string& source) override {
        source = pictureSource;
        return true;
    }
    StringStream out;
    std::string linkPrefix = "doc";
    std::string pictureSource = "pic.png";
};

// Runs the events between StartDocument and EndDocument; the text between
// the head line and "</HTML>".
std::string Page(TestHtmlWriter& w, const std::vector<Ev>& events) {
    element_events::Play(w, events);
    const std::string head = "<HTML><HEAD><TITLE>HTML Test File</TITLE></HEAD>\n";
    EXPECT_EQ(w.out.text.substr(0, head.size()), head);
    EXPECT_EQ(w.out.text.substr(w.out.text.size() - 7), "</HTML>");
    return w.out.text.substr(head.size(), w.out.text.size() - head.size() - 7);
}

TEST(HtmlWriterTest, TagSequences) {
    int picture = 0;
    struct Case {
        const char* name;
        int links, pictures;
        std::vector<Ev> events;
        std::string html;
    };
    const std::vector<Case> cases = {
        {"plain paragraph, right aligned", 0, 0, {S(2, {{1, 0}, {2, 1}}), T("a"), E(2)}, "<DIV ALIGN=RIGHT>a</DIV>"},
        {"heading, centred", 0, 0, {S(2, {{1, 2}, {2, 2}}), T("h"), E(2)}, "<H2 ALIGN=CENTER>h</H2>"},
        {"preformatted, justified", 0, 0, {S(2, {{1, 3}, {2, 3}}), T("p"), E(2)},
         "<TT><PRE><DIV ALIGN=JUSTIFY>p</DIV></PRE></TT>"},
        {"style without tag", 0, 0, {S(2, {{1, 1}}), T("x"), E(2)}, "x"},
        {"line start with blanks", 0, 0, {S(2, {{1, 0}, {2, 0}}), S(3, {{3, 2}}), E(3), T("t"), E(2)},
         "<DIV ALIGN=LEFT><BR>\n&nbsp;&nbsp;t</DIV>"},
        {"line breaks", 0, 0, {S(2, {{1, 0}}), T("a"), S(4), E(4, {{3, 1}}), T("b"), S(4), E(4), E(2)},
         "<DIV>a&nbsp;b<BR>\n</DIV>"},
        {"two bold runs, then plain", 0, 0,
         {S(9, {{5, 0}}), T("a"), E(9, {{5, 0}}), S(9, {{5, 0}}), T("b"), E(9, {{5, 0}}), S(9), T("c"), E(9)},
         "<B><FONT COLOR=\"#000000\">a</FONT><FONT COLOR=\"#000000\">b</FONT></B><FONT COLOR=\"#000000\">c</FONT>"},
        {"style order", 0, 0, {S(9, {{8, 0}, {6, 0}, {5, 0}, {7, 0}, {9, 255}}), T("s"), E(9)},
         "<B><I><U><STRIKE><FONT COLOR=\"#ff0000\">s</FONT>"},
        {"table with header row", 0, 0,
         {S(11), S(12), S(13), T("h"), E(13), E(12), S(12), S(13, {{2, 2}}), T("d"), E(13), E(12), E(11)},
         "<TABLE BORDER=1><TR><TH>h</TH></TR><TR><TD ALIGN=CENTER>d</TD></TR></TABLE>"},
        {"context mark", 0, 0, {S(6), T("m"), E(6)}, "<FONT COLOR=\"#ff0000\">m</FONT>"},
        {"pseudographics and contents entry", 0, 0, {S(5), E(5), S(17), T("e"), E(17)}, "+<H3>e</H3>"},
        {"link without converter", 0, 0, {S(7, {{12, 5}}), T("l"), E(7)}, "l"},
        {"link converter gives none", 1, 0, {S(7, {{12, 0}}), T("l"), E(7)}, "l"},
        {"link", 1, 0, {S(7, {{12, 5}, {13, 7}}), T("l"), E(7)}, "<A HREF=\"doc5#7\">l</A>"},
        {"picture without converter", 0, 0, {S(10, {}, {{kNativePicture, &picture}}), E(10)}, ""},
        {"picture", 0, 1, {S(10, {}, {{kNativePicture, &picture}}), E(10)}, "<IMAGE SRC=\"pic.png\">"},
        {"picture without data", 0, 1, {S(10), E(10)}, ""},
    };
    for (const Case& c : cases) {
        TestHtmlWriter w;
        w.WantLinks(c.links);
        w.WantPictures(c.pictures);
        EXPECT_EQ(Page(w, c.events), c.html) << c.name;
    }
}

// The tags html.parser sees, one per line: "+TAG" start, "-TAG" end,
// "=text" data.
std::string ParsedTags(const TestFolder& folder, const std::string& html) {
    folder.Write("page.html", html);
    folder.Write("tags.py",
                 "import sys, html.parser\n"
                 "class P(html.parser.HTMLParser):\n"
                 "    def handle_starttag(self, t, a): print('+' + t.upper() + ''.join(' %s=%s' % kv for kv in a))\n"
                 "    def handle_endtag(self, t): print('-' + t.upper())\n"
                 "    def handle_data(self, d): print('=' + d.replace('\\n', '|'))\n"
                 "p = P(convert_charrefs=True)\n"
                 "p.feed(open(sys.argv[1], encoding='cp1251').read())\n"
                 "p.close()\n");
    const std::string cmd = "python3 '" + folder.HostPath("tags.py").string() + "' '" + folder.HostPath("page.html").string() +
                            "' > '" + folder.HostPath("tags.txt").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return folder.Read("tags.txt");
}

TEST(HtmlWriterTest, TextAndLinksCannotAddMarkup) {
    TestFolder folder;
    TestHtmlWriter w;
    w.WantLinks(1);
    w.WantPictures(1);
    w.linkPrefix = "x\" onclick=\"alert(2)";
    w.pictureSource = "p.png onerror=alert(3)";
    int picture = 0;
    Page(w, {S(2, {{1, 0}}), T("<script>alert(1)</script> & co"), S(7, {{12, 1}}), T("go"), E(7),
            S(10, {}, {{kNativePicture, &picture}}), E(10), E(2)});
    EXPECT_EQ(ParsedTags(folder, w.out.text),
              "+HTML\n+HEAD\n+TITLE\n=HTML Test File\n-TITLE\n-HEAD\n=|\n+DIV\n"
              "=<script>alert(1)</script> & co\n"
              "+A href=x\" onclick=\"alert(2)1\n=go\n-A\n"
              "+IMAGE src=p.png onerror=alert(3)\n-DIV\n-HTML\n");
}

}  // namespace
