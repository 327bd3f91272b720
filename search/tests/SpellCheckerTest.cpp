// The spelling checker over a small generated dictionary, and the document
// check over a walk of plain texts standing in for a viewer.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "search/DictionaryFromFile.h"
#include "search/DictionaryWriter.h"
#include "search/SpellChecker.h"
#include "testsupport/TestFolder.h"

namespace {

// Windows-1251 words of the fixture.
#define MAMA "\xCC\xC0\xCC\xC0"
const char kMama[] = MAMA;
const char kDoma[] = "\xC4\xCE\xCC\xC0";  // ДОМА
const char kKoty[] = "\xCA\xCE\xD2\xDB";  // КОТЫ
const char kLena[] = "\xCB\xC5\xCD\xC0";  // ЛЕНА
const char kLisa[] = "\xCB\xC8\xD1\xC0";  // ЛИСА

std::vector<std::string> Names(const NameList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.Count(); ++i) out.push_back(list[i].name);
    return out;
}

class SpellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLanguage(0); }
    static void TearDownTestSuite() { UnbindLanguage(); }

    SpellTest() {
        RegisterDictionaryReader();
        WriteDictionary(folder.SystemPath("w.spl").c_str(),
                        {{kDoma, "\xC4\xCE\xCC"},
                         {kKoty},
                         {kLena},
                         {kLisa},
                         // what the rules make of МАМА, and МАМ and МАМАА, which they must not make
                         {"\xC0\xCC\xC0", "\xCC\xCC\xC0", "\xCC\xC0\xC0", "\xCC\xCC\xC0\xCC\xC0",
                          "\xCC\xC0\xC0\xCC\xC0", "\xCC\xC0\xCC\xCC\xC0", "\xCC\xC0\xCC", MAMA "\xC0"}});
        db.Dictionaries().Load(folder.SystemPath("w.spl").c_str());
    }

    TestFolder folder;
    DataBase db;
};

TEST_F(SpellTest, AnswersOfIsCorrect) {
    SpellChecker checker(&db);
    checker.IgnoreAll("\xE7\xE2\xF3\xEA");                          // звук, in lower case
    checker.ReplaceAll("\xEA\xEE\xF2\xE0", "\xEA\xEE\xF2\xFB");     // кота -> коты
    const std::string huge(5000, '\xC0');
    struct Case {
        std::string word;
        int answer;
    } cases[] = {
        {"always", 1},                                      // a stop word of the language library
        {"\xC7\xC2\xD3\xCA", 1},                            // ignored, in another case
        {"\xE4\xEE\xEC\xE0", 1},                            // дома: known in lower case
        {"\xCA\xCE\xD2\xC0", 2},                            // КОТА: recorded
        {std::string(kDoma) + "-" + kKoty, 1},             // both parts known
        {std::string(kDoma) + "-\xD9\xD9\xD9", 3},          // one part unknown
        {"\xD9\xD9\xD9\xD9", 3},
        {huge, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(checker.IsCorrect(c.word.c_str()), c.answer) << c.word.substr(0, 40);
    checker.IsCorrect("\xCA\xCE\xD2\xC0");
    EXPECT_STREQ(checker.Result(), "\xEA\xEE\xF2\xFB");
    // A 5,000-byte word is cut where the checker copies it.
    checker.IsCorrect(huge.c_str());
    EXPECT_EQ(strlen(checker.Word()), 255u);
    EXPECT_EQ(checker.TestWord(huge.data(), uint32_t(huge.size())), 3);
}

TEST_F(SpellTest, ReplaceAllKeepsTheFirstReplacementOfAWord) {
    SpellChecker checker(&db);
    checker.ReplaceAll("\xEA\xEE\xF2\xE0", "A");
    checker.ReplaceAll("\xCA\xCE\xD2\xC0", "B");
    checker.ReplaceAll(std::string(3000, 'x').c_str(), std::string(3000, 'y').c_str());
    EXPECT_EQ(checker.IsCorrect("\xCA\xEE\xF2\xE0"), 2);
    EXPECT_STREQ(checker.Result(), "A");
}

TEST_F(SpellTest, CandidatesInProductionOrder) {
    SpellChecker checker(&db);
    NameList out;
    MakeSpellingCandidates(checker, kMama, &out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"\xC0\xCC\xC0", "\xCC\xCC\xC0", "\xCC\xC0\xC0", "\xCC\xCC\xC0\xCC\xC0",
                                                    "\xCC\xC0\xC0\xCC\xC0", "\xCC\xC0\xCC\xCC\xC0"}));
    struct Case {
        std::string word;
        std::vector<std::string> expected;
    } cases[] = {
        {"\xEB\xE5\xF1\xE0", {"\xEB\xE8\xF1\xE0"}},  // леса: е tried as и
        {"\xCB\xC8\xCD\xC0", {kLena}},               // ЛИНА: И tried as Е
        {"\xE4\xF0\xEC\xE0", {"\xE4\xEE\xEC\xE0"}},  // дрма: the key beside р, kept in lower case
        {"\xD9\xD9\xD9\xD9", {}},
        {std::string(5000, '\xC0'), {}},
    };
    for (const Case& c : cases) {
        MakeSpellingCandidates(checker, c.word.c_str(), &out);
        EXPECT_EQ(Names(out), c.expected) << c.word.substr(0, 40);
    }
}

TEST(KeyboardNeighboursTest, RowsAndGaps) {
    EXPECT_EQ(KeyboardNeighbours('\xD4'), "\xDB\xC9\xDF\xD6\xD7");  // Ф: Ы Й Я Ц Ч
    EXPECT_EQ(KeyboardNeighbours('\xDA'), "\xD5\xDD");              // Ъ: Х Э
    EXPECT_EQ(KeyboardNeighbours('q'), "");
    EXPECT_EQ(KeyboardNeighbours('A'), "");
}

// A viewer of plain texts, one per object.
class TextView : public SpellCheckView {
public:
    explicit TextView(std::vector<std::string> texts) : texts(std::move(texts)) {}
    const char* DocumentTitle() override { return title.empty() ? nullptr : title.c_str(); }
    uint32_t ObjectCount() override { return uint32_t(texts.size()); }
    int CheckSpelling(uint32_t object, uint32_t& position, uint32_t& length, SpellChecker& checker) override {
        return CheckSpellingOfText(texts[object].data(), uint32_t(texts[object].size()), position, length, checker);
    }
    void SelectWord(uint32_t object, uint32_t position, uint32_t length, int& top, int& bottom) override {
        selected = {object, position, length};
        top = 10;
        bottom = 20;
    }
    void ReplaceSelection(const char* text) override {
        texts[selected.object].replace(selected.position, selected.length, text);
    }

    struct {
        uint32_t object, position, length;
    } selected{};
    std::vector<std::string> texts;
    std::string title;
};

class ScriptedPrompt : public SpellPrompt {
public:
    struct Step {
        Reply reply;
        std::string replacement;
        bool all = false;  // Skip all / Replace all
    };
    bool AskYesNo(const char* caption, const char* text) override {
        questions.push_back({caption, text});
        return yes;
    }
    Reply Ask(SpellChecker& checker, const char* word, int, int, std::string& replacement) override {
        asked.push_back(word);
        if (steps.empty()) return Reply::Cancel;
        Step step = steps.front();
        steps.pop_front();
        if (step.all && step.reply == Reply::Skip) checker.IgnoreAll(word);
        if (step.all && step.reply == Reply::Replace) checker.ReplaceAll(word, step.replacement.c_str());
        replacement = step.replacement;
        return step.reply;
    }
    void ShowBusy(bool on) override { busy += on ? 1 : -1; }
    void Finished() override { events.push_back("finished"); }
    void ShowError(const Error& e) override { events.push_back("error " + std::to_string(e.Code())); }

    std::deque<Step> steps;
    std::vector<std::string> events;  // the end of the check and errors, in order
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, std::string>> questions;
    bool yes = true;
    int busy = 0;
};

using Reply = SpellPrompt::Reply;

TEST_F(SpellTest, DocumentCheckAsksReplacesAndSkips) {
    const std::string bad = "\xD9\xD9\xD9\xD9";  // ЩЩЩЩ
    const std::string worse = "\xDE\xDE\xDE\xDE";  // ЮЮЮЮ
    TextView view({"\xD9\xD9\xD9 abc1def a/bcdef a\\bcdef " + bad + " " + kDoma,
                   "\xF9\xF9\xF9\xF9, " + worse + "; \xFE\xFE\xFE\xFE.", "\xEA\xEE\xF2\xE0 " + bad});
    ScriptedPrompt prompt;
    prompt.steps = {{Reply::Skip, "", true},                       // ЩЩЩЩ: skip all
                    {Reply::Replace, "\xDD\xDD\xDD\xDD", true},    // ЮЮЮЮ -> ЭЭЭЭ for all, unknown too
                    {Reply::Skip, "", true},                       // ЭЭЭЭ: skip all
                    {Reply::Cancel, "", false}};
    SpellCheckDocument(&db, view, prompt);
    // Short words and words with digits or slashes are never shown; щщщщ is
    // skipped for the rest of the check, the inserted ЭЭЭЭ asked about, юююю
    // (another case) replaced without asking, then Cancel ends the check.
    const std::string e4 = "\xDD\xDD\xDD\xDD";
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{bad, worse, "\xDD\xDD\xDD\xDD", "\xEA\xEE\xF2\xE0"}));
    EXPECT_EQ(view.texts[1], "\xF9\xF9\xF9\xF9, " + e4 + "; " + e4 + ".");
    EXPECT_EQ(view.texts[2], "\xEA\xEE\xF2\xE0 " + bad);
    EXPECT_EQ(prompt.busy, 0);
}

// A view that fails at one of its steps.
class FailingView : public TextView {
public:
    enum class At { Check, Select, Replace };
    FailingView(std::vector<std::string> texts, At at) : TextView(std::move(texts)), at(at) {}
    int CheckSpelling(uint32_t object, uint32_t& position, uint32_t& length, SpellChecker& checker) override {
        if (at == At::Check && object == 1) ThrowError(kErrRead);
        return TextView::CheckSpelling(object, position, length, checker);
    }
    void SelectWord(uint32_t object, uint32_t position, uint32_t length, int& top, int& bottom) override {
        if (at == At::Select) ThrowError(kErrCorrupted);
        TextView::SelectWord(object, position, length, top, bottom);
    }
    void ReplaceSelection(const char* text) override {
        if (at == At::Replace) ThrowError(kErrBounds);
        TextView::ReplaceSelection(text);
    }
    At at;
};

// An error ends the check and is shown after it ended: a check that stops
// without a word looks finished.
TEST_F(SpellTest, AnErrorEndsTheCheckAndIsShown) {
    const struct {
        FailingView::At at;
        const char* error;
    } cases[] = {{FailingView::At::Check, "error 674"},
                 {FailingView::At::Select, "error 601"},
                 {FailingView::At::Replace, "error 604"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        FailingView view({"\xD9\xD9\xD9\xD9", "\xDE\xDE\xDE\xDE"}, c.at);
        ScriptedPrompt prompt;
        prompt.steps = {{Reply::Replace, kDoma}, {Reply::Skip, ""}};
        SpellCheckDocument(&db, view, prompt);
        EXPECT_EQ(prompt.events, (std::vector<std::string>{"finished", c.error}));
        EXPECT_EQ(prompt.busy, 0);
    }
    // Without an error only the end is told.
    FailingView view({"\xD9\xD9\xD9\xD9"}, FailingView::At::Check);
    ScriptedPrompt prompt;
    prompt.steps = {{Reply::Skip, ""}};
    SpellCheckDocument(&db, view, prompt);
    EXPECT_EQ(prompt.events, std::vector<std::string>{"finished"});
}

TEST_F(SpellTest, ARecordedReplacementLeadingBackIsNotRepeatedForEver) {
    TextView view({"\xD9\xD9\xD9\xD9 end."});
    ScriptedPrompt prompt;
    prompt.steps = {{Reply::Replace, "\xD9\xD9\xD9\xD9", true}, {Reply::Skip, "", false}};
    SpellCheckDocument(&db, view, prompt);
    EXPECT_EQ(prompt.asked.size(), 1u);
}

TEST_F(SpellTest, TitleQuestionAndNoEndsIt) {
    TextView view({});
    view.title = "\xD9\xD9\xD9\xD9 \xC4\xCE\xCC\xC0 12345 \xDE\xDE\xDE\xDE";
    ScriptedPrompt prompt;
    prompt.yes = false;
    SpellCheckDocument(&db, view, prompt);
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].first, kSpellTitleCaption);
    EXPECT_EQ(prompt.questions[0].second,
              "\xD1\xEB\xEE\xE2\xEE \"\xD9\xD9\xD9\xD9\" \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE \xE2 "
              "\xF1\xEB\xEE\xE2\xE0\xF0\xE5.\n\xCF\xF0\xEE\xE4\xEE\xEB\xE6\xE8\xF2\xFC \xEF\xF0\xEE\xE2\xE5\xF0"
              "\xEA\xF3 \xEE\xF0\xF4\xEE\xE3\xF0\xE0\xF4\xE8\xE8 \xE2 \xE7\xE0\xE3\xEE\xEB\xEE\xE2\xEA\xE5 "
              "\xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0?");
    prompt.yes = true;
    prompt.questions.clear();
    SpellCheckDocument(&db, view, prompt);
    EXPECT_EQ(prompt.questions.size(), 2u);
}

}  // namespace
