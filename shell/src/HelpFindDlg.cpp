// The help search: a phrase ranked over every help topic, shown as a list.
#include <memory>
#include <string>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/app/SearchHooks.h"
#include "database/fields/StringField.h"
#include "database/fields/TermWeights.h"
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

constexpr int kErrNothingFound = 1602;
constexpr int kTextAbort = 9111, kTextClose = 3;
constexpr UINT_PTR kAnimationTimer = 1;
constexpr size_t kMaxPhrase = 256;
constexpr uint16_t kWholeText = 0xFFFE;
constexpr uint16_t kQueryMode = 1;
constexpr uint16_t kResultBody = 4, kResultName = 1;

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
        if (!dialog->handle || dialog->searching) return;
        EnableWindow(GetDlgItem(dialog->handle, IDOK), Text().empty() ? FALSE : TRUE);
    }
    HelpFindDlg* dialog;
};

}  // namespace helpfind
using namespace helpfind;

struct HelpFindDlg::Parts {
    explicit Parts(HelpFindDlg* dialog, int* animation) : combo(dialog), spinner(dialog, kAnimation, animation) {}
    PhraseCombo combo;
    Animation spinner;
};

ScreenDoc* MakeHelpSearchResult(const char* phrase, DataBaseYield* yield) {
    DataBase* database = AppDataBase();
    if (!database) ThrowError(kErrNothingFound);
    DocArray topics;
    Template(kHelpArea).SearchByTemplate(topics, database, nullptr, yield, nullptr);
    auto weights = std::make_unique<TermWeights>();
    {
        WeightedWordsQuery query(database, &topics);
        query.Evaluate(phrase, *weights, yield);
    }
    if (weights->Count() == 0) ThrowError(kErrNothingFound);

    auto doc = std::make_unique<ScreenDoc>(database);
    doc->SetArea(0);
    doc->SetStringField(kResultName, phrase);
    auto* body = dynamic_cast<SDocTextField*>(doc->GetTextField(kResultBody, 1));
    if (!body) ThrowError(600, kResultBody);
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
    doc->ResetModified();
    return doc.release();
}

HelpFindDlg::HelpFindDlg() : Dialog(kTemplate) { parts = std::make_unique<Parts>(this, &animation); }

HelpFindDlg::~HelpFindDlg() {
    if (handle) KillTimer(handle, kAnimationTimer);
    DestroyWindow();
}

void HelpFindDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    EnableWindow(GetDlgItem(handle, IDOK), FALSE);
    parts->combo.Update();
}

LRESULT HelpFindDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kAnimationTimer) {
        if (animation) {
            animation = animation >= 6 ? 1 : animation + 1;
            if (parts->spinner.handle) parts->spinner.Invalidate(nullptr, 0);
        }
        return 0;
    }
    return Dialog::HandleMessage(msg, wParam, lParam);
}

int HelpFindDlg::OnCommand(int id) {
    if (id == IDCANCEL && searching) throw ErrCancel();
    return Dialog::OnCommand(id);
}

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
    if (!focus || (focus != handle && !IsChild(handle, focus))) ::SetFocus(parts->combo.handle);
}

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

int HelpFindDlg::OnOK() {
    if (searching) return 1;
    std::string phrase = parts->combo.Text();
    if (phrase.empty()) return 1;
    if (phrase.size() > kMaxPhrase) phrase.resize(kMaxPhrase);
    parts->combo.RememberText();
    if (Search(phrase.c_str())) return Dialog::OnOK();
    return 1;
}
