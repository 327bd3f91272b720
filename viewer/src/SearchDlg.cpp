// The find dialog and its flags record.
#include "SearchDlg.h"

#include <cstring>

#include "core/StreamInts.h"
#include "gui/MDIframe.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "viewer/FindText.h"
#include "viewer/Viewer.h"

namespace {
// Set only once the window has been created, and cleared in OnDestroy. Between the two, a second
// request finds the same dialog again.
SearchDlg* openDialog = nullptr;
// A settings object from the start, so that the configuration's record 16
// reaches it when the settings are loaded.
SFlagState searchFlags;
}  // namespace

SFlagState& SearchFlags() { return searchFlags; }

int SFlagState::SetDefaults() {
    flags = kFindIgnoreCase;
    loaded = 1;
    return 1;
}

int SFlagState::Load(const SavedHeader&, Stream& stream) {
    flags = uint16_t(ReadU16(stream) & 0x87);
    loaded = 1;
    return 1;
}

int SFlagState::Save(SavedHeader&, Stream& stream) {
    if (Shell().ConfigMode()) return 0;
    WriteU16(stream, flags);
    return 1;
}

SearchDlg* OpenSearchDialog() { return openDialog; }

SearchDlg* ShowSearchDialog() {
    if (!openDialog) {
        auto* dialog = new SearchDlg();
        try {
            dialog->Create(RECT{0, 0, 0, 0}, nullptr);
        } catch (...) {
            // The pointer has not been stored yet, so this is the last place that can free the
            // dialog. openDialog stays null and the next call tries again.
            delete dialog;
            throw;
        }
        openDialog = dialog;
    }
    ShowWindow(openDialog->handle, SW_SHOW);
    ::SetFocus(openDialog->handle);
    openDialog->combo.SetFocus();
    return openDialog;
}

void MoveFindDialogAway(int top, int bottom) {
    if (openDialog && openDialog->handle) openDialog->MoveAwayFrom(top, bottom);
}

SearchDlg::SearchDlg() : Dialog(kTemplate) {}

void SearchDlg::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    const int f = SearchFlags().flags;
    ignoreCase.SetCheck(f & kFindIgnoreCase ? 1 : 0);
    wordStart.SetCheck(f & kFindWordStart ? 1 : 0);
    wholeWord.SetCheck(f & kFindWholeWord ? 1 : 0);
    forward.SetCheck(f & kFindBackward ? 0 : 1);
    backward.SetCheck(f & kFindBackward ? 1 : 0);
}

// Each click goes straight into the settings record through the reference f, so the next search
// uses it without any further confirmation.
int SearchDlg::OnCommand(int id) {
    uint16_t& f = SearchFlags().flags;
    auto set = [&f](int bit, bool on) { f = uint16_t(on ? f | bit : f & ~bit); };
    switch (id) {
    case 1201: set(kFindIgnoreCase, ignoreCase.GetCheck()); return 1;
    case 1202:
        // Whole word includes word start: clearing word start clears both boxes and both bits, and
        // ticking whole word below ticks both. Clearing whole word alone leaves word start on.
        if (wordStart.GetCheck()) {
            set(kFindWordStart, true);
        } else {
            wholeWord.SetCheck(0);
            set(kFindWordStart | kFindWholeWord, false);
        }
        return 1;
    case 1203:
        if (wholeWord.GetCheck()) {
            wordStart.SetCheck(1);
            set(kFindWordStart | kFindWholeWord, true);
        } else {
            set(kFindWholeWord, false);
        }
        return 1;
    case 1401:
    case 1402: {
        // The state of the clicked button decides the direction; then both buttons are set as
        // opposites, because one bit stands for the two.
        const bool back = id == 1402 ? backward.GetCheck() : !forward.GetCheck();
        forward.SetCheck(back ? 0 : 1);
        backward.SetCheck(back ? 1 : 0);
        set(kFindBackward, back);
        return 1;
    }
    default: return Dialog::OnCommand(id);
    }
}

// Asks the active document window for its viewer and searches there. A missing frame, window,
// viewer or pattern ends it quietly, and the result is 0 even after a hit.
int SearchDlg::OnOK() {
    MDIframe* frame = Shell().MainWindow();
    if (!frame || !frame->client.handle) return 0;
    HWND active = reinterpret_cast<HWND>(SendMessageA(frame->client.handle, WM_MDIGETACTIVE, 0, 0));
    Window* documentWindow = active ? Window::FromHandle(active) : nullptr;
    if (!documentWindow) return 0;
    auto* view = reinterpret_cast<Viewer*>(documentWindow->Notify(kRequestCurrentViewer, 0, 0));
    if (!view) return 0;
    char text[kFindPatternLimit + 4] = {};
    combo.GetText(text, kFindPatternLimit + 1);
    if (!*text) return 0;
    // Remembered before the search, so a pattern that is not found enters the history too.
    combo.RememberText();
    int top = 0, bottom = 0;
    if (view->FindText(text, SearchFlags().flags, 1, 0, 0, nullptr, &top, &bottom)) MoveAwayFrom(top, bottom);
    else if (handle) combo.SetFocus();
    return 0;
}

void SearchDlg::OnCancel() { DestroyWindow(); }

void SearchDlg::OnDestroy() {
    Dialog::OnDestroy();
    if (openDialog == this) openDialog = nullptr;
    // This method still runs on the object, so the deletion is handed to DeleteLater.
    DeleteLater(this);
}

void SearchDlg::SetText(const char* text) {
    combo.SetText(text);
    combo.SetFocus();
}

void SearchDlg::MoveAwayFrom(int top, int bottom) {
    if (!handle) return;
    RECT r;
    GetWindowRect(handle, &r);
    const bool crosses = (top > r.top && top < r.bottom) || (bottom > r.top && bottom < r.bottom);
    if (!crosses) return;
    const int height = r.bottom - r.top;
    const int screen = GetSystemMetrics(SM_CYSCREEN);
    // The side with more room wins, and a tie goes above. On a screen 1000 high, rows 600 to 620
    // leave 600 above and 380 below, so a dialog 200 high moves to y 400; rows 300 to 320 send it
    // to 320.
    const int y = top >= screen - bottom ? top - height : bottom;
    SetWindowPos(handle, nullptr, r.left, y, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOZORDER);
}
