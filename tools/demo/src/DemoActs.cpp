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
#include "platform/textpdf.h"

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

// One article of a law or code, or one point of a by-law: the paragraphs of
// its heading (kNone for a point) and of its parts.
struct Unit {
    size_t heading = kNone;
    std::vector<size_t> parts;
    bool numbered = false;  // its parts read "1. ...", "2. ..."
    bool open = true;       // its text may be cited and amended (not a repeal, not the day of effect)
};

struct Generated {
    DemoAct act;
    const Issuer* issuer = nullptr;  // null for laws and codes
    int articles = 0;                // articles or points others may cite
    int topic = 0;                   // kTopics index; for a code, its subject
    int slot = -1;                   // the pool it joins once in force, -1 none
    const char* pattern = nullptr;   // its title's pattern; null for a title of its own
    bool base = false;               // its topic's base law
    bool general = false;            // a law whose subject covers its topic's other laws
    std::vector<Unit> units;         // its articles or points in order
};

// A change an amending act makes to an earlier act, applied once the
// amending act's number is final: a new part, or a part in new wording.
struct Change {
    size_t target;
    size_t unit;       // index into the target's units
    size_t part;       // index into the unit's parts; kNone: a new part
    std::string text;  // the paragraph as the amended act reads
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

// The same in the instrumental, as an amended act's notes name it.
std::string Instrumental(const Generated& g) {
    if (g.act.kind == "закон") return "Федеральным законом" + Tail(g.act);
    return std::string(g.issuer->instrumental) + Tail(g.act);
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

// A paragraph went in at index at: the places after it move on.
void Inserted(Generated& g, size_t at) {
    auto shift = [at](size_t& index) {
        if (index != kNone && index >= at) ++index;
    };
    for (Unit& unit : g.units) {
        shift(unit.heading);
        for (size_t& part : unit.parts) shift(part);
    }
    shift(g.act.tableAt);
    shift(g.act.pictureAt);
}

void Insert(Generated& g, size_t at, std::string text) {
    g.act.paragraphs.insert(g.act.paragraphs.begin() + long(at), std::move(text));
    Inserted(g, at);
}

// Past a paragraph and the notes of its changes that follow it.
size_t PastNotes(const DemoAct& act, size_t paragraph) {
    size_t at = paragraph + 1;
    while (at < act.paragraphs.size() && act.paragraphs[at].rfind("(", 0) == 0) ++at;
    return at;
}

// Whether a paragraph holds the words of one of the act's references.
bool Cites(const DemoAct& act, size_t paragraph) {
    for (const DemoAct::Reference& r : act.references)
        if (act.paragraphs[paragraph].find(r.text) != std::string::npos) return true;
    return false;
}

// Whether a paragraph of the act ends with the text (a part, numbered or
// not, says it).
bool Holds(const DemoAct& act, const std::string& text) {
    for (const std::string& p : act.paragraphs)
        if (p.size() >= text.size() && p.compare(p.size() - text.size(), text.size(), text) == 0) return true;
    return false;
}

// A paragraph without its leading "12. ".
std::string WithoutNumber(const std::string& paragraph) {
    const size_t digits = paragraph.find_first_not_of("0123456789");
    return digits && digits != std::string::npos && paragraph.compare(digits, 2, ". ") == 0
               ? paragraph.substr(digits + 2)
               : paragraph;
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
        for (const Topic& topic : kTopics) {
            topicSentences.emplace_back();
            for (const char* sentence : kSentences)
                if (*topic.contract || !Has(sentence, "{K}")) topicSentences.back().push_back(sentence);
        }
    }

    std::vector<DemoAct> Make();

private:
    static constexpr int kLawSlot = int(Count(kIssuers)), kCodeSlot = kLawSlot + 1, kSlots = kCodeSlot + 1;
    static constexpr int kGovernment = 0;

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
    // An open unit of the act (an index into its units), kNone when none;
    // plain: one whose text cites nothing.
    size_t OpenUnit(const Generated& g, bool plain) {
        std::vector<size_t> open;
        for (size_t u = 0; u < g.units.size() && u < size_t(g.articles); ++u) {
            const Unit& unit = g.units[u];
            if (!unit.open || unit.parts.empty()) continue;
            if (plain && Cites(g.act, unit.parts[0])) continue;
            open.push_back(u);
        }
        return open.empty() ? kNone : open[Pick(open.size())];
    }

    // A sentence new to the act: from the list with the slots, else one made
    // new by a year.
    std::string Fresh(const std::vector<const char*>& list, const Slots& fixed, const char* const* who,
                      size_t whoCount) {
        Slots slots = fixed;
        slots.emplace_back("P", "");
        slots.emplace_back("D", "");
        for (int attempt = 0; attempt < 40; ++attempt) {
            // A sentence said again with another number reads as a slip:
            // the patterns not yet used come first.
            const char* pattern = list[Pick(list.size())];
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
    static Slots TopicSlots(const Topic& topic) {
        return {{"A", topic.area},         {"V", topic.action},     {"W", topic.request},
                {"G", topic.registry},     {"K", topic.contract},   {"S", topic.subject}};
    }
    std::string TopicSentence(int topic) {
        return Fresh(topicSentences[size_t(topic)], TopicSlots(kTopics[topic]), kParticipants, Count(kParticipants));
    }
    std::string CodeSentence(const CodeSubject& subject, const Theme& theme, int articles) {
        static const std::vector<const char*> sentences(std::begin(kCodeSentences), std::end(kCodeSentences));
        return Fresh(sentences, {{"O", theme.genitive}, {"K", std::to_string(1 + Pick(size_t(articles)))}},
                     subject.participants, Count(subject.participants));
    }
    // The new wording of a unit of old: a sentence of its subject it does
    // not hold yet.
    std::string NewWording(const Generated& old, size_t unit) {
        std::string text;
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (old.act.kind == "кодекс") {
                const CodeSubject& subject = kCodeSubjects[old.topic];
                const size_t chapters = old.articles > 100 ? 24 : 8;
                text = CodeSentence(subject, subject.themes[unit * chapters / size_t(old.articles)], old.articles);
            } else {
                text = TopicSentence(old.topic);
            }
            if (!Holds(old.act, text)) break;
        }
        return text;
    }
    // Heading patterns for n articles, none twice.
    std::vector<const char*> Headings(const char* const* list, size_t count, size_t n) {
        std::vector<const char*> all(list, list + count);
        for (size_t i = 0; i < n && i < all.size(); ++i) std::swap(all[i], all[i + Pick(all.size() - i)]);
        all.resize(std::min(n, all.size()));
        return all;
    }
    // An article: its heading and parts (numbered when more than one).
    void AddArticle(Generated& g, const std::string& heading, const std::vector<std::string>& parts, bool open) {
        Unit unit;
        unit.heading = g.act.paragraphs.size();
        unit.open = open;
        unit.numbered = parts.size() > 1;
        g.act.paragraphs.push_back(heading);
        for (size_t p = 0; p < parts.size(); ++p) {
            unit.parts.push_back(g.act.paragraphs.size());
            g.act.paragraphs.push_back(unit.numbered ? std::to_string(p + 1) + ". " + parts[p] : parts[p]);
        }
        g.units.push_back(std::move(unit));
    }
    // The numbered points of a by-law.
    void AddPoints(Generated& g, const std::vector<std::string>& points, size_t closing) {
        for (size_t p = 0; p < points.size(); ++p) {
            Unit unit;
            unit.parts.push_back(g.act.paragraphs.size());
            unit.numbered = true;
            unit.open = p < closing;
            g.act.paragraphs.push_back(std::to_string(g.units.size() + 1) + ". " + points[p]);
            g.units.push_back(std::move(unit));
        }
    }

    void WriteCode(Generated& g, bool big);
    void WriteLaw(Generated& g);
    void WriteRatification(Generated& g);
    void WriteSuspension(Generated& g);
    bool WriteAmendingLaw(Generated& g, size_t target);
    void WriteByLaw(Generated& g);
    void WriteLetter(Generated& g);
    void WriteDecision(Generated& g);
    void WriteDetermination(Generated& g);
    void AddObjects(Generated& g, uint32_t i);
    std::string Title(Generated& g, const char* pattern, DemoAct::Reference* reference);
    std::string ChooseTitle(Generated& g, const char* const* list, size_t n, DemoAct::Reference* reference);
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
    void OwnLaw(Generated& g, const LawTitle& kind, const std::string& title);
    void MakeByLaw(Generated& g);
    bool WriteAmendingByLaw(Generated& g, size_t target);
    void ChooseIssuer(Generated& g);
    std::vector<std::string> Citations(Generated& g);
    void Apply(const Generated& amending);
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
    std::vector<std::vector<const char*>> topicSentences;  // the sentences each topic's acts may say
    std::unordered_set<std::string> texts;       // the paragraphs of the act in the making
    std::set<const char*> patterns;              // the sentences' patterns of the act or code article
    std::unordered_set<std::string> titles;      // the titles of the acts that do not amend
    std::unordered_set<std::string> dayTitles;   // kind, title and date of every act
    std::unordered_set<std::string> names;       // the designations
    std::map<std::pair<int, int>, int> numbers;  // (slot, year) -> the last number given
    std::vector<bool> baseLaw = std::vector<bool>(Count(kTopics));
    std::vector<Change> changes;                 // of the act in the making, to apply
    std::set<std::pair<int, int>> exhausted;     // (issuer or law slot, year) whose titles are all given
    // What the last title drew: a country, a citizen, the act and unit it names.
    const Country* country = nullptr;
    std::string citizen;
    size_t citedAct = kNone, citedUnit = kNone;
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
                for (const char* heading :
                     Headings(kArticleHeadings, Count(kArticleHeadings), size_t(articles))) {
                    patterns.clear();
                    std::vector<std::string> points;
                    for (int p = big ? 2 + int(Pick(4)) : 1; p > 0; --p)
                        points.push_back(CodeSentence(subject, theme, total));
                    AddArticle(g, "Статья " + std::to_string(article) + ". " + Fill(heading, {{"X", theme.genitive}}),
                               points, true);
                    if (big && article > 1 && Pick(6) == 0) {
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

// Up to three references to acts in force of the act's topic (laws, the
// government's resolutions, decrees): their paragraphs.
std::vector<std::string> Maker::Citations(Generated& g) {
    static constexpr int kCitable[] = {kLawSlot, kGovernment, 2};
    std::vector<std::string> out;
    const Topic& topic = kTopics[g.topic];
    for (int r = int(Pick(4)); r > 0; --r) {
        const size_t target = InForce(kCitable[Pick(Count(kCitable))], g.topic);
        if (target == kNone) continue;
        const Generated& cited = made[target];
        const size_t unit = OpenUnit(cited, false);
        if (unit == kNone) continue;
        const std::string place = std::to_string(unit + 1);
        const bool law = cited.act.kind == "закон";
        const std::string words = (law ? "статьей " : "пункта ") + place + " " + Citation(cited);
        const std::string text = law ? "В соответствии со " + words + " порядок " + topic.action +
                                           " устанавливается Правительством Российской Федерации."
                                     : "Требования " + words + " применяются к отношениям в сфере " + topic.area + ".";
        if (!texts.insert(text).second) continue;
        out.push_back(text);
        g.act.references.push_back({target, (law ? "ст." : "п.") + place, words});
    }
    return out;
}

// A law of its own title: articles on its field with references, for a law
// whose subject covers its topic at times the repeal of an earlier law of
// the topic (never the base law), and the day it takes effect.
void Maker::WriteLaw(Generated& g) {
    const Topic& topic = kTopics[g.topic];
    const int n = 3 + int(Pick(6));
    std::vector<std::pair<std::string, std::vector<std::string>>> articles;
    // Headings say "настоящего Федерального закона" nowhere: the linking
    // would take the heading's own number for a reference into the act.
    articles.push_back({"Предмет регулирования", {}});
    for (const char* heading : Headings(kLawHeadings, Count(kLawHeadings), size_t(n - 2)))
        articles.push_back({Fill(heading, {{"X", topic.area}}), {}});
    for (auto& article : articles)
        for (int k = int(Pick(2)); k >= 0; --k) article.second.push_back(TopicSentence(g.topic));
    for (const std::string& text : Citations(g)) {
        auto& parts = articles[Pick(articles.size())].second;
        parts.insert(parts.begin() + long(Pick(parts.size() + 1)), text);
    }
    for (size_t a = 0; a < articles.size(); ++a)
        AddArticle(g, "Статья " + std::to_string(a + 1) + ". " + articles[a].first, articles[a].second, true);
    if (g.general && Pick(4) == 0) {
        std::vector<size_t> older;
        for (size_t law : pools[size_t(kLawSlot)][size_t(g.topic)])
            if (!made[law].base) older.push_back(law);
        if (!older.empty()) {
            const size_t old = older[Pick(older.size())];
            const DemoAct& repealed = made[old].act;
            const std::string heading = "Статья " + std::to_string(g.units.size() + 1) +
                                        ". Признание утратившим силу Федерального закона «" + repealed.title + "»";
            AddArticle(g, heading, {"Признать утратившим силу " + Accusative(made[old]) + " «" + repealed.title + "»."},
                       false);
            Repeal(g, old);
        }
    }
    AddArticle(g, "Статья " + std::to_string(g.units.size() + 1) + ". Порядок вступления в силу",
               {"Настоящий Федеральный закон вступает в силу с " + DateText(g.act.inForce) + "."}, false);
    g.articles = int(g.units.size()) - 1;
}

// A ratification law: it ratifies the agreement its title names.
void Maker::WriteRatification(Generated& g) {
    DemoAct& act = g.act;
    const bool protocol = Has(g.pattern, "Протокола");
    const int signedOn = DateOfDay(DayOf(act.Date()) - 60 - int(Pick(400)));
    const std::string treaty = std::string(protocol ? "Протокол о внесении изменений в Соглашение" : "Соглашение") +
                               " между Российской Федерацией и " + country->instrumental +
                               " о сотрудничестве в области " + kTopics[g.topic].area;
    AddArticle(g, "Статья 1",
               {"Ратифицировать " + treaty + (protocol ? ", подписанный" : ", подписанное") + " в городе " +
                kCities[Pick(Count(kCities))] + " " + std::to_string(signedOn % 100) + " " +
                kMonths[signedOn / 100 % 100 - 1] + " " + std::to_string(signedOn / 10000) + " года."},
               false);
    AddArticle(g, "Статья 2", {"Настоящий Федеральный закон вступает в силу с " + DateText(act.inForce) + "."}, false);
}

// A law suspending for a year an article of a law of its topic in force.
void Maker::WriteSuspension(Generated& g) {
    DemoAct& act = g.act;
    const std::string until = "до 1 января " + std::to_string(act.inForce / 10000 + 1) + " года";
    const size_t target = InForce(kLawSlot, g.topic);
    const size_t unit = target == kNone ? kNone : OpenUnit(made[target], false);
    std::string text;
    if (unit != kNone) {
        const Generated& law = made[target];
        const std::string place = std::to_string(unit + 1);
        const std::string words = "статьи " + place + " " + Citation(law);
        const size_t parts = law.units[unit].parts.size();
        text = "Приостановить " + until + " действие " +
               (parts > 1 ? "части " + std::to_string(1 + Pick(parts)) + " " : std::string()) + words + " «" +
               law.act.title + "».";
        act.references.push_back({target, "ст." + place, words});
    } else {
        text = "Приостановить " + until + " действие положений законодательных актов Российской Федерации в сфере " +
               std::string(kTopics[g.topic].area) +
               ", предусматривающих финансирование мероприятий за счет средств федерального бюджета.";
    }
    AddArticle(g, "Статья 1", {text}, false);
    AddArticle(g, "Статья 2", {"Настоящий Федеральный закон вступает в силу с " + DateText(act.inForce) + "."}, false);
}

// A law amending a law or code in force: its title names the act (and the
// articles) it amends; it adds a part after the last one of an article and
// words anew a part that exists, and the amended act shows both. False, with
// nothing written, when an act of the kind already has that title on the
// day or the act has nothing to amend.
bool Maker::WriteAmendingLaw(Generated& g, size_t target) {
    const Generated& old = made[target];
    const bool code = old.act.kind == "кодекс";
    const size_t u1 = OpenUnit(old, false);
    if (u1 == kNone) return false;
    size_t u2 = kNone;
    for (int attempt = 0; attempt < 8 && (u2 == kNone || u2 == u1); ++attempt) u2 = OpenUnit(old, true);
    const size_t articles = size_t(old.articles);
    int variant = int(Pick(code && articles > 100 ? 4 : 3));
    if (u2 == kNone || u2 == u1) variant = 1;
    // The reworded part: one that cites nothing.
    size_t part = kNone;
    if (variant != 1) {
        std::vector<size_t> plain;
        for (size_t p = 0; p < old.units[u2].parts.size(); ++p)
            if (!Cites(old.act, old.units[u2].parts[p])) plain.push_back(p);
        part = plain[Pick(plain.size())];
    }
    const std::string quoted = code ? "" : " «" + old.act.title + "»";
    const std::string genitive = code ? CodeGenitive(kCodeSubjects[old.topic].code) : "Федерального закона" + quoted;
    const std::string a1 = std::to_string(u1 + 1), a2 = std::to_string(u2 + 1);
    const size_t partsPer = articles / 4;
    std::string title;
    if (variant == 0) title = "О внесении изменений в " + (code ? old.act.title : "Федеральный закон" + quoted);
    if (variant == 1) title = "О внесении изменения в статью " + a1 + " " + genitive;
    if (variant == 2)
        title = "О внесении изменений в статьи " + std::to_string(std::min(u1, u2) + 1) + " и " +
                std::to_string(std::max(u1, u2) + 1) + " " + genitive;
    const size_t codePart = variant == 3 ? std::min<size_t>(u1 / partsPer, 3) : 0;
    if (variant == 3 && std::min<size_t>(u2 / partsPer, 3) != codePart) return false;
    if (variant == 3)
        title = "О внесении изменений в часть " + std::string(kPartAccusative[codePart]) + " " + genitive;
    if (!Unused(g, title)) return false;

    DemoAct& act = g.act;
    act.title = title;
    act.amends = target;
    g.slot = -1;
    g.articles = 2;
    const char* added = code ? "пунктом " : "частью ";
    const size_t m = old.units[u1].parts.size() + 1;
    const std::string addedText = NewWording(old, u1);
    act.paragraphs.push_back("Статья 1");
    if (variant == 1) {
        const std::string words = "статью " + a1 + " " + Citation(old);
        act.paragraphs.push_back("Внести в " + words + quoted + " изменение, дополнив ее " + added +
                                 std::to_string(m) + " следующего содержания:");
        act.paragraphs.push_back("«" + std::to_string(m) + ". " + addedText + "».");
        if (!code) act.references.push_back({target, "ст." + a1, words});
    } else {
        const std::string where = variant == 3 ? "часть " + std::string(kPartAccusative[codePart]) + " " + Citation(old)
                                               : Accusative(old) + quoted;
        act.paragraphs.push_back("Внести в " + where + " следующие изменения:");
        act.paragraphs.push_back("1) статью " + a1 + " дополнить " + added + std::to_string(m) +
                                 " следующего содержания:");
        act.paragraphs.push_back("«" + std::to_string(m) + ". " + addedText + "»;");
        const std::string reworded = NewWording(old, u2);
        const Unit& unit = old.units[u2];
        if (unit.numbered) {
            const std::string k = std::to_string(part + 1);
            act.paragraphs.push_back("2) " + std::string(code ? "пункт " : "часть ") + k + " статьи " + a2 +
                                     " изложить в следующей редакции:");
            act.paragraphs.push_back("«" + k + ". " + reworded + "».");
            changes.push_back({target, u2, part, k + ". " + reworded});
        } else {
            act.paragraphs.push_back("2) статью " + a2 + " изложить в следующей редакции:");
            act.paragraphs.push_back("«" + old.act.paragraphs[unit.heading]);
            act.paragraphs.push_back(reworded + "».");
            changes.push_back({target, u2, part, reworded});
        }
        if (!code) act.references.push_back({target, "", Accusative(old)});
    }
    changes.insert(changes.begin(), Change{target, u1, kNone, std::to_string(m) + ". " + addedText});
    act.paragraphs.push_back("Статья 2");
    act.paragraphs.push_back("Настоящий Федеральный закон вступает в силу с " + DateText(act.inForce) + ".");
    g.topic = old.topic;
    act.keywords = code ? kCodeSubjects[old.topic].keywords : kTopics[old.topic].keywords;
    return true;
}

void Maker::OwnLaw(Generated& g, const LawTitle& kind, const std::string& title) {
    g.act.title = title;
    g.pattern = kind.pattern;
    g.general = kind.general;
    titles.insert(title);
    // Ratifications, suspensions and a year's rules are neither cited nor
    // amended.
    if (Has(kind.pattern, "О ратификации")) {
        g.slot = -1;
        return WriteRatification(g);
    }
    if (Has(kind.pattern, "О приостановлении")) {
        g.slot = -1;
        return WriteSuspension(g);
    }
    if (Has(kind.pattern, "{Y}")) g.slot = -1;
    WriteLaw(g);
}

void Maker::MakeLaw(Generated& g) {
    DemoAct& act = g.act;
    g.topic = int(Pick(Count(kTopics)));
    act.keywords = kTopics[g.topic].keywords;
    g.slot = kLawSlot;
    if (!baseLaw[size_t(g.topic)] && !titles.count(kTopics[g.topic].title)) {
        baseLaw[size_t(g.topic)] = true;
        g.base = true;
        act.title = kTopics[g.topic].title;
        titles.insert(act.title);
        return WriteLaw(g);
    }
    // Half the laws have titles of their own, the others amend laws and
    // codes in force; until there are some, all have their own.
    auto own = [&](int attempts, bool repeat) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const LawTitle& kind = kLawTitles[Pick(Count(kLawTitles))];
            const std::string title = Title(g, kind.pattern, nullptr);
            if ((repeat || !titles.count(title)) && Unused(g, title)) {
                OwnLaw(g, kind, title);
                return true;
            }
        }
        return false;
    };
    if (Pick(2) == 0 && own(20, false)) return;
    for (int attempt = 0; attempt < 20; ++attempt) {
        size_t target = Pick(3) == 0 ? InForce(kCodeSlot, -1) : kNone;
        if (target == kNone) target = InForce(kLawSlot, -1);
        if (target == kNone) break;
        if (WriteAmendingLaw(g, target)) return;
    }
    // Past the titles of the topic, another topic's; past all of them (a
    // database far larger than the demo) a title repeats, on another day.
    const std::pair<int, int> sweep{kLawSlot, act.year};
    for (int topic = 0; topic < int(Count(kTopics)) && !exhausted.count(sweep); ++topic) {
        if (own(8, false)) return;
        g.topic = (g.topic + 1) % int(Count(kTopics));
        act.keywords = kTopics[g.topic].keywords;
    }
    exhausted.insert(sweep);
    if (!own(60, true)) OwnLaw(g, kLawTitles[0], Title(g, kLawTitles[0].pattern, nullptr));
}

// A by-law amending one of its issuer's acts in force: it words a point
// anew, or adds a point, or both, and the amended act shows them; false,
// with nothing written, when an act of the kind already has that title on
// the day.
bool Maker::WriteAmendingByLaw(Generated& g, size_t target) {
    const Generated& old = made[target];
    const size_t unit = OpenUnit(old, true);
    const bool add = unit == kNone || Pick(2) == 0;
    const std::string k = unit == kNone ? "" : std::to_string(unit + 1);
    const std::string n = std::to_string(old.units.size() + 1);
    const std::string title = unit != kNone && !add ? "О внесении изменения в пункт " + k + " " + Citation(old)
                                                    : "О внесении изменени" + std::string(unit == kNone ? "я" : "й") +
                                                          " в " + Accusative(old);
    if (!Unused(g, title)) return false;
    DemoAct& act = g.act;
    act.title = title;
    act.amends = target;
    g.topic = old.topic;
    g.slot = -1;
    g.articles = 2;
    act.keywords = kTopics[g.topic].keywords;
    const std::string whole = Accusative(old) + " «" + old.act.title + "»";
    if (unit != kNone && !add) {
        const std::string words = "пункт " + k + " " + Citation(old);
        const std::string text = NewWording(old, unit);
        act.paragraphs.push_back("1. Внести в " + words + " изменение, изложив его в следующей редакции:");
        act.paragraphs.push_back("«" + k + ". " + text + "».");
        act.references.push_back({target, "п." + k, words});
        changes.push_back({target, unit, 0, k + ". " + text});
    } else if (unit != kNone) {
        const std::string text = NewWording(old, unit), more = NewWording(old, old.units.size());
        act.paragraphs.push_back("1. Внести в " + whole + " следующие изменения:");
        act.paragraphs.push_back("а) пункт " + k + " изложить в следующей редакции:");
        act.paragraphs.push_back("«" + k + ". " + text + "»;");
        act.paragraphs.push_back("б) дополнить пунктом " + n + " следующего содержания:");
        act.paragraphs.push_back("«" + n + ". " + more + "».");
        act.references.push_back({target, "", Accusative(old)});
        changes.push_back({target, unit, 0, k + ". " + text});
        changes.push_back({target, old.units.size(), kNone, n + ". " + more});
    } else {
        const std::string more = NewWording(old, old.units.size());
        act.paragraphs.push_back("1. Внести в " + whole + " изменение, дополнив его пунктом " + n +
                                 " следующего содержания:");
        act.paragraphs.push_back("«" + n + ". " + more + "».");
        act.references.push_back({target, "", Accusative(old)});
        changes.push_back({target, old.units.size(), kNone, n + ". " + more});
    }
    act.paragraphs.push_back("2. " + std::string(g.issuer->itself) + " вступает в силу с " + DateText(act.inForce) +
                             ".");
    return true;
}

// The amending act's changes, now that its designation is final, written
// into the acts it amends with a note naming it at each changed place.
void Maker::Apply(const Generated& amending) {
    for (const Change& change : changes) {
        Generated& old = made[change.target];
        const bool code = old.act.kind == "кодекс", law = old.act.kind == "закон";
        if (change.part != kNone) {
            const size_t at = old.units[change.unit].parts[change.part];
            old.act.paragraphs[at] = change.text;
            Insert(old, PastNotes(old.act, at), "(в ред. " + Citation(amending) + ")");
            continue;
        }
        // A new part after the unit's last, or a new point after the last.
        if (change.unit == old.units.size()) {
            const size_t at = PastNotes(old.act, old.units.back().parts.back());
            Insert(old, at, change.text);
            Unit point;
            point.parts.push_back(at);
            point.numbered = true;
            old.units.push_back(point);
            ++old.articles;
            Insert(old, at + 1,
                   "(пункт " + std::to_string(old.units.size()) + " введен " + Instrumental(amending) + ")");
            continue;
        }
        Unit& unit = old.units[change.unit];
        if (!unit.numbered) {
            old.act.paragraphs[unit.parts[0]] = "1. " + old.act.paragraphs[unit.parts[0]];
            unit.numbered = true;
        }
        const size_t at = PastNotes(old.act, unit.parts.back());
        const std::string number = std::to_string(unit.parts.size() + 1);
        Insert(old, at, change.text);
        old.units[change.unit].parts.push_back(at);
        Insert(old, at + 1,
               code || !law ? "(пункт " + number + " введен " + Instrumental(amending) + ")"
                            : "(часть " + number + " введена " + Instrumental(amending) + ")");
    }
    changes.clear();
}

std::string Maker::Title(Generated& g, const char* pattern, DemoAct::Reference* reference) {
    const Topic& topic = kTopics[g.topic];
    const int y = g.act.year;
    Slots slots = TopicSlots(topic);
    for (auto [name, value] : std::initializer_list<std::pair<const char*, int>>{
             {"Y", y}, {"Y1", y + 1}, {"Y2", y + 2}, {"Y5", y + 5}, {"Y10", y + 10}})
        slots.emplace_back(name, std::to_string(value));
    if (Has(pattern, "{C")) {
        country = &kCountries[Pick(Count(kCountries))];
        slots.emplace_back("C", country->genitive);
        slots.emplace_back("CI", country->instrumental);
    }
    if (Has(pattern, "{F}")) {
        citizen = std::string(kSurnames[Pick(Count(kSurnames))]) + " " + kInitials[Pick(Count(kInitials))] +
                  kInitials[Pick(Count(kInitials))];
        slots.emplace_back("F", citizen);
    }
    if (Has(pattern, "{R}")) {
        // A court's decision names a point of a resolution of the topic, a
        // complaint or a letter an article of a law of the topic.
        if (!reference) return {};
        const bool point = g.act.kind == "решение";
        const size_t target = InForce(point ? kGovernment : kLawSlot, g.topic);
        if (target == kNone) return {};
        const size_t unit = OpenUnit(made[target], point);
        if (unit == kNone) return {};
        const Generated& cited = made[target];
        const std::string place = std::to_string(unit + 1);
        const char* lead = point ? "пункта " : g.act.kind == "определение" ? "статьей " : "статьи ";
        const std::string words = lead + place + " " + Citation(cited);
        slots.emplace_back("R", words);
        *reference = {target, (point ? "п." : "ст.") + place, words};
        citedAct = target;
        citedUnit = unit;
    }
    return Fill(pattern, slots);
}

// A title of its own for a by-law: patterns drawn at random, then each in
// turn on each of the issuer's topics; past them all (a database far larger
// than the demo) a title repeats, on another day.
std::string Maker::ChooseTitle(Generated& g, const char* const* list, size_t n, DemoAct::Reference* reference) {
    std::vector<int> topics;
    for (int t : g.issuer->topics)
        if (t) topics.push_back(t - 1);
    if (topics.empty())
        for (int t = 0; t < int(Count(kTopics)); ++t) topics.push_back(t);
    auto take = [&](const char* pattern, bool repeat) {
        DemoAct::Reference named{kNone, {}, {}};
        std::string title = Title(g, pattern, &named);
        if (title.empty() || (!repeat && titles.count(title)) || !Unused(g, title)) return false;
        g.pattern = pattern;
        g.act.title = std::move(title);
        *reference = std::move(named);
        return true;
    };
    for (int attempt = 0; attempt < 20; ++attempt)
        if (take(list[Pick(n)], false)) return g.act.title;
    const int chosen = g.topic;
    // A sweep that found nothing is not tried again for the issuer that
    // year (a large database would spend its time there).
    const std::pair<int, int> sweep{int(g.issuer - kIssuers), g.act.year};
    for (size_t t = 0; t < topics.size() && !exhausted.count(sweep); ++t) {
        g.topic = topics[(t + Pick(topics.size())) % topics.size()];
        for (size_t k = 0; k < n; ++k)
            if (take(list[k], false)) return g.act.title;
    }
    exhausted.insert(sweep);
    g.topic = chosen;
    for (int attempt = 0; attempt < 40; ++attempt)
        if (take(list[Pick(n)], true)) return g.act.title;
    g.pattern = nullptr;
    return g.act.title = std::string("О вопросах в сфере ") + kTopics[g.topic].area;
}

// The issuer of a by-law and its topic: a body issues acts of its own field
// and only under the name it had that year; a court decides on an act of
// the topic in force.
void Maker::ChooseIssuer(Generated& g) {
    for (int attempt = 0;; ++attempt) {
        const Issuer* issuer = attempt < 40 ? &kIssuers[Pick(Count(kIssuers))] : &kIssuers[kGovernment];
        if (issuer->from > g.act.year) continue;
        size_t topics = 0;
        while (topics < Count(issuer->topics) && issuer->topics[topics]) ++topics;
        g.topic = topics ? issuer->topics[Pick(topics)] - 1 : int(Pick(Count(kTopics)));
        const bool point = issuer->kind == std::string("решение");
        if (point || issuer->kind == std::string("определение")) {
            bool found = false;
            for (size_t t = 0; t < Count(kTopics) && !found; ++t) {
                const size_t target = InForce(point ? kGovernment : kLawSlot, g.topic);
                found = target != kNone && OpenUnit(made[target], point) != kNone;
                if (!found) g.topic = (g.topic + 1) % int(Count(kTopics));
            }
            if (!found) continue;
        }
        g.issuer = issuer;
        return;
    }
}

void Maker::MakeByLaw(Generated& g) {
    const Issuer& issuer = *g.issuer;
    DemoAct& act = g.act;
    g.slot = issuer.changes ? int(&issuer - kIssuers) : -1;
    act.keywords = kTopics[g.topic].keywords;
    if (issuer.changes && Pick(5) == 0) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const size_t target = InForce(g.slot, g.topic);
            if (target == kNone) break;
            if (WriteAmendingByLaw(g, target)) return;
        }
    }
    const char* const* list = issuer.titles;
    size_t n = 0;
    while (n < Count(issuer.titles) && issuer.titles[n]) ++n;
    if (!n) {
        const bool letter = act.kind == "письмо";
        list = letter ? kLetterTitles : kOrderTitles;
        n = letter ? Count(kLetterTitles) : Count(kOrderTitles);
    }
    DemoAct::Reference reference{kNone, {}, {}};
    ChooseTitle(g, list, n, &reference);
    act.keywords = kTopics[g.topic].keywords;
    titles.insert(act.title);
    if (reference.act != kNone) act.references.push_back(reference);
    // A court decides only on an act it names (ChooseIssuer found one).
    if (reference.act != kNone && act.kind == "решение") return WriteDecision(g);
    if (reference.act != kNone && act.kind == "определение") return WriteDetermination(g);
    if (act.kind == "письмо" || !*g.issuer->itself) return WriteLetter(g);
    WriteByLaw(g);
}

// A by-law's points on its topic with references, at times the repeal of
// its issuer's earlier act of the topic that this one follows (the same
// title for an earlier year), and the day it takes effect.
void Maker::WriteByLaw(Generated& g) {
    DemoAct& act = g.act;
    std::vector<std::string> points;
    for (int n = 3 + int(Pick(3)); n > 0; --n) points.push_back(TopicSentence(g.topic));
    for (const std::string& text : Citations(g)) points.insert(points.begin() + long(Pick(points.size() + 1)), text);
    const size_t open = points.size();
    const bool yearly = g.pattern && Has(g.pattern, "{Y") && !Has(g.pattern, "{C") && !Has(g.pattern, "{R}");
    if (g.issuer->changes && yearly && Pick(3) == 0) {
        std::vector<size_t> earlier;
        for (size_t old : pools[size_t(g.slot)][size_t(g.topic)])
            if (made[old].pattern == g.pattern) earlier.push_back(old);
        if (!earlier.empty()) {
            const size_t old = earlier[Pick(earlier.size())];
            points.push_back("Признать утратившим силу " + Accusative(made[old]) + " «" + made[old].act.title + "».");
            Repeal(g, old);
        }
    }
    points.push_back(std::string(g.issuer->itself) + " вступает в силу с " + DateText(act.inForce) + ".");
    AddPoints(g, points, open);
    g.articles = int(g.units.size());
}

// A ministry's letter: the question it answers, the explanation, and that a
// letter sets no norms.
void Maker::WriteLetter(Generated& g) {
    DemoAct& act = g.act;
    std::vector<std::string> paragraphs{act.body + " рассмотрело обращение по вопросу " + kTopics[g.topic].action +
                                        " и сообщает следующее."};
    for (int n = 2 + int(Pick(3)); n > 0; --n) paragraphs.push_back(TopicSentence(g.topic));
    for (const std::string& text : Citations(g))
        paragraphs.insert(paragraphs.begin() + 1 + long(Pick(paragraphs.size())), text);
    paragraphs.push_back("Одновременно сообщаем, что письма федеральных органов исполнительной власти не являются "
                         "нормативными правовыми актами и носят информационный характер.");
    for (std::string& p : paragraphs) act.paragraphs.push_back(std::move(p));
}

// The Supreme Court's decision on a claim against a point of a resolution
// of the government: the point quoted, the claim, the answer, the statute
// of procedure and the appeal of the day.
void Maker::WriteDecision(Generated& g) {
    DemoAct& act = g.act;
    const Generated& cited = made[citedAct];
    const std::string point = WithoutNumber(cited.act.paragraphs[cited.units[citedUnit].parts[0]]);
    const int date = act.Date();
    const bool administrative = date >= 20150915, federal = date >= 20030201, appeals = date >= 20120101;
    const Judge& judge = kJudges[Pick(Count(kJudges))];
    const std::string claimant = std::string(kSurnames[Pick(Count(kSurnames))]) + " " +
                                kInitials[Pick(Count(kInitials))] + kInitials[Pick(Count(kInitials))];
    const std::string claim = administrative ? "административного искового заявления" : "заявления";
    const DemoAct::Reference& reference = act.references.back();
    act.paragraphs.push_back("Верховный Суд Российской Федерации в составе судьи Верховного Суда Российской Федерации " +
                             std::string(judge.genitive) + ", рассмотрев в открытом судебном заседании " +
                             (administrative ? "административное дело по административному исковому заявлению"
                                             : "гражданское дело по заявлению") +
                             " гражданина " + claimant + " о признании частично недействующим " + reference.text + ",");
    act.paragraphs.push_back("установил:");
    act.paragraphs.push_back("Пунктом " + std::to_string(citedUnit + 1) + " названного постановления установлено: «" +
                             point.substr(0, point.size() - 1) + "».");
    act.paragraphs.push_back("Заявитель полагает, что оспариваемое положение противоречит законодательству Российской "
                             "Федерации в сфере " + std::string(kTopics[g.topic].area) + " и нарушает его права.");
    act.paragraphs.push_back("Представитель Правительства Российской Федерации возражал против удовлетворения "
                             "заявленного требования, указав, что оспариваемое положение издано в пределах полномочий "
                             "Правительства Российской Федерации.");
    act.paragraphs.push_back("Выслушав объяснения сторон и исследовав материалы дела, Верховный Суд Российской "
                             "Федерации не находит оснований для удовлетворения " + claim +
                             ": оспариваемое положение не противоречит нормативным правовым актам, имеющим большую "
                             "юридическую силу, и прав заявителя не нарушает.");
    act.paragraphs.push_back(std::string("Руководствуясь ") +
                             (administrative ? "статьями 175-180 Кодекса административного судопроизводства "
                                               "Российской Федерации"
                              : federal      ? "статьями 194-199 и 253 Гражданского процессуального кодекса "
                                               "Российской Федерации"
                                             : "статьями 191-197 и 239.7 Гражданского процессуального кодекса РСФСР") +
                             ", Верховный Суд Российской Федерации решил:");
    act.paragraphs.push_back("в удовлетворении " + claim + " гражданина " + claimant + " отказать.");
    act.paragraphs.push_back(appeals ? "Решение может быть обжаловано в Апелляционную коллегию Верховного Суда "
                                       "Российской Федерации в течение месяца со дня его принятия в окончательной форме."
                                     : "Решение может быть обжаловано в Кассационную коллегию Верховного Суда "
                                       "Российской Федерации в течение десяти дней со дня его принятия в окончательной "
                                       "форме.");
    act.paragraphs.push_back("Судья Верховного Суда Российской Федерации " + std::string(judge.name));
}

// The Constitutional Court's refusal to hear a complaint against an article
// of a law of the topic.
void Maker::WriteDetermination(Generated& g) {
    DemoAct& act = g.act;
    const Generated& law = made[citedAct];
    const Topic& topic = kTopics[g.topic];
    const size_t first = Pick(Count(kJudges));
    const Judge& chair = kJudges[first];
    const std::string judges = std::string(kJudges[(first + 1) % Count(kJudges)].genitive) + ", " +
                               kJudges[(first + 2) % Count(kJudges)].genitive;
    act.paragraphs.push_back("Конституционный Суд Российской Федерации в составе Председателя " +
                             std::string(chair.genitive) + ", судей " + judges +
                             ", рассмотрев по требованию гражданина " + citizen +
                             " вопрос о возможности принятия его жалобы к рассмотрению в заседании Конституционного "
                             "Суда Российской Федерации, установил:");
    act.paragraphs.push_back("1. В своей жалобе в Конституционный Суд Российской Федерации заявитель оспаривает "
                             "конституционность статьи " + std::to_string(citedUnit + 1) + " " + Citation(law) + " «" +
                             law.act.title + "», регулирующей отношения в сфере " + topic.area + ".");
    act.paragraphs.push_back("По мнению заявителя, оспариваемое положение не соответствует статьям 19, 46 и 55 "
                             "Конституции Российской Федерации, поскольку ограничивает его права в сфере " +
                             std::string(topic.area) + ".");
    act.paragraphs.push_back("2. Конституционный Суд Российской Федерации, изучив представленные материалы, не находит "
                             "оснований для принятия данной жалобы к рассмотрению. Оспариваемое положение направлено на "
                             "регулирование " + std::string(topic.action) +
                             " и не может рассматриваться как нарушающее конституционные права заявителя в указанном "
                             "в жалобе аспекте.");
    act.paragraphs.push_back("Исходя из изложенного и руководствуясь пунктом 2 статьи 43 и частью первой статьи 79 "
                             "Федерального конституционного закона «О Конституционном Суде Российской Федерации», "
                             "Конституционный Суд Российской Федерации определил:");
    act.paragraphs.push_back("1. Отказать в принятии к рассмотрению жалобы гражданина " + citizen +
                             ", поскольку она не отвечает требованиям Федерального конституционного закона «О "
                             "Конституционном Суде Российской Федерации», в соответствии с которыми жалоба признается "
                             "допустимой.");
    act.paragraphs.push_back("2. Определение Конституционного Суда Российской Федерации по данной жалобе окончательно "
                             "и обжалованию не подлежит.");
    act.paragraphs.push_back("Председатель Конституционного Суда Российской Федерации " + std::string(chair.name));
}

// Orders and decrees: a table drawn in characters in some, a table, a scheme
// or an attached form in others (the first such acts have each, so that a
// small database holds all three); then the signing body and the title.
void Maker::AddObjects(Generated& g, uint32_t i) {
    DemoAct& act = g.act;
    const Topic& topic = kTopics[g.topic];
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
        act.paragraphs.push_back("Таблица 1. Целевые показатели в сфере " + std::string(topic.area));
        act.table = Figures(act, rng);
        act.tableAt = act.paragraphs.size();
    } else if (normative && (!drawn || Pick(4) == 0)) {
        drawn = true;
        act.paragraphs.push_back("Схема взаимодействия участников отношений в сфере " + std::string(topic.area));
        act.pictureAt = act.paragraphs.size();
    } else if (normative && (!attached || Pick(4) == 0)) {
        attached = true;
        act.paragraphs.push_back("Приложение: форма заявления (файл PDF).");
        act.attachmentName = "FORMA" + std::to_string(i + 1) + ".PDF";
        act.attachment = MakePdf({link_corpus::ToCp1251("Форма заявления"), link_corpus::ToCp1251(topic.request), "",
                                  link_corpus::ToCp1251("Заявитель: ____________________"),
                                  link_corpus::ToCp1251("Дата: ____________")});
    }
    if (g.issuer) act.paragraphs.push_back(act.body);
    Insert(g, 0, act.title);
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
            titles.insert(act.title);
        } else if (roll < 35) {
            act.kind = "закон";
            act.inForce = DateOfDay(days[i] + 10 + int(Pick(170)));
            MakeLaw(g);
        } else {
            ChooseIssuer(g);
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
        Apply(g);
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

std::string MakePdf(const std::vector<std::string>& lines) { return platform::print::TextPagePdf(lines); }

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
