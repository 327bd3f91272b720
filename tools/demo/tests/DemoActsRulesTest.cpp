// What a lawyer reading the demo's 2,000 acts checks, as tables of rules
// over all of them: an amendment changes places the amended act has, and
// the amended act shows it; a repeal comes from an act whose subject covers
// the repealed one; each kind of act reads in its own form; bodies act in
// their own fields and under names they had that year; no phrase from the
// list of slips; the information bar's keywords are in the base form the
// dictionary heads a word's forms with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/Error.h"
#include "demo/DemoDatabase.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "search/DictionaryFromFile.h"

namespace {

constexpr size_t kNone = demo::DemoAct::kNone;

const std::vector<demo::DemoAct>& Acts() {
    static const std::vector<demo::DemoAct> acts = demo::GenerateActs(2000, 1);
    return acts;
}

bool StartsWith(const std::string& text, const std::string& lead) { return text.rfind(lead, 0) == 0; }

std::string Text(const demo::DemoAct& act) {
    std::string text;
    for (const std::string& p : act.paragraphs) text += p + "\n";
    return text;
}

// The paragraphs of article n of a law or code (its parts and notes), or
// of a by-law's text when n is 0; none when the act has no such article.
std::vector<std::string> ArticleOf(const demo::DemoAct& act, int n) {
    std::vector<std::string> out;
    bool in = n == 0;
    for (size_t i = 1; i < act.paragraphs.size(); ++i) {
        const std::string& p = act.paragraphs[i];
        const bool heading = StartsWith(p, "Статья ") || StartsWith(p, "Глава ") || StartsWith(p, "Раздел ") ||
                             StartsWith(p, "Часть ");
        if (heading && n) {
            in = StartsWith(p, "Статья " + std::to_string(n) + ".") || p == "Статья " + std::to_string(n);
            continue;
        }
        if (in) out.push_back(p);
    }
    return out;
}

// Whether part k stands in the paragraphs: "k. ..." or, for 1, a part
// without a number.
bool HasPart(const std::vector<std::string>& paragraphs, int k) {
    for (const std::string& p : paragraphs)
        if (StartsWith(p, std::to_string(k) + ". ")) return true;
    return k == 1 && !paragraphs.empty() && !StartsWith(paragraphs[0], "1. ");
}

// The places an amending act names: article (0 for a by-law's point) and
// part; a part the act adds is named past the last one it had before.
struct Place {
    int article, part;
    bool added;
};

std::vector<Place> PlacesOf(const demo::DemoAct& act) {
    struct Form {
        std::regex pattern;
        int article, part;  // submatch numbers; 0: none
        bool added;
    };
    static const std::vector<Form> forms = {
        {std::regex("статью (\\d+) .*дополнив ее (?:частью|пунктом) (\\d+) следующего"), 1, 2, true},
        {std::regex("^1\\) статью (\\d+) дополнить (?:частью|пунктом) (\\d+) следующего"), 1, 2, true},
        {std::regex("^2\\) (?:часть|пункт) (\\d+) статьи (\\d+) изложить"), 2, 1, false},
        {std::regex("^2\\) статью (\\d+) изложить"), 1, 0, false},
        {std::regex("^1\\. Внести в пункт (\\d+) .*изложив его"), 0, 1, false},
        {std::regex("^а\\) пункт (\\d+) изложить"), 0, 1, false},
        {std::regex("^б\\) дополнить пунктом (\\d+) следующего"), 0, 1, true},
        {std::regex("дополнив его пунктом (\\d+) следующего"), 0, 1, true},
    };
    std::vector<Place> places;
    for (const std::string& p : act.paragraphs)
        for (const Form& form : forms) {
            std::smatch m;
            if (!std::regex_search(p, m, form.pattern)) continue;
            places.push_back({form.article ? std::stoi(m[form.article]) : 0, form.part ? std::stoi(m[form.part]) : 1,
                              form.added});
        }
    return places;
}

// Every amending act names the places it changes; each is in the amended
// act, and the amended act holds a note naming the amending act.
TEST(DemoActsRules, AmendmentsChangePlacesTheAmendedActHasAndShowThere) {
    const auto& acts = Acts();
    int amendments = 0, places = 0;
    for (const demo::DemoAct& act : acts) {
        if (act.amends == kNone) continue;
        SCOPED_TRACE(act.name);
        ++amendments;
        const demo::DemoAct& old = acts[act.amends];
        const std::vector<Place> named = PlacesOf(act);
        EXPECT_FALSE(named.empty()) << Text(act);
        const bool byLaw = old.kind != "закон" && old.kind != "кодекс";
        for (const Place& place : named) {
            ++places;
            EXPECT_EQ(place.article == 0, byLaw) << Text(act);
            const std::vector<std::string> article = ArticleOf(old, place.article);
            ASSERT_FALSE(article.empty()) << "no article " << place.article << " in " << old.name;
            EXPECT_TRUE(HasPart(article, place.part)) << place.article << ":" << place.part << " in " << Text(old);
        }
        char date[16];
        snprintf(date, sizeof date, "%02d.%02d.%04d", act.day, act.month, act.year);
        const std::string note = std::string(" от ") + date + " N " + act.number + ")";
        bool noted = false;
        for (const std::string& p : old.paragraphs) noted = noted || (StartsWith(p, "(") && p.find(note) != std::string::npos);
        EXPECT_TRUE(noted) << note << " in " << Text(old);
    }
    EXPECT_GT(amendments, 100);
    EXPECT_GT(places, amendments);
}

// The base law of each keyword set: its first law.
std::map<std::string, size_t> BaseLaws(const std::vector<demo::DemoAct>& acts) {
    std::map<std::string, size_t> base;
    for (size_t i = 0; i < acts.size(); ++i)
        if (acts[i].kind == "закон") base.emplace(acts[i].keywords, i);
    return base;
}

std::string WithoutDigits(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }), text.end());
    return text;
}

// A repeal comes from an act of the repealed one's subject that covers it:
// a law no narrower than a suspension, a ratification or a year's rules,
// never of a base law or a code; a by-law of the same body following it
// for a later year.
TEST(DemoActsRules, RepealsComeFromActsCoveringTheRepealed) {
    const auto& acts = Acts();
    const std::map<std::string, size_t> base = BaseLaws(acts);
    int repeals = 0;
    for (size_t i = 0; i < acts.size(); ++i) {
        const demo::DemoAct& act = acts[i];
        if (act.repeals == kNone) continue;
        ++repeals;
        const demo::DemoAct& old = acts[act.repeals];
        SCOPED_TRACE(act.name + " repeals " + old.name);
        EXPECT_EQ(act.keywords, old.keywords);
        EXPECT_EQ(act.kind, old.kind);
        EXPECT_NE(old.kind, "кодекс");
        if (act.kind == "закон") {
            for (const char* narrow : {"О ратификации", "О приостановлении", "О внесении"})
                EXPECT_FALSE(StartsWith(act.title, narrow));
            EXPECT_EQ(act.title.find(" году"), std::string::npos);
            EXPECT_NE(base.at(old.keywords), act.repeals) << "a base law";
        } else {
            EXPECT_EQ(act.body, old.body);
            EXPECT_EQ(WithoutDigits(act.title), WithoutDigits(old.title));
        }
    }
    EXPECT_GT(repeals, 20);
}

// Each kind reads in its own form: what its text must say, and the kind
// and subject of the act it names first.
TEST(DemoActsRules, EachKindReadsInItsOwnForm) {
    struct Form {
        const char* kind;
        const char* titled;  // title's start, "" any
        const char* says;
        const char* cites;   // the kind of the act named first, "" none asked
    };
    const Form forms[] = {
        {"закон", "О ратификации", "Ратифицировать ", ""},
        {"закон", "О приостановлении", "Приостановить до 1 января ", ""},
        {"решение", "", "Верховный Суд Российской Федерации решил:", "постановление"},
        {"определение", "", "Конституционный Суд Российской Федерации определил:", "закон"},
        {"письмо", "", "рассмотрело обращение по вопросу", ""},
    };
    std::map<std::string, int> seen;
    for (const demo::DemoAct& act : Acts())
        for (const Form& form : forms) {
            if (act.kind != form.kind || !StartsWith(act.title, form.titled) || act.amends != kNone) continue;
            SCOPED_TRACE(act.name);
            ++seen[std::string(form.kind) + form.titled];
            EXPECT_NE(Text(act).find(form.says), std::string::npos) << Text(act);
            if (*form.cites) {
                ASSERT_FALSE(act.references.empty());
                const demo::DemoAct& cited = Acts()[act.references[0].act];
                EXPECT_EQ(cited.kind, form.cites);
                EXPECT_EQ(cited.keywords, act.keywords) << cited.name;
            }
            if (StartsWith(act.title, "О ратификации") || StartsWith(act.title, "О приостановлении")) {
                EXPECT_EQ(act.repeals, kNone);
            }
        }
    EXPECT_EQ(seen.size(), std::size(forms));
}

// The ministries act in their own fields (the government, the president,
// the courts and the parliament in all); no body or institution appears
// before the year it was founded or took its name.
TEST(DemoActsRules, BodiesActInTheirFieldsAndTheirYears) {
    const std::map<std::string, std::set<std::string>> fields = {
        {"Министерство энергетики Российской Федерации", {"энергосбережение, энергетический ресурс"}},
        {"Министерство здравоохранения Российской Федерации", {"здравоохранение, охрана здоровья"}},
        {"Министерство сельского хозяйства Российской Федерации",
         {"агропромышленный комплекс, сельскохозяйственный товаропроизводитель"}},
        {"Министерство промышленности и торговли Российской Федерации",
         {"потребитель, защита прав потребителей", "закупка, государственный контракт"}},
        {"Министерство экономического развития Российской Федерации",
         {"недвижимость, кадастровый учет", "закупка, государственный контракт", "туризм, туроператор",
          "лицензирование, лицензионный контроль"}},
    };
    struct Founded {
        const char* name;
        int year;
    };
    const Founded founded[] = {
        {"Апелляционную коллегию Верховного Суда", 2011},
        {"Кодекса административного судопроизводства", 2015},
        {"Гражданского процессуального кодекса Российской Федерации", 2003},
        {"Министерство энергетики Российской Федерации", 2008},
        {"Минэнерго России", 2008},
        {"Министерство промышленности и торговли Российской Федерации", 2008},
        {"Минпромторга России", 2008},
        {"Министерство здравоохранения Российской Федерации", 2012},
        {"Минздрава России", 2012},
        {"Министерство экономического развития Российской Федерации", 2008},
        {"Минэкономразвития России", 2008},
    };
    std::set<std::string> bodies;
    for (const demo::DemoAct& act : Acts()) {
        SCOPED_TRACE(act.name);
        bodies.insert(act.body);
        const auto field = fields.find(act.body);
        if (field != fields.end()) {
            EXPECT_EQ(field->second.count(act.keywords), 1u) << act.keywords;
        }
        const std::string text = act.body + "\n" + Text(act);
        for (const Founded& f : founded)
            if (text.find(f.name) != std::string::npos) {
                EXPECT_GE(act.year, f.year) << f.name;
            }
    }
    for (const auto& [body, keywords] : fields) EXPECT_EQ(bodies.count(body), 1u) << body;
}

// Phrases no lawyer writes, once seen in the demo.
TEST(DemoActsRules, NoPhraseOfTheListOfSlips) {
    const char* const slips[] = {
        "Прекращение сельского хозяйства", "Прекращение охраны", "Прекращение связи", "Прекращение лицензирования",
        "Основания возникновения сельского", "Изменение условий охраны", "Договор о предоставлении лицензионных",
        "о предоставлении лицензионных требований", "о предоставлении массовой информации",
        "о предоставлении противопожарных", "о предоставлении спортивных", "качеству лицензионных требований",
    };
    for (const demo::DemoAct& act : Acts()) {
        const std::string text = act.title + "\n" + Text(act) + act.keywords;
        for (const char* slip : slips) EXPECT_EQ(text.find(slip), std::string::npos) << slip << " in " << act.name;
    }
}

std::string Upper1251(std::string text) {
    for (char& c : text) {
        const uint8_t b = uint8_t(c);
        if (b >= 0xE0) c = char(b - 0x20);
        if (b == 0xB8) c = char(0xA8);
    }
    return text;
}

// Each keyword term begins with a word in its base form: the head of a
// group of the dictionary the build makes ("связь, оператор связи", not
// "массовой информации").
TEST(DemoActsRules, KeywordsAreInTheNominative) {
    const std::string path = platform::ProgramFolder() + "tavrix.spl";
    if (!std::filesystem::exists(path)) {
        if (std::getenv("CI")) FAIL() << "no dictionary " << path;
        GTEST_SKIP() << "no dictionary " << path;
    }
    DictionaryFromFile dictionary;
    dictionary.Open(platform::ToSystemPath(path).c_str());
    std::set<std::string> keywords;
    for (const demo::DemoAct& act : Acts())
        if (!act.keywords.empty()) keywords.insert(act.keywords);
    ASSERT_GE(keywords.size(), 20u);
    for (const std::string& list : keywords)
        for (size_t at = 0; at < list.size();) {
            size_t end = list.find(", ", at);
            if (end == std::string::npos) end = list.size();
            const std::string term = list.substr(at, end - at);
            const std::string word = Upper1251(link_corpus::ToCp1251(term.substr(0, term.find(' '))));
            const std::vector<std::string> heads = dictionary.HeadWords(word.c_str());
            EXPECT_TRUE(std::find(heads.begin(), heads.end(), word) != heads.end()) << term << " (" << list << ")";
            at = end + 2;
        }
}

}  // namespace
