// CondAssotDlg, the natural-language search: the user types a phrase and the documents of the chosen search
// objects are ranked by it.
#include "CondAssotDlg.h"

#include <cstring>

#include "core/Arrays.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/app/SearchHooks.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "database/fields/TermWeights.h"
#include "database/fields/WhereCond.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/combobox.h"
#include "platform/controls.h"
#include "platform/input.h"
#include "search/ContextCondition.h"
#include "search/SearchFormDialog.h"
#include "search/SearchObjects.h"
#include "search/TemplatesCondition.h"
#include "searchcards/SearchCards.h"
#include "search/WeightedWordsQuery.h"
#include "CondDlg.h"
#include "ObjectNames.h"
#include "searchcards/WhereDlg.h"
#include "viewer/ScrObjList.h"

// Named: the folder is built as one unit with the card, which has its own.
namespace assot {

constexpr int kTextHint = 9300, kTextSearch = 5601, kTextAbort = 9111, kTextClose = 3;
constexpr int kErrNothingFound = 1602;
constexpr size_t kMaxHint = 4096;
constexpr UINT_PTR kAnimationTimer = 1;
constexpr int kQueryHistory = 17;

}  // namespace assot


// ---- The phrase ----

CondAssotDlg::TextCombo::TextCombo(CondAssotDlg* dialog_, int id)
    : LTextCombo(dialog_, id, assot::kQueryHistory, kWords), dialog(dialog_) {}

// The phrase, cut to kMaxPhrase characters by the buffer; empty while the combo has no window.
std::string CondAssotDlg::TextCombo::Text() {
    char text[kMaxPhrase + 1] = "";
    if (handle) GetText(text, sizeof text);
    return text;
}

void CondAssotDlg::TextCombo::OnEditChange() {
    // UpdateButton reads this flag and not the text, so the flag has to be set first.
    empty = Text().empty() ? 1 : 0;
    dialog->UpdateButton();
}

void CondAssotDlg::TextCombo::OnSelChange() { OnEditChange(); }

// ---- The dialog ----

CondAssotDlg::CondAssotDlg(TavrixFields* document_, ScrObjList& list_, int newQuery_)
    : Dialog(kTemplate),
      document(document_),
      list(list_),
      newQuery(newQuery_),
      combo(this, kCombo),
      spinner(this, kAnimation, &animation) {}

CondAssotDlg::~CondAssotDlg() = default;

// The list's own database goes first; the application's is used when the list has none.
DataBase* CondAssotDlg::Database() const { return list.Database() ? list.Database() : AppDataBase(); }

// A new query lets the user choose the objects if the saved show flag is set; otherwise the dialog
// stays hidden and the default scope is used. False means the user cancelled or there are no
// objects, and Search refuses to run without them.
bool CondAssotDlg::ChooseAreas() {
    try {
        RunWhereDlg(&objects, newQuery ? 1 : 0, Database());
    } catch (const ErrCancel&) {
        return false;
    }
    return objects != nullptr;
}

void CondAssotDlg::ShowObjectNames() {
    if (!handle) return;
    KString names;
    if (objects && Database()) {
        try {
            SearchObjectTable::Of(*Database()).FormatNames(&names, *objects);
        } catch (const Error&) {
            // The names are a courtesy; the search still runs.
        }
    }
    ShowObjectNamesIn(GetDlgItem(handle, kObjectNames), names.CStr());
}

void CondAssotDlg::OnCreate() {
    Dialog::OnCreate();
    std::string hint = LoadResString(assot::kTextHint);
    if (hint.size() > assot::kMaxHint) hint.resize(assot::kMaxHint);
    SetDlgItemTextA(handle, kHint, hint.c_str());
    CenterWindow(handle);
    buttonState = 0;
    EnableWindow(GetDlgItem(handle, IDOK), FALSE);
    ShowObjectNames();
}

void CondAssotDlg::UpdateButton() {
    // During a search the button stays off whatever happens to the phrase. StopAnimation clears
    // searching before it calls this, or the button would stay disabled.
    if (!handle || searching) return;
    buttonState = combo.empty ? 0 : 1;
    HWND button = GetDlgItem(handle, IDOK);
    if (buttonState) SetWindowTextA(button, LoadResString(assot::kTextSearch));
    EnableWindow(button, buttonState ? TRUE : FALSE);
}

int CondAssotDlg::RunModal() {
    try {
        {
            BusyCursor busy;
            // When the list already holds a query on the whole text, its first pattern is offered
            // as the phrase. Search stores the phrase in just that form, so a repeated search
            // starts from the last one.
            const Template* query = list.GetTemplate();
            auto* words = query ? dynamic_cast<ContextCondition*>(
                                      const_cast<Template*>(query)->FindField(kContextConditionType, kWholeText))
                                : nullptr;
            if (words && words->GetPatternCount() > 0 && words->GetPattern(0)) {
                combo.SetText(words->GetPattern(0));
                // Selects the whole phrase, so that typing replaces it.
                combo.SetEditSel(0, -1);
                combo.empty = combo.Text().empty() ? 1 : 0;
                UpdateButton();
            }
        }
        return Dialog::RunModal();
    } catch (const Error& error) {
        Shell().ShowError(error);
    } catch (...) {
        // Any other end (an abort among them) closes the dialog silently.
    }
    // Reached after an exception: the window may still be open, and 0 tells the caller that the
    // dialog gave no result.
    if (handle) DestroyWindow();
    return 0;
}

LRESULT CondAssotDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == assot::kAnimationTimer) {
        if (animation) {
            // Frames run from 1 to 6 and start again; 0 means no search is running. A timer
            // message that arrives after StopAnimation finds 0 and changes nothing.
            animation = animation >= 6 ? 1 : animation + 1;
            if (spinner.handle) spinner.Invalidate(nullptr, 0);
        }
        return 0;
    }
    return Dialog::HandleMessage(msg, wParam, lParam);
}

int CondAssotDlg::OnCommand(int id) {
    switch (id) {
    case kLookIn: {
        try {
            // Mode 2 shows the tree whatever the saved flag says. On cancel the objects are
            // unchanged, so the names on show still fit.
            RunWhereDlg(&objects, 2, Database());
        } catch (const ErrCancel&) {
            return 1;
        }
        ShowObjectNames();
        return 1;
    }
    case IDCANCEL:
        // During a search this button means Abort. Search is still on the call stack, so the
        // exception ends it through its last handler and then closes the dialog in RunModal.
        if (searching) throw ErrCancel();
        return Dialog::OnCommand(id);
    default: return Dialog::OnCommand(id);
    }
}

void CondAssotDlg::TextCombo::OnKeyDown(unsigned* key) {
    // With the list closed, Enter starts the search; with it open, the key goes to the combo to
    // choose an entry. The command is posted, so the key is dealt with before the search begins
    // and disables the combo.
    if (*key == VK_RETURN && !Dropped() && dialog && dialog->handle) {
        PostMessageA(dialog->handle, WM_COMMAND, IDOK, 0);
        *key = 0;
        return;
    }
    LTextCombo::OnKeyDown(key);
}

int CondAssotDlg::OnOK() {
    // Enter in the phrase posts IDOK even when the button is disabled, so the state is checked
    // again here. Returning 1 without calling the base keeps the dialog open.
    if (searching || buttonState != 1) return 1;
    if (Search()) return Dialog::OnOK();
    return 1;
}

void CondAssotDlg::StopAnimation() {
    // Goes first, because UpdateButton below does nothing while searching is set.
    searching = 0;
    animation = 0;
    if (!handle) return;
    KillTimer(handle, assot::kAnimationTimer);
    if (spinner.handle) spinner.Invalidate(nullptr, 0);
    SetDlgItemTextA(handle, IDCANCEL, LoadResString(assot::kTextClose));
    EnableWindow(GetDlgItem(handle, kLookIn), TRUE);
    EnableWindow(combo.handle, TRUE);
    UpdateButton();
    // Disabling took the focus away; the phrase gets it back.
    HWND focus = GetFocus();
    if (!focus || (focus != handle && !IsChild(handle, focus))) ::SetFocus(combo.handle);
}

// Finds the documents of the chosen objects, ranks them by the phrase and hands the result to the
// list. True lets OnOK close the dialog; false leaves it open for another try. An abort leaves as
// an exception.
bool CondAssotDlg::Search() {
    DataBase* database = Database();
    if (!database || !objects) return false;
    std::string phrase = combo.Text();
    if (phrase.size() > kMaxPhrase) phrase.resize(kMaxPhrase);
    {
        BusyCursor busy;
        EnableWindow(GetDlgItem(handle, kLookIn), FALSE);
        EnableWindow(combo.handle, FALSE);
        EnableWindow(GetDlgItem(handle, IDOK), FALSE);
        SetDlgItemTextA(handle, IDCANCEL, LoadResString(assot::kTextAbort));
        // The phrase had the focus: Abort takes it, so Esc stops the search.
        ::SetFocus(GetDlgItem(handle, IDCANCEL));
        // From here on OnOK and UpdateButton return at once, and Cancel throws.
        searching = 1;
        // A tick every 100 ms makes one round of the six frames last about 0.6 seconds.
        SetTimer(handle, assot::kAnimationTimer, 100, nullptr);
        animation = 1;
        if (spinner.handle) spinner.Invalidate(nullptr, 0);
    }
    combo.RememberText();
    try {
        const uint16_t area = CommonAreaOfObjects(*objects, *database);
        DocArray scope;
        SearchShortfall unchecked;
        {
            TemplatesCondition condition;
            // The first step collects the documents that belong to the chosen objects; the ranking
            // below looks at this scope.
            MakeAreaTemplates(*database, *objects, condition, nullptr);
            WndYield yield;
            condition.Evaluate(scope, database, nullptr, &yield, nullptr);
            // Copied out because the condition ends with this block, while the user is told after
            // the list has been filled.
            unchecked = condition.Shortfall();
        }
        // The object is kept after a failed try and used again; after a successful one the pointer
        // is empty, because the list took it.
        if (!weights) weights = std::make_unique<TermWeights>();
        {
            WeightedWordsQuery query(database, &scope);
            WndYield yield;
            query.Evaluate(phrase.c_str(), *weights, &yield);
        }
        // An empty result is raised as an error, so it takes the same way as the others: controls
        // back, message shown, dialog left open.
        if (weights->Count() == 0) throw Error(assot::kErrNothingFound);
        StopAnimation();

        // The phrase is also kept as an ordinary query on the whole text, which is where RunModal
        // looks for it.
        auto query = std::make_unique<Template>(area);
        auto words = std::make_unique<ContextCondition>();
        words->SetFieldNumber(kWholeText);
        words->AddPattern(phrase.c_str());
        words->SetMode(kQueryMode);
        query->AddField(words.get());
        // Released after AddField has returned, so the condition is not lost if adding throws, nor
        // deleted twice once the template holds it.
        words.release();
        const WhereCond where(*objects, *database);
        // From here the list owns the weights.
        list.SetQueryWeighted(weights.release(), query.get(), &where);
        TellUncheckedDocuments(unchecked);

        if (document) {
            // The phrase becomes string field 1 of the search document: an existing field gets the
            // new text, otherwise one is added. Without a document this step is skipped.
            if (TavrixField* name = document->FindField(kStringFieldType, 1)) {
                name->SetText(phrase.c_str());
            } else {
                auto field = std::make_unique<StringField>(phrase.c_str(), 1);
                document->AddField(field.get());
                field.release();
            }
        }
    } catch (const Error& error) {
        // Stops the animation and restores the controls before the message appears. The error may
        // come after the earlier StopAnimation; a second call does no harm.
        StopAnimation();
        Shell().ShowError(error);
        return false;
    } catch (...) {
        // Any other exception, such as an abort, just stops the timer and passes on. The controls
        // are not restored, because RunModal destroys the window.
        if (handle) KillTimer(handle, assot::kAnimationTimer);
        animation = 0;
        throw;
    }
    // Set on success alone; NaturalDialog reports it as ResultTaken.
    taken = 1;
    return true;
}

// ---- Registration ----

namespace {

// Fits CondAssotDlg to the interface of the document searches by passing the calls on to the
// dialog it holds. It keeps a reference to the list, so the list must outlive it.
class NaturalDialog : public DocumentSearchDialog {
public:
    NaturalDialog(TavrixFields* document, ScrObjList& list, int newQuery)
        : DocumentSearchDialog(document), dialog(document, list, newQuery) {}
    bool ChooseAreas() override { return dialog.ChooseAreas(); }
    void Execute() override { dialog.Execute(); }
    bool ResultTaken() const override { return dialog.taken != 0; }

    CondAssotDlg dialog;
};

}  // namespace

// Answers null when the list is not a ScrObjList, since the dialog needs that type to hand over
// weighted results. Otherwise the caller owns the new dialog.
SearchDialog* MakeNaturalLanguageDialog(TavrixFields* document, DocObjList& list, int newQuery) {
    auto* screenList = dynamic_cast<ScrObjList*>(&list);
    if (!screenList) return nullptr;
    return new NaturalDialog(document, *screenList, newQuery);
}
