// PopupWnd, the note popup: a small note document's text word-wrapped in a borderless popup beside its link, closed
// by a key or a click.
#include "PopupWnd.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "database/documents/Doc.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "gui/MDIframe.h"
#include "gui/SysFont.h"
#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/sysmetrics.h"
#include "platform/window.h"
#include "database/app/AppDataBase.h"
#include "viewer/Viewer.h"

namespace {

// Shows a note's text in a popup that never takes the focus, so it watches keys and clicks through
// a message hook. ShowNotePopup first removes the view's old popup, then reads the note, builds
// the window hidden and enters it in a list shared by all views. OnCreate measures the text,
// places the window and sets the hook. Close only hides the popup and posts a message to the view;
// CloseNotePopup does the deleting.
constexpr int kPopupStyle = 2;
constexpr uint16_t kTextFieldType = 4;
constexpr uint16_t kNoteTextField = 5;

// The open popup of each view.
std::vector<std::pair<Viewer*, PopupWnd*>>& Popups() {
    static std::vector<std::pair<Viewer*, PopupWnd*>> open;
    return open;
}

HFONT PopupFont() {
    // Measuring and painting both use this font, so the height worked out in OnCreate suits the
    // text drawn.
    SysFont* f = DisplayStyles().Style(kPopupStyle);
    return f && f->handle ? f->handle : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

}  // namespace

void CloseNotePopup(Viewer& view) {
    auto& open = Popups();
    for (auto it = open.begin(); it != open.end(); ++it) {
        if (it->first != &view) continue;
        PopupWnd* popup = it->second;
        // The entry goes before the window does, so a call that comes back here during the
        // destruction finds nothing to delete twice.
        open.erase(it);
        popup->DestroyWindow();
        delete popup;
        return;
    }
}

void ShowNotePopup(Viewer& view, const RECT& anchor, uint32_t document) {
    CloseNotePopup(view);
    if (PopupWnd* popup = PopupWnd::Open(view, AppDataBase(), document, anchor))
        Popups().push_back({&view, popup});
}

PopupWnd* OpenNotePopup(Viewer& view) {
    for (auto& [v, popup] : Popups())
        if (v == &view) return popup;
    return nullptr;
}

// Every missing piece, from a null database to an empty first paragraph, gives an empty string,
// which ShowText turns into no popup.
std::string PopupWnd::ReadNote(DataBase* database, uint32_t document) {
    if (!database) return {};
    Doc doc(database);
    doc.Read(document);
    auto* field = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, kNoteTextField));
    if (!field || !field->Count()) return {};
    auto* paragraph = dynamic_cast<DocObjText*>(field->ObjectAt(0));
    if (!paragraph) return {};
    const uint32_t length = paragraph->TextLength();
    if (!length) return {};
    std::string text(length, '\0');
    StringsUser* cursor = paragraph->GetText(0);
    cursor->Seek(0);
    cursor->Read(text.data(), length);
    return text;
}

// An Error from reading the note or from making the window ends as null; other exceptions pass
// through.
PopupWnd* PopupWnd::Open(Viewer& view, DataBase* database, uint32_t document, const RECT& anchor) {
    try {
        return ShowText(view, anchor, ReadNote(database, document));
    } catch (const Error&) {
        return nullptr;
    }
}

PopupWnd* PopupWnd::ShowText(Viewer& view, const RECT& anchor, std::string text) {
    if (text.empty()) return nullptr;
    // Owned here until it is shown: if creation throws, the destructor removes the hook and the
    // window. Afterwards the caller owns it.
    auto popup = std::make_unique<PopupWnd>(view, anchor, std::move(text));
    // Made hidden, then shown without taking the activation.
    popup->ChildWindow::Show(0);
    popup->style |= WS_VISIBLE;
    ShowWindow(popup->handle, SW_SHOWNOACTIVATE);
    return popup.release();
}

PopupWnd::PopupWnd(Viewer& view_, const RECT& anchor_, std::string text_)
    : ChildWindow(Shell().MainWindow(), 0, 0), text(std::move(text_)), view(&view_), anchor(anchor_) {
    style = WS_POPUP | WS_BORDER;
}

PopupWnd::~PopupWnd() {
    if (hooked) RemoveMessageHook(this);
    if (handle) Window::DestroyWindow();
}

void PopupWnd::Create(const RECT&, HWND) {
    const HWND parent = owner ? owner->handle : nullptr;
    // The size is a placeholder; OnCreate sets the real one once the text has been measured.
    CreateHandle(0, RECT{0, 0, 10, 10}, parent, nullptr);
}

void PopupWnd::OnCreate() {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    HDC dc = GetDC(handle);
    HGDIOBJ old = SelectObject(dc, PopupFont());
    RECT r{0, 0, std::max(1, view->clientWidth), 1000};
    DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_NOPREFIX | DT_CALCRECT | DT_WORDBREAK);
    SIZE cell{};
    GetTextExtentPoint32A(dc, "A", 1, &cell);
    SelectObject(dc, old);
    ReleaseDC(handle, dc);
    const int w = r.right - r.left, h = r.bottom - r.top;
    lineHeight = std::max<int>(1, cell.cy);
    fullHeight = h + 4;
    // A note taller than the screen less 40 pixels is cut to that height and the rest is reached
    // by scrolling.
    visibleHeight = std::min(fullHeight, screenHeight - 40);
    int y = anchor.bottom + 4;
    // On a screen 1080 high, a link from 1030 to 1046 with a 52-pixel popup would reach 1050 + 52
    // = 1102, so it goes above, at 1030 - 52 - 8 = 970.
    if (y + visibleHeight > screenHeight) y = std::max<int>(0, anchor.top - visibleHeight - 8);
    int x = anchor.left + 8;
    // The right edge would be at left + 8 + w + 6; past the screen, the window is moved left to
    // end at its edge.
    if (w + anchor.left + 14 > screenWidth) x = std::max(0, screenWidth - (w + 6));
    MoveWindow(handle, x, y, w + 6, visibleHeight + 2, TRUE);
    AddMessageHook(this);
    hooked = true;
}

void PopupWnd::Paint(HDC dc, const RECT& update) {
    HGDIOBJ old = SelectObject(dc, PopupFont());
    HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
    FillRect(dc, &update, back);
    DeleteObject(back);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    SetBkMode(dc, TRANSPARENT);
    RECT r;
    GetClientRect(handle, &r);
    OffsetRect(&r, 2, 2 - offset);
    // DrawText clips to its rectangle, so the rectangle is stretched to the full text, or the
    // lines scrolled into view would be missing.
    r.bottom = std::max<LONG>(r.bottom, r.top + fullHeight);
    DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_NOPREFIX | DT_WORDBREAK);
    SelectObject(dc, old);
}

void PopupWnd::OnKeyDown(unsigned* key) {
    int next = offset;
    switch (*key) {
    case VK_PRIOR: next = offset + lineHeight - visibleHeight; break;
    case VK_NEXT: next = offset + visibleHeight - lineHeight; break;
    case VK_UP: next = offset - lineHeight; break;
    case VK_DOWN: next = offset + lineHeight; break;
    default: return;
    }
    // A page moves one line less than the visible height. With 1500 in all and 1040 visible the
    // limit is 460, so a page of 1024 from the top stops there; a note that fits never moves.
    next = std::clamp(next, 0, std::max(0, fullHeight - visibleHeight));
    if (next == offset) return;
    ScrollWindow(handle, 0, offset - next, nullptr, nullptr);
    // Must be set before UpdateWindow, since Paint places the text in the uncovered strip by it.
    offset = next;
    UpdateWindow(handle);
}

int PopupWnd::PreTranslate(MSG* msg, int* handled, int fromHook) {
    if (!fromHook) return ChildWindow::PreTranslate(msg, handled, fromHook);
    switch (msg->message) {
    case WM_KEYDOWN:
        // The range also takes in End, Home, Left and Right: OnKeyDown ignores them, so they
        // neither scroll nor close the popup.
        if (msg->wParam >= VK_PRIOR && msg->wParam <= VK_DOWN) {
            unsigned key = unsigned(msg->wParam);
            OnKeyDown(&key);
        } else {
            Close();
        }
        return 1;
    case WM_SYSKEYDOWN: Close(); return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        // A press inside the popup closes it like any other.
        Close();
        return 0;
    default: return ChildWindow::PreTranslate(msg, handled, fromHook);
    }
}

void PopupWnd::Close() {
    if (hooked) RemoveMessageHook(this);
    // Cleared so that the destructor does not remove the hook a second time.
    hooked = false;
    if (handle) ShowWindow(handle, SW_HIDE);
    // Posted because Close runs inside the popup's own message handling, where deleting it at once
    // would pull the object from under its caller.
    if (view && view->handle) PostMessageA(view->handle, WM_USER + 4, 0, 0);
}
