// A document of the corpus generator (Windows-1251 text, LF line ends) as
// screen paragraphs of a text field: the opening block and the indented
// heading lines become centred title paragraphs, lines indented by a few
// blanks start justified articles that the following unindented lines
// continue, other blocks are left-aligned, and a table drawn with +---+ and
// | becomes one unformatted paragraph of box characters. The texts of the
// generator's links become link runs to their target documents.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"

namespace corpus_document {

struct CorpusLink {
    uint32_t target;
    std::string text;
    uint32_t source = 0;  // the document the link is in
};

// Windows-1251 words of a legal text, for made-up prose.
inline const std::vector<std::string>& LegalWords() {
    static const std::vector<std::string> words = {
        "\xf1\xf2\xe0\xf2\xfc\xff",                              // статья
        "\xe7\xe0\xea\xee\xed\xe0",                              // закона
        "\xee",                                                  // о
        "\xef\xee\xf0\xff\xe4\xea\xe5",                          // порядке
        "\xf0\xe0\xf1\xf1\xec\xee\xf2\xf0\xe5\xed\xe8\xff",      // рассмотрения
        "\xee\xe1\xf0\xe0\xf9\xe5\xed\xe8\xe9",                  // обращений
        "\xe3\xf0\xe0\xe6\xe4\xe0\xed",                          // граждан
        "\xc2",                                                  // В
        "\xf1\xee\xee\xf2\xe2\xe5\xf2\xf1\xf2\xe2\xe8\xe8",      // соответствии
        "\xf1",                                                  // с
        "\xf3\xf1\xf2\xe0\xed\xee\xe2\xeb\xe5\xed\xed\xfb\xec",  // установленным
        "\xf1\xf0\xee\xea\xee\xec",                              // сроком
    };
    return words;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The links file of the generator: source, line, column, target, place,
// text, separated by TABs.
inline std::vector<CorpusLink> ReadLinks(const std::string& path) {
    std::vector<CorpusLink> links;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream row(line);
        while (std::getline(row, cell, '\t')) cells.push_back(cell);
        if (cells.size() < 6 || cells[0] == "source") continue;
        links.push_back(CorpusLink{uint32_t(std::stoul(cells[3])), cells[5], uint32_t(std::stoul(cells[0]))});
    }
    return links;
}

// The box byte of a table cell: 0x80 with 1 left, 2 right, 4 up, 8 down.
inline char BoxByte(const std::vector<std::string>& rows, size_t r, size_t c) {
    auto at = [&](long rr, long cc) -> char {
        if (rr < 0 || cc < 0 || size_t(rr) >= rows.size() || size_t(cc) >= rows[size_t(rr)].size()) return ' ';
        return rows[size_t(rr)][size_t(cc)];
    };
    const long rr = long(r), cc = long(c);
    const char ch = at(rr, cc);
    if (ch == '-') return char(0x83);
    if (ch == '|') return char(0x8C);
    if (ch != '+') return ch;
    int bits = 0;
    if (at(rr, cc - 1) == '-' || at(rr, cc - 1) == '+') bits |= 1;
    if (at(rr, cc + 1) == '-' || at(rr, cc + 1) == '+') bits |= 2;
    if (at(rr - 1, cc) == '|' || at(rr - 1, cc) == '+') bits |= 4;
    if (at(rr + 1, cc) == '|' || at(rr + 1, cc) == '+') bits |= 8;
    return char(0x80 | bits);
}

// Writes bytes into the paragraph, the link texts as link runs.
inline void WriteWithLinks(ScrObjText& p, const std::string& bytes, const std::vector<CorpusLink>& links) {
    StringsUser& c = p.Text();
    auto put = [&](const std::string& s) {
        c.Seek(c.Length());
        if (!s.empty()) c.Write(s.data(), uint32_t(s.size()));
    };
    size_t from = 0;
    for (;;) {
        size_t best = std::string::npos;
        const CorpusLink* link = nullptr;
        for (const CorpusLink& l : links) {
            const size_t at = bytes.find(l.text, from);
            if (at != std::string::npos && at < best) best = at, link = &l;
        }
        if (!link) break;
        put(bytes.substr(from, best - from));
        put(std::string(1, '\0'));
        auto& markers = p.Markers();
        markers.InsertAt(markers.Count(), 1);
        markers[markers.Count() - 1] = DocMarker{uint16_t(kRunMarker | kMarkLink), link->target};
        put(link->text + std::string(1, '\1'));
        from = best + link->text.size();
    }
    put(bytes.substr(from));
}

inline std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Runs of blanks become one.
inline std::string Squeeze(const std::string& s) {
    std::string out;
    for (char ch : s)
        if (ch != ' ' || out.empty() || out.back() != ' ') out += ch;
    return out;
}

// Appends the document's paragraphs to field; answers their count.
inline int AppendCorpusText(SDocTextField& field, const std::string& text, const std::vector<CorpusLink>& links) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    int made = 0;
    uint16_t style = 0;
    std::string open;
    bool any = false;
    auto close = [&] {
        if (!any) return;
        auto* p = new ScrObjText(&field, int32_t(field.Count()));
        field.InsertObject(static_cast<DocObjText*>(p), -1);
        p->SetStyle(style);
        // A blank ends the paragraph so that its last word stays apart
        // from the next paragraph's first in the running text.
        WriteWithLinks(*p, open + (style & kUnformattedParagraph ? "\n" : " "), links);
        made++;
        open.clear();
        any = false;
    };
    auto start = [&](uint16_t s, const std::string& bytes) {
        close();
        style = s;
        open = bytes;
        any = true;
    };
    size_t i = 0;
    // The opening block: the document's title.
    for (; i < lines.size() && !Trim(lines[i]).empty(); i++) {
        if (!any) start(kTitleParagraph | kAlignCentreText, Trim(lines[i]));
        else open += " " + Trim(lines[i]);
    }
    close();
    for (; i < lines.size(); i++) {
        const std::string& l = lines[i];
        const std::string t = Trim(l);
        if (t.empty()) {
            close();
            continue;
        }
        if (l[0] == '+' || l[0] == '|') {
            std::vector<std::string> rows;
            for (; i < lines.size() && !lines[i].empty() && (lines[i][0] == '+' || lines[i][0] == '|'); i++)
                rows.push_back(lines[i]);
            i--;
            std::string table;
            for (size_t r = 0; r < rows.size(); r++) {
                if (r) table += '\n';
                for (size_t c = 0; c < rows[r].size(); c++) table += BoxByte(rows, r, c);
            }
            start(kUnformattedParagraph, table);
            close();
            continue;
        }
        const size_t indent = l.find_first_not_of(' ');
        if (indent >= 8) {
            start(kTitleParagraph | kAlignCentreText, Squeeze(t));
            close();
        } else if (indent > 0) {
            start(kAlignJustified, "   " + Squeeze(t));
        } else if (any) {
            open += " " + Squeeze(t);
        } else {
            start(kAlignLeftText, Squeeze(t));
        }
    }
    close();
    return made;
}

}  // namespace corpus_document
