// Scoring automatic links against the corpus: ReadLinks reads links.tsv, CollectLinks gathers the links placed in
// an act with the heading each anchor finds, and AddScore compares the two.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/PositionAnchor.h"
#include "linkcorpus/LinkCorpus.h"

namespace link_corpus {

namespace {

constexpr char kArticleWord[] = "\xD1\xD2\xC0\xD2\xDC\xDF";  // СТАТЬЯ
// These prefixes are spelled as in the place column of links.tsv, so that a heading found and a
// place listed can be compared as plain strings.
constexpr char kArticlePlace[] = "\xF1\xF2.";                // ст.
constexpr char kItemPlace[] = "\xEF.";                       // п.

// Each byte is replaced by one byte, so length and offsets stay as they were. It only has to make
// a line's first word comparable with kArticleWord.
std::string Upper(std::string text) {
    for (char& c : text) {
        const uint8_t b = uint8_t(c);
        if ((b >= 'a' && b <= 'z') || b >= 0xE0) c = char(b - 0x20);
    }
    return text;
}

// The result keeps the marker bytes 0 and 1, so an offset in it is also a position for
// Text().Seek; Headings relies on that. The text's own read position is moved to its end.
std::string Bytes(DocObjText& paragraph) {
    MapStringsUser& text = paragraph.Text();
    std::string bytes(text.Length(), '\0');
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    return bytes;
}

// The pointers belong to doc and are good only while it lives. Objects that are not text
// paragraphs are passed over without taking an index, and a document without the text field gives
// an empty list.
std::vector<DocObjText*> Paragraphs(Doc& doc) {
    std::vector<DocObjText*> out;
    auto* field = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(kText));
    if (!field) return out;
    for (uint32_t i = 0; i < field->Count(); i++)
        if (auto* p = dynamic_cast<DocObjText*>(field->ObjectAt(i))) out.push_back(p);
    return out;
}

// The headings of an act: article headings ("Статья 5") and numbered items
// ("4.") at line starts, with the anchors a link to them would carry.
using Heading = std::pair<std::string, std::string>;  // anchor bytes, place

// A document that cannot be read gives no headings instead of an error, so links to it end up with
// the place "?" and scoring goes on.
std::vector<Heading> Headings(DataBase& database, uint32_t number) {
    std::vector<Heading> out;
    Doc doc(&database);
    try {
        doc.Read(number);
    } catch (const Error&) {
        return out;
    }
    for (DocObjText* p : Paragraphs(doc)) {
        const std::string bytes = Bytes(*p);
        // A paragraph can hold several lines joined by "\n", and a heading may begin any of them,
        // so lines are tested one by one.
        for (size_t line = 0; line < bytes.size();) {
            size_t end = bytes.find('\n', line);
            if (end == std::string::npos) end = bytes.size();
            size_t at = line;
            while (at < end && (bytes[at] == ' ' || bytes[at] == '\t')) at++;
            const std::string rest = Upper(bytes.substr(at, end - at));
            std::string place;
            // The anchor is taken from the first character after the indentation.
            size_t anchorAt = at;
            if (rest.compare(0, strlen(kArticleWord), kArticleWord) == 0) {
                const char* digits = rest.c_str() + strlen(kArticleWord);
                while (*digits == ' ') digits++;
                // strtol gives 0 when no digits follow the word, so a line that merely starts with
                // it is not a heading. "Статья 5" gives "ст.5".
                const long n = strtol(digits, nullptr, 10);
                if (n > 0) place = kArticlePlace + std::to_string(n);
            } else if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
                char* after = nullptr;
                const long n = strtol(rest.c_str(), &after, 10);
                // The number must be followed at once by "." or ")": "4. Text" and "4) Text" give
                // "п.4", while a line starting "2015 " gives nothing.
                if (n > 0 && (*after == '.' || *after == ')')) place = kItemPlace + std::to_string(n);
            }
            if (!place.empty()) {
                PositionAnchor anchor;
                // Take works from the text's current position, so the seek has to come right
                // before it.
                p->Text().Seek(uint32_t(anchorAt));
                try {
                    anchor.Take(number, p->Text(), database.GetLanguageInfo());
                    // The hashes are kept as raw bytes, in the form SameAnchor compares.
                    out.push_back(Heading{std::string(reinterpret_cast<const char*>(anchor.anchor.hashes), sizeof anchor.anchor.hashes), place});
                } catch (const Error&) {
                    // A heading whose anchor cannot be taken is not scored; the rest of the document is.
                }
            }
            line = end + 1;
        }
    }
    return out;
}

// The size test comes first so that memcmp never reads beyond the shorter of the two.
bool SameAnchor(const std::string& a, const WordAnchor& b) {
    return a.size() == sizeof b.hashes && memcmp(a.data(), b.hashes, a.size()) == 0;
}

}  // namespace

std::vector<ExpectedLink> ReadLinks(const std::string& folder) {
    const std::string path = folder + "/links.tsv";
    std::ifstream in(path, std::ios::binary);
    if (!in) ThrowError(kErrOpen, 0, path.c_str());
    std::vector<ExpectedLink> links;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        // An empty place in the middle of a row is kept as an empty cell, but getline gives none
        // after a final tab. A row whose last cell, the text, is empty thus has five cells and is
        // skipped.
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        if (cells.size() < 6) continue;
        ExpectedLink link;
        link.source = uint32_t(strtoul(cells[0].c_str(), nullptr, 10));
        link.line = uint32_t(strtoul(cells[1].c_str(), nullptr, 10));
        link.column = uint32_t(strtoul(cells[2].c_str(), nullptr, 10));
        link.target = uint32_t(strtoul(cells[3].c_str(), nullptr, 10));
        link.place = cells[4];
        link.text = cells[5];
        links.push_back(std::move(link));
    }
    return links;
}

// Walks the raw text of each paragraph: byte 0 opens a marked span and takes the next entry of
// Markers(), byte 1 closes it, and other bytes are counted in plain. For the bytes a b 0 c d 1
// with a link marker, the result is start 2, end 4 and text "cd".
std::vector<FoundLink> CollectLinks(DataBase& database, LoadedCorpus& corpus, uint32_t source, Doc& act) {
    auto& headings = corpus.headings;
    std::vector<FoundLink> out;
    const std::vector<DocObjText*> paragraphs = Paragraphs(act);
    for (uint32_t i = 0; i < paragraphs.size(); i++) {
        DocObjText& p = *paragraphs[i];
        const std::string bytes = Bytes(p);
        uint32_t plain = 0, marker = 0;
        FoundLink link;
        bool open = false;
        for (char c : bytes) {
            if (c == '\0') {
                // Every 0 byte uses up one marker, whatever its kind; skipping one for the kinds
                // not wanted here would pair all later links with the wrong entries.
                const DocMarker& m = p.Markers()[marker++];
                // Only the low byte of the field tells the kind.
                const uint8_t kind = uint8_t(m.kind & 0xFF);
                open = kind == kMarkLink || kind == kMarkContext;
                if (!open) continue;
                link = FoundLink{};
                link.source = source;
                link.paragraph = i;
                link.start = plain;
                link.toPlace = kind == kMarkContext;
                // For a link to a place, the marker's value is an index into the paragraph's
                // context marks, and the mark holds both target document and anchor.
                if (link.toPlace && m.value < p.ContextMarks().Count()) {
                    const ContextMark& mark = p.ContextMarks()[m.value];
                    link.target = mark.document;
                    // Finding headings means reading the target document, so the result is kept in
                    // corpus and shared by every source file scored with it. An empty result is
                    // kept too.
                    auto cached = headings.find(mark.document);
                    if (cached == headings.end())
                        cached = headings.emplace(mark.document, Headings(database, mark.document)).first;
                    link.place = "?";
                    // The search does not stop at the first match: if several headings have the
                    // same anchor, the last one gives the place. With no match the place stays
                    // "?".
                    for (const Heading& h : cached->second)
                        if (SameAnchor(h.first, mark.anchor)) link.place = h.second;
                } else {
                    // For a link to a whole document, the value is the document's number itself.
                    link.target = m.value;
                }
            } else if (c == '\1') {
                if (open) {
                    link.end = plain;
                    out.push_back(link);
                }
                open = false;
            } else {
                if (open) link.text += c;
                // Marker bytes are not counted, so start and end refer to the text as LoadFolder
                // wrote it and can be compared with places from links.tsv.
                plain++;
            }
        }
    }
    return out;
}

// Makes two passes over the same pairs: the first asks of each link found whether it is right, the
// second of each listed link whether it was found. The counts add up in score over successive
// calls, one for each source file.
void AddScore(const LoadedCorpus& corpus, const std::vector<ExpectedLink>& expected, uint32_t source,
              const std::vector<FoundLink>& found, Score& score) {
    // links.tsv names files, while found links name documents. A file that was not loaded gives 0.
    auto document = [&](uint32_t file) {
        auto it = corpus.documents.find(file);
        return it == corpus.documents.end() ? 0u : it->second;
    };
    auto lines = corpus.lines.find(source);
    struct Span {
        const ExpectedLink* link;
        uint32_t paragraph, start, end;
    };
    std::vector<Span> spans;
    for (const ExpectedLink& e : expected) {
        // Listed links of other files, and those whose line the loaded file does not have, are
        // left out of every count.
        if (e.source != source || lines == corpus.lines.end() || e.line == 0 || e.line > lines->second.size()) continue;
        const LinePlace& at = lines->second[e.line - 1];
        // Columns count from 1, and 0 is taken as the line's start. If the line's place is {3,
        // 40}, column 5 with a text of 10 bytes gives the span 44 to 54 in paragraph 3.
        const uint32_t start = at.offset + (e.column ? e.column - 1 : 0);
        spans.push_back(Span{&e, at.paragraph, start, start + uint32_t(e.text.size())});
    }
    // Headings knows only articles and items, so a listed place is cut to its outer part:
    // "ст.5/ч.2" is compared as "ст.5". A place without "/" stays whole.
    auto enclosing = [](const std::string& place) { return place.substr(0, place.find('/')); };
    auto overlaps = [](const Span& s, const FoundLink& f) {
        // Ends are exclusive, so spans that merely touch, such as 2 to 4 and 4 to 6, do not
        // overlap.
        return s.paragraph == f.paragraph && s.start < f.end && f.start < s.end;
    };
    for (const FoundLink& f : found) {
        score.placed++;
        bool rightTarget = false, rightPlace = false;
        std::string listed;
        // One link may overlap several listed ones, and a single match is enough for it to be
        // right. The listed text serves only the message below and names the last one overlapped.
        for (const Span& s : spans) {
            if (!overlaps(s, f)) continue;
            listed = std::to_string(s.link->target) + (s.link->place.empty() ? "" : " " + s.link->place);
            if (document(s.link->target) != f.target) continue;
            rightTarget = true;
            if (f.toPlace && enclosing(s.link->place) == f.place) rightPlace = true;
        }
        score.rightTarget += rightTarget;
        if (f.toPlace) {
            score.placeLinks++;
            score.rightPlace += rightPlace;
        }
        if (!rightTarget || (f.toPlace && !rightPlace)) {
            std::string target = std::to_string(f.target);
            // Turns the document number back into the file number used in links.tsv; a target
            // outside the corpus keeps its document number in the message.
            for (const auto& [file, doc] : corpus.documents)
                if (doc == f.target) target = "file " + std::to_string(file);
            score.wrong.push_back("file " + std::to_string(source) + " paragraph " + std::to_string(f.paragraph) +
                                  " \"" + f.text + "\" -> " + target + (f.toPlace ? " " + f.place : "") +
                                  "; listed: " + (listed.empty() ? "nothing" : "file " + listed));
        }
    }
    for (const Span& s : spans) {
        // A listed link counts once, however many found links cover it. One whose target file was
        // not loaded still counts as expected.
        score.expected++;
        const bool withPlace = !s.link->place.empty();
        score.expectedPlaces += withPlace;
        bool target = false, place = false;
        for (const FoundLink& f : found) {
            if (!overlaps(s, f) || document(s.link->target) != f.target) continue;
            target = true;
            // The place counts only together with the right target, since the test above has
            // already passed over links to other documents.
            if (withPlace && f.toPlace && enclosing(s.link->place) == f.place) place = true;
        }
        score.foundTarget += target;
        score.foundPlaces += place;
    }
}

}  // namespace link_corpus
