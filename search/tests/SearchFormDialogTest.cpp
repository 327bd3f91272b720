// The decisions of opening a search-form document's search card, with
// fakes for the document, the dialogs and the search history.
#include <gtest/gtest.h>

#include <vector>

#include "docmodel/DocObjPict.h"
#include "search/SearchFormDialog.h"

namespace {

// Runs RunDocumentSearchDialog against a table of cases and checks its answer, the open mode and
// the calls it makes. The fakes hooked in are plain functions and a dialog without state, so they
// read their answers from one global record and write what they saw back into it. That record has
// to be set afresh before each case.
struct Form : SearchFormDocument {
    uint16_t area = 0;
    bool text = true;
    DocObjList* list = nullptr;
    uint16_t AreaNumber() const override { return area; }
    bool HasTextField() const override { return text; }
    DocObjList* FirstSearchList() override { return list; }
};

// What the fakes saw and answer.
struct Seen {
    bool chooses = true, takes = true, reusable = false;
    std::vector<bool> made;  // naturalLanguage of each dialog made
    int executed = 0;
    std::vector<uint16_t> history;
};
Seen gSeen;

struct Dialog : SearchDialog {
    bool ChooseAreas() override { return gSeen.chooses; }
    void Execute() override { ++gSeen.executed; }
    bool ResultTaken() const override { return gSeen.takes; }
};

// Recorded at creation, before areas are chosen, so a cancelled choice still leaves an entry here
// while executed stays 0.
SearchDialog* Make(SearchFormDocument&, DocObjList&, bool natural, int&) {
    gSeen.made.push_back(natural);
    return new Dialog;
}
bool Reusable(int flag) {
    // 7 is the flag the test hands to RunDocumentSearchDialog, so this checks that it arrives
    // unchanged.
    EXPECT_EQ(flag, 7);
    return gSeen.reusable;
}
void History(SearchDialog&, uint16_t kind) { gSeen.history.push_back(kind); }

}  // namespace

TEST(SearchFormDialog, DecidesOverDocumentDialogsAndHistory) {
    const SearchDialogHooks old = SetSearchDialogHooks(SearchDialogHooks{Make, Reusable, History});
    DocObjList card, natural;
    // This flag is the only difference between the two lists, and it decides whether the dialog is
    // made with natural true.
    natural.AddFlags(DocObjList::kHasWeights);

    struct Case {
        const char* what;
        uint16_t area;
        bool text;
        DocObjList* list;
        bool chooses, takes, reusable;
        int answer, openMode;
        std::vector<bool> made;
        int executed;
        std::vector<uint16_t> history;
    };
    // Answer 1 goes with a dialog that was made but gave no result; answer 0 covers both a taken
    // result and no dialog at all. Open mode becomes 2 only for a taken card whose window is not
    // reusable; the natural-language case keeps 1 with the same reusable value.
    const std::vector<Case> cases = {
        {"other area", 3, true, &card, true, true, false, 0, 1, {}, 0, {}},
        {"no text", 0, false, &card, true, true, false, 0, 1, {}, 0, {}},
        {"no list", 0, true, nullptr, true, true, false, 0, 1, {}, 0, {}},
        {"card taken", 0, true, &card, true, true, false, 0, 2, {false}, 1, {kCardHistory}},
        {"card, window reused", 0, true, &card, true, true, true, 0, 1, {false}, 1, {kCardHistory}},
        {"card left", 0, true, &card, true, false, true, 1, 1, {false}, 1, {}},
        {"choice cancelled", 0, true, &card, false, true, true, 1, 1, {false}, 0, {}},
        {"natural taken", 0, true, &natural, true, true, false, 0, 1, {true}, 1, {kNaturalLanguageHistory}},
    };
    for (const Case& c : cases) {
        gSeen = Seen{c.chooses, c.takes, c.reusable, {}, 0, {}};
        Form form;
        form.area = c.area;
        form.text = c.text;
        form.list = c.list;
        int openMode = 1;
        EXPECT_EQ(RunDocumentSearchDialog(form, 7, openMode), c.answer) << c.what;
        EXPECT_EQ(openMode, c.openMode) << c.what;
        EXPECT_EQ(gSeen.made, c.made) << c.what;
        EXPECT_EQ(gSeen.executed, c.executed) << c.what;
        EXPECT_EQ(gSeen.history, c.history) << c.what;
    }

    // Without dialogs nothing opens.
    SetSearchDialogHooks(SearchDialogHooks{});
    // The default area 0 and text field, with a list, match the "card taken" case, so only the
    // empty hooks can account for the 0.
    Form form;
    form.list = &card;
    int openMode = 1;
    EXPECT_EQ(RunDocumentSearchDialog(form, 7, openMode), 0);
    EXPECT_EQ(openMode, 1);
    SetSearchDialogHooks(old);
}
