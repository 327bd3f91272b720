// The help search: a phrase ranked over every help topic, shown as a list.
#include <functional>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/StringField.h"
#include "database/fields/TermWeights.h"
#include "database/wordindex/SplitWords.h"
#include "database/wordindex/UserDictionaries.h"
#include "database/wordindex/WordSample.h"
#include "docmodel/DocObject.h"
#include "gui/Controls.h"
#include "gui/MessageLoop.h"
#include "gui/STextCombo.h"
#include "gui/ShellServices.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "search/ContextCondition.h"
#include "search/WeightedWordsQuery.h"
#include "shell/Help.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"

namespace helpfind {

// Searches the help topics for a phrase and packs the ranked hits into a document the help viewer
// can show. HelpFindDlg takes the phrase, and its Search runs MakeHelpSearchResult with a yield
// while a timer drives the animation. The ranking comes from WeightedWordsQuery;
// TopicsTitledByQuery and TitledFirst then raise topics whose names hold query words. The finished
// document waits in the dialog's result until the caller takes it. The searching flag decides what
// Cancel, OK and the phrase box do meanwhile.
constexpr int kErrNothingFound = 1602;
constexpr int kTextAbort = 9111, kTextClose = 3;
constexpr UINT_PTR kAnimationTimer = 1;
constexpr size_t kMaxPhrase = 256;
constexpr uint16_t kWholeText = 0xFFFE;
constexpr uint16_t kQueryMode = 1;
constexpr uint16_t kResultBody = 4, kResultName = 1;

// A stem shorter than this stands inside too many unrelated words.
constexpr size_t kLeastStem = 5;
// The most letters before a shared stem: a verb's prefix (на-, рас-, пере-).
constexpr size_t kMostPrefix = 4;

bool StemStandsIn(const std::string& stem, const std::string& word) {
    if (stem.size() < kLeastStem) return false;
    // The position equals the number of letters before the stem: a five-letter stem at position 2
    // is accepted, at position 5 refused.
    const size_t at = word.find(stem);
    return at != std::string::npos && at <= kMostPrefix;
}

// Whether a title word (upper case) is a form of the query word, or the two
// share the stem the dictionaries give one of them: the dictionaries keep
// "напечатать" and "печать" apart, but the stem of "печать" stands in
// "напечатать".
bool TitleWordMeets(const std::string& titleWord, const WordSample& sample, UserDictionaries& dictionaries) {
    if (sample.Matches(titleWord.c_str(), &dictionaries)) return true;
    if (sample.SampleKind() != WordSample::kForms) return false;
    // ShortWordPrefix works in this writable copy; the extra zeroed byte keeps it terminated even
    // when strncpy fills all the rest.
    char stem[kMaxSplitWord + 1] = {};
    std::strncpy(stem, titleWord.c_str(), kMaxSplitWord);
    // The stem test runs both ways: first the title word's stem inside the query word, then the
    // query word's stem inside the title word.
    if (dictionaries.ShortWordPrefix(stem) && StemStandsIn(stem, sample.Text())) return true;
    return StemStandsIn(std::string(sample.Text(), sample.PrefixLength()), titleWord);
}

// Callback for SplitWords; user is the vector that receives a copy of each word.
void TakeWord(char* word, int32_t, int, uint32_t, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(word);
}

// A rarer word weighs more, as in the ranking; one that no topic's text
// holds weighs most.
uint32_t Rarity(const WordSample& sample) {
    uint32_t bits = 0;
    for (uint32_t n = sample.documentCount; n; n >>= 1) ++bits;
    // The loop counts the binary digits of the document count: 0 documents give 32, 1 gives 31 and
    // 100, with seven digits, gives 25.
    return 32 - bits;
}

// The found topics whose name holds query words, each with the rarity of
// those words summed.
std::map<uint32_t, uint32_t> TopicsTitledByQuery(DataBase* database, WeightedWordsQuery& query,
                                                 DataBaseYield* yield) {
    std::map<uint32_t, uint32_t> titled;
    query.Result().ForEach([&](uint32_t number) {
        if (yield) yield->Progress(0, 0, 0);
        Doc topic(database);
        // Only the short data is read, since nothing but the topic's name is needed for each hit.
        topic.ReadShortData(number, 1);
        const char* name = topic.GetNameText(0);
        if (!name) return;
        std::vector<std::string> words;
        SplitWords(name, TakeWord, database->GetLanguageInfo(), 1, nullptr, 1, &words);
        uint32_t weight = 0;
        for (uint32_t i = 0; i < query.SampleCount(); ++i)
            for (const std::string& word : words)
                if (TitleWordMeets(word, query.Sample(i), database->Dictionaries())) {
                    weight += Rarity(query.Sample(i));
                    // A query word counts once however many title words meet it; two query words
                    // of rarity 25 and 31 add up to 56.
                    break;
                }
        if (weight) titled[number] = weight;
    });
    return titled;
}

// Within a tier (the topics that hold as many of the query's words) the
// titled topics go before the others, those whose title holds rarer words
// first; topics that tie on their tier and title keep their order and their
// ties. The weights are spread again over 1..100, strictly ordered while
// there are at most 100 distinct ones.
void TitledFirst(TermWeights& weights, const WeightedWordsQuery& query, const std::map<uint32_t, uint32_t>& titled) {
    // With no titled topic the original weights stay as they are, without being spread again.
    if (titled.empty()) return;
    // Tiers are entered from 0 up and emplace keeps the first value, so a topic listed in several
    // tiers counts in its lowest-numbered one, which gets the largest value.
    std::map<uint32_t, uint64_t> tierOf;
    for (uint32_t t = 0; t < WeightedWordsQuery::kTierCount; ++t)
        query.TierAt(t).documents.ForEach([&](uint32_t d) { tierOf.emplace(d, WeightedWordsQuery::kTierCount - t); });
    // Packs tier, title weight and old weight into one number, highest bits first, so that an
    // ordinary comparison ranks by tier, then title, then weight. In the same tier, title weight
    // 56 with old weight 80 beats no title weight with 100. The title weight must stay below 65536
    // or it would run into the tier bits.
    auto key = [&](const TermWeight& pair) {
        auto tier = tierOf.find(pair.document);
        auto title = titled.find(pair.document);
        return (tier == tierOf.end() ? 0 : tier->second << 48) |
               (title == titled.end() ? 0 : uint64_t(title->second) << 32) | pair.weight;
    };
    std::map<uint64_t, uint32_t, std::greater<uint64_t>> levels;
    for (const TermWeight& pair : weights) levels[key(pair)] = 0;
    const uint32_t last = uint32_t(levels.size() - 1);
    uint32_t i = 0;
    // Levels run from the highest key down. Three levels get 100, 51 and 1, and a single level
    // gets 100 without dividing by zero.
    for (auto& [level, value] : levels) value = 100 - (last ? i++ * 99 / last : 0);
    // The key is made from the pair's old weight, so each pair may be replaced only once, after
    // all levels have their values.
    for (TermWeight& pair : weights) pair.weight = levels[key(pair)];
}

// A function-local static, so phrases remembered in one search dialog are offered in the next.
STextState& PhraseHistory() {
    static STextState history(HelpFindDlg::kHistoryId);
    return history;
}

class PhraseCombo : public STextCombo {
public:
    PhraseCombo(HelpFindDlg* dialog_) : STextCombo(dialog_, HelpFindDlg::kCombo, 0, &PhraseHistory()), dialog(dialog_) {}
    void OnEditChange() override { Update(); }
    void OnSelChange() override { Update(); }
    std::string Text() {
        char text[kMaxPhrase + 1] = "";
        if (handle) GetWindowTextA(handle, text, int(sizeof text));
        return text;
    }
    void Update() {
        // During a search the OK button must stay disabled, whatever happens in the phrase box.
        if (!dialog->handle || dialog->searching) return;
        EnableWindow(GetDlgItem(dialog->handle, IDOK), Text().empty() ? FALSE : TRUE);
    }
    HelpFindDlg* dialog;
};

}  // namespace helpfind
using namespace helpfind;

// The spinner gets the address of the dialog's animation counter, so a repaint can pick up the
// frame the timer has set.
struct HelpFindDlg::Parts {
    explicit Parts(HelpFindDlg* dialog, int* animation) : combo(dialog), spinner(dialog, kAnimation, animation) {}
    PhraseCombo combo;
    Animation spinner;
};

// Returns a new document that the caller owns, and throws kErrNothingFound when there is no
// database or no hit. The document is built in memory with the phrase as its name and one object
// list in its body.
ScreenDoc* MakeHelpSearchResult(const char* phrase, DataBaseYield* yield) {
    DataBase* database = AppDataBase();
    if (!database) ThrowError(kErrNothingFound);
    DocArray topics;
    // A template without conditions collects every topic of the help area, and the ranking below
    // is given that set.
    Template(kHelpArea).SearchByTemplate(topics, database, nullptr, yield, nullptr);
    auto weights = std::make_unique<TermWeights>();
    {
        WeightedWordsQuery query(database, &topics);
        query.Evaluate(phrase, *weights, yield);
        if (weights->Count() == 0) ThrowError(kErrNothingFound);
        TitledFirst(*weights, query, TopicsTitledByQuery(database, query, yield));
    }

    auto doc = std::make_unique<ScreenDoc>(database);
    doc->SetArea(0);
    doc->SetStringField(kResultName, phrase);
    auto* body = dynamic_cast<SDocTextField*>(doc->GetTextField(kResultBody, 1));
    if (!body) ThrowError(600, kResultBody);
    // Holds the object until InsertObject receives it, so it is freed if the cast or the query
    // setup fails.
    std::unique_ptr<DocObject> made(body->CreateObject(kDocObjList));
    auto* list = dynamic_cast<ScrObjList*>(made.get());
    if (!list) ThrowError(600, kDocObjList);
    Template query(kHelpArea);
    auto words = std::make_unique<ContextCondition>();
    words->SetFieldNumber(kWholeText);
    words->AddPattern(phrase);
    words->SetMode(kQueryMode);
    query.AddField(words.get());
    words.release();
    list->SetQueryWeighted(weights.release(), &query, nullptr);
    body->InsertObject(made.release(), -1);
    list->SetDocument(doc.get());
    // Building the document isn't an edit by the user, so it shouldn't count as modified.
    doc->ResetModified();
    return doc.release();
}

HelpFindDlg::HelpFindDlg() : Dialog(kTemplate) { parts = std::make_unique<Parts>(this, &animation); }

HelpFindDlg::~HelpFindDlg() {
    if (handle) KillTimer(handle, kAnimationTimer);
    // The window goes before the members are destroyed, so the controls in parts still exist while
    // it closes.
    DestroyWindow();
}

void HelpFindDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    EnableWindow(GetDlgItem(handle, IDOK), FALSE);
    // Enables OK again if the phrase box already holds text.
    parts->combo.Update();
}

LRESULT HelpFindDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kAnimationTimer) {
        if (animation) {
            // Frames run from 1 to 6 and start over at 1; 0 means no animation and is left alone.
            animation = animation >= 6 ? 1 : animation + 1;
            if (parts->spinner.handle) parts->spinner.Invalidate(nullptr, 0);
        }
        return 0;
    }
    return Dialog::HandleMessage(msg, wParam, lParam);
}

int HelpFindDlg::OnCommand(int id) {
    // searching is set only inside Search, so this exception passes through its catch-all, which
    // clears the state and rethrows.
    if (id == IDCANCEL && searching) throw ErrCancel();
    return Dialog::OnCommand(id);
}

// Returns the dialog to its waiting state. searching must be cleared first, because the combo's
// Update does nothing while it is set.
void HelpFindDlg::StopAnimation() {
    searching = 0;
    animation = 0;
    if (!handle) return;
    KillTimer(handle, kAnimationTimer);
    if (parts->spinner.handle) parts->spinner.Invalidate(nullptr, 0);
    SetDlgItemTextA(handle, IDCANCEL, LoadResString(kTextClose));
    EnableWindow(parts->combo.handle, TRUE);
    parts->combo.Update();
    HWND focus = GetFocus();
    // Focus already inside the dialog is left alone. The combo was enabled above because a
    // disabled window can't take the focus.
    if (!focus || (focus != handle && !IsChild(handle, focus))) ::SetFocus(parts->combo.handle);
}

// Returns true with the document in result, or false after an error has been shown, in which case
// the dialog stays open for another phrase.
bool HelpFindDlg::Search(const char* phrase) {
    searching = 1;
    if (handle) {
        EnableWindow(parts->combo.handle, FALSE);
        SetDlgItemTextA(handle, IDCANCEL, LoadResString(kTextAbort));
        EnableWindow(GetDlgItem(handle, IDOK), FALSE);
        ::SetFocus(GetDlgItem(handle, IDCANCEL));
        SetTimer(handle, kAnimationTimer, 100, nullptr);
    }
    animation = 1;
    try {
        WndYield yield;
        result.reset(MakeHelpSearchResult(phrase, &yield));
    } catch (const Error& e) {
        // The timer stops and the controls are restored before the message appears, not after it
        // is closed.
        StopAnimation();
        Shell().ShowError(e);
        return false;
    } catch (...) {
        if (handle) KillTimer(handle, kAnimationTimer);
        animation = 0;
        searching = 0;
        throw;
    }
    StopAnimation();
    return true;
}

// The base OnOK is reached only after a successful search; the other paths return 1 with the
// dialog still open.
int HelpFindDlg::OnOK() {
    if (searching) return 1;
    std::string phrase = parts->combo.Text();
    if (phrase.empty()) return 1;
    if (phrase.size() > kMaxPhrase) phrase.resize(kMaxPhrase);
    // Remembered before the search, so a phrase that finds nothing is kept too.
    parts->combo.RememberText();
    if (Search(phrase.c_str())) return Dialog::OnOK();
    return 1;
}
