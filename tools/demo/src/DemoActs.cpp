// GenerateActs: the demo's Russian legal acts made from a seed, laws and by-laws with titles, dates, numbers and
// references to each other, and the start examples.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "DemoVocabulary.h"
#include "demo/DemoDatabase.h"
#include "linkcorpus/LinkCorpus.h"

namespace demo {

namespace {

template <class T, size_t N>
constexpr size_t Count(const T (&)[N]) {
    return N;
}

constexpr size_t kNone = DemoAct::kNone;
constexpr const char* kRomans[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
constexpr const char* kPartNames[] = {"первая", "вторая", "третья", "четвертая"};
constexpr const char* kPartAccusative[] = {"первую", "вторую", "третью", "четвертую"};

using Slots = std::vector<std::pair<const char*, std::string>>;

// The pattern with its slots "{name}" filled; unknown slots stay.
std::string Fill(const char* pattern, const Slots& slots) {
    std::string out;
    out.reserve(256);
    for (const char* p = pattern; *p;) {
        const char* open = strchr(p, '{');
        if (!open) {
            out += p;
            break;
        }
        out.append(p, size_t(open - p));
        p = open;
        if (const char* end = strchr(open, '}')) {
            const size_t length = size_t(end - open - 1);
            auto slot = std::find_if(slots.begin(), slots.end(), [&](const auto& s) {
                return s.first[0] == open[1] && strlen(s.first) == length && !memcmp(s.first, open + 1, length);
            });
            if (slot != slots.end()) {
                out += slot->second;
                p = end + 1;
                continue;
            }
        }
        out += *p++;
    }
    return out;
}

bool Has(const char* pattern, const char* slot) { return strstr(pattern, slot) != nullptr; }

// Days since 1970-01-01 and back (the proleptic Gregorian calendar).
int DayNumber(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int DateOfDay(int z) {
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    return (yoe + era * 400 + (m <= 2)) * 10000 + m * 100 + d;
}

int DayOf(int date) { return DayNumber(date / 10000, date / 100 % 100, date % 100); }

std::string DateText(int date) {
    char text[16];
    snprintf(text, sizeof text, "%02d.%02d.%04d", date % 100, date / 100 % 100, date / 10000);
    return text;
}

std::string DateText(const DemoAct& act) { return DateText(act.Date()); }

struct Generated {
    DemoAct act;
    const Issuer* issuer = nullptr;  // null for laws and codes
    int articles = 0;                // articles or points it has
    int topic = 0;                   // kTopics index; for a code, its subject
    int slot = -1;                   // the pool it joins once in force, -1 none
};

// "от 12.03.2001 N 45-ФЗ"
std::string Tail(const DemoAct& act) { return " от " + DateText(act) + " N " + act.number; }

std::string CodeGenitive(const std::string& code) {
    // "Гражданский" -> "Гражданского": the ending is two letters of two bytes.
    return code.substr(0, code.size() - 4) + "ого кодекса Российской Федерации";
}

// How an act is cited, in the genitive, with its date and number.
std::string Citation(const Generated& g) {
    if (g.act.kind == "закон") return "Федерального закона" + Tail(g.act);
    if (g.act.kind == "кодекс") return CodeGenitive(kCodeSubjects[g.topic].code) + Tail(g.act);
    return std::string(g.issuer->genitive) + Tail(g.act);
}

// The same in the accusative ("Внести в ...", "Признать утратившим силу ...").
std::string Accusative(const Generated& g) {
    if (g.act.kind == "закон") return "Федеральный закон" + Tail(g.act);
    if (g.act.kind == "кодекс") return g.act.title + Tail(g.act);
    return std::string(g.issuer->accusative) + Tail(g.act);
}

// The designation as a legal database lists it.
std::string Designation(const DemoAct& act, const Issuer* issuer) {
    if (act.kind == "кодекс") return act.title + Tail(act);
    const std::string named = act.kind == "закон" ? "Федеральный закон" : issuer->named;
    return named + Tail(act) + " «" + act.title + "»";
}

// A table of figures by year, its first row the heading.
std::vector<std::vector<std::string>> Figures(const DemoAct& act, std::mt19937& rng) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"Показатель", std::to_string(act.year) + " год", std::to_string(act.year + 1) + " год",
                    std::to_string(act.year + 2) + " год"});
    for (const char* what : {"Объем финансирования, тыс. рублей", "Число организаций", "Число получателей"}) {
        std::vector<std::string> row{what};
        for (int y = 0; y < 3; ++y) row.push_back(std::to_string(100 + rng() % 9900));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The acts in the making: the random source, the acts made, the acts each
// kind of later act may cite, amend or repeal, and the texts an act already
// holds.
class Maker {
public:
    Maker(uint32_t count, uint32_t seed) : rng(seed), count(count) {
        made.reserve(count);
        pools.resize(kSlots);
        for (auto& pool : pools) pool.resize(std::max(Count(kTopics), Count(kCodeSubjects)));
        where.assign(count, kNone);
    }

    std::vector<DemoAct> Make();

private:
    static constexpr int kLawSlot = int(Count(kIssuers)), kCodeSlot = kLawSlot + 1, kSlots = kCodeSlot + 1;

    size_t Pick(size_t n) { return size_t(rng() % n); }

    // Acts that took effect before the day join the pools of their kind.
    void Admit(int day) {
        while (!waiting.empty() && waiting.top().first < day) {
            const size_t index = waiting.top().second;
            waiting.pop();
            const Generated& g = made[index];
            auto& pool = pools[size_t(g.slot)][size_t(g.topic)];
            where[index] = pool.size();
            pool.push_back(index);
        }
    }
    void Withdraw(size_t index) {
        auto& pool = pools[size_t(made[index].slot)][size_t(made[index].topic)];
        const size_t at = where[index];
        where[pool.back()] = at;
        pool[at] = pool.back();
        pool.pop_back();
        where[index] = kNone;
    }
    // An act in force of the slot: of the topic, or of any topic when -1.
    size_t InForce(int slot, int topic) {
        auto& byTopic = pools[size_t(slot)];
        if (topic < 0) {
            size_t total = 0;
            for (const auto& pool : byTopic) total += pool.size();
            if (!total) return kNone;
            size_t at = Pick(total);
            for (const auto& pool : byTopic) {
                if (at < pool.size()) return pool[at];
                at -= pool.size();
            }
        }
        const auto& pool = byTopic[size_t(topic)];
        return pool.empty() ? kNone : pool[Pick(pool.size())];
    }

    // A sentence new to the act: from the list with the slots, else one made
    // new by a year.
    std::string Fresh(const char* const* list, size_t n, const Slots& fixed, const char* const* who, size_t whoCount) {
        Slots slots = fixed;
        slots.emplace_back("P", "");
        slots.emplace_back("D", "");
        for (int attempt = 0; attempt < 40; ++attempt) {
            // A sentence said again with another number reads as a slip:
            // the patterns not yet used come first.
            const char* pattern = list[Pick(n)];
            if (attempt < 20 && patterns.count(pattern)) continue;
            slots[slots.size() - 2].second = who[Pick(whoCount)];
            slots.back().second = std::to_string(kDays[Pick(Count(kDays))]);
            std::string text = Fill(pattern, slots);
            if (texts.insert(text).second) {
                patterns.insert(pattern);
                return text;
            }
        }
        for (int year = 1991;; ++year) {
            std::string text = Fill("Положения настоящего документа применяются к отношениям в сфере {A}{O}, "
                                    "возникшим после 1 января {Y} года.",
                                    {fixed[0], {"O", ""}, {"A", ""}, {"Y", std::to_string(year)}});
            if (texts.insert(text).second) return text;
        }
    }
    std::string TopicSentence(const Topic& topic) {
        return Fresh(kSentences, Count(kSentences), {{"A", topic.area}, {"S", topic.subject}}, kParticipants,
                     Count(kParticipants));
    }
    std::string CodeSentence(const CodeSubject& subject, const Theme& theme, int articles) {
        return Fresh(kCodeSentences, Count(kCodeSentences),
                     {{"O", theme.genitive}, {"K", std::to_string(1 + Pick(size_t(articles)))}}, subject.participants,
                     Count(subject.participants));
    }
    // Heading patterns for n articles, none twice.
    std::vector<const char*> Headings(size_t n) {
        std::vector<const char*> all(std::begin(kArticleHeadings), std::end(kArticleHeadings));
        for (size_t i = 0; i < n && i < all.size(); ++i) std::swap(all[i], all[i + Pick(all.size() - i)]);
        all.resize(std::min(n, all.size()));
        return all;
    }

    void WriteCode(Generated& g, bool big);
    void WriteLaw(Generated& g);
    bool WriteAmendingLaw(Generated& g, size_t target);
    void WriteByLaw(Generated& g);
    void AddObjects(Generated& g, uint32_t i);
    std::string Title(Generated& g, const char* pattern, DemoAct::Reference* reference);
    // No act of the kind has the title on the act's day, and the title
    // index keeps the designation whole (a few bytes spare for a number
    // moved on).
    bool Unused(const Generated& g, const std::string& title) const {
        DemoAct named;
        named.kind = g.act.kind;
        named.title = title;
        named.number = g.act.number;
        named.year = g.act.year, named.month = g.act.month, named.day = g.act.day;
        return !dayTitles.count(g.act.kind + "|" + title + "|" + DateText(g.act)) &&
               link_corpus::ToCp1251(Designation(named, g.issuer)).size() <= 250;
    }
    void MakeLaw(Generated& g);
    void MakeByLaw(Generated& g);
    bool WriteAmendingByLaw(Generated& g, size_t target);
    std::vector<std::string> Citations(Generated& g);
    void Repeal(Generated& g, size_t target) {
        made[target].act.repealedBy = made.size();
        g.act.repeals = target;
        g.act.references.push_back({target, "", Accusative(made[target])});
        Withdraw(target);
    }

    std::mt19937 rng;
    uint32_t count;
    std::vector<Generated> made;
    std::vector<std::vector<std::vector<size_t>>> pools;  // slot -> topic -> acts in force
    std::vector<size_t> where;                            // act -> its place in its pool
    std::priority_queue<std::pair<int, size_t>, std::vector<std::pair<int, size_t>>, std::greater<>> waiting;
    std::unordered_set<std::string> texts;       // the paragraphs of the act in the making
    std::set<const char*> patterns;              // the sentences' patterns of the act or code article
    std::unordered_set<std::string> titles;      // kind and title of the acts whose titles are their own
    std::unordered_set<std::string> dayTitles;   // kind, title and date of every act
    std::unordered_set<std::string> names;       // the designations
    std::map<std::pair<int, int>, int> numbers;  // (slot, year) -> the last number given
    std::vector<bool> baseLaw = std::vector<bool>(Count(kTopics));
    bool tabled = false, drawn = false, attached = false;
};

// The codes' layout: parts, sections, chapters and articles, each article a
// heading and its points; the chapters are the subject's themes in turn.
void Maker::WriteCode(Generated& g, bool big) {
    DemoAct& act = g.act;
    const CodeSubject& subject = kCodeSubjects[g.topic];
    const int parts = big ? 4 : 2, sections = big ? 3 : 2, chapters = 2, articles = big ? 20 : 3;
    const int total = parts * sections * chapters * articles;
    int article = 1, chapter = 0, section = 0;
    for (int part = 0; part < parts; ++part) {
        act.paragraphs.push_back(std::string("Часть ") + kPartNames[part]);
        for (int s = 0; s < sections; ++s, ++section) {
            act.paragraphs.push_back(std::string("Раздел ") + kRomans[section] + ". " + subject.sections[section]);
            for (int c = 0; c < chapters; ++c, ++chapter) {
                const Theme& theme = subject.themes[chapter];
                act.paragraphs.push_back("Глава " + std::to_string(chapter + 1) + ". " + theme.name);
                for (const char* heading : Headings(size_t(articles))) {
                    act.paragraphs.push_back("Статья " + std::to_string(article) + ". " +
                                             Fill(heading, {{"X", theme.genitive}}));
                    patterns.clear();
                    if (!big) {
                        act.paragraphs.push_back(CodeSentence(subject, theme, total));
                        ++article;
                        continue;
                    }
                    const int points = 2 + int(Pick(4));
                    for (int p = 1; p <= points; ++p)
                        act.paragraphs.push_back(std::to_string(p) + ". " + CodeSentence(subject, theme, total));
                    if (article > 1 && Pick(6) == 0) {
                        const std::string text = "Положения статьи " + std::to_string(1 + Pick(size_t(article - 1))) +
                                                 " настоящего Кодекса применяются к отношениям в сфере " +
                                                 theme.genitive + ", если иное не установлено федеральным законом.";
                        if (texts.insert(text).second) act.paragraphs.push_back(text);
                    }
                    ++article;
                }
            }
        }
    }
    g.articles = article - 1;
}

// Up to three references to acts in force (laws, the government's
// resolutions, decrees): their paragraphs.
std::vector<std::string> Maker::Citations(Generated& g) {
    static constexpr int kCitable[] = {kLawSlot, 0, 2};
    std::vector<std::string> out;
    const Topic& topic = kTopics[g.topic];
    for (int r = int(Pick(4)); r > 0; --r) {
        const size_t target = InForce(kCitable[Pick(Count(kCitable))], -1);
        if (target == kNone) continue;
        const Generated& cited = made[target];
        const int place = 1 + int(Pick(size_t(cited.articles)));
        const bool law = cited.act.kind == "закон";
        const std::string words = (law ? "статьей " : "пункта ") + std::to_string(place) + " " + Citation(cited);
        const std::string text = law ? "В соответствии со " + words + " требования к качеству " + topic.subject +
                                           " устанавливаются отдельно."
                                     : "Требования " + words + " применяются к отношениям в сфере " + topic.subject +
                                           ".";
        if (!texts.insert(text).second) continue;
        out.push_back(text);
        g.act.references.push_back({target, (law ? "ст." : "п.") + std::to_string(place), words});
    }
    return out;
}

// A law of its own title: its subject, articles on the topic, references,
// at times the repeal of an earlier law of the topic, the day it takes effect.
void Maker::WriteLaw(Generated& g) {
    const Topic& topic = kTopics[g.topic];
    const int n = 3 + int(Pick(6));
    std::vector<std::pair<std::string, std::vector<std::string>>> articles;
    // Headings say "настоящего Федерального закона" nowhere: the linking
    // would take the heading's own number for a reference into the act.
    articles.push_back({"Предмет регулирования", {}});
    for (const char* heading : Headings(size_t(n - 2))) articles.push_back({Fill(heading, {{"X", topic.area}}), {}});
    for (auto& article : articles)
        for (int k = int(Pick(2)); k >= 0; --k) article.second.push_back(TopicSentence(topic));
    for (const std::string& text : Citations(g)) {
        auto& parts = articles[Pick(articles.size())].second;
        parts.insert(parts.begin() + long(Pick(parts.size() + 1)), text);
    }
    if (Pick(10) == 0) {
        const size_t old = InForce(kLawSlot, g.topic);
        if (old != kNone) {
            const DemoAct& repealed = made[old].act;
            articles.push_back({"Признание утратившим силу Федерального закона «" + repealed.title + "»",
                                {"Признать утратившим силу " + Accusative(made[old]) + " «" + repealed.title + "»."}});
            Repeal(g, old);
        }
    }
    articles.push_back({"Порядок вступления в силу",
                        {"Настоящий Федеральный закон вступает в силу с " + DateText(g.act.inForce) + "."}});
    for (size_t a = 0; a < articles.size(); ++a) {
        g.act.paragraphs.push_back("Статья " + std::to_string(a + 1) + ". " + articles[a].first);
        const auto& parts = articles[a].second;
        for (size_t p = 0; p < parts.size(); ++p)
            g.act.paragraphs.push_back(parts.size() > 1 ? std::to_string(p + 1) + ". " + parts[p] : parts[p]);
    }
    g.articles = int(articles.size()) - 1;
}

// A law amending a law or code in force: its title names the act (and the
// articles) it amends. False, with nothing written, when an act of the kind
// already has that title on the day.
bool Maker::WriteAmendingLaw(Generated& g, size_t target) {
    const Generated& old = made[target];
    const bool code = old.act.kind == "кодекс";
    const std::string quoted = code ? "" : " «" + old.act.title + "»";
    const std::string genitive = code ? CodeGenitive(kCodeSubjects[old.topic].code) : "Федерального закона" + quoted;
    const size_t articles = size_t(old.articles);
    size_t k1 = 1 + Pick(articles), k2 = 1 + Pick(articles - 1);
    if (k2 >= k1) ++k2;
    if (k1 > k2) std::swap(k1, k2);
    const int variant = int(Pick(code && articles > 100 ? 4 : 3));
    const std::string a1 = std::to_string(k1), a2 = std::to_string(k2);
    std::string title;
    if (variant == 0) title = "О внесении изменений в " + (code ? old.act.title : "Федеральный закон" + quoted);
    if (variant == 1) title = "О внесении изменения в статью " + a1 + " " + genitive;
    if (variant == 2) title = "О внесении изменений в статьи " + a1 + " и " + a2 + " " + genitive;
    if (variant == 3)
        title = "О внесении изменений в часть " + std::string(kPartAccusative[(k1 - 1) * 4 / articles]) + " " + genitive;
    if (!Unused(g, title)) return false;

    DemoAct& act = g.act;
    act.title = title;
    act.amends = target;
    g.slot = -1;
    g.articles = 2;
    // The new wording speaks of what the amended article does.
    auto sentence = [&](size_t article) {
        if (!code) return TopicSentence(kTopics[old.topic]);
        const CodeSubject& subject = kCodeSubjects[old.topic];
        const size_t chapters = articles > 100 ? 24 : 8;
        return CodeSentence(subject, subject.themes[(article - 1) * chapters / articles], int(articles));
    };
    const char* unit = code ? "пункт" : "част";
    act.paragraphs.push_back("Статья 1");
    if (variant == 1) {
        const std::string words = "статью " + a1 + " " + Citation(old);
        const int m = 2 + int(Pick(4));
        act.paragraphs.push_back("Внести в " + words + quoted + " изменение, дополнив ее " + (code ? "пунктом " : "частью ") +
                                 std::to_string(m) + " следующего содержания:");
        act.paragraphs.push_back("«" + std::to_string(m) + ". " + sentence(k1) + "».");
        if (!code) act.references.push_back({target, "ст." + a1, words});
    } else {
        const std::string where =
            variant == 3 ? "часть " + std::string(kPartAccusative[(k1 - 1) * 4 / articles]) + " " + Citation(old)
                         : Accusative(old) + quoted;
        act.paragraphs.push_back("Внести в " + where + " следующие изменения:");
        const std::string m = std::to_string(2 + Pick(4));
        act.paragraphs.push_back("1) статью " + a1 + " дополнить " + (code ? "пунктом " : "частью ") + m +
                                 " следующего содержания:");
        act.paragraphs.push_back("«" + m + ". " + sentence(k1) + "»;");
        act.paragraphs.push_back(std::string("2) ") + unit + (code ? " 1" : "ь 1") + " статьи " + a2 +
                                 " изложить в следующей редакции:");
        act.paragraphs.push_back("«1. " + sentence(k2) + "».");
        if (!code) act.references.push_back({target, "", Accusative(old)});
    }
    act.paragraphs.push_back("Статья 2");
    act.paragraphs.push_back("Настоящий Федеральный закон вступает в силу с " + DateText(act.inForce) + ".");
    g.topic = code ? 0 : old.topic;
    act.keywords = code ? kCodeSubjects[old.topic].keywords : kTopics[old.topic].subject;
    return true;
}

void Maker::MakeLaw(Generated& g) {
    DemoAct& act = g.act;
    g.topic = int(Pick(Count(kTopics)));
    act.keywords = kTopics[g.topic].subject;
    g.slot = kLawSlot;
    auto own = [&](const std::string& title) {
        act.title = title;
        titles.insert("закон|" + title);
        WriteLaw(g);
    };
    if (!baseLaw[size_t(g.topic)]) {
        baseLaw[size_t(g.topic)] = true;
        return own(kTopics[g.topic].title);
    }
    // Half the laws have titles of their own, the others amend laws and
    // codes in force; until there are some, all have their own.
    if (Pick(2) == 0) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const std::string title = Title(g, kLawTitles[Pick(Count(kLawTitles))], nullptr);
            if (!titles.count("закон|" + title) && Unused(g, title)) return own(title);
        }
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        size_t target = Pick(3) == 0 ? InForce(kCodeSlot, -1) : kNone;
        if (target == kNone) target = InForce(kLawSlot, -1);
        if (target == kNone) break;
        if (WriteAmendingLaw(g, target)) return;
    }
    std::string title;
    for (int attempt = 0; attempt < 60; ++attempt) {
        title = Title(g, kLawTitles[Pick(Count(kLawTitles))], nullptr);
        // Past the titles of the topic a title repeats, on another day.
        if ((attempt >= 30 || !titles.count("закон|" + title)) && Unused(g, title)) break;
    }
    own(title);
}

// A by-law amending one of its issuer's acts in force; false, with nothing
// written, when an act of the kind already has that title on the day.
bool Maker::WriteAmendingByLaw(Generated& g, size_t target) {
    const Generated& old = made[target];
    const std::string k = std::to_string(1 + Pick(size_t(old.articles)));
    const bool one = Pick(2) == 0;
    const std::string title =
        one ? "О внесении изменения в пункт " + k + " " + Citation(old) : "О внесении изменений в " + Accusative(old);
    if (!Unused(g, title)) return false;
    DemoAct& act = g.act;
    act.title = title;
    act.amends = target;
    g.topic = old.topic;
    g.slot = -1;
    g.articles = 2;
    act.keywords = kTopics[g.topic].subject;
    const Topic& topic = kTopics[g.topic];
    if (one) {
        const std::string words = "пункт " + k + " " + Citation(old);
        act.paragraphs.push_back("1. Внести в " + words + " изменение, изложив его в следующей редакции:");
        act.paragraphs.push_back("«" + k + ". " + TopicSentence(topic) + "».");
        act.references.push_back({target, "п." + k, words});
    } else {
        act.paragraphs.push_back("1. Внести в " + Accusative(old) + " «" + old.act.title + "» следующие изменения:");
        act.paragraphs.push_back("а) пункт " + k + " изложить в следующей редакции:");
        act.paragraphs.push_back("«" + k + ". " + TopicSentence(topic) + "»;");
        act.paragraphs.push_back("б) дополнить пунктом " + std::to_string(old.articles + 1) +
                                 " следующего содержания:");
        act.paragraphs.push_back("«" + std::to_string(old.articles + 1) + ". " + TopicSentence(topic) + "».");
        act.references.push_back({target, "", Accusative(old)});
    }
    act.paragraphs.push_back("2. " + std::string(g.issuer->itself) + " вступает в силу с " + DateText(act.inForce) +
                             ".");
    return true;
}

std::string Maker::Title(Generated& g, const char* pattern, DemoAct::Reference* reference) {
    const Topic& topic = kTopics[g.topic];
    const int y = g.act.year;
    Slots slots{{"A", topic.area},
                {"S", topic.subject},
                {"Y", std::to_string(y)},
                {"Y1", std::to_string(y + 1)},
                {"Y2", std::to_string(y + 2)},
                {"Y5", std::to_string(y + 5)},
                {"Y10", std::to_string(y + 10)}};
    if (Has(pattern, "{C")) {
        const Country& country = kCountries[Pick(Count(kCountries))];
        slots.emplace_back("C", country.genitive);
        slots.emplace_back("CI", country.instrumental);
    }
    if (Has(pattern, "{F}"))
        slots.emplace_back("F", std::string(kSurnames[Pick(Count(kSurnames))]) + " " +
                                    kInitials[Pick(Count(kInitials))] + kInitials[Pick(Count(kInitials))]);
    if (Has(pattern, "{R}")) {
        // A court's decision names a resolution's point, a complaint or a
        // letter a law's article.
        if (!reference) return {};
        const bool point = g.act.kind == "решение";
        const size_t target = InForce(point ? 0 : kLawSlot, -1);
        if (target == kNone) return {};
        const Generated& cited = made[target];
        const std::string place = std::to_string(1 + Pick(size_t(cited.articles)));
        const char* lead = point ? "пункта " : g.act.kind == "определение" ? "статьей " : "статьи ";
        const std::string words = lead + place + " " + Citation(cited);
        slots.emplace_back("R", words);
        *reference = {target, (point ? "п." : "ст.") + place, words};
    }
    return Fill(pattern, slots);
}

void Maker::MakeByLaw(Generated& g) {
    const Issuer& issuer = *g.issuer;
    DemoAct& act = g.act;
    size_t topics = 0;
    while (topics < Count(issuer.topics) && issuer.topics[topics]) ++topics;
    g.topic = topics ? issuer.topics[Pick(topics)] - 1 : int(Pick(Count(kTopics)));
    g.slot = issuer.changes ? int(&issuer - kIssuers) : -1;
    act.keywords = kTopics[g.topic].subject;
    if (issuer.changes && Pick(5) == 0) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const size_t target = InForce(g.slot, -1);
            if (target == kNone) break;
            if (WriteAmendingByLaw(g, target)) return;
        }
    }
    const char* const* patterns = issuer.titles;
    size_t n = 0;
    while (n < Count(issuer.titles) && issuer.titles[n]) ++n;
    if (!n) {
        const bool letter = act.kind == "письмо";
        patterns = letter ? kLetterTitles : kOrderTitles;
        n = letter ? Count(kLetterTitles) : Count(kOrderTitles);
    }
    std::string title;
    DemoAct::Reference reference{kNone, {}, {}};
    // Patterns drawn at random, then each in turn on each of the issuer's
    // topics; past the titles it has, a title repeats on another day.
    const int drawn = 20, own = drawn + int(n * std::max<size_t>(topics, 1));
    const int chosen = g.topic;
    for (int attempt = 0; attempt < own + 20 && title.empty(); ++attempt) {
        DemoAct::Reference named{kNone, {}, {}};
        const bool sweep = attempt >= drawn && attempt < own;
        const size_t k = size_t(attempt - drawn);
        if (sweep && topics) g.topic = issuer.topics[k / n] - 1;
        if (attempt == own) g.topic = chosen;
        std::string candidate = Title(g, sweep ? patterns[k % n] : patterns[Pick(n)], &named);
        if (candidate.empty() || (attempt < own && titles.count(act.kind + "|" + candidate)) || !Unused(g, candidate))
            continue;
        title = std::move(candidate);
        reference = std::move(named);
    }
    if (title.empty()) title = std::string("О вопросах в сфере ") + kTopics[g.topic].area;
    act.title = title;
    act.keywords = kTopics[g.topic].subject;
    titles.insert(act.kind + "|" + title);
    if (reference.act != kNone) act.references.push_back(reference);
    WriteByLaw(g);
}

// A by-law's points on its topic with references, at times the repeal of an
// earlier act of its issuer on the topic, and the day it takes effect; a
// court's decision or a letter has paragraphs without numbers.
void Maker::WriteByLaw(Generated& g) {
    const Topic& topic = kTopics[g.topic];
    DemoAct& act = g.act;
    std::vector<std::string> points;
    for (int n = 3 + int(Pick(3)); n > 0; --n) points.push_back(TopicSentence(topic));
    for (const std::string& text : Citations(g)) points.insert(points.begin() + long(Pick(points.size() + 1)), text);
    const bool numbered = *g.issuer->itself != 0;
    if (g.issuer->changes && Pick(6) == 0) {
        const size_t old = InForce(g.slot, g.topic);
        if (old != kNone) {
            points.push_back("Признать утратившим силу " + Accusative(made[old]) + " «" + made[old].act.title + "».");
            Repeal(g, old);
        }
    }
    if (numbered)
        points.push_back(std::string(g.issuer->itself) + " вступает в силу с " + DateText(act.inForce) + ".");
    else if (act.kind == "решение")
        points.push_back("Решение может быть обжаловано в Апелляционную коллегию Верховного Суда Российской Федерации "
                         "в течение месяца со дня его принятия в окончательной форме.");
    else if (act.kind == "определение")
        points.push_back("Определение Конституционного Суда Российской Федерации по данной жалобе окончательно и "
                         "обжалованию не подлежит.");
    for (size_t p = 0; p < points.size(); ++p)
        act.paragraphs.push_back(numbered ? std::to_string(p + 1) + ". " + points[p] : points[p]);
    g.articles = int(points.size());
}

// Orders and decrees: a table drawn in characters in some, a table, a scheme
// or an attached form in others (the first such acts have each, so that a
// small database holds all three); then the signing body and the title.
void Maker::AddObjects(Generated& g, uint32_t i) {
    DemoAct& act = g.act;
    const std::string subject = kTopics[g.topic].subject;
    const bool normative = g.issuer && *g.issuer->itself && act.amends == kNone;
    if (normative && Pick(3) == 0) {
        act.paragraphs.push_back("Таблица 1. Показатели");
        act.paragraphs.push_back(
            "+------------------------+----------+----------+\n"
            "| Показатель             | " + std::to_string(act.year) + " год | " + std::to_string(act.year + 1) +
            " год |\n"
            "+------------------------+----------+----------+\n"
            "| Объем, тыс. рублей     | " + std::to_string(100 + Pick(900)) + "      | " +
            std::to_string(100 + Pick(900)) + "      |\n"
            "| Число организаций      | " + std::to_string(10 + Pick(90)) + "       | " +
            std::to_string(10 + Pick(90)) + "       |\n"
            "+------------------------+----------+----------+");
    } else if (normative && (!tabled || Pick(4) == 0)) {
        tabled = true;
        act.paragraphs.push_back("Таблица 1. Целевые показатели в сфере " + subject);
        act.table = Figures(act, rng);
        act.tableAt = act.paragraphs.size();
    } else if (normative && (!drawn || Pick(4) == 0)) {
        drawn = true;
        act.paragraphs.push_back("Схема взаимодействия участников отношений в сфере " + subject);
        act.pictureAt = act.paragraphs.size();
    } else if (normative && (!attached || Pick(4) == 0)) {
        attached = true;
        act.paragraphs.push_back("Приложение: форма заявления (файл PDF).");
        act.attachmentName = "FORMA" + std::to_string(i + 1) + ".PDF";
        act.attachment = MakePdf({link_corpus::ToCp1251("Форма заявления"),
                                  link_corpus::ToCp1251("о предоставлении " + subject), "",
                                  link_corpus::ToCp1251("Заявитель: ____________________"),
                                  link_corpus::ToCp1251("Дата: ____________")});
    }
    if (g.issuer) act.paragraphs.push_back(act.body);
    act.paragraphs.insert(act.paragraphs.begin(), act.title);
    if (act.tableAt != DemoAct::kNone) ++act.tableAt;
    if (act.pictureAt != DemoAct::kNone) ++act.pictureAt;
}

std::vector<DemoAct> Maker::Make() {
    // The days of adoption, in order: an act comes after every act it may
    // cite, amend or repeal.
    const int first = DayNumber(1995, 1, 1), last = DayNumber(2025, 6, 30);
    std::vector<int> days(count);
    for (int& day : days) day = first + int(Pick(size_t(last - first + 1)));
    std::sort(days.begin(), days.end());
    // Numbers run through a year; a busy issuer's numbers leap further.
    const size_t leap = std::max<size_t>(2, 60000 / std::max<uint32_t>(count, 1));
    for (uint32_t i = 0; i < count; ++i) {
        Admit(days[i]);
        texts.clear();
        patterns.clear();
        Generated g;
        DemoAct& act = g.act;
        const int date = DateOfDay(days[i]);
        act.year = date / 10000;
        act.month = date / 100 % 100;
        act.day = date % 100;
        const size_t roll = Pick(100);
        const bool code = i < Count(kCodeSubjects) * 4 && i % 4 == 0;
        if (code || roll < 35) {
            act.body = "Федеральное Собрание Российской Федерации";
            int& number = numbers[{kLawSlot, act.year}];
            number += 1 + int(Pick(3));
            act.number = std::to_string(number) + "-ФЗ";
        }
        if (code) {
            g.topic = int(i / 4);
            g.slot = kCodeSlot;
            const CodeSubject& subject = kCodeSubjects[g.topic];
            act.kind = "кодекс";
            act.title = std::string(subject.code) + " кодекс Российской Федерации";
            act.keywords = subject.keywords;
            act.inForce = DateOfDay(days[i] + 30 + int(Pick(300)));
            // Every third code is long: several hundred articles.
            WriteCode(g, i % 12 == 0);
            g.topic = int(i / 4);
        } else if (roll < 35) {
            act.kind = "закон";
            act.inForce = DateOfDay(days[i] + 10 + int(Pick(170)));
            MakeLaw(g);
        } else {
            g.issuer = &kIssuers[Pick(Count(kIssuers))];
            act.kind = g.issuer->kind;
            act.body = g.issuer->body;
            int& own = numbers[{int(g.issuer - kIssuers), act.year}];
            own += 1 + int(Pick(leap));
            act.number = std::to_string(own) + g.issuer->suffix;
            act.inForce = DateOfDay(days[i] + (*g.issuer->itself ? 7 + int(Pick(30)) : 1));
            MakeByLaw(g);
        }
        AddObjects(g, i);
        // The same designation twice would leave a user two lines alike: the
        // number moves on until it is new.
        act.name = Designation(act, g.issuer);
        while (!names.insert(act.name).second) {
            act.number = std::to_string(std::stoul(act.number) + 1) + (g.issuer ? g.issuer->suffix : "-ФЗ");
            act.name = Designation(act, g.issuer);
        }
        dayTitles.insert(act.kind + "|" + act.title + "|" + DateText(act));
        if (g.slot >= 0) waiting.emplace(DayOf(act.inForce), made.size());
        made.push_back(std::move(g));
    }
    std::vector<DemoAct> acts;
    acts.reserve(made.size());
    for (Generated& g : made) {
        DemoAct& act = g.act;
        const bool repealed = act.repealedBy != kNone && made[act.repealedBy].act.inForce <= kStatusDate;
        act.status = act.inForce > kStatusDate ? "не вступил в силу" : repealed ? "утратил силу" : "действует";
        acts.push_back(std::move(act));
    }
    return acts;
}

}  // namespace

std::string MakePdf(const std::vector<std::string>& lines) {
    std::string content = "BT /F1 11 Tf 14 TL 56 780 Td\n";
    for (const std::string& line : lines) {
        content += "(";
        for (char c : line) {
            if (c == '(' || c == ')' || c == '\\') content += '\\';
            content += c;
        }
        content += ") Tj T*\n";
    }
    content += "ET\n";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t at : offsets) {
        char entry[24];
        snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}


std::vector<DemoAct> GenerateActs(uint32_t count, uint32_t seed) { return Maker(count, seed).Make(); }

std::vector<CodeChapters> CodeVocabulary() {
    std::vector<CodeChapters> out;
    for (const CodeSubject& subject : kCodeSubjects) {
        CodeChapters code{std::string(subject.code) + " кодекс Российской Федерации", {}};
        for (const Theme& theme : subject.themes)
            if (theme.name) code.chapters.push_back(theme.name);
        out.push_back(std::move(code));
    }
    return out;
}

std::vector<NamedExample> StartExamples(const std::vector<DemoAct>& acts) {
    struct Kind {
        const char* lead;
        bool (*fits)(const DemoAct&);
    };
    static const Kind kinds[] = {
        {"Кодекс большого объема: ",
         [](const DemoAct& a) {
             size_t bytes = 0;
             for (const std::string& p : a.paragraphs) bytes += link_corpus::ToCp1251(p).size();
             return a.kind == "кодекс" && bytes > 200000;
         }},
        {"Документ с таблицей: ", [](const DemoAct& a) { return !a.table.empty(); }},
        {"Документ со схемой: ", [](const DemoAct& a) { return a.pictureAt != DemoAct::kNone; }},
        {"Документ с приложенным файлом PDF: ", [](const DemoAct& a) { return !a.attachment.empty(); }},
    };
    std::vector<NamedExample> out;
    for (const Kind& kind : kinds)
        for (size_t i = 0; i < acts.size(); ++i)
            if (kind.fits(acts[i])) {
                out.push_back({i, kind.lead + acts[i].name});
                break;
            }
    return out;
}

DemoAct StartAct(const std::vector<DemoAct>& acts) {
    DemoAct start;
    start.kind = "справка";
    start.title = "Демонстрационная база документов";
    start.name = start.title;
    start.status = "действует";
    start.paragraphs.push_back("Демонстрационная база документов");
    start.paragraphs.push_back("База содержит " + std::to_string(acts.size()) +
                               " созданных документов: кодексы, федеральные законы, постановления, указы, приказы "
                               "министерств, письма и решения судов. Ссылки в текстах ведут к упомянутым "
                               "документам. Статус документов указан по состоянию на " +
                               DateText(kStatusDate) + ".");
    start.paragraphs.push_back("Примеры документов:");
    int shown = 0;
    for (const DemoAct& act : acts) {
        if (act.kind != "закон") continue;
        start.paragraphs.push_back(act.name);
        if (++shown == 5) break;
    }
    for (const NamedExample& example : StartExamples(acts)) start.paragraphs.push_back(example.paragraph);
    start.paragraphs.push_back("Поиск по тексту находит слова во всех их формах: договор, договора, договором.");
    return start;
}

}  // namespace demo
