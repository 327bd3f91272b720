// The legal-act method: type tables from "L_TYP" rule documents and the
// references they start.
#include "LegalMethod.h"
#include "MethodFixture.h"
#include "database/app/DataBaseHooks.h"

namespace method_test {
namespace {

class LegalTest : public MethodTest {
protected:
    // The base comes first, as it opens the database that the names and the rules are saved to.
    void SetUp() override {
        MethodTest::SetUp();
        law = Named(lc::kTypes, "ЗАКОН");
        government = Named(lc::kBodies, "Правительство Российской Федерации");
        Rules("L_TYP0", "/ types\n"
                        "\"0\",1,101,0,\"ЗАКОН\"\n"
                        "\"T\",1,0,0,\"ПОСТАНОВЛЕНИЕ\"\n"
                        "\"D\",1,201,0,\"ПРАВИТЕЛЬСТВО РОССИЙСКОЙ ФЕДЕРАЦИИ\"\n"
                        "\"N\",1,0,0,\"НАСТОЯЩИЙ ЗАКОН\"\n");
    }
    uint32_t law = 0, government = 0;
};

TEST_F(LegalTest, TheTablesAreSortedByWordCodesAndADuplicateIsLogged) {
    // The fields show up by name in the log line checked below: 7 is cdb, 55 is number and 3 is
    // solv. The line "ab" is too short to give an entry.
    Rules("L_TYP5", "\"0\",7,55,3,\"ЗАКОН\"\nab\n\"*\",2,56,0,\"ОСНОВЫ ЗАКОНОДАТЕЛЬСТВА\"\n");
    auto* method = dynamic_cast<LegalMethod*>(Start(1, 5));
    ASSERT_TRUE(method && method->IsReady());
    // Four phrases come from "L_TYP0", which is read along with "L_TYP5". The latter adds one, as
    // its "ЗАКОН" is there already and "ab" gives nothing.
    EXPECT_EQ(method->Types().size(), 5u);
    // The comparison is strict, so it also fails for two neighbours with equal codes.
    for (size_t i = 1; i < method->Types().size(); i++)
        EXPECT_TRUE(std::lexicographical_compare(method->Types()[i - 1].codes, method->Types()[i - 1].codes + 18,
                                                 method->Types()[i].codes, method->Types()[i].codes + 18));
    // One code-table entry per type code of kinds 0, 1 and 2, even when
    // the line's phrase was there already.
    ASSERT_EQ(method->Codes().size(), 4u);
    // The codes are 101, 201, 55 and 56. The lines with code 0 give no entry, while 55 has one
    // although its phrase was a duplicate.
    EXPECT_EQ(method->Codes()[3].typeCode, 56);
    std::string word = W("ЗАКОН");
    // The log prints word codes as signed numbers, hence the cast to int32_t below. "ЗАКОН" is one
    // word, so the other five codes are zero.
    const uint32_t code = method->WordCode(word);
    EXPECT_NE(Log().find("  **MakeTypes()  НЕ добавлены в массив cdb=7 number=55(0) solv=3 (" +
                         std::to_string(long(int32_t(code))) + ",0,0,0,0,0) s=<ЗАКОН>\n"),
              std::string::npos)
        << Log();
}

TEST_F(LegalTest, ATypePhraseWithNumberAndDateLinksThroughTheDate) {
    const uint32_t target = Act("О связи", "126", Date(2003, 7, 7), {}, law);
    // Same type and same date as the target: the number has to decide between the two.
    Act("О почте", "127", Date(2003, 7, 7), {}, law);
    ASSERT_TRUE(Start(1, 1));
    EXPECT_EQ(Run(1, 1, Act("source", "", 0, {"согласно Закону N 126 от 07.07.2003 и далее"})),
              "согласно [Закону N 126 от 07.07.2003|" + N(target) + "] и далее");
}

TEST_F(LegalTest, ATypeAndItsIssuingBodyAreJoined) {
    // The act has an issuing body but no type, so the body's phrase after "постановлением" must be
    // read as part of the same reference. The link then runs from the type to the number.
    const uint32_t target = Act("О мерах", "55", Date(2010, 3, 1), {}, 0, government);
    ASSERT_TRUE(Start(1, 1));
    EXPECT_EQ(Run(1, 1, Act("source", "", 0, {"утверждены постановлением Правительства Российской Федерации от "
                                              "01.03.2010 N 55 (в ред.)"})),
              "утверждены [постановлением Правительства Российской Федерации от 01.03.2010 N 55|" + N(target) +
                  "] (в ред.)");
}

// A number followed by "," or "." or by a blank is held back by the word
// walk until the next word ends; the link still ends at the number.
TEST_F(LegalTest, TheLinkEndsAtTheNumberAHeldNumberIncluded) {
    const uint32_t measures = Act("О мерах", "47", Date(2015, 3, 12), {}, 0, government);
    // This act is cited without a date, so its type and number must be enough to find it.
    const uint32_t post = Act("О почте", "210", Date(2001, 4, 5), {}, law);
    const uint32_t five = Act("О связи", "5", Date(2003, 2, 1), {}, law);
    ASSERT_TRUE(Start(1, 1));
    const struct {
        std::string text, shown;
    } cases[] = {
        {"утверждены постановлением Правительства Российской Федерации от 12.03.2015 N 47, в ред.",
         "утверждены [постановлением Правительства Российской Федерации от 12.03.2015 N 47|" + N(measures) +
             "], в ред."},
        {"утверждены постановлением Правительства Российской Федерации от 12.03.2015 N 47. В ред.",
         "утверждены [постановлением Правительства Российской Федерации от 12.03.2015 N 47|" + N(measures) +
             "]. В ред."},
        {"согласно Закону N 210, а также", "согласно [Закону N 210|" + N(post) + "], а также"},
        {"согласно Закону N 5 в части", "согласно [Закону N 5|" + N(five) + "] в части"},
        {"согласно Закону от 01.02.2003 N 5 в части", "согласно [Закону от 01.02.2003 N 5|" + N(five) + "] в части"},
    };
    // The punctuation or blank after the number must stay outside the brackets, although the walk
    // has gone past it by the time the number is known.
    for (const auto& c : cases) EXPECT_EQ(Run(1, 1, Act("source", "", 0, {c.text})), c.shown) << c.text;
}

TEST_F(LegalTest, AQuotedTitleChoosesAmongActsOfOneNumber) {
    // Same type and number as the target, and the text gives no date, so nothing but the title can
    // decide. The link reaches to the closing quote.
    Act("О банках", "17", Date(1990, 12, 2), {}, law);
    const uint32_t target = Act("О связи и почте", "17", Date(1995, 2, 16), {}, law);
    ASSERT_TRUE(Start(1, 1));
    EXPECT_EQ(Run(1, 1, Act("source", "", 0, {"Закон N 17 \"О связи и почте\" действует"})),
              "[Закон N 17 \"О связи и почте\"|" + N(target) + "] действует");
}

TEST_F(LegalTest, AnActsOwnNamePhraseIsRecognisedAndNeverLinked) {
    // This act fits the number and the date exactly. The text stays plain because of the phrase
    // "настоящий Закон", not for want of a target.
    Act("О связи", "5", Date(2003, 2, 1), {}, law);
    ASSERT_TRUE(Start(1, 1));
    const std::string text = "настоящий Закон N 5 от 01.02.2003 вступает";
    EXPECT_EQ(Run(1, 1, Act("source", "", 0, {text})), text);
}

TEST_F(LegalTest, NumberAndDateWithoutATypeLinkOnlyUnderRulesKeyNinety) {
    Rules("L_TYP90", "/ none\n");
    // The text of the target cites its own number and date, which the last check of this test
    // needs.
    const uint32_t target = Act("О порядке", "123", Date(2003, 2, 1), {"текст от 01.02.2003 N 123 сам"});
    const uint32_t source = Act("source", "", 0, {"как указано от 01.02.2003 N 123 ранее"});
    ASSERT_TRUE(Start(1, 1));
    EXPECT_EQ(Run(1, 1, source), "как указано от 01.02.2003 N 123 ранее");
    // Start replaces the whole pass, so nothing of rules key 1 is left. Run does not save, so the
    // source is still without links here.
    ASSERT_TRUE(Start(1, 90));
    EXPECT_EQ(Run(1, 90, source), "как указано от [01.02.2003 N 123|" + N(target) + "] ранее");
    // The act's own number and date name the act itself.
    EXPECT_EQ(Run(1, 90, target), "текст от 01.02.2003 N 123 сам");
}

TEST_F(LegalTest, OneTargetCitedInTwoParagraphsIsLinkedInBoth) {
    const uint32_t target = Act("О связи", "5", Date(2003, 2, 1), {}, law);
    const std::string reference = "Закон N 5 от 01.02.2003";
    // The second reference starts right after where the first link ends
    // with its marker bytes, but in another paragraph.
    const std::string second = std::string(W(reference).size() + 3, ' ') + reference;
    ASSERT_TRUE(Start(1, 1));
    const std::string shown = Run(1, 1, Act("source", "", 0, {reference, second}));
    // The number with its bar and bracket is counted, so a reference left plain does not add to
    // the count.
    EXPECT_EQ(Count(shown, "|" + N(target) + "]"), 2u) << shown;
    // Within one paragraph a repeat right after the link stays plain.
    EXPECT_EQ(Run(1, 1, Act("source", "", 0, {reference + ", " + reference})),
              "[" + reference + "|" + N(target) + "], " + reference);
}

TEST_F(LegalTest, ReadingTheTablesShowsItsProgress) {
    // Static, so that the hooks below can use it without a capture. It outlives one run of the
    // test, hence the clear.
    static std::vector<std::string> shown;
    shown.clear();
    DataBaseHooks& hooks = GetDataBaseHooks();
    // The hooks are shared by the whole program. The copy is put back right after Start, before
    // the check, so a failed comparison cannot leave the test's hooks in place.
    const DataBaseHooks saved = hooks;
    hooks.beginStatusProgress = [](const char* text, const char* right, uint32_t total) {
        shown.push_back(Utf8(text) + "|" + right + "|" + std::to_string(total));
    };
    hooks.stepStatusProgress = [](const char* text, uint32_t done) {
        shown.push_back(std::string(text) + std::to_string(done));
    };
    hooks.endStatusProgress = [] { shown.push_back("end"); };
    Start(1, 1);
    hooks = saved;
    // Each step is the text given to the hook followed by the number done: " 1 " and 1 make " 1
    // 1". The heading's second part is empty, which leaves the two bars side by side.
    EXPECT_EQ(shown, (std::vector<std::string>{"Чтение исходных данных||4", " 1 1", " 2 2", " 4 4", "end"}));
}

TEST_F(LegalTest, TheTypeTableStopsAtItsBoundAndSaysSo) {
    std::string lines;
    // The three letters write i in base 26, lowest digit first, so no phrase is dropped as a
    // duplicate: 2049 = 21 + 0 * 26 + 3 * 676 gives "VAD".
    for (int i = 0; i < 2050; i++) lines += "\"0\",1,0,0,\"ЗАКОН" + std::string(1, char('A' + i % 26)) +
                                           std::string(1, char('A' + i / 26 % 26)) +
                                           std::string(1, char('A' + i / 676)) + "\"\n";
    Rules("L_TYP3", lines);
    auto* method = dynamic_cast<LegalMethod*>(Start(1, 3));
    ASSERT_TRUE(method);
    EXPECT_EQ(method->Types().size(), LegalMethod::kMaxTypes);
    // With the four phrases of "L_TYP0" there are 2054, 14 more than the bound, yet the message
    // comes once and not for each line left over.
    EXPECT_EQ(Count(Log(), "достигнут предел массива 2040 \n"), 1u);
}

}  // namespace
}  // namespace method_test
