// "DocCombo", its field and its drop-down dialog.
#include <algorithm>

#include "ScriptValues.h"
#include "ToolkitDocs.h"
#include "ToolkitGeometry.h"
#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Gdi.h"
#include "gui/ShellServices.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/window.h"
#include "script/GlobalVars.h"
#include "scriptlib/DocList.h"

namespace {

// In the order of ComboMember, whose values are the 1-based places in this list; a new name needs
// its enumerator at the same place.
const char kComboNames[] = "setList\0getSelectedIndex\0getSelectedND\0getSelected\0select\0setDoc\0sort\0enable\0disable\0";
enum ComboMember : int32_t {
    kCbSetList = 1, kCbGetSelectedIndex, kCbGetSelectedND, kCbGetSelected, kCbSelect, kCbSetDoc, kCbSort, kCbEnable, kCbDisable,
};
constexpr int32_t kComboBase = 40;  // members 41 to 49, without the class bits
constexpr DWORD kCbPeerStyle = WS_VISIBLE | WS_BORDER | WS_TABSTOP | 0x80;
constexpr DWORD kFieldStyle = 0x0800;

void ConstructDocCombo(Executor& ex) {
    NativeArgs args(ex);
    DocList* list = args.Count() > 0 ? ListOf(args.Get(0)) : nullptr;
    // Kept apart from an empty caption: without a value the drop-down dialog keeps the title it
    // has.
    std::optional<std::string> caption;
    if (args.Count() > 1) caption = TextArg(args, 1).get();
    // Only a stack error raised while the object is built is turned into the cast error. Others
    // pass on unchanged, as do errors from reading the arguments above.
    try {
        args.SetInstance(new DocComboDVal(ex, list, caption));
    } catch (const Error& e) {
        if (e.Code() == kErrStack) ThrowError(kErrCannotCast);
        throw;
    }
}

// The client area's place in the window's own coordinates.
POINT ClientOrigin(HWND hwnd) {
    RECT w;
    GetWindowRect(hwnd, &w);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return POINT{origin.x - w.left, origin.y - w.top};
}

}  // namespace

ClassGlobal DocComboClass("DocCombo", MakeClassObj<ConstructDocCombo>);

// ---- DocComboDVal

DocComboDVal::DocComboDVal(Executor& ex, DocList* given, std::optional<std::string> caption)
    : ComponentVal(DocComboClass.GetClass(), ex), caption(std::move(caption)) {
    if (given) list.SetObject(given);
}

DocComboDVal::~DocComboDVal() { SetPeer(nullptr); }  // the peer points back here

DocList* DocComboDVal::List() const { return ListOf(list); }

DocComboDJ* DocComboDVal::Combo() const { return static_cast<DocComboDJ*>(Peer()); }

// 0 stands for "no document" throughout the combo, and a missing list or a negative index leads to
// it.
uint32_t DocComboDVal::DocumentAt(int32_t index) const {
    DocList* shown = List();
    return shown && index >= 0 ? shown->Docs().GetAt(uint32_t(index)) : 0;
}

// Sent when the user clears the field or confirms the dialog, not when a script calls select or
// setDoc. The handler's answer is not used.
void DocComboDVal::Notify() {
    Val event;
    MakeEvent(event, 2);
    HandleEvent(event);
}

int32_t DocComboDVal::FindOwn(const char* name) {
    const int32_t id = FindIn(kComboNames, kComboBase, name);
    // Takes off the class bits so that CallOwn can compare with 41 to 49. A name that is not found
    // must stay 0 and not turn negative.
    return id ? id - int32_t(kMemberIds) : 0;
}

// The combo's first own variable (index 0) stays unknown.
int32_t DocComboDVal::FindMember(const char* name, bool create) {
    const int32_t id = ComponentVal::FindMember(name, create);
    return id == 0 ? -1 : id;
}

int32_t DocComboDVal::FindVarName(const VarName* key, const char* name, bool create, uint32_t* hint) {
    const int32_t id = ComponentVal::FindVarName(key, name, create, hint);
    return id == 0 ? -1 : id;
}

void DocComboDVal::CreatePeer(Window* parent, int id) {
    ComponentVal::CreatePeer(parent, id);
    auto* combo = new DocComboDJ(this, parent);
    // Added before AttachPeer, since the window's style has to be complete when the window is
    // made.
    combo->style |= kCbPeerStyle;
    AttachPeer(parent, combo);
    if (!combo->handle) return;
    DocList* shown = List();
    // Passing 0 names no new document: the field shows the one already remembered, or else the
    // list's entry at the index current. A script's select or setDoc from before the window
    // existed thus takes effect here.
    if (shown && !nothingChosen) combo->ShowDocument(0);
    EnableWindow(combo->handle, enabled);
    if (shown && !nothingChosen && currentDocument == 0) currentDocument = DocumentAt(current);
    // The window's own reference, given back when the window goes.
    if (shown) combo->heldList.SetObject(shown);
}

bool DocComboDVal::CallOwn(int32_t id, Executor& ex) {
    if (id <= kComboBase || id > kComboBase + kCbDisable) return false;
    NativeArgs args(ex);
    DocList* shown = List();
    DocComboDJ* combo = Combo();
    // Every member also works without a window: the fields are always updated, and the window only
    // when this is true.
    const bool live = combo && combo->handle;
    Val result;
    switch (id - kComboBase) {
    case kCbSetList: {
        DocList& given = ObjectOf<DocList>(args.Get(0));
        Val keep;  // the new list may be the old one
        keep.SetObject(&given);
        list.Assign(keep);
        // Hides the old choice from the getters, although currentDocument keeps its number, until
        // select, setDoc or the dialog makes a new one.
        nothingChosen = true;
        if (live) combo->SetText(std::string());
        break;
    }
    case kCbGetSelectedIndex: {
        if (nothingChosen) break;
        if (currentDocument != 0) {
            if (!shown) break;
            const DocArray& set = shown->Docs();
            if (set.Contains(currentDocument)) {
                // The index is the number of documents in the list with a smaller number. In a
                // list of 3, 8 and 12 with document 8 chosen, only 3 is below, so the result is 1.
                int32_t below = 0;
                set.ForEach([&](uint32_t n) { below += n < currentDocument ? 1 : 0; });
                result.SetInt(below);
                break;
            }
        }
        // Reached when no document is remembered or the remembered one is not in the list; the
        // index last set is then the answer.
        result.SetInt(current);
        break;
    }
    case kCbGetSelectedND:
        if (nothingChosen) break;
        if (currentDocument != 0 || current == -1)
            result.SetInt(int32_t(currentDocument));
        else if (shown)
            result.SetInt(int32_t(DocumentAt(current)));
        break;
    case kCbGetSelected:
        if (!shown || nothingChosen) break;
        if (currentDocument == 0) {
            if (current == -1) break;
            // The document is looked up once and remembered, so later calls no longer depend on
            // the index.
            currentDocument = DocumentAt(current);
        }
        result.SetString(ShownName(shown->Database(), currentDocument).value_or("").c_str());
        break;
    case kCbSelect:
        // Called without a value, select clears the choice. With an index but no list it does
        // nothing, since there is no document to look up.
        if (args.Count() == 0 || args.Get(0).IsUndefined()) {
            current = -1;
            nothingChosen = true;
            if (live) combo->SetText(std::string());
        } else if (shown) {
            current = args.GetInt(0);
            nothingChosen = false;
            currentDocument = DocumentAt(current);
            if (live) combo->ShowDocument(currentDocument);
        }
        break;
    case kCbSetDoc:
        if (args.Count() == 0) ThrowError(kErrUnknownMethod);
        // Taken without asking whether the list holds it, and it works without a list as well. The
        // index goes back to 0.
        currentDocument = uint32_t(args.GetInt(0));
        current = 0;
        nothingChosen = false;
        if (live) combo->ShowDocument(currentDocument);
        break;
    // Only a mark: the dialog reads it when it opens, so the order changes at the next drop-down.
    case kCbSort: sorted = true; break;
    case kCbEnable:
    case kCbDisable:
        // "enable" looks at its argument only when there is exactly one: enable() gives true and
        // enable(false) gives false. "disable" ignores its arguments.
        enabled = id == kComboBase + kCbEnable && (args.Count() != 1 || args.GetBool(0) != 0);
        if (live) EnableWindow(combo->handle, enabled);
        break;
    default: break;
    }
    ReturnValue(ex, result);
    return true;
}

// ---- DocComboDJ

DocComboDJ::DocComboDJ(DocComboDVal* component, Window* parent)
    : ChildWindow(parent, 0, 0), picture(&SmallPictures()), component(component) {}

void DocComboDJ::Create(const RECT& rect, HWND parent) {
    // The border that CreatePeer asked for is removed again before the window is made.
    style = (style & ~DWORD(WS_BORDER)) | WS_TABSTOP | kFieldStyle;
    ChildWindow::Create(rect, parent);
}

void DocComboDJ::OnCreate() {
    ChildWindow::OnCreate();
    // One pixel wider and back: the button strip is measured anew.
    RECT r;
    GetWindowRect(handle, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The interim width is not drawn because of SWP_NOREDRAW. SWP_FRAMECHANGED in the second call
    // makes Windows send WM_NCCALCSIZE, where the strip is cut off the client area.
    SetWindowPos(handle, nullptr, 0, 0, w + 1, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    SetWindowPos(handle, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void DocComboDJ::OnDestroy() {
    ChildWindow::OnDestroy();
    heldList.Clear();
}

// A width of 0 turns the button off everywhere: no strip, no hit test, no drawing. After a failed
// load the pointer stays null, so loading is not tried again at each message.
int DocComboDJ::PictureWidth() {
    if (!picture) return 0;
    try {
        picture->Load();
    } catch (const Error&) {
        picture = nullptr;  // without its picture the field has no button
        return 0;
    }
    return picture->frameWidth;
}

RECT DocComboDJ::ButtonStrip() {
    RECT c;
    GetClientRect(handle, &c);
    const int w = PictureWidth();
    // In client coordinates, yet to the right of the client area. With a client width of 100 and a
    // picture 16 wide it runs from 100 to 120; without a picture it is empty.
    return RECT{c.right, 0, w ? c.right + w + 4 : c.right, c.bottom};
}

LRESULT DocComboDJ::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GETDLGCODE) return DLGC_WANTARROWS;  // Down opens the list
    const int w = PictureWidth();
    if (!w) return ChildWindow::HandleMessage(msg, wParam, lParam);
    switch (msg) {
    case WM_NCCALCSIZE: {
        const LRESULT r = ChildWindow::HandleMessage(msg, wParam, lParam);
        // For a nonzero wParam, lParam points to NCCALCSIZE_PARAMS, whose first rectangle becomes
        // the client area; otherwise it points to a plain RECT.
        RECT* client = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        // In a window narrower than the strip, the client area shrinks to zero width and not
        // below.
        client->right = std::max(client->left, client->right - (w + 4));
        return r;
    }
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(handle, &p);
        RECT c;
        GetClientRect(handle, &c);
        // Answering with a scroll bar code makes a press on the strip arrive as WM_NCLBUTTONDOWN
        // with HTVSCROLL, which the next case looks for.
        if (p.y >= 0 && p.y < c.bottom && p.x >= c.right && p.x <= c.right + w + 3) return HTVSCROLL;
        break;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam != HTVSCROLL) break;
        {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(handle, &p);
            OnMouse(WM_NCLBUTTONDOWN, 0, p.x, p.y);
        }
        // The message ends here; the default handling would start tracking a scroll bar the window
        // does not have.
        return 0;
    case WM_NCLBUTTONDBLCLK: return 0;
    case WM_NCPAINT: {
        const LRESULT r = ChildWindow::HandleMessage(msg, wParam, lParam);
        DrawButton();
        return r;
    }
    case WM_ENABLE: {
        const LRESULT r = ChildWindow::HandleMessage(msg, wParam, lParam);
        // The strip lies outside the client area, so Invalidate does not reach it and it has to be
        // drawn directly.
        DrawButton();
        Invalidate(nullptr, 1);
        return r;
    }
    default: break;
    }
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

void DocComboDJ::Paint(HDC dc, const RECT& update) {
    // Without a value nothing is painted at all, while an empty string still paints the
    // background.
    if (!shown) return;
    const bool disabled = (GetWindowLongA(handle, GWL_STYLE) & WS_DISABLED) != 0;
    HBRUSH brush = disabled ? DisabledBrush().handle : WindowColor().handle;
    RECT c;
    GetClientRect(handle, &c);
    const RECT bars[] = {{0, 0, 2, c.bottom}, {c.right - 2, 0, c.right, c.bottom}, {0, 0, c.right, 1},
                         {0, c.bottom - 1, c.right, c.bottom}};
    // These bars fill only the margins around the text; the inner rectangle is left to
    // DrawLabelText, which gets the same brush.
    for (const RECT& bar : bars) FillRect(dc, &bar, brush);
    const RECT text{2, 1, c.right - 2, c.bottom - 1};
    if (text.right <= text.left || text.bottom <= text.top) return;
    DrawLabelText(dc, update, text, shown->c_str(), kLabelMiddle, brush, styleNumber,
                  GetSysColor(disabled ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT), 0);
}

void DocComboDJ::DrawButton() {
    if (!handle || !PictureWidth()) return;
    WindowDC dc(handle, nullptr, WholeWindow::Yes);
    const POINT origin = ClientOrigin(handle);
    RECT r = ButtonStrip();
    // The device context covers the whole window, so the strip is moved from client to window
    // coordinates: with a frame of 2, x = 100 becomes 102.
    OffsetRect(&r, origin.x, origin.y);
    if (ThreeDDialog(owner)) r.top += 1;
    dc.SelectPen(SysColorPen(COLOR_BTNSHADOW).handle);
    MoveToEx(dc.dc, r.left, r.top, nullptr);
    LineTo(dc.dc, r.left, r.bottom);
    const RECT face{r.left + 1, r.top - 1, r.right, r.bottom + 1};
    const bool disabled = (GetWindowLongA(handle, GWL_STYLE) & WS_DISABLED) != 0;
    const int state = disabled ? kStateDisabled : pressed ? kToolPressed : kToolRaised;
    Shell().DrawToolButton(dc.dc, face, picture, kArrowFrame, state, disabled);
}

// A press on the strip arms the button, leaving the strip disarms it, and a release while armed
// opens the list. The strip is outside the client area, so without the capture the moves and the
// release there would not arrive as client messages.
void DocComboDJ::OnMouse(UINT msg, WPARAM keys, int x, int y) {
    const RECT strip = ButtonStrip();
    const bool inside = strip.right > strip.left && x >= strip.left && x < strip.right + 1 && y >= 0 && y < strip.bottom;
    switch (msg) {
    case WM_NCLBUTTONDOWN:
        if (inside) {
            pressed = 1;
            DrawButton();
            SetCapture(handle);
            SetFocus();
        }
        break;
    case WM_MOUSEMOVE:
        if (pressed && !inside) {
            // Coming back with the button still held does not arm it again; that takes a new
            // press.
            pressed = 0;
            DrawButton();
            ReleaseCapture();
        }
        break;
    case WM_LBUTTONUP:
        if (pressed) {
            // The button is reset and the capture given back before DropDown, which returns only
            // after its dialog has closed.
            pressed = 0;
            DrawButton();
            ReleaseCapture();
            DropDown();
            // The script's handler runs inside DropDown and may have closed the window.
            if (!handle) return;
        }
        break;
    default: break;
    }
    ChildWindow::OnMouse(msg, keys, x, y);
}

void DocComboDJ::OnKeyDown(unsigned* key) {
    switch (*key) {
    case VK_BACK:
    case VK_DELETE:
        *key = VK_DELETE;
        if (component) {
            // Set before Notify, so the handler already finds nothing chosen.
            component->nothingChosen = true;
            SetText(std::string());
            component->Notify();
        }
        return;
    case VK_ESCAPE:
        if (owner) owner->OnChar(key);
        if (!handle) return;  // the dialog closed
        break;
    case VK_DOWN:
        DropDown();
        return;
    default: break;
    }
    ChildWindow::OnKeyDown(key);
}

void DocComboDJ::SetText(std::optional<std::string> text) {
    shown = std::move(text);
    if (handle) Invalidate(nullptr, 1);
}

void DocComboDJ::ShowDocument(uint32_t document) {
    if (!component) return;
    // A document of 0 keeps the remembered one, and only if that is 0 too does the index decide.
    // nothingChosen is left to the callers.
    if (document) component->currentDocument = document;
    if (!component->currentDocument) component->currentDocument = component->DocumentAt(component->current);
    DocList* list = component->List();
    SetText(ShownName(list ? list->Database() : nullptr, component->currentDocument));
}

void DocComboDJ::DropDown() {
    if (!component) return;
    DlgGrid box(this, component->caption);
    box.Execute();
    // OnOK has stored the choice by now, so the handler can ask for it. A cancelled dialog changes
    // nothing and sends no event.
    if (box.confirmed) component->Notify();
    if (handle) ::SetFocus(handle);
}

// ---- DlgGrid

DlgGrid::DlgGrid(DocComboDJ* combo, std::optional<std::string> caption)
    : Dialog(kTemplate), grid(this, kGridId), combo(combo), caption(std::move(caption)) {}

void DlgGrid::OnCreate() {
    Dialog::OnCreate();
    CenterWindow(handle);
    if (grid.handle) ::SetFocus(grid.handle);
    DocComboDVal* component = combo ? combo->component : nullptr;
    if (component && component->List()) {
        ShowListInGrid(grid, *component->List());
        if (!component->nothingChosen) grid.GoToDocument(component->currentDocument);
        if (component->sorted) grid.Resort(0);
    }
    if (caption) SetWindowTextA(handle, caption->c_str());
}

int DlgGrid::OnCommand(int id) { return Dialog::OnCommand(id); }

int DlgGrid::OnOK() {
    DocComboDVal* component = combo ? combo->component : nullptr;
    // With an empty grid OK closes the dialog like a cancel: confirmed stays unset and no event
    // follows.
    if (component && grid.Documents() && grid.Documents()->Count() > 0) {
        confirmed = 1;
        // Stored before the row's text is fetched, so the choice counts even if that fails. The
        // index current is not touched; getSelectedIndex works from the document.
        component->currentDocument = grid.GetCurrentDocument();
        std::string text;
        try {
            text = CurrentRowText(grid);
        } catch (const Error&) {
            // A row that cannot be fetched shows no name.
        }
        combo->SetText(text);
        component->nothingChosen = false;
    }
    // Comes last because the document and the text are read from the grid, which goes with the
    // window.
    DestroyWindow();
    return 1;
}
