// The generated acts: the same seed gives the same acts, another seed other
// ones, references name acts made before, every act has a designation of
// its own that the title index keeps whole, the attached form is a PDF
// that a PDF reader reads, and the corpus folder the benchmarks fall back
// on lists its references where they stand.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

TEST(DemoActs, AttachedFormIsAPdf) {
    if (!InPath("pdftotext")) GTEST_SKIP() << "no pdftotext";
    TestFolder folder;
    const auto file = folder.HostPath("form.pdf");
    std::ofstream(file, std::ios::binary) << demo::MakePdf({"Form (one)", "line two"});
    const auto out = folder.HostPath("form.txt");
    const std::string command = "pdftotext -raw '" + file.string() + "' '" + out.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().substr(0, 19), "Form (one)\nline two");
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
        EXPECT_TRUE(link.place.size() > 2) << link.place;
    }
    std::ifstream queries(out + "/queries.tsv", std::ios::binary);
    std::set<std::string> kinds;
    std::string line;
    std::getline(queries, line);
    while (std::getline(queries, line)) kinds.insert(line.substr(0, line.find('\t')));
    EXPECT_EQ(kinds, (std::set<std::string>{"word", "form", "phrase", "near", "mask", "natural"}));
}

}  // namespace
