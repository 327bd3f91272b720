// The windows of the spelling check: the dialog that asks about an unknown
// word (template 44), the user's side of a check built on it, and the
// spelling settings page (template 1015).
//
// The dialog is made once per check and kept hidden between words; each
// question is a modal run of its own that ends by an answer (Add, Skip, Skip
// all, Replace, Replace all) or by Cancel. One thread.
#pragma once

#include <memory>
#include <string>

#include "gui/Dialog.h"
#include "gui/Edit.h"
#include "gui/Lists.h"
#include "gui/MessageLoop.h"
#include "search/SpellChecker.h"

class SpellerDlg : public Dialog {
public:
    static constexpr int kTemplate = 44;
    static constexpr int kWordEdit = 1501, kSuggestions = 1101;
    static constexpr int kAdd = 1701, kSkip = 1702, kSkipAll = 1703, kReplace = 1704, kReplaceAll = 1705;

    explicit SpellerDlg(SpellChecker& checker);

    // 1 when the user chose Replace or Replace all (Replacement holds the
    // text). Errors other than a cancel pass on.
    int Ask(const char* word, int bandTop, int bandBottom);
    // Shows the word and its suggestions off the band, without a run.
    void Present(const char* word, int bandTop, int bandBottom);
    // The selected suggestion.
    std::string Replacement();
    // Places the dialog off the screen band [top, bottom).
    void MoveAwayFrom(int top, int bottom);

    void OnCreate() override;
    int OnCommand(int id) override;
    int OnOK() override;
    void OnCancel() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    SpellChecker* checker;  // borrowed
    Edit edit;
    ListBox suggestions;
    std::string word;
    int replace = 0;   // Replace or Replace all chosen
    int answered = 0;  // ended by an answer, not by Cancel
    int asking = 0;    // a question runs

private:
    void Fill();
    void Answer();
};

// The check's questions in message boxes and the spelling dialog.
class DialogSpellPrompt : public SpellPrompt {
public:
    DialogSpellPrompt() = default;
    ~DialogSpellPrompt() override;

    bool AskYesNo(const char* caption, const char* text) override;
    Reply Ask(SpellChecker& checker, const char* word, int bandTop, int bandBottom,
              std::string& replacement) override;
    void ShowBusy(bool busy) override;
    void Finished() override;

    std::unique_ptr<SpellerDlg> dialog;  // from the first unknown word to the end

private:
    std::unique_ptr<BusyCursor> busy;
};

// The viewer's spelling command: checks the document of view in the
// application's database.
void RunSpellCheck(SpellCheckView& view);

// The settings page of the spelling settings.
class SetupSpellDlg : public ChildDialog {
public:
    static constexpr int kTemplate = 1015;
    static constexpr int kList = 1501, kCheckBox = 1201;
    static constexpr int kApply = 24586;

    explicit SetupSpellDlg(Window* owner);

    void OnCreate() override;
    int OnCommand(int id) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;

    Edit list;
};
