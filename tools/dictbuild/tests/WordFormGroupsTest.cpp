// The dictionary the build makes, used as a user does: one document per word
// form, then a form search for each form. Every form finds the documents of
// every other form of its word, and none of another word of the table; Ё and
// Е spellings find each other.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OpenCorpora.h"
#include "WordIndexFixture.h"
#include "core/DocArray.h"
#include "database/app/DataBase.h"
#include "database/documents/DocKinds.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "search/ContextCondition.h"
#include "search/TemplatesCondition.h"

namespace word_form_groups_test {
namespace {

// The area and the attribute number tie the fixture together: SetUp declares them in the volume,
// Save fills them and Search asks in the same area.
constexpr uint16_t kArea = 10;
constexpr uint16_t kText = 5;

// Each line: a word's forms, its lemma first (lower case, as texts have them).
const char* const kWords[] = {
    "лицо лица лицу лицом лице лиц лицам лицами лицах",
    "статья статьи статье статью статьёй статьей статьёю статей статьям статьями статьях",
    "стать стал стала стало стали стану станет станут став",
    "мать матери матерью матерей матерям матерями матерях",
    "путь пути путём путем путей путям путями путях",
    "платёж платеж платежа платежу платежом платеже платежи платежей платежам платежами платежах",
    "идти иду идёт идет идут шёл шел шла шло шли идя",
    "принять принял приняла приняли приму примет примут примите приняв",
    "время времени временем времена времён времен временам временами временах",
    "счёт счет счёта счета счёту счету счётом счетом счёте счете",
    "зелёный зеленый зелёного зеленого зелёная зеленая зелёные зеленые зелен зеленее",
    "ребёнок ребенок ребёнка ребенка ребёнку ребенку ребёнком ребенком дети детей",
    "закон закона закону законом законе законы законов законам законами законах",
    "договор договора договору договором договоре договоры договоров договорам",
    "федеральный федерального федеральному федеральным федеральная федеральную федеральные федеральных",
    "хороший хорошего хорошая хороша хорош лучше",
    "налоговый налогового налоговой налоговые налоговых налоговым",
    "взять возьму возьмёт возьмет возьмут взял взяла взяли взяв",
    "дать дам даст дадим дадут дал дала дали дав дай",
    "вице-президент вице-президента вице-президенту вице-президентом вице-президенты вице-президентов",
    "северо-западный северо-западного северо-западная северо-западной северо-западные",
    "год года году годом годе годы годов лет",
    "человек человека человеку человеком человеке люди людей",
    "начать начну начнёт начнет начнут начал начала начали начав",
    "решение решения решению решением решении решений решениям",
    "орган органа органу органом органе органы органов органам",
};

// Splits at white space alone, so вице-президент with its hyphen stays one form, saved and
// searched as one text.
std::vector<std::string> Split(const char* line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Documents and search patterns are both given to the database in Windows-1251; the UTF-8 text is
// kept for the failure messages.
std::string Cp1251(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(Utf8ToCp1251(utf8, out)) << utf8;
    return out;
}

// Each test gets a new volume with one area of one text field, and a database that has the built
// dictionary loaded. Save and Search both work on that database, so they can be called only once
// SetUp has run through.
class WordFormGroupsTest : public WordIndexTest {
protected:
    void SetUp() override {
        WordIndexTest::SetUp();
        // The macro comes from the build. GTEST_SKIP leaves SetUp at once and the test body does
        // not run, so database stays unset in that case.
        if (std::string(TAVRIX_DICTIONARY_SOURCE) != "opencorpora")
            GTEST_SKIP() << "the build made no dictionary from the OpenCorpora word forms";
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(kText, new DefNumField("text", kTextFieldType, 0));
        structure->AddArea(kArea, fields);
        // The volume file has to be made with its structure before AddVolume below can open it by
        // the same path.
        MakeVolumeFile(Path(), structure);
        structure->Release();
        database = std::make_unique<DataBase>();
        database->AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        // The build writes the dictionary beside the programs, this one among them.
        database->Dictionaries().Load("tavrix.spl");
        // Load's outcome is not looked at, so the count is what shows that the dictionary is
        // there. A failed ASSERT in SetUp also keeps the test body from running, which would
        // otherwise report a long list of missed forms.
        ASSERT_EQ(database->Dictionaries().Count(), 1);
    }

    // A document whose text is the one word.
    uint32_t Save(const std::string& word) {
        Doc doc(database.get());
        doc.SetArea(kArea);
        // The unique_ptr holds the field until AddField has returned, so an exception before that
        // still frees it. After release() this function must not delete it.
        auto field = std::make_unique<DocTextField>(kText);
        auto* paragraph = new DocObjText(field.get(), 0);
        field->InsertObject(paragraph, -1);
        // The length is passed explicitly, so the paragraph holds the bytes of the word and no
        // terminating zero.
        paragraph->Text().Write(word.data(), uint32_t(word.size()));
        doc.AddField(field.get());
        field.release();
        // The three calls belong together in this order, and the number is read after the save has
        // ended. The test keeps that number to recognise the document in search results.
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // The documents a form search for the word finds.
    DocArray Search(const std::string& word) {
        auto card = std::make_unique<Template>(kArea);
        auto condition = std::make_unique<ContextCondition>();
        condition->AddPattern(word.c_str());
        card->AddField(condition.release());
        TemplatesCondition search;
        // Card and condition are handed over with release(), so this function no longer deletes
        // them.
        search.AddTemplate(card.release(), TemplatesCondition::kAnd, 0);
        DocArray found;
        search.Evaluate(found, database.get(), nullptr, nullptr, nullptr);
        return found;
    }
};

TEST_F(WordFormGroupsTest, EveryFormFindsTheOtherFormsOfItsWordAndNoOtherWord) {
    // The index of the line in kWords tells which forms belong together. The document number is 0
    // until the form has been saved.
    struct Form {
        std::string text;  // UTF-8, for messages
        size_t word;
        uint32_t document;
    };
    std::vector<Form> forms;
    // A spelling must stand in one line of the table only. In two lines it would make two
    // documents with the same text, and each search for it would count the other word's document
    // as foreign.
    for (size_t w = 0; w < std::size(kWords); ++w)
        for (const std::string& form : Split(kWords[w])) forms.push_back({form, w, 0});
    // All documents are saved and the updates flushed before the first search, because each result
    // is checked against the documents of all forms, not just those saved so far.
    for (Form& form : forms) form.document = Save(Cp1251(form.text));
    FlushDocUpdates();

    uint32_t pairs = 0, missed = 0, foreign = 0;
    std::string failures;
    for (const Form& asked : forms) {
        const DocArray found = Search(Cp1251(asked.text));
        // Compares each form with all forms, itself included, so a form must also find its own
        // document. The nine forms of лицо make 81 pairs, as "лица finds лицу" and "лицу finds
        // лица" are checked separately.
        for (const Form& other : forms) {
            const bool hit = found.Contains(other.document);
            if (other.word == asked.word) {
                ++pairs;
                // The comma keeps the count and the message under the one if, so the totals and
                // the list of failures agree.
                if (!hit) ++missed, failures += asked.text + " misses " + other.text + "\n";
            } else if (hit) {
                ++foreign, failures += asked.text + " finds " + other.text + "\n";
            }
        }
    }
    // EXPECT lets both totals be reported and the text scan below still run when the index search
    // has failed.
    EXPECT_EQ(missed, 0u) << "of " << pairs << " pairs\n" << failures;
    EXPECT_EQ(foreign, 0u) << failures;
    // Guards the test itself: with a table cut down to a few words the checks above could pass and
    // show little.
    EXPECT_GE(std::size(kWords), 20u);

    // The text scan (phrase checks, hit marks) agrees: a word's lemma
    // accepts the texts of its forms and no other.
    failures.clear();
    for (size_t w = 0; w < std::size(kWords); ++w) {
        // Here the condition reads the documents one by one instead of going through Search. It
        // needs its pattern set and Prepare called before the first match, and then serves for all
        // documents of the round.
        ContextCondition condition;
        condition.SetFieldNumber(kAnyAttribute);
        condition.AddPattern(Cp1251(Split(kWords[w])[0]).c_str());
        condition.Prepare(database.get());
        for (const Form& form : forms) {
            FindDoc doc(database.get());
            doc.Read(form.document);
            // Volume 0 is the one that SetUp added, and it holds all the documents saved here.
            const bool yes = condition.MatchDocument(database->GetVolume(0), doc) != 0;
            // Checks both directions at once: for лицо the scan must accept the nine documents of
            // its own line and refuse all others. The message tells which way it went wrong.
            if (yes != (form.word == w))
                failures += Split(kWords[w])[0] + (yes ? " accepts " : " refuses ") + form.text + "\n";
        }
    }
    EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace word_form_groups_test
