// The window procedure, the commands and the requests of the document window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "DocWindowUpdate.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "docwindows/DocWindow.h"
#include "docwindows/InfoBar.h"
#include "gui/MDIframe.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "shell/MainWindow.h"
#include "shell/ToolBars.h"
#include "viewer/ContextHits.h"
#include "viewer/LinkTarget.h"
#include "viewer/ScrObjHeader.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "gui/CommandIds.h"

// Routes window messages, menu commands and internal requests for one document window, an MDI
// child split into panes. Commands come in through OnCommand or as WM_USER with the command in
// wParam, CommandState tells whether each can run now, and Notify answers the panes and other
// windows; what none of them takes falls through to SplitWindow. Edit mode, the back history and
// the undo log tie them together: edit mode blocks going back, and following a link or going back
// clears the undo log. A pane logs its edit through Notify, and Undo later plays that entry back
// to the same pane.
LRESULT DocWindow::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(handle, msg, wParam, lParam);
}

void DocWindow::Create(const RECT& rect, HWND parent) {
    // As every MDI child: a child in front is never painted over.
    style |= WS_CLIPSIBLINGS;
    SplitWindow::Create(rect, parent);
}

void DocWindow::DestroyWindow() {
    // Without a handle there is nothing to destroy, so calling this before Create or a second time
    // does no harm.
    if (!handle) return;
    // An MDI child has to be destroyed by its client window, which keeps the list of children and
    // picks the next one to activate. The base class destroys the window directly only when there
    // is no parent to ask.
    if (HWND client = GetParent(handle))
        SendMessageA(client, WM_MDIDESTROY, WPARAM(handle), 0);
    else
        SplitWindow::DestroyWindow();
}

void DocWindow::OnStyleChanged(int code, intptr_t styleNumber) {
    // For code 33 the window checks whether its document can still be reached: a numbered document
    // with a database whose volume is no longer found closes the window, while any other document,
    // or none, only gets its panes reset.
    if (code == 33 && screenDoc && screenDoc->Number() && screenDoc->Database() &&
        !screenDoc->Database()->FindVolumeByNumber(screenDoc->VolumeNumber())) {
        // The close is posted, not sent, so it runs after this call has returned and the base
        // class below still works on a live window.
        PostMessageA(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (code == 33) {
        ResetPanes();
    }
    SplitWindow::OnStyleChanged(code, styleNumber);
}

// Returns a reference, so callers both read and write the state through it: Show reads it for a
// new child and WM_SIZE stores it. Before a main window exists the value lives in a static of its
// own, which is not copied over later.
uint16_t& ChildrenMaximised() {
    static uint16_t own = 0;
    if (MainWindow* main = TheMainWindow()) return main->placement.childrenMaximised;
    return own;
}

void DocWindow::Show(int cmdShow) {
    // Without a handle the window is created here; one that already exists goes straight to the
    // base class.
    if (!handle) {
        // A new child follows the kept state, also when it is the first one.
        const bool minimised = cmdShow == SW_SHOWMINIMIZED || cmdShow == SW_MINIMIZE;
        // An explicit request to minimise wins over the kept state. The choice is fixed before
        // Create, because size messages during creation may write to ChildrenMaximised.
        const bool maximised = !minimised && (cmdShow == SW_SHOWMAXIMIZED || ChildrenMaximised());
        // Made restored, then sized through the MDI client, so that the
        // client keeps its maximised child (menu bar, activation, focus).
        style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        style |= WS_VISIBLE;
        Create(RECT{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT}, nullptr);
        // Creation may fail, and the messages below need a window to act on.
        if (!handle) return;
        if (maximised) {
            if (HWND client = GetParent(handle)) SendMessageA(client, WM_MDIMAXIMIZE, WPARAM(handle), 0);
        } else if (minimised) {
            ShowWindow(handle, SW_MINIMIZE);
        }
        return;
    }
    SplitWindow::Show(cmdShow);
}

void DocWindow::OnKeyDown(unsigned* key) {
    if (*key == VK_ESCAPE) {
        // OnCommand goes back only outside edit mode and with enough history, but Escape is used
        // up either way: zeroing the key and skipping the base class keeps it from having a second
        // effect.
        OnCommand(kDocCmdGoBack);
        *key = 0;
        return;
    }
    SplitWindow::OnKeyDown(key);
}

int DocWindow::PreTranslate(MSG* msg, int* handled, int fromHook) {
    // The split window takes Alt+Left and Alt+Right for its panes; a key
    // that the shortcut table gives a command goes to the command instead.
    if (!fromHook && (msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP) && Shell().TranslateHotKey(msg)) {
        *handled = 1;
        return 1;
    }
    return SplitWindow::PreTranslate(msg, handled, fromHook);
}

namespace {

// Clears the link target's busy flag on every way out.
struct LinkBusyGuard {
    // A destructor does this because the link code below returns from several places and may also
    // leave by an exception.
    ~LinkBusyGuard() { TheLinkTarget().busy = 0; }
};

}  // namespace

// Posted to itself: the focus that reached the window goes on to its pane.
constexpr UINT kFocusPaneLater = WM_APP + 1;

LRESULT DocWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE:
        // A zero answer from the closing check swallows WM_CLOSE, so the window stays; otherwise
        // the base class goes on with the close.
        if (!Notify(kDocNoticeMayClose, 0, 0)) return 0;
        break;
    case WM_SIZE: {
        MDIframe* frame = Shell().MainWindow();
        // Only the active child acts on its size. A background child being resized must not change
        // the palette or the maximised state that all children share.
        if (frame && HWND(SendMessageA(frame->client.handle, WM_MDIGETACTIVE, 0, 0)) == handle) {
            if (wParam == SIZE_MINIMIZED) {
                // Forgetting the palette here makes the next restore ask for it again, since the
                // branch below runs only while paletteActive is 0.
                paletteActive = 0;
            } else if ((wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) && palette && !paletteActive) {
                SendMessageA(frame->handle, WM_QUERYNEWPALETTE, 0, 0);
                paletteActive = 1;
            }
            // Bit 1 of the size code is the maximised state: SIZE_MAXIMIZED is 2 and gives 1,
            // while SIZE_RESTORED (0) and SIZE_MINIMIZED (1) give 0.
            ChildrenMaximised() = (wParam >> 1) & 1;
        }
        break;
    }
    case WM_MDIACTIVATE: {
        // The base class handles the activation first, so the palette request below goes out with
        // the switch between children already processed.
        const LRESULT r = SplitWindow::HandleMessage(msg, wParam, lParam);
        // wParam names the child losing activation and lParam the one gaining it. The loser clears
        // its flag so that it asks for its palette again on its next activation.
        if (HWND(wParam) == handle) paletteActive = 0;
        if (HWND(lParam) == handle && !IsIconic(handle) && palette && !paletteActive) {
            if (MDIframe* frame = Shell().MainWindow()) SendMessageA(frame->handle, WM_QUERYNEWPALETTE, 0, 0);
            paletteActive = 1;
        }
        return r;
    }
    case WM_ERASEBKGND:
        if (IsIconic(handle)) return DefaultProc(WM_ICONERASEBKGND, wParam, lParam);
        // Returning 1 tells Windows the background is done, which avoids a flash before the panes
        // paint. Only an iconic window gets the default icon background.
        return 1;
    case WM_SETFOCUS: {
        // Focus that comes from outside (the window shown or activated, a
        // dialog gone) goes on to the current pane, so that the first key
        // reaches the text; Tab among the window's own places stays as is.
        // It goes once the messages in hand are done: a restored desktop
        // focuses each window as it is made, and only the one that keeps the
        // focus passes it on. The focus place is left alone (it is saved).
        const HWND from = HWND(wParam);
        if (!(from && (from == handle || IsChild(handle, from)))) PostMessageA(handle, kFocusPaneLater, 0, 0);
        break;
    }
    case kFocusPaneLater:
        // The focus may have moved on between posting and arrival; passing it to the pane then
        // would steal it from its new owner.
        if (GetFocus() == handle)
            if (ChildObject* pane = Get(currentPane, 1)) pane->FocusChild();
        return 0;
    case WM_NCDESTROY: {
        // WM_NCDESTROY is the last message a window gets, so the object can go after it. The base
        // class runs first, and deletion is put off because this method is still running on the
        // object.
        const LRESULT r = SplitWindow::HandleMessage(msg, wParam, lParam);
        DeleteLater(this);
        return r;
    }
    case WM_USER: {
        const int sub = int(wParam);
        const bool link = sub == kCmdOpenLink || sub == kCmdOpenLinkNewWindow;
        // The target's query is ours on every way out.
        std::unique_ptr<TavrixFields> linkQuery;
        // The exchange leaves null in the shared link target, so the query has one owner. It is
        // freed on return unless release() hands it on below.
        if (link) linkQuery.reset(std::exchange(TheLinkTarget().query, nullptr));
        if (ModalDialog()) {
            // Dropped: a link's busy flag must not outlive it.
            if (link) TheLinkTarget().busy = 0;
            return 0;
        }
        if (link) {
            LinkBusyGuard guard;
            // In edit mode a link may not replace the shown document, but one for a new window
            // still goes through.
            if (editMode && sub == kCmdOpenLink) return 0;
            undoLog.Clear();
            LinkTarget& t = TheLinkTarget();
            // A link into the document already shown only moves to another place in it; nothing is
            // loaded. Any other target, or a new window, takes the path after this block.
            if (sub == kCmdOpenLink && screenDoc && t.document == screenDoc->Number()) {
                // Makes CommandState work out again whether there are context words.
                contextState = 0;
                if (!CanLeave()) break;
                BusyCursor wait;
                // The history entry is made before place and paneToShow are overwritten, so it can
                // still record where the reader was.
                PushHistory(1, form.get(), t.text);
                std::memcpy(place.hashes, t.place, sizeof place.hashes);
                std::memcpy(&placeTag, t.entryTail, sizeof placeTag);
                paneToShow = -1;
                // The first pane whose field contains the anchor wins. The loop relies on place
                // having been filled just above.
                for (int i = 0; i < count && paneToShow < 0; i++)
                    if (Viewer* v = PaneViewer(i); v && v->Field() && v->Field()->FindAnchor(place)) paneToShow = i;
                if (paneToShow < 0) return 0;
                // The place replaces the search's marks as what is shown.
                for (int i = 0; i < count; i++)
                    if (Viewer* v = PaneViewer(i)) v->Notify(kRequestDropContextMarks, 0, 0);
                PaneViewer(paneToShow)->Notify(kRequestGoToPlace, intptr_t(&place), 0);
                ShowPane(paneToShow, 1);
                return 0;
            }
            WordAnchor anchor;
            std::memcpy(anchor.hashes, t.place, sizeof anchor.hashes);
            // release() gives up ownership in the call itself, so linkQuery no longer frees the
            // query when this function returns.
            OpenDocumentByNumber(sub == kCmdOpenLinkNewWindow ? 1 : 0, t.document, 0,
                                 &anchor, this, t.contextKey, linkQuery.release(), uint16_t(t.openingFlags), 0);
            return 0;
        }
        if (sub == kDocCmdSave) {
            if (CanSave()) Save();
            return 0;
        }
        if (sub == cmd::kSearchQuery) {
            OpenRequest r;
            // GetKeyState is negative while the key is down, so holding Shift opens the result in
            // a new window.
            r.newWindow = GetKeyState(VK_SHIFT) < 0;
            r.doc = reinterpret_cast<ScreenDoc*>(lParam);
            OpenDocWindow(r);
            undoLog.Clear();
            return 0;
        }
        if (sub == cmd::kNaturalSearch) {
            // A natural-language search for the text; the text is ours.
            std::unique_ptr<char, decltype(&std::free)> text(reinterpret_cast<char*>(lParam), &std::free);
            OpenSearchWindow(GetKeyState(VK_SHIFT) < 0, 1, text.get());
            return 0;
        }
        if (sub == cmd::kShowHeading) {
            // A heading of the contents: its pane comes up with it at the top.
            auto* heading = static_cast<ScreenObj*>(reinterpret_cast<ScrObjHeader*>(lParam));
            for (int i = 0; i < count; i++)
                if (Viewer* v = PaneViewer(i))
                    for (int k = 0; k < v->ObjectCount(); k++)
                        if (v->ObjectAt(k) == heading) {
                            ShowPane(i, 1);
                            v->SetTop(k, 0);
                            return 1;
                        }
            paneToShow = -1;
            return 1;
        }
        if (sub == cmd::kSearchResultsRow) {
            if (!screenDoc) return 0;
            BusyCursor wait;
            std::vector<int32_t> ids;
            CntIDs::Table().GetIds(screenDoc->ContextKey(), ids);
            // lower_bound needs sorted input, and the table gives no promise of order here.
            std::sort(ids.begin(), ids.end());
            const int32_t term = int32_t(lParam);
            auto at = std::lower_bound(ids.begin(), ids.end(), term);
            // The row works as a toggle. With ids 3, 7, 9, term 7 leaves 3, 9, while term 5 gives
            // 3, 5, 7, 9 with the order kept.
            if (at != ids.end() && *at == term)
                ids.erase(at);
            else
                ids.insert(at, term);
            CntIDs::Table().SetIds(screenDoc->ContextKey(), ids);
            // The ids are stored before this loop so that the panes refresh from the new set.
            for (int i = 0; i < count; i++)
                if (Viewer* v = PaneViewer(i)) v->RefreshContextHits();
            return 0;
        }
        if (sub == cmd::kGoBackRow) {
            if (editMode) return 1;
            // Row n of the back list: the (n + 1)-th newest entry.
            const uint32_t entry = EntryFromEnd(int(lParam));
            // A row beyond the end of the list has no entry, and the request then does nothing.
            if (entry != uint32_t(-1)) {
                GoBack(entry, GetKeyState(VK_SHIFT) < 0, 0);
                undoLog.Clear();
            }
            return 1;
        }
        if (sub == 777) {
            RegenerateFormPane(uint16_t(lParam));
            return 0;
        }
        if (sub == 778) {
            OnUserPaneListener(reinterpret_cast<DocWindowUpdate*>(lParam));
            return 0;
        }
        return 0;
    }
    default: break;
    }
    return SplitWindow::HandleMessage(msg, wParam, lParam);
}

// Returning 1 means the command is taken, even when its condition failed and nothing happened.
// Cases that break instead offer it to the base class.
int DocWindow::OnCommand(int id) {
    switch (id) {
    case kDocCmdSave:
        if (CanSave()) Save();
        return 1;
    case kDocCmdSaveToDatabase:
        if (screenDoc && !(flags & kCannotSave) && !Kind()) try {
                SaveToDatabase(1);
            } catch (const Error& e) {
                Shell().ShowError(e);
            }
        return 1;
    case kDocCmdSaveAs:
        if (screenDoc && !(flags & kCannotSave)) SaveToFile(1, 1);
        return 1;
    case cmd::kNewFolder:
        if (!screenDoc || screenDoc->Area() != 1000) break;
        if (auto run = GetUserMaterialHooks().newFolder) run(screenDoc->Number());
        return 1;
    case cmd::kPutInFolder:
        if (auto run = GetUserMaterialHooks().putInFolder; run && screenDoc) run(screenDoc.get());
        return 1;
    // Turning edit mode on needs no question, and turning it off needs none while the document is
    // unmodified. With changes the user chooses: save and leave, drop the edits, or cancel and
    // stay.
    case kDocCmdEdit:
        if (!editMode) {
            SetEditMode(1, nullptr);
        } else if (!screenDoc || !screenDoc->IsModified()) {
            SetEditMode(0, nullptr);
        } else {
            int answer;
            try {
                answer = AskMessage(kMsgSaveChanges, 1);
            } catch (const ErrCancel&) {
                return 1;  // edit mode stays
            }
            if (answer) {
                // A save that fails keeps edit mode on, so the changes are not lost.
                if (Save()) SetEditMode(0, nullptr);
            } else {
                DropEdits();
            }
        }
        return 1;
    case kDocCmdGoBack:
    case 2:
        // The same test as history5 in CommandState; the two must stay in step, or a button would
        // look enabled and do nothing.
        if (!editMode && history.Size() >= 5) {
            GoBack(NewestEntry(), GetKeyState(VK_SHIFT) < 0, 0);
            undoLog.Clear();
        }
        return 1;
    case kDocCmdNext:
    case kDocCmdPrevious:
        // The list the document was opened from comes back on its next or
        // previous line.
        if (!editMode && history.Size() >= 5 && screenDoc &&
            (screenDoc->openerWord & (id == kDocCmdNext ? 2 : 1))) {
            GoBack(NewestEntry(), GetKeyState(VK_SHIFT) < 0, id == kDocCmdNext ? 2 : 1);
            undoLog.Clear();
        }
        return 1;
    case kDocCmdUndo: Undo(); return 1;
    case kDocCmdPrint:
    case kDocCmdPreview:
        if (CanPrint()) PrintDocument(id == kDocCmdPreview);
        return 1;
    case kDocCmdDelete:
        if (!CanDeleteShown()) break;
        DeleteShownDocument();
        return 1;
    case kDocCmdNextHit:
        // Without a query there are no hits to step through, matching the state CommandState
        // reports.
        if (screenDoc && screenDoc->Query()) NextContextHit();
        return 1;
    case kDocCmdHistory:
    case kDocCmdContextCombo:
        // The drop-down lists of the back and context-words controls.
        if (ToolBars* bars = TheToolBars()) bars->ActivateControl(id - 2, this);
        return 1;
    default: break;
    }
    return SplitWindow::OnCommand(id);
}

// Bits are added to the caller's state word, not assigned, except for AtWnd::kCommand, which
// writes the whole word. A disabled command therefore leaves the enabled bit as the caller set it.
int DocWindow::CommandState(int id, int* state) {
    constexpr int kEnabled = 1, kChecked = 2;  // bits of the state word
    const bool history5 = !editMode && history.Size() >= 5;
    int enabled = 0;
    switch (id) {
    case AtWnd::kCommand:
        // Enabled when the form has an information text, checked while shown.
        *state = (form && form->GetTemplateText() ? kEnabled : 0) | (header ? kChecked : 0);
        return 1;
    case kDocCmdSave: enabled = CanSave(); break;
    case kDocCmdSaveToDatabase: enabled = screenDoc && !(flags & kCannotSave) && !Kind(); break;
    case kDocCmdSaveAs: enabled = screenDoc && !(flags & kCannotSave); break;
    case kDocCmdDelete:
        // Grey where the command would do nothing (a read-only volume).
        if (!CanDeleteShown()) return SplitWindow::CommandState(id, state);
        enabled = 1;
        break;
    case kDocCmdNextHit: enabled = screenDoc && screenDoc->Query(); break;
    case kDocCmdContextCombo:
        // Asked often by the toolbar: kept until the document changes.
        if (!contextState) contextState = screenDoc && screenDoc->ContextQuery() ? 1 : 2;
        enabled = contextState == 1;
        break;
    case kDocCmdUndo: enabled = HasUndo(); break;
    case kDocCmdHistory:
    case kDocCmdGoBack: enabled = history5; break;
    case kDocCmdEdit:
        // Documents in areas 1000 and 1001 cannot be edited. The check mark is set only when the
        // command is enabled and edit mode is on.
        enabled = screenDoc && screenDoc->Area() != 1000 && screenDoc->Area() != 1001;
        if (enabled && editMode) *state |= kChecked;
        break;
    case kDocCmdPrint:
    case kDocCmdPreview: enabled = CanPrint(); break;
    case cmd::kNewFolder: {
        // Only a folder answers; other documents leave it to the frame.
        if (!screenDoc || screenDoc->Area() != 1000) return SplitWindow::CommandState(id, state);
        const UserMaterialHooks& user = GetUserMaterialHooks();
        enabled = user.newFolder && user.ready && user.ready();
        break;
    }
    case cmd::kPutInFolder: {
        const UserMaterialHooks& user = GetUserMaterialHooks();
        DataBase* db = screenDoc ? screenDoc->Database() : nullptr;
        enabled = user.putInFolder && user.ready && user.ready() && screenDoc->Number() && db &&
                  db->Structure()->FindByNumber(screenDoc->Area());
        break;
    }
    case kDocCmdNext: enabled = history5 && screenDoc && (screenDoc->openerWord & 2); break;
    case kDocCmdPrevious: enabled = history5 && screenDoc && (screenDoc->openerWord & 1); break;
    default: return SplitWindow::CommandState(id, state);
    }
    if (enabled) *state |= kEnabled;
    return 1;
}

intptr_t DocWindow::Notify(int code, intptr_t a, intptr_t b) {
    switch (code) {
    case kNoticeEditAvailable: return editMode;
    case kNoticeTextChanged:
        // A changed document leaves the search history it was found through.
        textChanges++;
        if (screenDoc && screenDoc->historyId) {
            // Cleared before recording, so the condition fails for later changes and one document
            // is recorded once, not at each keystroke.
            screenDoc->historyId = 0;
            RecordInSearchHistory(screenDoc.get(), 2210, GetTitleText());
            SetTitle();
        }
        Shell().ResetToolBarsOnIdle(1);
        return 1;
    case kDocNoticeMayClose: return MayClose();
    case kDocNoticeIsDocWindow: return 1;
    case kNoticeUndoStream: {
        // Request 24577: a new log entry for the asking pane.
        auto* view = reinterpret_cast<Viewer*>(a);
        auto* place = reinterpret_cast<UndoStreamPlace*>(b);
        if (!view || !place) return 0;
        int pane = -1;
        // Finds the pane by comparing viewer pointers. The log stores the index, because Undo uses
        // it to find the viewer again; a viewer that is not a pane of this window is refused.
        for (int i = 0; i < count && pane < 0; i++)
            if (PaneViewer(i) == view) pane = i;
        if (pane < 0) return 0;
        // The modified state is noted as it stands at this request, so that Undo can tell whether
        // the entry started from an unchanged document.
        undoLog.Push(place, uint32_t(pane), screenDoc && screenDoc->IsModified() ? 1 : 0);
        return 1;
    }
    // The band takes no height when there is no header or when the user has hidden it.
    case kDocNoticeBandHeight: return header && !(splitWord & kHeaderHiddenByUser) ? headerHeight : 0;
    case kDocNoticeLongTitle: {
        // a is the caller's buffer and b its size in bytes; without room for even the final zero
        // nothing is written.
        if (!a || b <= 0) return 0;
        std::string text = GetTitleText();
        if (copyNumber) text += ":" + std::to_string(copyNumber);
        // snprintf cuts a long title to fit and still ends it with a zero. Title "Act" as copy 2
        // gives "Act:2", which a buffer of 4 bytes receives as "Act".
        std::snprintf(reinterpret_cast<char*>(a), size_t(b), "%s", text.c_str());
        return 1;
    }
    case kDocNoticeCurrentPane: return intptr_t(CurrentViewer());
    case kDocNoticePaneOfField: {
        const int pane = PaneOfField(uint16_t(a));
        return pane < 0 ? 0 : intptr_t(PaneViewer(pane));
    }
    case kDocNoticePaneCount: return count;
    case kDocNoticePaneViewer: return intptr_t(PaneViewer(int(a)));
    case kDocNoticeDocument: return intptr_t(screenDoc.get());
    case kDocNoticeHistory: return intptr_t(&history);
    default: break;
    }
    return SplitWindow::Notify(code, a, b);
}

// ---- Undo ----

int DocWindow::HasUndo() { return undoLog.HasEntry(); }

// Takes back the newest entry only: its pane reads the saved data from the log's stream, and then
// the entry is removed. An empty log does nothing.
void DocWindow::Undo() {
    UndoLog::Header entry;
    if (!undoLog.Top(entry)) return;
    std::unique_ptr<BusyCursor> wait;
    if (entry.length > UndoLog::kLongEntry) wait = std::make_unique<BusyCursor>();
    if (Viewer* v = PaneViewer(int(entry.pane))) {
        // The stream is placed just past the entry's header, where the pane's own data begins; the
        // pane reads on from there.
        undoLog.Stream().Seek(undoLog.TopPosition() + UndoLog::kHeaderSize);
        v->Notify(kRequestUndo, intptr_t(&undoLog.Stream()), intptr_t(undoLog.Items()));
    }
    // If the document was unmodified when the entry was made, undoing it brings that state back,
    // and the modified mark goes too.
    if (!entry.wasChanged && screenDoc) screenDoc->ResetModified();
    // Removed only after the pane has read it, and also when the pane no longer has a viewer, so a
    // dead entry cannot block the older ones.
    undoLog.Remove(entry);
    Shell().ResetToolBarsOnIdle(1);
}

// ---- Delete, context hits, printing ----

bool DocWindow::CanDeleteShown() {
    return screenDoc && screenDoc->VolumeNumber() != 0xFFFF && !(flags & kCannotSave) && screenDoc->VolumeForSave();
}

void DocWindow::DeleteShownDocument() {
    if (!screenDoc || screenDoc->VolumeNumber() == 0xFFFF || !screenDoc->VolumeForSave()) return;
    try {
        // A document that contains others needs two yes answers, first to this question and then
        // to the general one; a no to either leaves everything as it was.
        if (screenDoc->HasContainedDocuments() && !AskMessage(kMsgContainsDocuments, 0)) return;
        if (!AskMessage(kMsgDeleteDocument, 0)) return;
        BusyCursor wait;
        // Kept because the number is set to 0 below, while RenumberCopies still needs the old one.
        const uint32_t old = screenDoc->Number();
        DeleteDocument(old, screenDoc->Database(), nullptr, nullptr, 1);  // the shown copy keeps its fields
        // Reached only if the deletion did not throw; after an error the shown document keeps its
        // number.
        screenDoc->SetOwnNumberField(0);
        screenDoc->SetNumber(0);
        RenumberCopies(old, flags, sourceFile);
        SetTitle();
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

void DocWindow::NextContextHit() {
    if (!count) return;
    const int start = currentPane;
    // Runs one step past the pane count so that the starting pane is asked twice, first and last.
    // With 3 panes and start 1 the order is 1, 2, 0, 1.
    for (int k = 0; k <= count; k++) {
        const int i = (start + k) % count;
        if (PaneFlags(i) & kHiddenPane) continue;
        Viewer* v = PaneViewer(i);
        if (!v) continue;
        // Mode 1 marks the first try in the current pane, 0 a pane in between and 2 the return to
        // the starting pane. With a single pane the modes are 1, then 2.
        const int mode = k == 0 ? 1 : k == count ? 2 : 0;
        if (v->Notify(kRequestNextContextHit, mode, 0)) {
            // The pane is brought up before it is asked to show the hit, so the hit appears in a
            // visible pane.
            ShowPane(i, 1);
            v->Notify(kRequestShowContextHit, 0, 0);
            return;
        }
    }
    // Reached when the full round found nothing; the pane the search started from is told, and the
    // current pane has not changed.
    MessageBeep(MB_ICONWARNING);
    if (Viewer* v = PaneViewer(start)) v->Notify(kRequestContextNotFound, 0, 0);
}
