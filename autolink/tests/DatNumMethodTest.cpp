// Dates with numbers, and references into the document itself.
#include "DatNumMethod.h"
#include "MethodFixture.h"

namespace method_test {
namespace {

using DatNumTest = MethodTest;

TEST_F(DatNumTest, DatesWithNumbersInBothReadings) {
    // No act has the number "12/3", so "12" is tried and found. The link still covers the number
    // as it is written in the text.
    const uint32_t twelve = Act("О сроках", "12", Date(2003, 2, 1));
    const uint32_t fortyFive = Act("О мерах", "45", Date(2004, 5, 6));
    const uint32_t seventySeven = Act("О порядке", "77", Date(2005, 7, 8));
    // A number of two words: the link has to take in "ГД" as well and not stop at the 3.
    const uint32_t gd = Act("О думе", "3 ГД", Date(2006, 1, 2));
    const struct {
        const char* text;
        std::string shown;
    } cases[] = {
        // The number is shortened at its last "/" until an act is found.
        {"приказ от 01.02.2003 N 12/3 о сроках", "приказ от [01.02.2003 N 12/3|" + N(twelve) + "] о сроках"},
        // "ЗА" after the date moves the marker and the number one word on.
        {"от 06.05.2004 за N 45 утвержден", "от [06.05.2004 за N 45|" + N(fortyFive) + "] утвержден"},
        // Fewer than two words after the date: the number before it.
        {"приказом N 77 08.07.2005.", "приказом N [77 08.07.2005|" + N(seventySeven) + "]."},
        {"от 02.01.2006 N 3 ГД принято", "от [02.01.2006 N 3 ГД|" + N(gd) + "] принято"},
        {"от 01.02.2003 N 99 нет", "от 01.02.2003 N 99 нет"},
    };
    ASSERT_TRUE(Start(3, 1));
    // One pass serves all cases. Each case gets an act of its own, so no link of an earlier case
    // is in its text.
    for (const auto& c : cases) EXPECT_EQ(Run(3, 1, Act("source", "", 0, {c.text})), c.shown) << c.text;
}

TEST_F(DatNumTest, SeveralActsOfOneNumberAndDateAreNotLinkedFromOneOfThem) {
    const uint32_t a = Act("Первый", "8", Date(2001, 1, 1), {"см. от 01.01.2001 N 8 тоже"});
    Act("Второй", "8", Date(2001, 1, 1));
    ASSERT_TRUE(Start(3, 1));
    // The citing act has this number and date too. Leaving it out must not make the second act
    // look like the only match, so the text stays plain.
    EXPECT_EQ(Run(3, 1, a), "см. от 01.01.2001 N 8 тоже");
}

class InDocTest : public MethodTest {
protected:
    // Both arguments must end in a line break, because the next section heading is joined on
    // directly. The answer is null when there is no entry or when it is not an InMethod.
    InMethod* StartIn(std::string_view stops, std::string_view nexts) {
        Rules("L_INDOC1", "<STOPS>\n" + std::string(stops) + "<NEXTS>\n" + std::string(nexts) +
                              "<NUMSTOPS>\nСТАТЬЯ\nПУНКТ\nПРИЛОЖЕНИЕ\n");
        return dynamic_cast<InMethod*>(Start(10, 1));
    }
};

TEST_F(InDocTest, SectionsKeepTheirFirstSlotsOnly) {
    InMethod* method = StartIn("А1\nА2\nА3\nА4\nА5\nА6\n", "ЗАКОН\n");
    ASSERT_TRUE(method && method->IsReady());
    EXPECT_EQ(method->StopCount(), 5u);
    // Of six lines the first five are kept in their order, and "А6" is dropped.
    EXPECT_EQ(method->Stop(4), W("А5"));
    EXPECT_EQ(method->NextCount(), 1u);
    ASSERT_EQ(method->NumStopCount(), 3u);
    EXPECT_EQ(method->NumStopAt(0).kind, 1);
    EXPECT_EQ(method->NumStopAt(1).kind, 2);
    EXPECT_EQ(method->NumStopAt(2).kind, 3);
}

TEST_F(InDocTest, RegionsOfElevenCharactersGiveNoCandidate) {
    InMethod* method = StartIn("НАСТ\n", "ЗАКОН\n");
    ASSERT_TRUE(method);
    DocTextField field(lc::kText);
    auto* p = new DocObjText(&field, 0);
    field.InsertObject(p, -1);
    // Converted first so that one letter is one byte: 4 + 2 + 5 = 11. In UTF-8 the size would not
    // be the number of characters.
    const std::string text = W("НАСТ  ЗАКОН");  // 11 characters
    p->Text().Write(text.data(), uint32_t(text.size()));
    // The last argument is the position of the last character, so 0 to 10 spans all 11.
    EXPECT_EQ(method->FindCandidate(p->Text(), 0, 10), 0);
    const std::string longer = W(" ");
    p->Text().Seek(0);
    // The blank goes in before the text and replaces nothing. The region grows to 12 characters, 0
    // to 11, and the key phrase moves from position 0 to 1.
    p->Text().Write(longer.data(), 1);
    EXPECT_EQ(method->FindCandidate(p->Text(), 0, 11), 1);
    EXPECT_EQ(method->keyPosition, 1);
}

TEST_F(InDocTest, AnArticleOfThisLawLinksToItsOwnHeading) {
    ASSERT_TRUE(StartIn("НАСТОЯЩ\n", "ЗАКОН\n"));
    const uint32_t act = Act("О связи", "7", Date(2003, 1, 1),
                             {"Статья 1. Предмет", "Закон регулирует связь.", "Статья 5. Сроки",
                              "Сроки определяются в соответствии со статьей 5 настоящего Закона."});
    // Only "статьей 5" becomes the link; the words that name the law itself stay outside it.
    const std::string shown = Run(10, 1, act);
    EXPECT_EQ(shown, "Статья 1. Предмет\nЗакон регулирует связь.\nСтатья 5. Сроки\n"
                     "Сроки определяются в соответствии со [статьей 5|@" + N(act) + "] настоящего Закона.");
    // The place is the heading of article 5.
    Doc doc(database.get());
    // Run worked on a copy that is gone by now, so the act is read and processed again to look at
    // its marks.
    doc.Read(act);
    engine->ProcessDocument(doc, 10, 1);
    auto* text = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(lc::kText));
    // Paragraphs count from 0, so 3 is the one that holds the reference.
    auto* reference = dynamic_cast<DocObjText*>(text->ObjectAt(3));
    ASSERT_EQ(reference->ContextMarks().Count(), 1u);
    const ContextMark& mark = reference->ContextMarks()[0];
    EXPECT_EQ(mark.document, act);
}

}  // namespace
}  // namespace method_test
