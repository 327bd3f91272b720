#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "demo/DemoDatabase.h"
#include "linkcorpus/LinkCorpus.h"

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
    const char* named;     // "Постановление Правительства Российской Федерации"
    const char* title;     // the title's pattern, %s the topic's subject
    const char* suffix;    // of the number: "-р", "-О"
};
constexpr Issuer kIssuers[] = {
    {"постановление", "Правительство Российской Федерации", "постановления Правительства Российской Федерации",
     "Постановление Правительства Российской Федерации", "Об утверждении Правил в сфере %s", ""},
    {"распоряжение", "Правительство Российской Федерации", "распоряжения Правительства Российской Федерации",
     "Распоряжение Правительства Российской Федерации", "Об утверждении плана мероприятий в сфере %s", "-р"},
    {"указ", "Президент Российской Федерации", "Указа Президента Российской Федерации",
     "Указ Президента Российской Федерации", "О мерах по развитию %s", ""},
    {"приказ", "Министерство экономического развития Российской Федерации", "приказа Минэкономразвития России",
     "Приказ Минэкономразвития России", "Об утверждении Порядка мониторинга %s", ""},
    {"приказ", "Министерство энергетики Российской Федерации", "приказа Минэнерго России",
     "Приказ Минэнерго России", "Об утверждении требований к учету %s", ""},
    {"приказ", "Министерство здравоохранения Российской Федерации", "приказа Минздрава России",
     "Приказ Минздрава России", "Об утверждении Административного регламента в сфере %s", ""},
    {"письмо", "Министерство промышленности и торговли Российской Федерации", "письма Минпромторга России",
     "Письмо Минпромторга России", "О разъяснении порядка предоставления %s", ""},
    {"письмо", "Министерство сельского хозяйства Российской Федерации", "письма Минсельхоза России",
     "Письмо Минсельхоза России", "О применении законодательства в сфере %s", ""},
    {"решение", "Верховный Суд Российской Федерации", "решения Верховного Суда Российской Федерации",
     "Решение Верховного Суда Российской Федерации",
     "Об отказе в признании недействующими отдельных положений Правил в сфере %s", ""},
    {"определение", "Конституционный Суд Российской Федерации",
     "определения Конституционного Суда Российской Федерации",
     "Определение Конституционного Суда Российской Федерации",
     "Об отказе в принятии к рассмотрению жалобы на нарушение конституционных прав в сфере %s", "-О"},
};

// Headings of a long code's articles, %s the topic's subject.
constexpr const char* kArticleHeadings[] = {
    "Основные понятия", "Сфера действия настоящего Кодекса", "Права участников отношений в сфере %s",
    "Обязанности участников отношений в сфере %s", "Порядок предоставления %s", "Государственный контроль в сфере %s",
    "Ответственность за нарушение требований к качеству %s", "Разрешение споров", "Сроки", "Переходные положения",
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

constexpr const char* kRomans[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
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

// The designation as a legal database lists it.
std::string Designation(const DemoAct& act, const Issuer* issuer) {
    const std::string tail = " от " + DateText(act) + " N " + act.number;
    if (act.kind == "кодекс") return act.title + tail;
    const std::string named = act.kind == "закон" ? "Федеральный закон" : issuer->named;
    return named + tail + " «" + act.title + "»";
}

struct Generated {
    DemoAct act;
    const Issuer* issuer = nullptr;  // null for laws and codes
    int articles = 0;                // articles or points it has
};

// The codes' layout: parts, sections, chapters and articles, each article a
// heading and its points.
void WriteCode(DemoAct& act, const Topic& topic, bool big, std::mt19937& rng) {
    auto pick = [&rng](size_t n) { return size_t(rng() % n); };
    const int parts = big ? 4 : 2, sections = big ? 3 : 2, chapters = big ? 4 : 2, articles = big ? 10 : 3;
    int article = 1;
    for (int part = 0; part < parts; ++part) {
        act.paragraphs.push_back(std::string("Часть ") + kPartNames[part]);
        for (int section = 0; section < sections; ++section) {
            act.paragraphs.push_back(std::string("Раздел ") + kRomans[part * sections + section] +
                                     ". Общие положения");
            for (int chapter = 0; chapter < chapters; ++chapter) {
                const int number = (part * sections + section) * chapters + chapter + 1;
                act.paragraphs.push_back("Глава " + std::to_string(number) + ". Регулирование " + topic.subject);
                for (int k = 0; k < articles; ++k, ++article) {
                    if (!big) {
                        act.paragraphs.push_back("Статья " + std::to_string(article) + ". Основные начала");
                        act.paragraphs.push_back(Format(kSentences[pick(Count(kSentences))], topic.subject));
                        continue;
                    }
                    act.paragraphs.push_back("Статья " + std::to_string(article) + ". " +
                                             Format(kArticleHeadings[pick(Count(kArticleHeadings))], topic.subject));
                    const int points = 2 + int(pick(4));
                    for (int p = 1; p <= points; ++p)
                        act.paragraphs.push_back(std::to_string(p) + ". " +
                                                 Format(kSentences[pick(Count(kSentences))], topic.subject));
                    if (article > 1 && pick(6) == 0)
                        act.paragraphs.push_back("Положения статьи " + std::to_string(1 + pick(size_t(article - 1))) +
                                                 " настоящего Кодекса применяются к отношениям в сфере " +
                                                 topic.subject + ", если иное не установлено федеральным законом.");
                }
            }
        }
    }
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

std::vector<DemoAct> GenerateActs(uint32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](size_t n) { return size_t(rng() % n); };
    std::vector<Generated> made;
    made.reserve(count);
    std::vector<size_t> citable;  // laws and acts with points, by index
    std::set<std::string> names;
    uint32_t lawNumber = 1;
    bool tabled = false, drawn = false, attached = false;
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
            act.title = std::string(kCodes[i / 4]) + " кодекс Российской Федерации";
            act.number = std::to_string(lawNumber++) + "-ФЗ";
            // Every third code is long: several hundred articles.
            WriteCode(act, topic, i % 12 == 0, rng);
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
            act.title = Format(g.issuer->title, topic.subject);
            act.number = std::to_string(1 + pick(2000)) + g.issuer->suffix;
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
                const bool law = cited.act.kind == "закон";
                const std::string words = (law ? "статьей " : "пункта ") + std::to_string(place) + " " +
                                          Citation(cited.act, law ? nullptr : cited.issuer);
                const std::string text =
                    law ? "В соответствии со " + words + " требования к качеству " + topic.subject +
                              " устанавливаются отдельно."
                        : "Требования " + words + " применяются к отношениям в сфере " + topic.subject + ".";
                act.paragraphs.insert(act.paragraphs.begin() + 1 + pick(act.paragraphs.size()), text);
                act.references.push_back({size_t(&cited - made.data()), (law ? "ст." : "п.") + std::to_string(place),
                                          words});
            }
        }
        // Orders and decrees: a table drawn in characters in some, a table,
        // a scheme or an attached form in others (the first such acts have
        // each, so that a small database holds all three).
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
        } else if (g.issuer && (!tabled || pick(4) == 0)) {
            tabled = true;
            act.paragraphs.push_back("Таблица 1. Целевые показатели в сфере " + std::string(topic.subject));
            act.table = Figures(act, rng);
            act.tableAt = act.paragraphs.size();
        } else if (g.issuer && (!drawn || pick(4) == 0)) {
            drawn = true;
            act.paragraphs.push_back("Схема взаимодействия участников отношений в сфере " +
                                     std::string(topic.subject));
            act.pictureAt = act.paragraphs.size();
        } else if (g.issuer && (!attached || pick(4) == 0)) {
            attached = true;
            act.paragraphs.push_back("Приложение: форма заявления (файл PDF).");
            act.attachmentName = "FORMA" + std::to_string(i + 1) + ".PDF";
            act.attachment = MakePdf({link_corpus::ToCp1251("Форма заявления"),
                                      link_corpus::ToCp1251("о предоставлении " + std::string(topic.subject)), "",
                                      link_corpus::ToCp1251("Заявитель: ____________________"),
                                      link_corpus::ToCp1251("Дата: ____________")});
        }
        if (g.issuer) act.paragraphs.push_back(act.body);
        act.paragraphs.insert(act.paragraphs.begin(), act.title);
        if (act.tableAt != DemoAct::kNone) ++act.tableAt;
        if (act.pictureAt != DemoAct::kNone) ++act.pictureAt;
        // The same designation twice would leave a user two lines alike: the
        // number moves on until it is new.
        act.name = Designation(act, g.issuer);
        while (!names.insert(act.name).second) {
            act.number = std::to_string(std::stoul(act.number) + 1) + (g.issuer ? g.issuer->suffix : "-ФЗ");
            act.name = Designation(act, g.issuer);
        }
        if (act.kind == "закон" || act.kind == "постановление" || act.kind == "указ") citable.push_back(i);
        made.push_back(std::move(g));
    }
    std::vector<DemoAct> acts;
    acts.reserve(made.size());
    for (Generated& g : made) acts.push_back(std::move(g.act));
    return acts;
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
                               "документам.");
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
