// The windows of the spelling check: SpellerDlg asking about an unknown word, DialogSpellPrompt driving a check,
// and the settings page SetupSpellDlg.
#include "searchui/SpellDialogs.h"

#include <cstring>

#include "core/Error.h"
#include "database/app/AppDataBase.h"
#include "gui/MessageDialog.h"
#include "platform/controls.h"
#include "platform/sysmetrics.h"
#include "search/SpellStyle.h"

// ---- The question about a word ----

SpellerDlg::SpellerDlg(SpellChecker& checker_)
    : Dialog(kTemplate), checker(&checker_), edit(this, kWordEdit),
      // Suggestions stay in the order they were made.
      suggestions(this, kSuggestions, WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP) {}

// Runs once for a whole check, since the window is hidden between questions and reused.
void SpellerDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    // The dictionaries are read-only files: nothing can be added.
    EnableWindow(GetDlgItem(handle, kAdd), checker->CanAddWords());
}

// Moves the window vertically off the band from top to bottom, in screen coordinates. An empty
// band, or one it does not overlap, leaves it in place.
void SpellerDlg::MoveAwayFrom(int top, int bottom) {
    if (!handle || top >= bottom) return;
    RECT r;
    GetWindowRect(handle, &r);
    if (r.bottom <= top || r.top >= bottom) return;
    const int height = r.bottom - r.top;
    const int screen = GetSystemMetrics(SM_CYSCREEN);
    // Below the band is preferred, then above. With a screen of 1080 and a height of 300, a band
    // of 500 to 520 gives y 520 and one of 900 to 920 gives 600. If neither side has room, as with
    // 200 to 900, the side with more space decides: 200 above against 180 below puts the window at
    // 0, otherwise it sits at the bottom edge.
    int y;
    if (bottom + height <= screen)
        y = bottom;
    else if (top - height >= 0)
        y = top - height;
    else
        y = bottom - height >= 0 && top > screen - bottom ? 0 : screen - height;
    MoveWindow(handle, r.left, y, r.right - r.left, height, TRUE);
}

void SpellerDlg::Fill() {
    edit.SetText(word.c_str());
    suggestions.Clear();
    NameList candidates;
    MakeSpellingCandidates(*checker, word.c_str(), &candidates);
    for (uint32_t i = 0; i < candidates.Count(); ++i) suggestions.AddString(candidates[i].name);
    // Without candidates the list holds only a notice line, so both replace buttons are disabled
    // to keep that line from being taken as a replacement.
    const bool any = candidates.Count() > 0;
    if (any)
        suggestions.SetCurSel(0);
    else
        suggestions.AddString(kNoSpellingCandidates);
    EnableWindow(GetDlgItem(handle, kReplace), any);
    EnableWindow(GetDlgItem(handle, kReplaceAll), any);
}

void SpellerDlg::Present(const char* text, int bandTop, int bandBottom) {
    if (!handle) Create(RECT{}, nullptr);
    // Cut to what the fixed text buffers of this dialog can hold with their closing zero.
    word.assign(text, strnlen(text, kSpellSlot - 1));
    MoveAwayFrom(bandTop, bandBottom);
    Fill();
    ShowWindow(handle, SW_SHOW);
}

// Runs a message loop of its own until an answer clears asking, and returns nonzero only for a
// replacement. Otherwise answered tells a skipped word (1) from a cancelled check (0), so both
// fields are reset before each question.
int SpellerDlg::Ask(const char* text, int bandTop, int bandBottom) {
    answered = 0;
    replace = 0;
    Present(text, bandTop, bandBottom);
    BeginModal();
    edit.SetFocus();
    asking = 1;
    try {
        while (asking && handle) PumpMessage(1, &asking);
    } catch (const ErrCancel&) {
        // A cancel raised while messages are handled counts as the user's cancel, even if an
        // answer had been given.
        answered = 0;
    } catch (...) {
        // Any other error has to leave the modal state and hide the window first, as the dialog
        // object outlives this call.
        asking = 0;
        EndModal();
        if (handle) ShowWindow(handle, SW_HIDE);
        throw;
    }
    asking = 0;
    EndModal();
    if (handle) ShowWindow(handle, SW_HIDE);
    return answered && replace;
}

std::string SpellerDlg::Replacement() {
    // Without a selected suggestion the replacement is empty. The window is only hidden after a
    // question, so the list can still be read here.
    if (suggestions.count == 0 || suggestions.current < 0) return {};
    char text[kSpellSlot] = "";
    suggestions.GetItemText(text, sizeof text, -1);
    return text;
}

// Posted, so the button's handler finishes first; HandleMessage then takes the IDOK that ends the
// question.
void SpellerDlg::Answer() { PostMessageA(handle, WM_COMMAND, IDOK, 0); }

int SpellerDlg::OnCommand(int id) {
    char text[kSpellSlot] = "";
    switch (id) {
    case kAdd:
        edit.GetText(text, sizeof text);
        checker->AddWord(text);
        Answer();
        return 1;
    case kSkip: Answer(); return 1;
    case kSkipAll:
        checker->IgnoreAll(word.c_str());
        Answer();
        return 1;
    case kReplaceAll: {
        edit.GetText(text, sizeof text);
        // The word as its own replacement would pass every later
        // occurrence unasked and unchanged: the chosen suggestion is
        // recorded then, as this occurrence gets it.
        const std::string chosen = Replacement();
        checker->ReplaceAll(word.c_str(), strcmp(text, word.c_str()) == 0 ? chosen.c_str() : text);
        replace = 1;
        Answer();
        return 1;
    }
    case kReplace:
        // Only the decision is recorded; the text is fetched through Replacement after Ask has
        // returned.
        replace = 1;
        Answer();
        return 1;
    default: return Dialog::OnCommand(id);
    }
}

// Does not close the window: clearing asking ends the loop in Ask, which hides it.
int SpellerDlg::OnOK() {
    answered = 1;
    asking = 0;
    return 1;
}

// answered keeps the 0 that Ask gave it, which the prompt reports as a cancel.
void SpellerDlg::OnCancel() {
    replace = 0;
    asking = 0;
}

LRESULT SpellerDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Kept for the whole check: closing only ends the question.
    if (msg == WM_CLOSE) {
        OnCancel();
        return 0;
    }
    // The answers posted to itself, wherever the focus is.
    if (msg == WM_COMMAND && lParam == 0 && (wParam == IDOK || wParam == IDCANCEL)) {
        OnCommand(int(wParam));
        return 0;
    }
    return Dialog::HandleMessage(msg, wParam, lParam);
}

// ---- The check's questions ----

DialogSpellPrompt::~DialogSpellPrompt() { Finished(); }

bool DialogSpellPrompt::AskYesNo(const char* caption, const char* text) {
    // 6 is IDYES; every other result counts as no.
    return MessageDialog::Run(text, caption, kBoxYesNo | kBoxQuestion) == 6;
}

SpellPrompt::Reply DialogSpellPrompt::Ask(SpellChecker& checker, const char* word, int bandTop, int bandBottom,
                                          std::string& replacement) {
    // Created at the first unknown word and kept until Finished, so a text without one never makes
    // a window.
    if (!dialog) dialog = std::make_unique<SpellerDlg>(checker);
    dialog->checker = &checker;
    if (dialog->Ask(word, bandTop, bandBottom)) {
        replacement = dialog->Replacement();
        return Reply::Replace;
    }
    return dialog->answered ? Reply::Skip : Reply::Cancel;
}

void DialogSpellPrompt::ShowBusy(bool on) {
    // Repeated calls with true keep the one cursor, so a single call with false ends it.
    if (on && !busy)
        busy = std::make_unique<BusyCursor>();
    else if (!on)
        busy.reset();
}

// Can run more than once, as the destructor calls it too. The window is destroyed while its object
// still exists.
void DialogSpellPrompt::Finished() {
    if (dialog && dialog->handle) dialog->DestroyWindow();
    dialog.reset();
    busy.reset();
}

void RunSpellCheck(SpellCheckView& view) {
    // As a local object the prompt removes its window and busy cursor on return, also when the
    // check throws.
    DialogSpellPrompt prompt;
    SpellCheckDocument(AppDataBase(), view, prompt);
}

// ---- The settings page ----

SetupSpellDlg::SetupSpellDlg(Window* owner) : ChildDialog(owner, kTemplate, kTemplate), list(this, kList) {}

void SetupSpellDlg::OnCreate() {
    ChildDialog::OnCreate();
    list.SetText(SpellStyle::Instance().List());
    SendMessageA(GetDlgItem(handle, kCheckBox), BM_SETCHECK, SpellStyle::Instance().checkBeforeSaving ? 1 : 0, 0);
}

int SetupSpellDlg::OnCommand(int id) {
    if (id != kCheckBox) return ChildDialog::OnCommand(id);
    // Takes effect at once; cancelling the settings reloads the record.
    SpellStyle::Instance().checkBeforeSaving =
        SendMessageA(GetDlgItem(handle, kCheckBox), BM_GETCHECK, 0, 0) == 1 ? 1 : 0;
    return 1;
}

// Unlike the check box, the dictionary list takes effect only when the settings are applied.
intptr_t SetupSpellDlg::Notify(int code, intptr_t a, intptr_t b) {
    if (code != kApply) return ChildDialog::Notify(code, a, b);
    char text[kMaxDictionaryList + 1] = "";
    list.GetText(text, sizeof text);
    // Stored before loading, because LoadDictionaries gets no list passed to it.
    SpellStyle::Instance().SetList(text);
    SpellStyle::Instance().LoadDictionaries();
    return 1;
}
