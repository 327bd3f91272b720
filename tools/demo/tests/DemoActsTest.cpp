// The generated acts: the same seed gives the same acts, another seed other
// ones, every act has a designation of its own that the title index keeps
// whole; references, amendments, repeals and statuses agree with the dates,
// no act says a thing twice, titles repeat only where amending acts name
// the act they amend, codes' chapters are on their subjects; the attached
// form is a PDF that a PDF reader reads, and the corpus folder the
// benchmarks fall back on lists its references where they stand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "demo/DemoDatabase.h"
#include "linkcorpus/LinkCorpus.h"
#include "testsupport/TestFolder.h"
#include "testsupport/XvfbChild.h"

namespace {

TEST(DemoActs, SeedDecidesTheActs) {
    const auto a = demo::GenerateActs(200, 7), b = demo::GenerateActs(200, 7), c = demo::GenerateActs(200, 8);
    ASSERT_EQ(a.size(), 200u);
    bool same = true, differs = false;
    for (size_t i = 0; i < a.size(); ++i) {
        same = same && a[i].title == b[i].title && a[i].paragraphs == b[i].paragraphs && a[i].number == b[i].number;
        differs = differs || a[i].paragraphs != c[i].paragraphs;
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(differs);
}

// The database the build makes: 2,000 acts of distinct designations.
TEST(DemoActs, DesignationsAreDistinct) {
    const auto acts = demo::GenerateActs(2000, 1);
    std::set<std::string> names, kinds;
    for (const demo::DemoAct& act : acts) {
        EXPECT_TRUE(names.insert(act.name).second) << act.name;
        EXPECT_LE(link_corpus::ToCp1251(act.name).size(), 255u) << act.name;
        EXPECT_NE(act.name.find(act.number), std::string::npos) << act.name;
        kinds.insert(act.kind);
    }
    EXPECT_GE(kinds.size(), 8u);
    EXPECT_EQ(acts[0].name.rfind("Гражданский кодекс Российской Федерации от ", 0), 0u) << acts[0].name;
}

// What a reader of the law checks first, over the database the build makes:
// an act refers, amends and repeals only acts adopted before it and in
// force on its day, and its status follows the days of the acts that start
// and end it.
TEST(DemoActs, ReferencesAmendmentsAndStatusesFollowTheDates) {
    const auto acts = demo::GenerateActs(2000, 1);
    constexpr size_t kNone = demo::DemoAct::kNone;
    std::map<std::string, int> statuses;
    for (size_t i = 0; i < acts.size(); ++i) {
        const demo::DemoAct& act = acts[i];
        SCOPED_TRACE(act.name);
        if (i) {
            ASSERT_GE(act.Date(), acts[i - 1].Date());
        }
        ASSERT_GT(act.inForce, act.Date());
        std::string text;
        for (const std::string& p : act.paragraphs) text += p + "\n";
        for (const demo::DemoAct::Reference& r : act.references) {
            ASSERT_LT(r.act, i);
            EXPECT_LT(acts[r.act].Date(), act.Date()) << acts[r.act].name;
            EXPECT_NE(text.find(r.text), std::string::npos) << r.text;
        }
        if (act.amends != kNone) {
            const demo::DemoAct& old = acts[act.amends];
            EXPECT_LT(old.inForce, act.Date()) << old.name;
            if (old.repealedBy != kNone) {
                EXPECT_GT(acts[old.repealedBy].inForce, act.Date()) << old.name;
            }
            const std::string named = old.kind == "кодекс" ? old.title.substr(0, old.title.find(' ') - 4)
                                      : old.kind == "закон" ? "«" + old.title + "»"
                                                            : old.name.substr(old.name.find(" от "), 16);
            EXPECT_NE(act.title.find(named), std::string::npos) << named;
        }
        if (act.repeals != kNone) {
            const demo::DemoAct& old = acts[act.repeals];
            EXPECT_EQ(old.repealedBy, i);
            EXPECT_LT(old.inForce, act.Date()) << old.name;
            EXPECT_NE(text.find("Признать утратившим силу"), std::string::npos);
        }
        const bool ended = act.repealedBy != kNone && acts[act.repealedBy].inForce <= demo::kStatusDate;
        if (ended) {
            EXPECT_EQ(acts[act.repealedBy].repeals, i);
        }
        EXPECT_EQ(act.status, act.inForce > demo::kStatusDate ? "не вступил в силу"
                              : ended                         ? "утратил силу"
                                                              : "действует");
        if (act.kind == "кодекс") {
            EXPECT_EQ(act.repealedBy, kNone);
        }
        ++statuses[act.status];
    }
    EXPECT_EQ(statuses.size(), 3u);
    EXPECT_GT(statuses["утратил силу"], 20);
}

// The words "Статья 5. ", "Глава 2. ", "3. ", "2) " that number a paragraph.
std::string Unnumbered(const std::string& paragraph) {
    size_t at = 0;
    for (const char* lead : {"Статья ", "Глава "})
        if (paragraph.rfind(lead, 0) == 0) at = strlen(lead);
    const size_t digits = paragraph.find_first_not_of("0123456789", at);
    if (digits == at || digits == std::string::npos) return paragraph;
    if (paragraph.compare(digits, 2, ". ") == 0 || paragraph.compare(digits, 2, ") ") == 0)
        return paragraph.substr(digits + 2);
    return digits == paragraph.size() ? std::string() : paragraph;
}

// No act says a thing twice; no two acts that amend nothing share a title
// (whatever their kinds), and no title repeats on one day for one kind; a
// code's chapters are on its own subject.
TEST(DemoActs, TextsAndTitlesDoNotRepeat) {
    const auto acts = demo::GenerateActs(2000, 1);
    std::map<std::string, const demo::DemoAct*> titles;
    std::set<std::string> days;
    for (const demo::DemoAct& act : acts) {
        SCOPED_TRACE(act.name);
        std::set<std::string> said;
        for (const std::string& paragraph : act.paragraphs) {
            const std::string text = Unnumbered(paragraph);
            if (!text.empty()) {
                EXPECT_TRUE(said.insert(text).second) << paragraph;
            }
        }
        EXPECT_TRUE(days.insert(act.kind + "|" + act.title + "|" + std::to_string(act.Date())).second);
        if (act.amends != demo::DemoAct::kNone) continue;
        const auto [at, fresh] = titles.emplace(act.title, &act);
        EXPECT_TRUE(fresh) << "the title of " << at->second->name;
    }

    const std::vector<demo::CodeChapters> vocabulary = demo::CodeVocabulary();
    std::map<std::string, std::string> subjectOf;  // chapter -> code
    for (const demo::CodeChapters& code : vocabulary)
        for (const std::string& chapter : code.chapters)
            EXPECT_TRUE(subjectOf.emplace(chapter, code.code).second) << chapter;
    size_t codes = 0;
    for (const demo::DemoAct& act : acts) {
        if (act.kind != "кодекс") continue;
        ++codes;
        size_t chapters = 0;
        for (const std::string& paragraph : act.paragraphs) {
            if (paragraph.rfind("Глава ", 0) != 0) continue;
            ++chapters;
            EXPECT_EQ(subjectOf[Unnumbered(paragraph)], act.title) << paragraph;
        }
        EXPECT_GE(chapters, 8u) << act.title;
    }
    EXPECT_EQ(codes, vocabulary.size());
}

// The attached form shows Russian in any reader: its font is embedded with
// a Unicode map, and the text comes back as the words; the same lines make
// the same file.
TEST(DemoActs, AttachedFormIsAPdfWithItsRussianText) {
    for (const char* tool : {"pdftotext", "pdffonts"})
        if (!InPath(tool)) {
            if (std::getenv("CI")) FAIL() << "no " << tool;
            GTEST_SKIP() << "no " << tool;
        }
    TestFolder folder;
    const std::vector<std::string> lines{link_corpus::ToCp1251("Форма заявления"),
                                         link_corpus::ToCp1251("о предоставлении лицензии (копия)")};
    const std::string pdf = demo::MakePdf(lines);
    EXPECT_EQ(demo::MakePdf(lines), pdf);
    const auto file = folder.HostPath("form.pdf");
    std::ofstream(file, std::ios::binary) << pdf;
    auto run = [&](const std::string& command) {
        const auto out = folder.HostPath("out.txt");
        EXPECT_EQ(std::system((command + " > '" + out.string() + "' 2>&1").c_str()), 0) << command;
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string text = run("pdftotext -raw -enc UTF-8 '" + file.string() + "' -");
    EXPECT_EQ(text.substr(0, text.find("\n", text.find('\n') + 1)), "Форма заявления\nо предоставлении лицензии (копия)")
        << text;
    // Each font: embedded ("emb") and with its Unicode map ("uni").
    const std::string fonts = run("pdffonts '" + file.string() + "'");
    std::istringstream rows(fonts);
    std::string row;
    int listed = 0;
    for (int n = 0; std::getline(rows, row); ++n) {
        if (n < 2 || row.empty()) continue;
        ++listed;
        std::istringstream words(row);
        std::vector<std::string> columns;
        for (std::string w; words >> w;) columns.push_back(w);
        ASSERT_GE(columns.size(), 5u) << row;
        // name type [type] encoding emb sub uni object ID
        EXPECT_EQ(columns[columns.size() - 5], "yes") << row;  // emb
        EXPECT_EQ(columns[columns.size() - 3], "yes") << row;  // uni
    }
    EXPECT_GE(listed, 1) << fonts;
}

TEST(DemoActs, CorpusFolderListsItsReferences) {
    TestFolder folder;
    const std::string out = folder.HostPath("corpus").string();
    ASSERT_TRUE(demo::WriteCorpusFolder(out, 40, 1));
    const std::vector<link_corpus::ExpectedLink> links = link_corpus::ReadLinks(out);
    ASSERT_GT(links.size(), 10u);
    for (const link_corpus::ExpectedLink& link : links) {
        char name[32];
        snprintf(name, sizeof name, "/%06u.txt", link.source);
        std::ifstream in(out + name, std::ios::binary);
        std::string line;
        for (uint32_t l = 0; l < link.line; ++l) std::getline(in, line);
        ASSERT_GE(line.size(), link.column - 1 + link.text.size()) << name << ":" << link.line;
        EXPECT_EQ(line.substr(link.column - 1, link.text.size()), link.text);
        EXPECT_LT(link.target, link.source);
        EXPECT_TRUE(link.place.empty() || link.place.size() > 2) << link.place;  // empty: the whole act
    }
    std::ifstream queries(out + "/queries.tsv", std::ios::binary);
    std::set<std::string> kinds;
    std::string line;
    std::getline(queries, line);
    while (std::getline(queries, line)) kinds.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(kinds, (std::set<std::string>{"word", "form", "phrase", "near", "mask", "natural"}));
}

}  // namespace
