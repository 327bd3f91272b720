// WriteCorpusFolder: the generated acts written as a corpus folder of texts, links and queries for the linking
// and search tests.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/DemoDatabase.h"
#include "linkcorpus/LinkCorpus.h"

namespace demo {

namespace {

// Words of the acts' sentences with every form they take, for the FTS5 side
// of the queries: the same documents as the word with its forms on ours.
struct Paradigm {
    const char* word;
    // Separated by exactly one space, since a double space would yield an empty quoted term. The
    // word itself is listed too, because AnyForm emits only what stands here.
    const char* forms;
};
constexpr Paradigm kParadigms[] = {
    {"договор", "договор договора договору договором договоре договоры договоров договорам договорами договорах"},
    {"требование",
     "требование требования требованию требованием требовании требований требованиям требованиями требованиях"},
    {"порядок", "порядок порядка порядку порядком порядке порядки порядков порядкам порядками порядках"},
    {"организация",
     "организация организации организацию организацией организаций организациям организациями организациях"},
    {"контроль", "контроль контроля контролю контролем контроле"},
    {"субсидия", "субсидия субсидии субсидию субсидией субсидий субсидиям субсидиями субсидиях"},
    {"услуга", "услуга услуги услуге услугу услугой услуг услугам услугами услугах"},
    {"ответственность", "ответственность ответственности ответственностью"},
    {"предоставление", "предоставление предоставления предоставлению предоставлением предоставлении "
                       "предоставлений предоставлениям предоставлениями предоставлениях"},
    {"нарушение",
     "нарушение нарушения нарушению нарушением нарушении нарушений нарушениям нарушениями нарушениях"},
    {"качество", "качество качества качеству качеством качестве"},
};

// FTS5's form of a word with all its forms: ("f1" OR "f2" ...).
std::string AnyForm(const std::string& word) {
    // The match is on the exact dictionary form, so an inflected word such as "договора" finds no
    // entry and falls through to the last line.
    for (const Paradigm& p : kParadigms) {
        if (word != p.word) continue;
        std::string out = "(";
        const std::string forms = p.forms;
        for (size_t at = 0; at < forms.size();) {
            size_t end = forms.find(' ', at);
            if (end == std::string::npos) end = forms.size();
            // The opening bracket alone makes the size 1, so the first form gets no OR before it.
            if (out.size() > 1) out += " OR ";
            out += "\"" + forms.substr(at, end - at) + "\"";
            at = end + 1;
        }
        return out + ")";
    }
    // A word without an entry is searched as the single quoted term.
    return "\"" + word + "\"";
}

// One search in two notations. The texts are strings because AnyForm builds some of them at run
// time; kind and relation are only written out here, and nothing in this function set acts on
// them.
struct Query {
    const char* kind;
    std::string ours, fts, relation;
};

// A query may use inflected words, but AnyForm needs the dictionary form: "субсидий" is paired
// with AnyForm("субсидия"). In the near rows the FTS5 distance is one less than ours, \3 against
// 2, as FTS5 counts the words in between.
std::vector<Query> Queries() {
    return {
        {"word", "договор", AnyForm("договор"), "same"},
        {"word", "требование", AnyForm("требование"), "same"},
        {"word", "организация", AnyForm("организация"), "same"},
        {"word", "контроль", AnyForm("контроль"), "same"},
        {"word", "договор субсидия", AnyForm("договор") + " AND " + AnyForm("субсидия"), "same"},
        {"word", "услуга | ответственность", "(" + AnyForm("услуга") + " OR " + AnyForm("ответственность") + ")",
         "same"},
        {"form", "договора.", "\"договора\"", "same"},
        {"form", "требований. органы.", "\"требований\" AND \"органы\"", "same"},
        {"form", "обязаны.", "\"обязаны\"", "same"},
        {"phrase", "\"судебном порядке\"", "\"судебном порядке\"", "approx"},
        {"phrase", "\"письменной форме\"", "\"письменной форме\"", "approx"},
        {"phrase", "\"федерального бюджета\"", "\"федерального бюджета\"", "approx"},
        {"near", "исполнения \\3 обязательств", "NEAR(\"исполнения\" \"обязательств\", 2)", "approx"},
        {"near", "органы \\4 власти", "NEAR(\"органы\" \"власти\", 3)", "approx"},
        {"mask", "договор*", "\"договор\"*", "same"},
        {"mask", "субсид*", "\"субсид\"*", "same"},
        {"mask", "организац*", "\"организац\"*", "same"},
        {"natural", "порядок предоставления субсидий",
         AnyForm("порядок") + " OR " + AnyForm("предоставление") + " OR " + AnyForm("субсидия"), "ranked"},
        {"natural", "ответственность за нарушение требований",
         AnyForm("ответственность") + " OR " + AnyForm("нарушение") + " OR " + AnyForm("требование"), "ranked"},
        {"natural", "контроль качества услуг",
         AnyForm("контроль") + " OR " + AnyForm("качество") + " OR " + AnyForm("услуга"), "ranked"},
    };
}

// Binary mode keeps the \r\n already in the bytes from being translated. If the file can't be
// opened, the write does nothing and the flush reports the failure; flushing here also brings out
// an error on buffered bytes.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out.flush());
}

}  // namespace

// Writes one text per act while collecting the index and link rows in memory, then writes the
// three tables last. Returns false at the first failure and leaves the files already written in
// place.
bool WriteCorpusFolder(const std::string& folder, uint32_t count, uint32_t seed) {
    namespace fs = std::filesystem;
    // With the error code the call doesn't throw, and a folder that already exists is no error.
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) return false;
    const std::vector<DemoAct> acts = GenerateActs(count, seed);
    std::string index = "number\tkind\tbody\tdate\tnumber_reg\ttitle\tbytes\tarea\r\n";
    std::string links = "source\tline\tcolumn\ttarget\tplace\ttext\r\n";
    for (size_t i = 0; i < acts.size(); ++i) {
        const DemoAct& act = acts[i];
        // Lines of the text, with where each reference stands.
        std::vector<std::string> lines;
        for (const std::string& paragraph : act.paragraphs) {
            // Converted before splitting, so that one byte is one character and a byte offset can
            // serve as a column.
            const std::string bytes = link_corpus::ToCp1251(paragraph);
            // The <= lets an empty paragraph still give one line, and "a\n" give "a" and an empty
            // line.
            for (size_t at = 0; at <= bytes.size();) {
                size_t end = bytes.find('\n', at);
                if (end == std::string::npos) end = bytes.size();
                lines.push_back(bytes.substr(at, end - at));
                at = end + 1;
            }
            // A blank line closes each paragraph; it counts in the line numbers of the links.
            lines.emplace_back();
        }
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        char name[32];
        // Numbers start at 1, so act 0 becomes 000001.txt and has 1 in the index and links.
        snprintf(name, sizeof name, "%06zu.txt", i + 1);
        if (!WriteFile(fs::path(folder) / name, text)) return false;
        char date[16];
        snprintf(date, sizeof date, "%02d.%02d.%04d", act.day, act.month, act.year);
        // Fields go in unescaped, so none may hold a tab or line break. The size is that of the
        // file as written, with its line ends.
        index += std::to_string(i + 1) + "\t" + act.kind + "\t" + act.body + "\t" + date + "\t" + act.number + "\t" +
                 act.title + "\t" + std::to_string(text.size()) + "\tdemo\r\n";
        for (const DemoAct::Reference& reference : act.references) {
            const std::string words = link_corpus::ToCp1251(reference.text);
            for (size_t l = 0; l < lines.size(); ++l) {
                const size_t column = lines[l].find(words);
                if (column == std::string::npos) continue;
                links += std::to_string(i + 1) + "\t" + std::to_string(l + 1) + "\t" + std::to_string(column + 1) +
                         "\t" + std::to_string(reference.act + 1) + "\t" + link_corpus::ToCp1251(reference.place) +
                         "\t" + words + "\r\n";
                // Only the first line holding the words is recorded.
                break;
            }
        }
    }
    std::string queries = "kind\tquery\tfts5\trelation\r\n";
    for (const Query& q : Queries()) queries += std::string(q.kind) + "\t" + q.ours + "\t" + q.fts + "\t" + q.relation + "\r\n";
    // The index and queries were gathered in UTF-8 and are converted here. The links were
    // converted piece by piece and must go out as they are.
    return WriteFile(fs::path(folder) / "index.tsv", link_corpus::ToCp1251(index)) &&
           WriteFile(fs::path(folder) / "queries.tsv", link_corpus::ToCp1251(queries)) &&
           WriteFile(fs::path(folder) / "links.tsv", links);
}

}  // namespace demo
