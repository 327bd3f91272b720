// The key-word walk with its phrase methods: fixed phrases ("L_TAV") and
// designations after a phrase ("L_SNIP").
#include "MethodFixture.h"
#include "PhraseMethods.h"

namespace method_test {
namespace {

using PhraseTest = MethodTest;

TEST_F(PhraseTest, ASpecialCodeResolvesAtLoadAndLinksEveryPhraseOfItsBlock) {
    const uint32_t code = Act("Налоговый кодекс Российской Федерации (часть вторая)");
    Rules("L_TAV1", "<FRASES>\n"
                    "\"НАЛОГОВЫЙ КОДЕКС\" <DOC>-2;1\n"
                    "\"НАЛОГОВОГО КОДЕКСА\"\n"
                    "</FRASES>\n");
    auto* method = dynamic_cast<TavrixMethod*>(Start(4, 1));
    ASSERT_TRUE(method && method->IsReady());
    EXPECT_EQ(method->Special(-2), code);  // before any text was seen
    // The second phrase has no <DOC> of its own and takes the target of its block. Both are met in
    // other case forms than the rule has.
    EXPECT_EQ(Run(4, 1, Act("source", "", 0, {"согласно Налоговому кодексу и нормам Налогового кодекса РФ"})),
              "согласно [Налоговому кодексу|" + N(code) + "] и нормам [Налогового кодекса|" + N(code) + "] РФ");
}

TEST_F(PhraseTest, AnOrdinaryCodeResolvesOnFirstUseForTheWholeBlock) {
    const uint32_t code = Act("Трудовой кодекс Российской Федерации");
    Rules("L_TAV1", "/ the labour code\n"
                    "<FRASES>\n"
                    "\"ТРУДОВОЙ КОДЕКС\" <DOC>0;1\n"
                    "\"ТРУДОВОГО КОДЕКСА\"\n"
                    "\"ТК РФ\"\n"
                    "</FRASES>\n");
    auto* method = dynamic_cast<TavrixMethod*>(Start(4, 1));
    ASSERT_TRUE(method && method->IsReady());
    // Gathers the targets over all key words, as the phrases of one block may stand under
    // different first words.
    auto targets = [&] {
        std::vector<int32_t> all;
        for (const StopWord& key : method->Keys())
            for (const Frase& frase : key.phrases) all.push_back(frase.target);
        return all;
    };
    // Zero means not looked up yet: loading the rules does not search for an ordinary code.
    EXPECT_EQ(targets(), std::vector<int32_t>(3, 0));
    // "ТК РФ" is not in the act's title, so the search must use the block's first phrase and not
    // the one met in the text.
    EXPECT_EQ(Run(4, 1, Act("source", "", 0, {"по нормам ТК РФ"})), "по нормам [ТК РФ|" + N(code) + "]");
    // One use fills in the target for all three phrases, so the others need no search of their
    // own.
    EXPECT_EQ(targets(), std::vector<int32_t>(3, int32_t(code)));
}

TEST_F(PhraseTest, AnotherPhraseOfTheBlockMetFirstResolvesInTheAreaTheRuleNames) {
    Act("Водный кодекс в редакции акта");  // area 1 would find this one
    const uint32_t code = Named(lc::kTypes, "Водный кодекс");
    Rules("L_TAV1", "<FRASES>\n\"ВОДНЫЙ КОДЕКС\" <DOC>0;3\n\"ВОДНОГО КОДЕКСА\"\n</FRASES>\n");
    ASSERT_TRUE(Start(4, 1));
    // The phrase met here has no <DOC>. If it lost the area 3 of its block's first line, the act
    // saved above would be linked instead of the name.
    EXPECT_EQ(Run(4, 1, Act("source", "", 0, {"нормы Водного кодекса"})), "нормы [Водного кодекса|" + N(code) + "]");
}

TEST_F(PhraseTest, AMissingTargetIsLoggedOnceAndLinksNothing) {
    Rules("L_TAV1", "<FRASES>\n\"ЛЕСНОЙ КОДЕКС\" <DOC>0;1\n\"ЛЕСНОГО КОДЕКСА\"\n</FRASES>\n");
    ASSERT_TRUE(Start(4, 1));
    // Three mentions in different forms, among them a phrase other than the first. The failed
    // search is remembered for the block, so the log gets one line, under the first phrase.
    const std::string text = "по Лесному кодексу, нормы Лесного кодекса и Лесной кодекс";
    EXPECT_EQ(Run(4, 1, Act("source", "", 0, {text})), text);
    EXPECT_EQ(Count(Log(), "tavrix::init not found w=<ЛЕСНОЙ КОДЕКС>;\n"), 1u);
}

TEST_F(PhraseTest, LateArticlesAndChaptersMoveSpecialTargetOneToTwo) {
    const uint32_t first = Act("ГРАЖДАНСКИЙ КОДЕКС ЧАСТЬ ПЕРВАЯ");
    const uint32_t second = Act("ГРАЖДАНСКИЙ КОДЕКС ЧАСТЬ ВТОРАЯ");
    // "ГРАЖДАНСКОГО КОДЕКСА" stands in the block of code -1, so the first part is its target
    // unless the words before it move the link to the target of -2.
    Rules("L_TAV1", "<FRASES>\n\"ГРАЖДАНСКИЙ КОДЕКС ЧАСТЬ ПЕРВАЯ\" <DOC>-1;1\n\"ГРАЖДАНСКОГО КОДЕКСА\"\n</FRASES>\n"
                    "<FRASES>\n\"ГРАЖДАНСКИЙ КОДЕКС ЧАСТЬ ВТОРАЯ\" <DOC>-2;1\n</FRASES>\n");
    // Articles 460 and 500 and chapter 31 move the link to the second part, article 12 does not. A
    // capitalised "Статья" or "Глава" opening the paragraph leaves the first part in place, while
    // "ст. 500" in the same position still moves it.
    const struct {
        const char* before;
        uint32_t target;
    } cases[] = {
        {"в силу статьи 460 ", second}, {"см. глава 31 ", second},  {"в силу статьи 12 ", first},
        {"Статья 460 ", first},         {"Глава 31 и ", first},     {"ст. 500 и ", second},
    };
    std::vector<std::string_view> paragraphs;
    std::vector<std::string> texts;
    for (const auto& c : cases) texts.push_back(std::string(c.before) + "Гражданского кодекса");
    // The views point into the strings of texts, so they are taken only when that vector is
    // complete; growing it would leave earlier views dangling.
    for (const std::string& t : texts) paragraphs.push_back(t);
    ASSERT_TRUE(Start(4, 1));
    std::string expected;
    for (const auto& c : cases) {
        // The paragraphs are joined the way Shown joins them, with no break before the first.
        if (!expected.empty()) expected += "\n";
        expected += std::string(c.before) + "[Гражданского кодекса|" + N(c.target) + "]";
    }
    EXPECT_EQ(Run(4, 1, Act("source", "", 0, paragraphs)), expected);
}

TEST_F(PhraseTest, TheLongerPhraseWinsAndAShorterOneServesWhenTheLastWordDiffers) {
    const uint32_t code = Act("Кодекс об административных правонарушениях");
    const uint32_t shorter = Named(lc::kTypes, "Кодекс об отходах");
    Rules("L_TAV1", "<FRASES>\n\"КОДЕКС ОБ АДМИНИСТРАТИВНЫХ ПРАВОНАРУШЕНИЯХ\" <DOC>0;1\n</FRASES>\n"
                    "<FRASES>\n\"КОДЕКС ОБ\" <DOC>0;3\n</FRASES>\n");
    ASSERT_TRUE(Start(4, 1));
    // In the second paragraph the long phrase fails at its third word. The two-word phrase then
    // serves, and the link covers just those two words, leaving "отходах" outside.
    EXPECT_EQ(Run(4, 1, Act("source", "", 0, {"по Кодексу об административных правонарушениях", "по Кодексу об отходах"})),
              "по [Кодексу об административных правонарушениях|" + N(code) + "]\nпо [Кодексу об|" + N(shorter) +
                  "] отходах");
}

TEST_F(PhraseTest, OfMoreThanThreeHundredPhrasesTheLastIsNotTried) {
    const uint32_t code = Act("Закон о целях");
    std::string rules = "<FRASES>\n\"ЗАКОН О ЦЕЛЯХ\" <DOC>0;1\n";
    // All phrases begin with "ЗАКОН" and so come under one key word: 1 + 299 + 1 = 301. "ЗАКОН Q7"
    // is among the first 300, the last line is number 301.
    for (int i = 0; i < 299; i++) rules += "\"ЗАКОН Q" + std::to_string(i) + "\"\n";
    rules += "\"ЗАКОН ПОСЛЕДНИЙ\"\n</FRASES>\n";
    Rules("L_TAV1", rules);
    Method* method = Start(4, 1);
    ASSERT_TRUE(method && method->IsReady());
    ASSERT_EQ(method->Keys().size(), 1u);
    // The table holds the phrase beyond the bound as well; the bound applies when the text is
    // compared.
    ASSERT_EQ(method->Keys()[0].phrases.size(), 301u);
    EXPECT_EQ(Run(4, 1, Act("source", "", 0, {"по закону Q7 и закону последний"})),
              "по [закону Q7|" + N(code) + "] и закону последний");
}

TEST_F(PhraseTest, DesignationsAreFoundExactlyThenStarredThenAsAPrefix) {
    // The rule's phrase is also the name of a type, and the acts below carry that type. A
    // designation is looked for among them.
    const uint32_t gost = Named(lc::kTypes, "ГОСТ Р");
    Named(lc::kTypes, "ОСТ");
    Named(lc::kTypes, "ОСТ");  // not unique: its rule line goes
    // The three acts need one way of matching each: "12.1.004" as written, "51000" through
    // "51000*", and "7.0.5" as the beginning of "7.0.5-2008". "99.9" fits none and stays plain.
    const uint32_t exact = Act("Безопасность", "12.1.004", 0, {}, gost);
    const uint32_t starred = Act("Упаковка", "51000*", 0, {}, gost);
    const uint32_t prefixed = Act("Библиография", "7.0.5-2008", 0, {}, gost);
    Rules("L_SNIP1", "\"ГОСТ Р\";3;1;4;0;0\n\"ОСТ\";3;1;4;0;0\n\"ГОСТ\";3;1;4\n");
    Method* method = Start(2, 1);
    ASSERT_TRUE(method && method->IsReady());
    ASSERT_EQ(method->Keys().size(), 1u);  // the short line and the ambiguous phrase are skipped
    // The semicolon and the full stop after a designation are not part of it and stay outside the
    // link.
    EXPECT_EQ(Run(2, 1,
                  Act("source", "", 0,
                      {"по ГОСТ Р 12.1.004 работы", "в таре по ГОСТ Р 51000; иначе", "оформить по ГОСТ Р 7.0.5.",
                       "по ГОСТ Р 99.9 нет"})),
              "по [ГОСТ Р 12.1.004|" + N(exact) + "] работы\nв таре по [ГОСТ Р 51000|" + N(starred) +
                  "]; иначе\nоформить по [ГОСТ Р 7.0.5|" + N(prefixed) + "].\nпо ГОСТ Р 99.9 нет");
}

TEST_F(PhraseTest, RulesWithoutTheirServiceDocumentLeaveTheMethodNotReady) {
    for (int32_t kind : {2, 4, 10}) {
        // Start is not used here, as it drops the answer of AddMethod. A new pass for each kind
        // keeps the entries apart.
        engine = std::make_unique<AutoLinker>(database.get());
        EXPECT_EQ(engine->AddMethod(kind, 7), 0) << kind;
        // The entry exists although AddMethod answered 0, so a non-null method is no proof that
        // its rules were loaded.
        ASSERT_NE(engine->FindMethod(kind, 7), nullptr);
        EXPECT_FALSE(engine->FindMethod(kind, 7)->IsReady());
    }
}

}  // namespace
}  // namespace method_test
