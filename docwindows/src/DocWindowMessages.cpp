// The window procedure, the commands and the requests of the document window.
#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "core/Resources.h"
#include "docwindows/DocWindow.h"
#include "gui/MDIframe.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "viewer/LinkTarget.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"

LRESULT DocWindow::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(handle, msg, wParam, lParam);
}

void DocWindow::Create(const RECT& rect, HWND parent) { SplitWindow::Create(rect, parent); }

void DocWindow::Show(int cmdShow) {
    if (!handle) {
        MDIframe* frame = Shell().MainWindow();
        BOOL maximised = FALSE;
        if (frame) SendMessageA(frame->client.handle, WM_MDIGETACTIVE, 0, LPARAM(&maximised));
        if (maximised) style |= WS_MAXIMIZE;
        style |= WS_VISIBLE;
        Create(RECT{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT}, nullptr);
        return;
    }
    SplitWindow::Show(cmdShow);
}

void DocWindow::OnKeyDown(unsigned* key) {
    if (*key == VK_ESCAPE) {
        OnCommand(kDocCmdGoBack);
        *key = 0;
        return;
    }
    SplitWindow::OnKeyDown(key);
}

namespace {

// Clears the link target's busy flag on every way out.
struct LinkBusyGuard {
    ~LinkBusyGuard() { TheLinkTarget().busy = 0; }
};

}  // namespace

LRESULT DocWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE:
        if (!Notify(kDocNoticeMayClose, 0, 0)) return 0;
        break;
    case WM_NCDESTROY: {
        const LRESULT r = SplitWindow::HandleMessage(msg, wParam, lParam);
        DeleteLater(this);
        return r;
    }
    case WM_USER: {
        const int sub = int(wParam);
        const bool link = sub == kCmdOpenLink || sub == kCmdOpenLinkNewWindow;
        if (ModalDialog()) {
            // Dropped: a link's busy flag must not outlive it.
            if (link) TheLinkTarget().busy = 0;
            return 0;
        }
        if (link) {
            LinkBusyGuard guard;
            if (editMode && sub == kCmdOpenLink) return 0;
            LinkTarget& t = TheLinkTarget();
            if (sub == kCmdOpenLink && screenDoc && t.document == screenDoc->Number()) {
                WordAnchor anchor;
                std::memcpy(anchor.hashes, t.place, sizeof anchor.hashes);
                const uint32_t n = screenDoc->Number();
                history.Seek(history.Size());
                history.Write(&n, 4);
                for (int i = 0; i < count; i++)
                    if (Viewer* v = PaneViewer(i); v && v->GoToLabel(anchor)) {
                        ShowPane(i, 1);
                        break;
                    }
                return 0;
            }
            WordAnchor anchor;
            std::memcpy(anchor.hashes, t.place, sizeof anchor.hashes);
            OpenDocumentByNumber(sub == kCmdOpenLinkNewWindow ? 1 : 0, t.document, t.openingFlags & ~kOpenEdit,
                                 &anchor, this, t.contextKey, nullptr, 0, 0);
            return 0;
        }
        if (sub == kDocCmdSave) return Save();
        if (sub == 777 || sub == 778) {
            RegenerateFormPane(uint16_t(lParam));
            return 0;
        }
        return 0;
    }
    default: break;
    }
    return SplitWindow::HandleMessage(msg, wParam, lParam);
}

int DocWindow::OnCommand(int id) {
    switch (id) {
    case kDocCmdSave:
        if (CanSave()) Save();
        return 1;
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
                if (Save()) SetEditMode(0, nullptr);
            } else {
                DropEdits();
            }
        }
        return 1;
    case kDocCmdGoBack:
    case 2:
        return 1;
    default: break;
    }
    return SplitWindow::OnCommand(id);
}

int DocWindow::CommandState(int id, int* state) {
    switch (id) {
    case kDocCmdSave: return CanSave() ? 1 : 0;
    case kDocCmdEdit:
        if (state) *state = editMode ? 1 : 0;
        return screenDoc && screenDoc->Area() != 1000 && screenDoc->Area() != 1001 ? 1 : 0;
    case kDocCmdGoBack: return !editMode && history.Size() >= 4 ? 1 : 0;
    case kDocCmdPrint:
    case kDocCmdPreview: return 0;
    case 2615:
    case 2616: return 0;
    case kDocCmdNext: return !editMode && history.Size() >= 4 && screenDoc && (screenDoc->openerWord & 2) ? 1 : 0;
    case kDocCmdPrevious:
        return !editMode && history.Size() >= 4 && screenDoc && (screenDoc->openerWord & 1) ? 1 : 0;
    default: break;
    }
    return SplitWindow::CommandState(id, state);
}

intptr_t DocWindow::Notify(int code, intptr_t a, intptr_t b) {
    switch (code) {
    case kNoticeEditAvailable: return editMode;
    case kNoticeTextChanged:
        textChanges++;
        Shell().ResetToolBarsOnIdle(1);
        return 0;
    case kDocNoticeMayClose: return MayClose();
    case kDocNoticeIsDocWindow: return 1;
    case kDocNoticeBandHeight: return 0;
    case kDocNoticeLongTitle: {
        if (!a || b <= 0) return 0;
        std::string text = GetTitleText();
        if (copyNumber) text += ":" + std::to_string(copyNumber);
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
