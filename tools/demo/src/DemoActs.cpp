#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "demo/DemoDatabase.h"

namespace demo {

namespace {

// Topics as (title after "О"/"Об", the noun its paragraphs speak of).
struct Topic {
    const char* title;
    const char* subject;
};
constexpr Topic kTopics[] = {
    {"О связи", "услуг связи"},
    {"Об энергосбережении", "энергетических ресурсов"},
    {"Об охране здоровья граждан", "медицинской помощи"},
    {"О развитии сельского хозяйства", "сельскохозяйственной продукции"},
    {"О физической культуре и спорте", "спортивных мероприятий"},
    {"О безопасности дорожного движения", "транспортных средств"},
    {"Об образовании", "образовательных программ"},
    {"О защите прав потребителей", "товаров и услуг"},
    {"О государственной регистрации недвижимости", "объектов недвижимости"},
    {"О закупках товаров, работ, услуг", "государственных закупок"},
    {"О персональных данных", "персональных данных"},
    {"Об охране окружающей среды", "природных ресурсов"},
    {"О пожарной безопасности", "противопожарных мероприятий"},
    {"О туристской деятельности", "туристских услуг"},
    {"О средствах массовой информации", "массовой информации"},
    {"О лицензировании отдельных видов деятельности", "лицензионных требований"},
};

struct Issuer {
    const char* kind;
    const char* body;
    const char* genitive;  // "постановления Правительства Российской Федерации"
};
constexpr Issuer kIssuers[] = {
    {"постановление", "Правительство Российской Федерации", "постановления Правительства Российской Федерации"},
    {"распоряжение", "Правительство Российской Федерации", "распоряжения Правительства Российской Федерации"},
    {"указ", "Президент Российской Федерации", "Указа Президента Российской Федерации"},
    {"приказ", "Министерство экономического развития Российской Федерации", "приказа Минэкономразвития России"},
    {"приказ", "Министерство энергетики Российской Федерации", "приказа Минэнерго России"},
    {"приказ", "Министерство здравоохранения Российской Федерации", "приказа Минздрава России"},
    {"письмо", "Министерство промышленности и торговли Российской Федерации", "письма Минпромторга России"},
    {"письмо", "Министерство сельского хозяйства Российской Федерации", "письма Минсельхоза России"},
    {"решение", "Верховный Суд Российской Федерации", "решения Верховного Суда Российской Федерации"},
    {"определение", "Конституционный Суд Российской Федерации",
     "определения Конституционного Суда Российской Федерации"},
};

constexpr const char* kStatuses[] = {"действует", "действует", "действует", "утратил силу", "не вступил в силу"};

constexpr const char* kSentences[] = {
    "Настоящий документ устанавливает порядок предоставления %s и определяет права и обязанности участников "
    "отношений.",
    "Договор о предоставлении %s заключается в письменной форме и подлежит исполнению в установленный срок.",
    "Сторона договора вправе требовать исполнения обязательств в отношении %s в соответствии с условиями "
    "договора.",
    "Органы исполнительной власти осуществляют контроль за соблюдением требований к качеству %s.",
    "Расходы, связанные с обеспечением %s, возмещаются за счет средств федерального бюджета.",
    "Сведения о выполнении требований в области %s представляются ежегодно до 1 марта года, следующего за "
    "отчетным.",
    "Нарушение порядка предоставления %s влечет ответственность в соответствии с законодательством Российской "
    "Федерации.",
    "Организации обязаны обеспечить доступность %s для граждан, в том числе для инвалидов.",
    "Споры, возникающие из договоров о предоставлении %s, разрешаются в судебном порядке.",
    "Государственная поддержка в сфере %s оказывается в форме субсидий и налоговых льгот.",
};

constexpr const char* kRomans[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"};
constexpr const char* kPartNames[] = {"первая", "вторая", "третья", "четвертая"};
constexpr const char* kCodes[] = {"Гражданский", "Налоговый", "Трудовой", "Земельный", "Бюджетный", "Водный",
                                  "Лесной", "Жилищный"};

template <class T, size_t N>
constexpr size_t Count(const T (&)[N]) {
    return N;
}

std::string Format(const char* pattern, const std::string& value) {
    char text[1024];
    snprintf(text, sizeof text, pattern, value.c_str());
    return text;
}

std::string DateText(const DemoAct& act) {
    char text[16];
    snprintf(text, sizeof text, "%02d.%02d.%04d", act.day, act.month, act.year);
    return text;
}

// How an act is cited, in the genitive, with its date and number.
std::string Citation(const DemoAct& act, const Issuer* issuer) {
    const std::string tail = " от " + DateText(act) + " N " + act.number;
    if (act.kind == "закон") return "Федерального закона" + tail;
    return std::string(issuer->genitive) + tail;
}

struct Generated {
    DemoAct act;
    const Issuer* issuer = nullptr;  // null for laws and codes
    int articles = 0;                // articles or points it has
};

}  // namespace

std::vector<DemoAct> GenerateActs(uint32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](size_t n) { return size_t(rng() % n); };
    std::vector<Generated> made;
    made.reserve(count);
    std::vector<size_t> citable;  // laws and acts with points, by index
    uint32_t lawNumber = 1;
    for (uint32_t i = 0; i < count; ++i) {
        Generated g;
        DemoAct& act = g.act;
        const Topic& topic = kTopics[pick(Count(kTopics))];
        act.year = 1995 + int(pick(30));
        act.month = 1 + int(pick(12));
        act.day = 1 + int(pick(28));
        act.status = kStatuses[pick(Count(kStatuses))];
        act.keywords = topic.subject;
        const size_t roll = pick(100);
        const bool code = i < Count(kCodes) * 4 && i % 4 == 0;
        if (code) {
            act.kind = "кодекс";
            act.body = "Федеральное Собрание Российской Федерации";
            const char* name = kCodes[i / 4];
            act.title = std::string(name) + " кодекс Российской Федерации";
            act.number = std::to_string(lawNumber++) + "-ФЗ";
            // Parts, sections, chapters, articles.
            int article = 1;
            for (int part = 0; part < 2; ++part) {
                act.paragraphs.push_back(std::string("Часть ") + kPartNames[part]);
                for (int section = 0; section < 2; ++section) {
                    act.paragraphs.push_back(std::string("Раздел ") + kRomans[part * 2 + section] + ". Общие положения");
                    for (int chapter = 0; chapter < 2; ++chapter) {
                        const int number = part * 4 + section * 2 + chapter + 1;
                        act.paragraphs.push_back("Глава " + std::to_string(number) + ". Регулирование " +
                                                 topic.subject);
                        for (int k = 0; k < 3; ++k, ++article) {
                            act.paragraphs.push_back("Статья " + std::to_string(article) + ". Основные начала");
                            act.paragraphs.push_back(
                                Format(kSentences[pick(Count(kSentences))], topic.subject));
                        }
                    }
                }
            }
            g.articles = article - 1;
        } else if (roll < 35) {
            act.kind = "закон";
            act.body = "Федеральное Собрание Российской Федерации";
            act.title = topic.title;
            act.number = std::to_string(lawNumber++) + "-ФЗ";
            g.articles = 3 + int(pick(6));
            for (int a = 1; a <= g.articles; ++a) {
                act.paragraphs.push_back("Статья " + std::to_string(a) + ". Положения о порядке " + topic.subject);
                for (int k = int(pick(3)); k >= 0; --k)
                    act.paragraphs.push_back(Format(kSentences[pick(Count(kSentences))], topic.subject));
            }
        } else {
            g.issuer = &kIssuers[pick(Count(kIssuers))];
            act.kind = g.issuer->kind;
            act.body = g.issuer->body;
            act.title = "Об утверждении Правил в сфере " + std::string(topic.subject);
            act.number = std::to_string(1 + pick(2000));
            g.articles = 3 + int(pick(5));
            for (int p = 1; p <= g.articles; ++p)
                act.paragraphs.push_back(std::to_string(p) + ". " +
                                         Format(kSentences[pick(Count(kSentences))], topic.subject));
        }
        // References to earlier acts, at most three.
        if (!citable.empty() && !code) {
            for (int r = int(pick(4)); r > 0; --r) {
                const Generated& cited = made[citable[pick(citable.size())]];
                const int place = 1 + int(pick(size_t(cited.articles)));
                std::string text;
                if (cited.act.kind == "закон")
                    text = "В соответствии со статьей " + std::to_string(place) + " " + Citation(cited.act, nullptr) +
                           " требования к качеству " + topic.subject + " устанавливаются отдельно.";
                else
                    text = "Требования пункта " + std::to_string(place) + " " + Citation(cited.act, cited.issuer) +
                           " применяются к отношениям в сфере " + topic.subject + ".";
                act.paragraphs.insert(act.paragraphs.begin() + 1 + pick(act.paragraphs.size()), text);
            }
        }
        // A table drawn in characters in some orders and decrees, and the
        // signing body at the end of every act but laws and codes.
        if (g.issuer && pick(3) == 0) {
            act.paragraphs.push_back("Таблица 1. Показатели");
            act.paragraphs.push_back(
                "+------------------------+----------+----------+\n"
                "| Показатель             | " + std::to_string(act.year) + " год | " + std::to_string(act.year + 1) +
                " год |\n"
                "+------------------------+----------+----------+\n"
                "| Объем, тыс. рублей     | " + std::to_string(100 + pick(900)) + "      | " +
                std::to_string(100 + pick(900)) + "      |\n"
                "| Число организаций      | " + std::to_string(10 + pick(90)) + "       | " +
                std::to_string(10 + pick(90)) + "       |\n"
                "+------------------------+----------+----------+");
        }
        if (g.issuer) act.paragraphs.push_back(act.body);
        act.paragraphs.insert(act.paragraphs.begin(), act.title);
        if (act.kind == "закон" || act.kind == "постановление" || act.kind == "указ") citable.push_back(i);
        made.push_back(std::move(g));
    }
    std::vector<DemoAct> acts;
    acts.reserve(made.size());
    for (Generated& g : made) acts.push_back(std::move(g.act));
    return acts;
}

DemoAct StartAct(const std::vector<DemoAct>& acts) {
    DemoAct start;
    start.kind = "справка";
    start.title = "Демонстрационная база документов";
    start.status = "действует";
    start.paragraphs.push_back("Демонстрационная база документов");
    start.paragraphs.push_back("База содержит " + std::to_string(acts.size()) +
                               " созданных документов: кодексы, федеральные законы, постановления, указы, приказы "
                               "министерств, письма и решения судов. Ссылки в текстах ведут к упомянутым "
                               "документам.");
    start.paragraphs.push_back("Примеры документов:");
    int shown = 0;
    for (const DemoAct& act : acts) {
        if (act.kind != "закон") continue;
        char date[16];
        snprintf(date, sizeof date, "%02d.%02d.%04d", act.day, act.month, act.year);
        start.paragraphs.push_back("Федеральный закон от " + std::string(date) + " N " + act.number + " \"" +
                                   act.title + "\"");
        if (++shown == 5) break;
    }
    start.paragraphs.push_back("Поиск по тексту находит слова во всех их формах: договор, договора, договором.");
    return start;
}

}  // namespace demo
