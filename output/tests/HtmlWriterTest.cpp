// HTMLWriter: tag sequences, text and links that cannot add markup, and pages that Python's html.parser reads
// back with their charset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ElementEvents.h"
#include "RtfFixture.h"
#include "docmodel/DocObjTable.h"
#include "HtmlWriter.h"
#include "testsupport/TestFolder.h"

namespace {

using rtf_test::StringStream;
using namespace element_events;

// A writer hosted natively: the links give "doc<target>#<anchor>", the
// pictures a fixed source.
class TestHtmlWriter : public HTMLWriter {
public:
    Stream& OutputStream() override { return out; }
    // Target 0 stands for a link that leads nowhere: false is returned and the address stays
    // untouched. An anchor of 0 leaves out the "#" part, so (5, 7) gives "doc5#7" and (1, 0) gives
    // "doc1".
    bool LinkAddress(uintptr_t target, uintptr_t anchor, std::string& address) override {
        if (target == 0) return false;
        address = linkPrefix + std::to_string(target) + (anchor ? "#" + std::to_string(anchor) : "");
        return true;
    }
    // The picture data is never looked at, so a test can pass the address of any variable as the
    // native picture.
    bool PictureSource(PictureData*, std::string& source) override {
        source = pictureSource;
        return true;
    }
    // The writer's output collects here and is not cleared between pages, so a writer serves for
    // one page.
    StringStream out;
    std::string linkPrefix = "doc";
    std::string pictureSource = "pic.png";
};

const char kHead[] =
    "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">"
    "<TITLE>HTML Test File</TITLE></HEAD>\n";

// Runs the events between StartDocument and EndDocument; the text between
// the head line and "</HTML>".
std::string Page(TestHtmlWriter& w, const std::vector<Ev>& events) {
    // Play runs the whole document at once, so the head and the tail are both in the output before
    // it is cut up.
    element_events::Play(w, events);
    const std::string head = kHead;
    EXPECT_EQ(w.out.text.substr(0, head.size()), head);
    EXPECT_EQ(w.out.text.substr(w.out.text.size() - 7), "</HTML>");
    // The 7 is the length of "</HTML>". The two checks above do not stop the test, so with a wrong
    // head or tail the result is cut at the same places and the comparison in the caller fails as
    // well.
    return w.out.text.substr(head.size(), w.out.text.size() - head.size() - 7);
}

TEST(HtmlWriterTest, TagSequences) {
    int picture = 0;
    // The two counters go straight to WantLinks and WantPictures; with 0 the writer is expected to
    // leave out the link tag or the picture, even though the class above could supply an address.
    struct Case {
        const char* name;
        int links, pictures;
        std::vector<Ev> events;
        std::string html;
    };
    // How the events read: on element 2, attribute 1 picks the tag (0 DIV, 1 none, 2 H2, 3 TT with
    // PRE) and attribute 2 the alignment (0 left, 1 right, 2 centre, 3 justify). On element 9, the
    // presence of 5, 6, 7 or 8 turns on bold, italic, underline or strike, whatever the value,
    // while 9 and 11 carry the red and blue parts: 9 with 255 gives #ff0000, 11 with 255 gives
    // #0000ff. Elements 11, 12 and 13 are table, row and cell; cells of the first row come out as
    // TH.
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
         "<B><FONT COLOR=\"#000000\">a</FONT></B><B><FONT COLOR=\"#000000\">b</FONT></B>"
         "<FONT COLOR=\"#000000\">c</FONT>"},
        {"style order", 0, 0, {S(9, {{8, 0}, {6, 0}, {5, 0}, {7, 0}, {9, 255}}), T("s"), E(9)},
         "<B><I><U><STRIKE><FONT COLOR=\"#ff0000\">s</FONT></STRIKE></U></I></B>"},
        {"nested runs open only what is new", 0, 0,
         {S(9, {{5, 0}}), T("a"), S(9, {{5, 0}, {6, 0}}), T("b"), E(9), T("c"), E(9)},
         "<B><FONT COLOR=\"#000000\">a<I><FONT COLOR=\"#000000\">b</FONT></I>c</FONT></B>"},
        {"a run's colour is its own", 0, 0, {S(9, {{11, 255}}), T("a"), E(9), S(9), T("b"), E(9)},
         "<FONT COLOR=\"#0000ff\">a</FONT><FONT COLOR=\"#000000\">b</FONT>"},
        {"table with header row", 0, 0,
         {S(11), S(12), S(13), T("h"), E(13), E(12), S(12), S(13, {{2, 2}}), T("d"), E(13), E(12), E(11)},
         "<TABLE BORDER=1><TR><TH>h</TH></TR><TR><TD ALIGN=CENTER>d</TD></TR></TABLE>"},
        {"table without its end, nor the cells' widths", 0, 0, {S(11), S(12), S(13), T("h"), E(13), S(13), T("i")},
         "<TABLE BORDER=1><TR><TH>h</TH><TH>i"},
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
        // A new writer for each case keeps open tags, table state and earlier output from reaching
        // the next one.
        TestHtmlWriter w;
        w.WantLinks(c.links);
        w.WantPictures(c.pictures);
        EXPECT_EQ(Page(w, c.events), c.html) << c.name;
    }
}

// The tags html.parser sees, one per line: "+TAG" start, "-TAG" end,
// "=text" data.
std::string ParsedTags(const TestFolder& folder, const std::string& html) {
    // The file names are fixed, so a second call with the same folder overwrites the page, the
    // script and the result of the first.
    folder.Write("page.html", html);
    // The script decodes the page as windows-1251, and convert_charrefs turns entities back into
    // characters, so text that was escaped properly shows up as plain data. Line feeds within data
    // print as "|" so that each event stays on one line of the result.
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
    // The shell's exit status is checked, so a missing python3 or an exception in the script fails
    // the test here and not merely through an odd result.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return folder.Read("tags.txt");
}

TEST(HtmlWriterTest, TextAndLinksCannotAddMarkup) {
    TestFolder folder;
    TestHtmlWriter w;
    w.WantLinks(1);
    w.WantPictures(1);
    // The quote in the prefix would end the HREF value if it were written as it is, and onclick
    // would become an attribute of its own.
    w.linkPrefix = "x\" onclick=\"alert(2)";
    // This source holds a blank but no quote: without quotes around the SRC value the parser would
    // end it at the blank and see a second attribute, onerror.
    w.pictureSource = "p.png onerror=alert(3)";
    int picture = 0;
    // The call is made for the output it leaves in the writer and for its checks of head and tail;
    // the returned body is not needed.
    Page(w, {S(2, {{1, 0}}), T("<script>alert(1)</script> & co"), S(7, {{12, 1}}), T("go"), E(7),
            S(10, {}, {{kNativePicture, &picture}}), E(10), E(2)});
    // The proof is in the shape of the lines: the script text is one "=" line with no tag of its
    // own, and A and IMAGE have one attribute each. The link reads "alert(2)1" because target 1 is
    // appended to the prefix. The lone "=|" is the line feed after the head.
    EXPECT_EQ(ParsedTags(folder, w.out.text),
              "+HTML\n+HEAD\n+META http-equiv=Content-Type content=text/html; charset=windows-1251\n+TITLE\n=HTML Test File\n-TITLE\n-HEAD\n=|\n+DIV\n"
              "=<script>alert(1)</script> & co\n"
              "+A href=x\" onclick=\"alert(2)1\n=go\n-A\n"
              "+IMAGE src=p.png onerror=alert(3)\n-DIV\n-HTML\n");
}

// Reads a page as a browser would: the charset from the head, then the
// text. Prints "charset <name>" when the declaration comes before any text,
// then per piece of body text its open style tags, "|" and the text; any end
// tag that does not close the innermost open element, and any element left
// open, is printed as a fault.
const char kReadPage[] = R"(import sys, html.parser
raw = open(sys.argv[1], 'rb').read()
class Head(html.parser.HTMLParser):
    charset = None
    text_seen = False
    def handle_starttag(self, t, a):
        d = dict(a)
        if t == 'meta' and not self.text_seen and (d.get('http-equiv') or '').lower() == 'content-type':
            self.charset = (d.get('content') or '').partition('charset=')[2] or None
        if t == 'title': self.text_seen = True
    def handle_data(self, d):
        if d.strip(): self.text_seen = True
head = Head()
head.feed(raw.decode('latin-1'))
if not head.charset:
    print('no charset before the text')
    sys.exit(0)
print('charset ' + head.charset)
class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
    def handle_starttag(self, t, a):
        if t not in ('br', 'meta', 'image', 'img'): self.open.append((t, dict(a)))
    def handle_endtag(self, t):
        if self.open and self.open[-1][0] == t: self.open.pop()
        else: print('misnested </%s> in %s' % (t, ' '.join(o[0] for o in self.open)))
    def handle_data(self, d):
        if not d.strip() or any(o[0] in ('head', 'title') for o in self.open): return
        tags = [o[0].upper() + ('=' + o[1].get('color', '') if o[0] == 'font' else '')
                for o in self.open if o[0] in ('b', 'i', 'u', 'strike', 'font')]
        print(' '.join(tags) + '|' + d.replace('\n', '/'))
page = Page()
page.feed(raw.decode(head.charset))
page.close()
if page.open: print('left open: ' + ' '.join(o[0] for o in page.open))
)";

// Unlike the scripted events above, these tests build real fields and let ParseFieldElements
// produce the events, so they cover the parser and the writer together.
class HtmlPageTest : public rtf_test::RtfSampleTest {
protected:
    // The page of a field's elements as the reader script sees it (UTF-8).
    std::string Read(DocTextField& field) {
        TestHtmlWriter w;
        // The handler wraps the writer and is what the parser talks to. The range from 0 to
        // Count() takes in the whole field.
        ElementHandler context(w);
        ParseFieldElements(context, field, 0, field.Count());
        // rfind with position 0 can match only at the very start, so this asks whether the output
        // begins with the head.
        EXPECT_EQ(w.out.text.rfind(kHead, 0), 0u) << w.out.text;
        folder.Write("page.html", w.out.text);
        folder.Write("read.py", kReadPage);
        const std::string cmd = "python3 '" + folder.HostPath("read.py").string() + "' '" +
                                folder.HostPath("page.html").string() + "' > '" +
                                folder.HostPath("read.txt").string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        // The script has decoded the page by the charset the page itself declares; its output is
        // compared as UTF-8 with the literals of this source.
        return folder.Read("read.txt");
    }
    TestFolder folder;
};

TEST_F(HtmlPageTest, EveryKindOfRunEndsWhereItEnds) {
    struct Kind {
        const char* name;
        FontRecord font;
        std::string tags;
    };
    // Red 200 is c8 in hex, green stays 0 and blue 50 is 32, hence "#c80032" in the table below.
    // In the other rows the first member of FontRecord is a set of bits: 1 bold, 2 italic, 3 both.
    FontRecord colour{};
    colour.red = 200;
    colour.blue = 50;
    const Kind kinds[] = {
        {"plain", FontRecord{}, "FONT=#000000"},
        {"bold", FontRecord{1}, "B FONT=#000000"},
        {"italic", FontRecord{2}, "I FONT=#000000"},
        {"bold italic", FontRecord{3}, "B I FONT=#000000"},
        {"coloured", colour, "FONT=#c80032"},
    };
    for (const Kind& k : kinds) {
        // The run followed by text, then by a plain run and text; then a
        // run that ends the document.
        DocTextField field(rtf_test::kText);
        // Run limits count windows-1251 bytes, one per letter, with the end not included: "слово"
        // is 3 to 8 and "простой" is 15 to 22. Counting the bytes of the UTF-8 literal would put
        // them in the wrong places.
        auto* first = Para(field, "до слово после простой хвост", 0);
        first->SetFontRun(FontRecord{}, 15, 22, 0);
        first->SetFontRun(k.font, 3, 8, 0);
        auto* last = Para(field, "Конец", 0);
        // No text follows this run, so its tags have to be closed by the end of the paragraph and
        // not by the start of other text.
        last->SetFontRun(k.font, 0, last->Text().Length(), 0);
        // Text outside any run has nothing before the bar, while a plain run still has its black
        // FONT. A tag left open after a run would therefore show up in front of " после " or "
        // хвост".
        EXPECT_EQ(Read(field), "charset windows-1251\n|до \n" + k.tags + "|слово\n| после \nFONT=#000000|простой\n"
                               "| хвост\n" + k.tags + "|Конец\n")
            << k.name;
    }
}

// Words of a UTF-8 text, one blank between them.
std::string Words(const std::string& text) {
    std::string out, word;
    // The loop goes one step past the last character; that extra step counts as a blank and puts
    // out the final word, which would be lost otherwise.
    for (size_t i = 0; i <= text.size(); ++i) {
        // "|" and "/" count as blanks because the reader script prints them for the end of the tag
        // list and for line feeds. The last test finds the UTF-8 no-break space, which takes two
        // bytes.
        const bool blank = i == text.size() || text[i] == ' ' || text[i] == '\n' || text[i] == '|' ||
                           text[i] == '/' || text.compare(i, 2, "\xC2\xA0") == 0;
        if (!blank) {
            word += text[i];
            continue;
        }
        // An empty word adds nothing, so several separators in a row still give one blank.
        if (!word.empty()) out += (out.empty() ? "" : " ") + word;
        word.clear();
        // In this branch a C2 byte can only be the first half of a no-break space. Its second byte
        // is skipped, or A0 would start the next word.
        if (i < text.size() && text[i] == '\xC2') ++i;
    }
    return out;
}

TEST_F(HtmlPageTest, ThePageReadInItsCharsetIsTheDocumentsText) {
    DocTextField field(rtf_test::kText);
    const std::vector<std::string> texts = {"Слева обычный текст", "Справа ёлка", "По центру", "    По ширине с отступом",
                                            "Заголовок", "Знаки <b> & \"кавычки\""};
    // One style for each entry of texts, matched by index, so the two lists have to grow together.
    const uint16_t styles[] = {0, 1, 2, 3, 0x4000, 0};
    for (size_t i = 0; i < texts.size(); ++i) Para(field, texts[i], styles[i]);
    auto* lines = Para(field, "Первая строка", 0);
    // Text().Write takes raw bytes, so the second line is converted to windows-1251 by hand. The
    // line feed in front keeps it in the same paragraph as a new line.
    const std::string second = "\n" + rtf_test::Cp1251("Вторая строка");
    lines->Text().Seek(lines->Text().Length());
    lines->Text().Write(second.data(), uint32_t(second.size()));
    auto* runs = Para(field, "Жирный и красный", 0);
    FontRecord red{};
    red.red = 255;
    // "Жирный" covers bytes 0 to 6 and "красный" 9 to 16 of the paragraph, which leaves " и "
    // between them without a run.
    runs->SetFontRun(red, 9, 16, 0);
    runs->SetFontRun(FontRecord{1}, 0, 6, 0);
    Table(field, {"Ячейка один", "Ячейка два"}, {kAllBorders, kAllBorders});

    const std::string page = Read(field);
    ASSERT_EQ(page.rfind("charset windows-1251\n", 0), 0u) << page;
    std::string text;
    // What stands between a bar and the end of its line is one piece of text: "B
    // FONT=#000000|Жирный" adds "Жирный ". The charset line has no bar and is passed over. This
    // works because none of the texts above contains a bar itself.
    for (size_t at = page.find('|'); at != std::string::npos; at = page.find('|', at + 1))
        text += page.substr(at + 1, page.find('\n', at) - at - 1) + " ";
    std::string expected;
    for (const std::string& t : texts) expected += t + " ";
    expected += "Первая строка Вторая строка Жирный и красный Ячейка один Ячейка два";
    // Both sides are reduced to words, since indents come out as no-break spaces and line breaks
    // as extra pieces; the order and spelling of the words are what is compared.
    EXPECT_EQ(Words(text), Words(expected)) << page;
    // The script's fault lines have no bar, so the text comparison does not see them and they are
    // looked for separately.
    EXPECT_EQ(page.find("misnested"), std::string::npos) << page;
    EXPECT_EQ(page.find("left open"), std::string::npos) << page;
}

// The columns of each row of every table on a page and the spans of its
// cells, as Python's HTML parser reads them: one line per row, "span|text"
// per cell.
const char kReadSpans[] = R"(
import html.parser, sys
class Rows(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None
    def handle_starttag(self, t, a):
        if t == 'tr': self.rows.append([])
        if t in ('td', 'th'):
            self.cell = [int(dict(a).get('colspan') or 1), '']
            self.rows[-1].append(self.cell)
    def handle_endtag(self, t):
        if t in ('td', 'th'): self.cell = None
    def handle_data(self, d):
        if self.cell is not None: self.cell[1] += d.strip()
rows = Rows()
rows.feed(open(sys.argv[1], 'rb').read().decode('cp1251'))
for r in rows.rows:
    print(str(sum(c[0] for c in r)) + ' ' + ' '.join('%d|%s' % (c[0], c[1]) for c in r))
)";

// Merged cells span the columns the table's cell widths give, so that every
// row spans all of them: a heading over two columns, a total over three,
// widths a few units apart taken as one edge, and a short row's last cell
// reaching the end.
TEST_F(HtmlPageTest, MergedCellsSpanTheirColumns) {
    DocTextField field(rtf_test::kText);
    auto* table = new DocObjTable(&field);
    field.InsertObject(table, -1);
    // Each cell is a width and its text. The right edges of the second row, 100, 200, 300 and 400,
    // give four columns. The 103 of the fourth row is near enough to 100 to be the same edge, so
    // its cells span 1, 1 and 2. The last row ends at 200, and its second cell is stretched from
    // 100 to 400, which makes 3.
    const std::vector<std::vector<std::pair<uint16_t, std::string>>> rows = {
        {{200, "Шапка"}, {100, "В"}, {100, "Г"}},
        {{100, "а"}, {100, "б"}, {100, "в"}, {100, "г"}},
        {{300, "Итого"}, {100, "4"}},
        {{103, "x"}, {97, "y"}, {200, "z"}},
        {{100, "к"}, {100, "л"}},
    };
    for (const auto& cells : rows) {
        auto* row = new TableRow;
        row->InsertCells(0, uint32_t(cells.size()));
        for (size_t c = 0; c < cells.size(); ++c) {
            row->cells[uint32_t(c)].width = cells[c].first;
            // Each cell claims one object of the table, so exactly one paragraph per cell has to
            // follow, in cell order.
            row->cells[uint32_t(c)].objects = 1;
            row->cells[uint32_t(c)].borders = kAllBorders;
        }
        // The row goes in before its paragraphs, whose place in the table is counted out by the
        // cells' object counts.
        table->Rows().InsertRow(row, -1);
        for (const auto& cell : cells) Para(*table, cell.second);
    }
    // A paragraph behind the table makes sure that the table has to be closed in the middle of the
    // page.
    Para(field, "После таблицы", 0);

    TestHtmlWriter w;
    ElementHandler context(w);
    ParseFieldElements(context, field, 0, field.Count());
    // The merged heading is in the first row, so its cell is a TH and not a TD.
    EXPECT_NE(w.out.text.find("<TH COLSPAN=2>"), std::string::npos) << w.out.text;
    EXPECT_NE(w.out.text.find("</TABLE>"), std::string::npos) << w.out.text;
    folder.Write("spans.html", w.out.text);
    folder.Write("spans.py", kReadSpans);
    const std::string cmd = "python3 '" + folder.HostPath("spans.py").string() + "' '" +
                            folder.HostPath("spans.html").string() + "' > '" + folder.HostPath("spans.txt").string() +
                            "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The number in front is the sum of the row's spans. It is 4 on every line; a row with another
    // sum would leave a gap or stick out at the right.
    EXPECT_EQ(folder.Read("spans.txt"), "4 2|Шапка 1|В 1|Г\n"
                                        "4 1|а 1|б 1|в 1|г\n"
                                        "4 3|Итого 1|4\n"
                                        "4 1|x 1|y 2|z\n"
                                        "4 1|к 3|л\n");
}

}  // namespace
