// The natural-language search: the user types a phrase, the dialog ranks
// the documents of the chosen search objects that hold its words (weights 1
// to 100) and hands the weights, the query and the scope to the list of the
// search document.
//
// One thread. The ranking pumps messages through its yield, so that Abort
// and painting work while it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/Controls.h"
#include "gui/Dialog.h"
#include "searchui/LTextCombo.h"

class DataBase;
class DocObjList;
class ScrObjList;
class SearchDialog;
class TavrixFields;
class TermWeights;
class WhereObjs;

class CondAssotDlg : public Dialog {
public:
    static constexpr int kTemplate = 25;
    static constexpr int kCombo = 1302, kLookIn = 1702, kAnimation = 1601;
    static constexpr int kStatus = 1602, kHint = 1603, kObjectNames = 1604;
    static constexpr uint16_t kWholeText = 0xFFFE;  // the context condition's field
    static constexpr uint16_t kQueryMode = 1;
    static constexpr size_t kMaxPhrase = 255;

    // The phrase: the query history shared with the other query combos.
    class TextCombo : public LTextCombo {
    public:
        TextCombo(CondAssotDlg* dialog, int id);
        void OnEditChange() override;
        // Enter (the list closed) runs the search as the button does.
        void OnKeyDown(unsigned* key) override;
        void OnSelChange() override;
        std::string Text();

        CondAssotDlg* dialog;
        int empty = 1;
    };

    // document: the search form whose string field 1 takes the phrase (may
    // be null); list: the list that receives the result.
    CondAssotDlg(TavrixFields* document, ScrObjList& list, int newQuery);
    ~CondAssotDlg() override;

    // Fills the search objects through the scope dialog (shown by the
    // new-query flag's mode); false when the user cancelled it.
    bool ChooseAreas();

    void OnCreate() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int OnCommand(int id) override;
    int OnOK() override;
    int RunModal() override;

    // Enables Search (state 1) for a non-empty phrase, else disables it.
    void UpdateButton();
    // Runs the search; true when the result went to the list.
    bool Search();
    void StopAnimation();
    void ShowObjectNames();
    DataBase* Database() const;

    TavrixFields* document;  // borrowed; may be null
    ScrObjList& list;
    int newQuery;
    std::unique_ptr<WhereObjs> objects;
    std::unique_ptr<TermWeights> weights;  // until the list takes them
    int buttonState = 0;  // 0 disabled, 1 "Search"
    int animation = 0;    // 0 still, 1-6 while searching
    int searching = 0;
    int taken = 0;
    TextCombo combo;
    Animation spinner;
};

// The dialog the search objects run for a natural-language search document
// (null when the list is not a screen list).
SearchDialog* MakeNaturalLanguageDialog(TavrixFields* document, DocObjList& list, int newQuery);
