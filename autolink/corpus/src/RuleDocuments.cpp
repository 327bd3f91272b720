// SaveRuleDocuments: the rule documents ("L_TYP0" and the phrase, standard and in-document rules) written for
// the kinds of acts the corpus generator makes.
#include "linkcorpus/LinkCorpus.h"

#include "database/app/DataBase.h"

namespace link_corpus {

namespace {

// Type phrases: the first line of a type code names its type document
// (area 3 for plain types, area 4 for issuing bodies); later lines of the
// code are other names of it.
constexpr char kTypeRules[] = R"(/ "flag",cdb,type code,solv,"phrase"
/ Types that an issuing body follows
"T",1,0,0,"ПОСТАНОВЛЕНИЕ"
"T",1,0,0,"РАСПОРЯЖЕНИЕ"
"T",1,0,0,"УКАЗ"
"T",1,0,0,"ПРИКАЗ"
"T",1,0,0,"ПИСЬМО"
"T",1,0,0,"РЕШЕНИЕ"
"T",1,0,0,"ОПРЕДЕЛЕНИЕ"
/ Issuing bodies
"D",1,201,0,"ПРАВИТЕЛЬСТВО РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,201,0,"ПРАВИТЕЛЬСТВО РФ"
"D",1,202,0,"ПРЕЗИДЕНТ РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,202,0,"ПРЕЗИДЕНТ РФ"
"D",1,203,0,"КОНСТИТУЦИОННЫЙ СУД РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,204,0,"ВЕРХОВНЫЙ СУД РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,205,0,"ФЕДЕРАЛЬНАЯ СЛУЖБА ПО НАДЗОРУ В СФЕРЕ ОБРАЗОВАНИЯ И НАУКИ"
"D",1,205,0,"РОСОБРНАДЗОР"
"D",1,206,0,"МИНИСТЕРСТВО ЭКОНОМИЧЕСКОГО РАЗВИТИЯ РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,206,0,"МИНЭКОНОМРАЗВИТИЯ РОССИИ"
"D",1,207,0,"МИНИСТЕРСТВО ПРОМЫШЛЕННОСТИ И ТОРГОВЛИ РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,207,0,"МИНПРОМТОРГ РОССИИ"
"D",1,208,0,"МИНИСТЕРСТВО ЭНЕРГЕТИКИ РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,208,0,"МИНЭНЕРГО РОССИИ"
"D",1,209,0,"МИНИСТЕРСТВО ЗДРАВООХРАНЕНИЯ РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,209,0,"МИНЗДРАВ РОССИИ"
"D",1,210,0,"МИНИСТЕРСТВО СЕЛЬСКОГО ХОЗЯЙСТВА РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,210,0,"МИНСЕЛЬХОЗ РОССИИ"
"D",1,211,0,"МИНИСТЕРСТВО СПОРТА РОССИЙСКОЙ ФЕДЕРАЦИИ"
"D",1,211,0,"МИНСПОРТ РОССИИ"
"D",1,212,0,"ФЕДЕРАЛЬНАЯ СЛУЖБА ПО НАДЗОРУ В СФЕРЕ ТРАНСПОРТА"
"D",1,212,0,"РОСТРАНСНАДЗОР"
"D",1,213,0,"ПРАВИТЕЛЬСТВО ТОМСКОЙ ОБЛАСТИ"
"D",1,214,0,"ПРАВИТЕЛЬСТВО АЛТАЙСКОГО КРАЯ"
"D",1,215,0,"ГУБЕРНАТОР ТУЛЬСКОЙ ОБЛАСТИ"
/ Laws
"0",1,101,0,"ЗАКОН"
"0",1,101,0,"ФЕДЕРАЛЬНЫЙ ЗАКОН"
/ The act itself: recognised so that its words name nothing else
"N",1,0,0,"НАСТОЯЩИЙ ФЕДЕРАЛЬНЫЙ ЗАКОН"
"N",1,0,0,"НАСТОЯЩИЙ ЗАКОН"
)";

constexpr char kPhraseRules[] = R"(/ Fixed phrases that name one act each
<FRASES>
"КОНСТИТУЦИЯ РОССИЙСКОЙ ФЕДЕРАЦИИ" <DOC>0;1
"КОНСТИТУЦИИ РОССИЙСКОЙ ФЕДЕРАЦИИ"
"КОНСТИТУЦИЕЙ РОССИЙСКОЙ ФЕДЕРАЦИИ"
</FRASES>
)";

constexpr char kStandardRules[] = R"(/ "phrase";phrase area;designation area;link field;a4;a5
"ГОСТ";3;1;4;0;0
)";

constexpr char kInsideRules[] = R"(/ Words that point into the act itself
<STOPS>
НАСТОЯЩ
<NEXTS>
ЗАКОН
ФЕДЕРАЛЬН
ПОСТАНОВЛЕН
РАСПОРЯЖЕН
ПРИКАЗ
УКАЗ
ОПРЕДЕЛЕН
РЕШЕН
ПРАВИЛ
ПОЛОЖЕН
ПОРЯД
МЕТОДИЧЕСК
СТАТЬ
<NUMSTOPS>
СТАТЬЯ
ПУНКТ
ПРИЛОЖЕНИЕ
)";

}  // namespace

std::string RuleText(const std::string& name) {
    if (name == "L_TYP0") return ToCp1251(kTypeRules);
    if (name == "L_TAV1") return ToCp1251(kPhraseRules);
    if (name == "L_SNIP1") return ToCp1251(kStandardRules);
    if (name == "L_INDOC1") return ToCp1251(kInsideRules);
    return {};
}

void SaveRuleDocuments(DataBase& database) {
    for (const char* name : {"L_TYP0", "L_TAV1", "L_SNIP1", "L_INDOC1"}) SaveRules(database, name, RuleText(name));
    // The body of standards the designation rules name.
    SaveNamed(database, kTypes, ToCp1251("ГОСТ"));
}

}  // namespace link_corpus
