// The stored tables of the word-form services: the Russian ending groups and
// the stop words. Their order is part of the behaviour: the groups are tried
// in this order, and the stop words are binary-searched.

#include "WordForms.h"

namespace language {

// Each row is the count, the flag and then the endings; aggregate initialisation fills the unused
// slots up to kMaxEndings with null. With flag 0 two words match only when both lose an ending and
// the stems agree; with flag 1 a bare stem also matches. So "СТОЛОМ" and "СТОЛ" meet in group 9:
// the first loses "ОМ", the second loses nothing, and both leave "СТОЛ". LanguageFormWords builds
// forms from the flag 1 groups alone and hands them to the sink in the order written here. The
// numbers in the row comments start at 1, the array index at 0.
constexpr EndingGroup kEndingGroups[kGroupCount] = {
    // group 1
    {18, 1, {"А", "У", "ОЙ", "Е", "Ы", "АМИ", "АХ", "АМ", "НЫЙ", "НЫМ", "НОМ", "НОГО", "НАЯ",
              "НУЮ", "НОЙ", "НЫЕ", "НЫХ", "НЫМИ"}},
    // group 2
    {9, 0, {"А", "И", "Е", "У", "ЕЮ", "АМ", "ЕЙ", "АМИ", "АХ"}},
    // group 3
    {9, 0, {"А", "Ы", "Е", "У", "ЕЮ", "АМ", "ЕЙ", "АМИ", "АХ"}},
    // group 4
    {9, 0, {"А", "И", "Е", "У", "ОЮ", "АМ", "ОЙ", "АМИ", "АХ"}},
    // group 5
    {9, 0, {"Я", "И", "Е", "Ю", "ЕЙ", "ЕЮ", "ЯМ", "ЯМИ", "ЯХ"}},
    // group 6
    {22, 0, {"ИЯ", "ИИ", "ИЮ", "ИЕЙ", "ИЙ", "ИЯМ", "ИЯМИ", "ИЯХ", "ИЙНАЯ", "ИЙНОГО", "ИЙНОЕ",
              "ИЙНОЙ", "ИЙНОМ", "ИЙНОМУ", "ИЙНУЮ", "ИЙНЫЕ", "ИЙНЫЙ", "ИЙНО", "ИЙНЫМ", "ИЙНЫИ",
              "ИЙНЫХ", "ИЙНЫМИ"}},
    // group 7
    {9, 0, {"ИЙ", "ИЯ", "ИЮ", "ИЕМ", "ИИ", "ИЕВ", "ИЯМ", "ИЯМИ", "ИЯХ"}},
    // group 8
    {10, 0, {"Ь", "Я", "Ю", "ЕМ", "Е", "И", "ЯМ", "ЕЙ", "ЯМИ", "ЯХ"}},
    // group 9
    {44, 1, {"А", "ОМ", "Е", "У", "Ы", "ОВ", "АМ", "АМИ", "АХ", "НЫЙ", "НОГО", "НЫМ", "НОМ",
              "НОГО", "НОМУ", "НАЯ", "НУЮ", "НОЙ", "НЫЕ", "НЫХ", "НЫМИ", "НЫМ", "НОЕ", "ОВАЯ",
              "ОВОЙ", "ОВЫЙ", "ОВЫМ", "ОВОМ", "ОВОЕ", "ОВЫЕ", "ИРОВАЛО", "ИРОВАНИЕ", "ИРОВАН",
              "ИРОВАНИЕМ", "ИРОВАНИИ", "ИРОВАНИЯ", "ИРОВАННОГО", "ИРОВАННЫЕ", "ИРОВАТЬ", "ИРУЮТСЯ",
              "ИРУЮТ", "ИРУЕТ", "ИРУЮТСЯ", "ИРУЕТСЯ"}},
    // group 10
    {44, 1, {"А", "ЕМ", "Е", "У", "Ы", "ЕВ", "АМ", "АМИ", "АХ", "НЫЙ", "НОГО", "НЫМ", "НОМ",
              "НОГО", "НОМУ", "НАЯ", "НУЮ", "НОЙ", "НЫЕ", "НЫХ", "НЫМИ", "НЫМ", "НОЕ", "ЕВАЯ",
              "ЕВОЙ", "ЕВЫЙ", "ЕВЫМ", "ЕВОМ", "ЕВОЕ", "ЕВЫЕ", "ИРОВАЛО", "ИРОВАНИЕ", "ИРОВАН",
              "ИРОВАНИЕМ", "ИРОВАНИИ", "ИРОВАНИЯ", "ИРОВАННОГО", "ИРОВАННЫЕ", "ИРОВАТЬ", "ИРУЮТСЯ",
              "ИРУЮТ", "ИРУЕТ", "ИРУЮТСЯ", "ИРУЕТСЯ"}},
    // group 11
    {21, 1, {"А", "ОМ", "Е", "У", "И", "ОВ", "АМ", "АМИ", "АХ", "ОВАЯ", "ОВОЙ", "ОВЫЙ", "ОВЫМ",
              "ОВОМ", "ОВОЕ", "ОВЫЕ", "ОВОГО", "ОВОМУ", "ОВУЮ", "ОВЫМИ", "ОВЫХ"}},
    // group 12
    {21, 0, {"К", "КОМ", "КЕ", "КУ", "КА", "КИ", "КАХ", "КАМ", "КОВ", "ЧНЫЙ", "ЧНОГО", "ЧНЫМ",
              "ЧНОМ", "ЧНОГО", "ЧНАЯ", "ЧНУЮ", "ЧНОЙ", "ЧНОЕ", "ЧНЫЕ", "ЧНЫМИ", "ЧНЫХ"}},
    // group 13
    {10, 0, {"О", "А", "У", "ОМ", "Е", "АМ", "АМИ", "АХ", "И", "ОВ"}},
    // group 14
    {23, 0, {"О", "А", "У", "ОМ", "Е", "ЬЯ", "ЬЯМ", "ЬЯМИ", "ЯХ", "ЕВ", "ЬЕВОЙ", "ЬЕВОМУ",
              "ЬЕВОГО", "ЬЕВЫМ", "ЬЕВОМ", "ЬЕВАЯ", "ЬЕВОЙ", "ЬЕВЫЕ", "ЬЕВЫМ", "ЬЕВЫХ", "ЬЕВЫМИ",
              "ЬЕВ", "ЬЯХ"}},
    // group 15
    {9, 0, {"Е", "Я", "Ю", "Е", "ЕЙ", "ЯМ", "ЯМИ", "ЯХ", "Й"}},
    // group 16
    {6, 1, {"Е", "А", "ЕМ", "АМ", "АМИ", "АХ"}},
    // group 17
    {25, 1, {"ИЕ", "ИЯ", "ИЮ", "ИИ", "ИЕМ", "ИЯМ", "ИЯХ", "ИЯМИ", "НЫЕ", "НЫХ", "НЫМ", "НЫХ",
              "НЫМИ", "НАЯ", "НУЮ", "НОЙ", "НЫЙ", "НОГО", "НОМУ", "НОМ", "НЫМ", "НЫ", "А", "О", "Ы"}},
    // group 18
    {7, 0, {"Ь", "И", "ЬЮ", "ЕЙ", "ЯМ", "ЬМИ", "ЯХ"}},
    // group 19
    {7, 0, {"Ь", "И", "ЬЮ", "ЕЙ", "ЯМ", "ЯМИ", "ЯХ"}},
    // group 20
    {7, 0, {"Ь", "И", "ЬЮ", "ЕЙ", "АМ", "АМИ", "АХ"}},
    // group 21
    {5, 0, {"ОЙ", "ОГО", "ОМУ", "ЫМ", "ОМ"}},
    // group 22
    {8, 0, {"ЫЙ", "ОГО", "ОМУ", "ЫМ", "ОМ", "ЫЕ", "ЫХ", "ЫМИ"}},
    // group 23
    {8, 0, {"ЕГО", "ЕМУ", "ИЙ", "ИМ", "ЕМ", "ИЕ", "ИХ", "ИМИ"}},
    // group 24
    {8, 0, {"ОЕ", "ОГО", "ОМУ", "ЫМ", "ОМ", "ЫЕ", "ЫХ", "ЫМИ"}},
    // group 25
    {8, 0, {"ЕЕ", "ЕГО", "ЕМУ", "ИМ", "ЕМ", "ИЕ", "ИХ", "ИМИ"}},
    // group 26
    {13, 0, {"АЯ", "ОЙ", "УЮ", "ИЙ", "ОГО", "ОМУ", "ИМ", "ОМ", "ИЕ", "ИХ", "ИЕ", "ИМИ", "ОЕ"}},
    // group 27
    {12, 0, {"АЯ", "ОЙ", "УЮ", "ЫЙ", "ОГО", "ОМУ", "ЫМ", "ОМ", "ЫЕ", "ЫХ", "ЫМИ", "ОЕ"}},
    // group 28
    {7, 0, {"ЯЯ", "ЕЙ", "ЮЮ", "ОЙ", "ИЕ", "ИХ", "ИМИ"}},
    // group 29
    {10, 0, {"ОВ", "ОВА", "ОВУ", "ОВЫМ", "ОВОМ", "ОВЫ", "ОВЫХ", "ОВЫМ", "ОВЫМИ", "ОВЫХ"}},
    // group 30
    {9, 0, {"ОВО", "ОВА", "ОВУ", "ОВЫМ", "ОВОМ", "ОВЫ", "ОВЫХ", "ОВЫМ", "ОВЫМИ"}},
    // group 31
    {10, 0, {"ОВАЯ", "ОВОЙ", "ОВУЮ", "ОВЫМ", "ОВОМ", "ОВЫЕ", "ОВЫХ", "ОВЫМ", "ОВЫМИ", "ОВЫХ"}},
    // group 32
    {9, 0, {"ИН", "ИНОГО", "ИНОМУ", "ИНЫМ", "ИНОМ", "ИНЫ", "ИНЫХ", "ИНЫМ", "ИНЫМИ"}},
    // group 33
    {9, 0, {"ИНО", "ИНОГО", "ИНОМУ", "ИНЫМ", "ИНОМ", "ИНЫ", "ИНЫХ", "ИНЫМ", "ИНЫМИ"}},
    // group 34
    {7, 0, {"ИНА", "ИНОЙ", "ИНУ", "ИНЫ", "ИНЫХ", "ИНЫМ", "ИНЫМИ"}},
    // group 35
    {10, 0, {"ИТЬ", "Ю", "ИШЬ", "ИТ", "ИМ", "ИТЕ", "ЯТ", "ИЛ", "ИЛА", "ИЛО"}},
    // group 36
    {15, 0, {"ИТЬ", "ИТ", "Ю", "ЯТ", "ИМ", "ИТЕ", "ИЛ", "ИЛА", "ИЛИ", "ИЛО", "ИТСЯ", "ИТЬСЯ",
              "ИЛСЯ", "ИЛАСЬ", "ИЛОСЬ"}},
    // group 37
    {22, 0, {"ТЬ", "Ю", "ЕШЬ", "ЕТ", "ЕМ", "ЕТЕ", "ЮТ", "Л", "ЛА", "ЛО", "ЛИ", "ЛИСЬ", "ЛОСЬ",
              "ЛСЯ", "ЕТСЯ", "ТЬСЯ", "ЮТСЯ", "АЛ", "АЛА", "АЛО", "АЛИ", "Я"}},
    // group 38
    {2, 0, {"ЕТ", "ТЬ"}},
    // group 39
    {16, 0, {"НЯ", "НЮ", "НЕ", "НЕЙ", "НИ", "ЕН", "НЯХ", "НЯМ", "НЯМИ", "ЕННЫЙ", "ЕННОГО", "ЕННОМ",
              "ЕННОЙ", "ЕННОЕ", "ЕННЫМ", "ЕННЫМИ"}},
};

// Ascending in the unsigned bytes of Windows-1251: the English words, then
// the Russian ones. "СОБОЙ" is spelt with a Cyrillic О so that it can match.
// A word written with ё is there in both spellings (Ё sorts before А), as
// the dictionary takes them for one word.
constexpr const char* kStopWords[kStopWordCount] = {
    // English
    "A", "ABOUT", "ABOVE", "ACROSS", "AFTER", "AFTERWARDS", "AGAIN", "AGAINST", "ALL", "ALMOST",
    "ALONE", "ALONG", "ALREADY", "ALSO", "ALTHOUGH", "ALWAYS", "AM", "AMONG", "AMONGST", "AMOUNGST",
    "AMOUNT", "AN", "AND", "ANOTHER", "ANY", "ANYHOW", "ANYONE", "ANYTHING", "ANYWAY", "ANYWHERE",
    "ARE", "AROUND", "AS", "AT", "BACK", "BE", "BECAME", "BECAUSE", "BECOME", "BECOMES", "BECOMING",
    "BEEN", "BEFORE", "BEFOREHAND", "BEHIND", "BEING", "BELOW", "BESIDE", "BESIDES", "BETWEEN",
    "BEYOND", "BOTH", "BUT", "BY", "CALL", "CAN", "CANNOT", "CANT", "CON", "COULD", "COULDNT",
    "CRY", "DE", "DESCRIBE", "DETAIL", "DO", "DONE", "DOWN", "DUE", "DURING", "EACH", "EG", "EIGHT",
    "EITHER", "ELEVEN", "ELSE", "ELSEWHERE", "EMPTY", "ENOUGH", "ETC", "EVEN", "EVER", "EVERY",
    "EVERYONE", "EVERYTHING", "EVERYWHERE", "EXCEPT", "FEW", "FIFTEEN", "FIFY", "FILL", "FIND",
    "FIRE", "FIRST", "FIVE", "FOR", "FORMER", "FORMERLY", "FORTY", "FOUND", "FOUR", "FROM", "FRONT",
    "FULL", "FURTHER", "GET", "GIVE", "GO", "HAD", "HAS", "HASNT", "HAVE", "HE", "HENCE", "HER",
    "HERE", "HEREAFTER", "HEREBY", "HEREIN", "HEREUPON", "HERS", "HERSELF", "HIM", "HIMSELF", "HIS",
    "HOW", "HOWEVER", "HUNDRED", "I", "IF", "II", "III", "IN", "INDEED", "INTO", "IS", "IT", "ITS",
    "ITSELF", "IV", "IX", "KEEP", "LAST", "LATTER", "LATTERLY", "LEAST", "LESS", "MADE", "MANY",
    "MAY", "ME", "MEANWHILE", "MIGHT", "MILL", "MINE", "MORE", "MOREOVER", "MOST", "MOSTLY", "MOVE",
    "MUCH", "MUST", "MY", "MYSELF", "N", "NAME", "NAMELY", "NEITHER", "NEVER", "NEVERTHELESS",
    "NEXT", "NINE", "NO", "NOBODY", "NONE", "NOONE", "NOR", "NOT", "NOTHING", "NOW", "NOWHERE",
    "OF", "OFF", "OFTEN", "ON", "ONCE", "ONE", "ONLY", "ONTO", "OR", "OTHER", "OTHERS", "OTHERWISE",
    "OUR", "OURS", "OURSELVES", "OUT", "OVER", "OWN", "PART", "PER", "PERHAPS", "PLEASE", "PUT",
    "RATHER", "RE", "SAME", "SEE", "SEEM", "SEEMED", "SEEMING", "SEEMS", "SERIOUS", "SEVERAL",
    "SHE", "SHOULD", "SHOW", "SIDE", "SINCE", "SINCERE", "SIX", "SIXTY", "SO", "SOME", "SOMEHOW",
    "SOMEONE", "SOMETHING", "SOMETIME", "SOMETIMES", "SOMEWHERE", "STILL", "SUCH", "SYSTEM", "TAKE",
    "TEN", "THAN", "THAT", "THE", "THEIR", "THEM", "THEMSELVES", "THEN", "THENCE", "THERE",
    "THEREAFTER", "THEREBY", "THEREFORE", "THEREIN", "THEREUPON", "THESE", "THEY", "THICK", "THIN",
    "THIRD", "THIS", "THOSE", "THOUGH", "THREE", "THROUGH", "THROUGHOUT", "THRU", "THUS", "TO",
    "TOGETHER", "TOO", "TOP", "TOWARD", "TOWARDS", "TWELVE", "TWENTY", "TWO", "UN", "UNDER",
    "UNTIL", "UP", "UPON", "US", "V", "VERY", "VI", "VIA", "WAS", "WE", "WELL", "WERE", "WHAT",
    "WHATEVER", "WHEN", "WHENCE", "WHENEVER", "WHERE", "WHEREAFTER", "WHEREAS", "WHEREBY",
    "WHEREIN", "WHEREUPON", "WHEREVER", "WHETHER", "WHICH", "WHILE", "WHITHER", "WHO", "WHOEVER",
    "WHOLE", "WHOM", "WHOSE", "WHY", "WILL", "WITH", "WITHOUT", "WOULD", "X", "YET", "YOU", "YOUR",
    "YOURS", "YOURSELF", "YOURSELVES",
    // Russian
    "А", "АХ", "Б", "БЕЗ", "БОЛЕЕ", "БУДЕТ", "БЫ", "БЫЛ", "БЫЛА", "БЫЛИ", "БЫЛО", "БЫТЬ", "В",
    "ВАМ", "ВАМИ", "ВАС", "ВАШ", "ВАША", "ВАШЕ", "ВАШЕГО", "ВАШИ", "ВАШИМ", "ВАШИХ", "ВАШУ",
    "ВДРУГ", "ВЕСЬ", "ВМЕСТО", "ВНЕ", "ВО", "ВСЁ", "ВСЕ", "ВСЕГО", "ВСЕЙ", "ВСЕМ", "ВСЕМИ", "ВСЕХ", "ВСЮ",
    "ВСЯКИЙ", "ВЫ", "ГДЕ", "ГР", "ДАЖЕ", "ДАЛЕЕ", "ДАННОГО", "ДАННОЕ", "ДАННОЙ", "ДАННОМ",
    "ДАННОМУ", "ДАННЫЕ", "ДАННЫЙ", "ДАННЫХ", "ДЛЯ", "ДО", "ДР", "ДРУГАЯ", "ДРУГИЕ", "ДРУГИМ",
    "ДРУГИМИ", "ДРУГИХ", "ДРУГОЕ", "ДРУГОЙ", "ДРУГОМ", "ДРУГОМУ", "ДРУГУЮ", "Е", "ЕЁ", "ЕГО", "ЕД",
    "ЕДИНСТВЕННО", "ЕЕ", "ЕМУ", "ЕСЛИ", "ЕЩЁ", "ЕЩЕ", "ЕЮ", "Ж", "ЖЕ", "ЗА", "ЗАТЕМ", "ЗАТО", "ЗАЧЕМ", "И",
    "ИЗ", "ИЛИ", "ИМ", "ИМЕННО", "ИМИ", "ИНАЧЕ", "ИНОГДА", "ИНОГО", "ИНОЙ", "ИНОМ", "ИНОМУ", "ИНЫЕ",
    "ИНЫМ", "ИНЫМИ", "ИНЫХ", "ИХ", "К", "КА", "КАЖДАЯ", "КАЖДОГО", "КАЖДОЕ", "КАЖДОЙ", "КАЖДОМ",
    "КАЖДОМУ", "КАЖДУЮ", "КАЖДЫЙ", "КАЖЕТСЯ", "КАК", "КАКИЕ", "КАКИМ", "КАКИХ", "КАКОВ", "КАКОГО",
    "КАКОЕ", "КАКОЙ", "КАКОМ", "КАКУЮ", "КЕМ", "КОГДА", "КОГО", "КОЕ", "КОМУ", "КОТОРАЯ",
    "КОТОРОГО", "КОТОРОЕ", "КОТОРОЙ", "КОТОРОМ", "КОТОРУЮ", "КОТОРЫЕ", "КОТОРЫЙ", "КОТОРЫМ",
    "КОТОРЫМИ", "КОТОРЫХ", "КРОМЕ", "КТО", "Л", "ЛИ", "ЛИБО", "ЛИШЬ", "ЛЬ", "ЛЮБОГО", "ЛЮБОЕ",
    "ЛЮБОЙ", "ЛЮБУЮ", "ЛЮБЫМ", "ЛЮБЫХ", "М", "МЕЖДУ", "МЕНЕЕ", "МЕНЯ", "МНЕ", "МНОГИЕ", "МНОГОЕ",
    "МНОЮ", "МОЁ", "МОГУТ", "МОЕ", "МОЕГО", "МОЕЙ", "МОЕМУ", "МОЖЕТ", "МОЖНО", "МОИ", "МОИХ", "МОЙ", "МЫ",
    "Н", "НЁМ", "НА", "НАВЕРНО", "НАД", "НАМИ", "НАС", "НАСТОЯЩЕГО", "НАСТОЯЩЕЙ", "НАСТОЯЩУЮ", "НАШ",
    "НАША", "НАШЕ", "НАШИ", "НЕ", "НЕГО", "НЕЙ", "НЕКАЯ", "НЕКИЙ", "НЕКОГО", "НЕКОЕ", "НЕКОТОРАЯ",
    "НЕКОТОРОГО", "НЕКОТОРОЕ", "НЕКОТОРУЮ", "НЕКОТОРЫЙ", "НЕКТО", "НЕМ", "НЕМАЛО", "НЕМНОГО",
    "НЕМУ", "НЕСКОЛЬКО", "НЕТ", "НЕЧТО", "НИ", "НИБУДЬ", "НИЖЕ", "НИКАК", "НИКАКАЯ", "НИКАКИХ",
    "НИКАКОЕ", "НИКАКОЙ", "НИКОГДА", "НИКТО", "НИМ", "НИМИ", "НИХ", "НИЧЕГО", "НИЧЕЙ", "НИЧТО",
    "НО", "НУ", "НЫЙ", "О", "ОБ", "ОДНАКО", "ОКОЛО", "ОН", "ОНА", "ОНИ", "ОНО", "ОТ", "ОТТОГО",
    "ОТЧЕГО", "ОХ", "ОЧЕНЬ", "П", "ПЕРЕД", "ПО", "ПОГ", "ПОД", "ПОДЛИННО", "ПОКА", "ПОМИМО",
    "ПОСКОЛЬКУ", "ПОСЛЕ", "ПОТОМУ", "ПОЧЕМУ", "ПОЭТОМУ", "ПП", "ПРЕЖДЕ", "ПРИ", "ПРИТОМ", "ПРИЧЁМ", "ПРИЧЕМ",
    "ПРО", "ПРОСТО", "ПРОЧИЕ", "РАНЕЕ", "С", "САМ", "САМИ", "САМОГО", "САМОЕ", "САМОМ", "САМЫЙ",
    "СВОЁ", "СВОЁМ", "СВОЕ", "СВОЕГО", "СВОЕЙ", "СВОЕМ", "СВОЕМУ", "СВОИ", "СВОИМ", "СВОИХ", "СВОЙ", "СВОЮ", "СЕБЕ",
    "СЕБЯ", "СКОЛЬКО", "СЛЕДУЮЩУЮ", "СМ", "СО", "СОБОЙ", "СТ", "СТОЛЬКО", "Т", "ТАК", "ТАКАЯ",
    "ТАКЖЕ", "ТАКИ", "ТАКИЕ", "ТАКИМ", "ТАКИХ", "ТАКОВ", "ТАКОВОЙ", "ТАКОГО", "ТАКОЕ", "ТАКОЙ",
    "ТАКОМ", "ТАКУЮ", "ТАМ", "ТВОЙ", "ТЕ", "ТЕБЕ", "ТЕБЯ", "ТЕМ", "ТЕМИ", "ТЕПЕРЬ", "ТЕХ", "ТО",
    "ТОГДА", "ТОГО", "ТОЖЕ", "ТОЛЬКО", "ТОМУ", "ТОТ", "ТОЧНО", "ТУДА", "ТУТ", "ТЫ", "У", "УЖЕ",
    "ХОТЯ", "Ч", "ЧЕГО", "ЧЕЙ", "ЧЕМ", "ЧЕРЕЗ", "ЧТО", "ЧТОБЫ", "ЧУТЬ", "ЭЙ", "ЭТА", "ЭТИ", "ЭТИМ",
    "ЭТИМИ", "ЭТИХ", "ЭТО", "ЭТОГО", "ЭТОЙ", "ЭТОМ", "ЭТОТ", "ЭТУ", "Я", "ЯКОБЫ",
};

namespace {

// A strcmp that can run during compilation, for the static_asserts below. It has to order words
// exactly as the strcmp in LanguageStopWords does, or a table accepted here could still mislead
// that search. The loop stops at the first difference or at the end of a; if b ends first, its
// terminator is itself the difference, so neither string is read past its end.
constexpr int Compare(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    // The casts matter where plain char is signed: Windows-1251 Cyrillic bytes would turn negative
    // and sort before the Latin letters. Unsigned, "YOURSELVES" against "А" gives 89 - 192 = -103,
    // so English comes first. A prefix sorts before the longer word: "AM" against "AMONG" gives 0
    // - 79.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// Counts bytes up to the terminator, not letters, so the result equals the number of characters
// only when each letter takes one byte. Like Compare, it is written out so that it can be
// evaluated in a static_assert.
constexpr int Length(const char* s) {
    // The index serves as the count too: it rests on the terminator when the loop ends, so an
    // empty string gives 0.
    int n = 0;
    while (s[n]) ++n;
    // The terminator is not counted: a one-byte "Я" gives 1 here, although sizeof of the same
    // literal is 2.
    return n;
}

// The tables are Windows-1251 only where the compiler is told so (g++'s
// -fexec-charset). A compiler that keeps UTF-8 (clang in the syntax check)
// sees two bytes for each Cyrillic letter, so lengths are checked only when
// a letter is one byte; the order holds either way.
constexpr bool kOneByteLetters = sizeof("Я") == 2;

// Checks what the binary search in LanguageStopWords depends on: with one word out of place, a
// probe could discard the half that holds the word sought, and a stop word would go unrecognised.
// A list shorter than kStopWordCount leaves null entries at the end; Compare cannot read those in
// a constant expression, so the build stops in that case as well.
constexpr bool StopWordsSorted() {
    // Starts at 1 because each word is compared with the one before it; ordered neighbours are
    // enough to order the whole list. Equality fails too, so a word may be listed only once. "ВСЁ"
    // must stand before "ВСЕ": in Windows-1251 they first differ at 168 against 197.
    for (int i = 1; i < kStopWordCount; ++i)
        if (Compare(kStopWords[i - 1], kStopWords[i]) >= 0) return false;
    // The limit is inclusive: "NEVERTHELESS" has exactly 12 letters and passes, a 13th would fail.
    // With two-byte letters the 11 letters of "ЕДИНСТВЕННО" would measure 22, which is why
    // kOneByteLetters is tested first and turns the length check off for the English words as
    // well.
    for (const char* w : kStopWords)
        if (kOneByteLetters && Length(w) > 12) return false;
    // Reached only when every neighbouring pair ascends strictly and no measured word is over the
    // limit.
    return true;
}

// CutLongestEnding, PrepareTables and LanguageFormWords loop up to count and use each ending
// without a null test. A count too high would hand them a null pointer; one too low would silently
// leave the last endings untried. This check rules out both while compiling.
constexpr bool GroupsComplete() {
    // Taken by reference, as a group carries an array of 64 pointers. The first bad group ends the
    // check, so a failed build does not tell which row is wrong.
    for (const EndingGroup& g : kEndingGroups) {
        // A row left out of the table is zero-filled and is caught by its count of 0. A count
        // above kMaxEndings would index beyond the array. The flag must be 0 or 1 because
        // MatchByGroup tests for 0 and LanguageFormWords for 1; a 2 would match like a flag 1
        // group yet give no forms.
        if (g.count == 0 || g.count > kMaxEndings || g.flag > 1) return false;
        // Visits all 64 slots, not just the first count, so that surplus endings are noticed too.
        // Group 16 has count 6: slots 0 to 5 must be set and 6 to 63 null. A count of 5 would fail
        // at slot 5, a count of 7 at slot 6.
        for (int i = 0; i < kMaxEndings; ++i)
            if ((g.endings[i] != nullptr) != (i < g.count)) return false;
    }
    // Only the number of endings is checked, not their text. Repeats pass and count as entries:
    // "НОГО" stands twice among the 44 of group 9.
    return true;
}

// A new stop word needs its sorted place here and a higher kStopWordCount in WordForms.h. The
// order lets LanguageStopWords settle any word within 10 probes of the 663 entries.
static_assert(StopWordsSorted(), "stop words must stay sorted and at most 12 characters");
// Adding or removing an ending means changing the count at the head of its row in the same edit.
static_assert(GroupsComplete(), "each group's count must match its endings");
// Pins the border between the two alphabets: indexes 0 to 317 are English and 318 to 662 Russian.
// Adding or removing an English word shifts it, so both indexes and the message must move along.
// The "А" here is the Cyrillic letter; a Latin one in its place would not compare equal.
static_assert(Compare(kStopWords[317], "YOURSELVES") == 0 && Compare(kStopWords[318], "А") == 0,
              "318 English stop words come first");

}  // namespace

}  // namespace language
