// The toolbar settings: ToolsDialog lists the main window's toolbars, NewToolDlg names one, and CustomizeDlg drags
// buttons onto and off them.
#include "ToolsDialogs.h"

#include <algorithm>

#include "core/Error.h"
#include "core/Resources.h"
#include "gui/Bitmap.h"
#include "gui/Gdi.h"
#include "gui/MessageLoop.h"
#include "platform/bitmaps.h"
#include "platform/input.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "shell/MainWindow.h"
#include "shell/ToolsStyle.h"

namespace {

// Lets the user edit the main window's toolbars: a page adds, renames, hides and deletes them, and
// a modal dialog moves their buttons by dragging. A drag runs through state shared in the ToolBars
// manager: the source stores the command in dragItem and, for a toolbar button, its owner in
// dragOwner; the target inserts the command or records its removal; the source then clears
// dragItem. Toolbar windows take part only while CustomizeDlg is the modal dialog. Edits go
// straight into the ToolBarDef objects, so closing the dialog does not undo earlier drops.
constexpr uint16_t kGroupType = 25, kFirstGroup = 10;
constexpr int kGroupNames = 7400, kScriptsGroup = 6;

int PaletteCellW() {
    int w, h;
    ToolBarCellSize(&w, &h);
    return w;
}

// Keeps the size and centres on the primary screen: a window 400 wide on a screen 1920 wide starts
// at x = 760.
void CentreOnDesktop(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    MoveWindow(hwnd, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, TRUE);
}

// Lays a changed toolbar out and repaints it.
void Relayout(ToolBarDef* t) {
    // Type 0 is a floating toolbar with a place of its own; other types are docked, so the whole
    // frame has to be laid out around them.
    if (t->type == 0) {
        t->Place(t->position, t->row);
    } else if (Window* w = t->owner->OwnerWindow(); w && w->handle) {
        if (auto* frame = dynamic_cast<MDIframe*>(w)) frame->LayoutClient();
        InvalidateRect(w->handle, nullptr, TRUE);
    }
    if (t->window && t->window->handle) InvalidateRect(t->window->handle, nullptr, TRUE);
}

// The toolbar window a button is being dragged from, or null for a palette drag. DropButton uses
// it to recognise a drop on the same button and to correct the source's dragIndex.
ToolBarWnd* gDragSource = nullptr;

}  // namespace

int IsCustomizingToolbars() { return dynamic_cast<CustomizeDlg*>(ModalDialog()) != nullptr; }

// ---- Button drags on the toolbars ----

int ToolBarWnd::OnMouseRepeat(int phase, int x, int y) {
    if (!IsCustomizingToolbars()) return 0;
    ToolBars* manager = TheToolBars();
    switch (phase) {
    case 0:
        dragIndex = HitTest(x, y, 1);
        if (dragIndex < 0) return 0;
        // Where the press lies in the button, from its top-left corner.
        dragOffset = POINT{x - (ButtonLeft(dragIndex, 0) - 1), y - 1};
        return kToolDragType;
    case 1: {
        // The index was taken at the press, so it is checked again against the present items
        // before it is used.
        if (!manager || dragIndex < 0 || dragIndex >= int(toolbar->items.size())) return 0;
        DropCursor = ProgramCursor(6);
        NoDropCursor = ProgramCursor(7);
        // The pointer goes just below the button, so the button stays visible.
        POINT at{0, 0};
        // With the press 7 right of and 5 below the corner and the pointer at (307, 105), the
        // pointer moves to (300, 116): level with the button's left edge and 16 below its top.
        if (GetCursorPos(&at)) SetCursorPos(at.x - dragOffset.x, at.y - dragOffset.y + 16);
        manager->dragItem = toolbar->items[size_t(dragIndex)];
        // A set owner tells the palette that the button came from a toolbar; a drag from the
        // palette leaves it null.
        manager->dragOwner = toolbar->owner;
        gDragSource = this;
        return kToolDragType;
    }
    case 2:
        // Phase 2 takes the button off its toolbar. The other closing phases reach only the
        // default case, which ends the drag and leaves the items as they are.
        RemoveDragged();
        [[fallthrough]];
    default:
        if (manager) manager->dragItem = 0;
        gDragSource = nullptr;
        return 0;
    }
}

void ToolBarWnd::RemoveDragged() {
    std::vector<uint16_t>& items = toolbar->items;
    // Also makes a second call harmless, because dragIndex is set to -1 once the button is gone.
    if (dragIndex < 0 || dragIndex >= int(items.size())) return;
    const size_t at = size_t(dragIndex);
    toolbar->Remove(at);
    // Two separators meeting at the gap (or one at the start) become one.
    const bool leftIsSeparator = at == 0 || items[at - 1] == kToolSeparator;
    if (at < items.size() && items[at] == kToolSeparator && leftIsSeparator) toolbar->Remove(at);
    while (!items.empty() && items.back() == kToolSeparator) toolbar->Remove(items.size() - 1);
    dragIndex = -1;
    Relayout(toolbar);
}

int ToolBarWnd::OnDragOver(uint32_t item, int phase, int x, int) {
    if (item != kToolDragType || !IsCustomizingToolbars()) return 0;
    // Phase 3 is the drop itself. Earlier phases only answer that this toolbar accepts the button.
    if (phase != 3) return 1;
    DropButton(x);
    return 1;
}

void ToolBarWnd::DropButton(int x) {
    ToolBars* manager = TheToolBars();
    if (!manager || !manager->dragItem) return;
    const uint16_t dragged = manager->dragItem;
    // The command is on a toolbar again, so its key must leave the removed list that a drop on the
    // palette may have put it in.
    if (ToolBarPict* p = manager->FindPicture(dragged & kToolCommandBits)) toolbar->owner->DropRemoved(p->key);
    std::vector<uint16_t>& items = toolbar->items;
    const int half = PaletteCellW() / 2;
    // These starting values hold when the drop lies beyond the last button: the command goes to
    // the end, behind a separator.
    size_t at = items.size();
    bool separator = true;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!IsToolCommand(items[i])) continue;
        const int left = ButtonLeft(int(i), 0);
        // The left half of a button means "before it, with a separator". With a left edge at 100
        // and a half width of 12, x = 105 inserts in front of this button.
        if (x < left + half) {
            at = i;
            separator = true;
            break;
        }
        if (x < ButtonLeft(int(i), 1) + 4) {
            at = i + 1;
            // Dropping a button on its own right half puts a separator before it. In A B C,
            // dropping B there gives A B | B C, and removing the source at index 1 leaves A | B C.
            const bool self = gDragSource == this && int(i) == dragIndex;
            separator = self && x > left + 3;
            break;
        }
    }
    int inserted = 0;
    // No separator is added at the very start or next to one that is already there.
    if (separator && at > 0 && items[at - 1] != kToolSeparator) {
        toolbar->Insert(at++, kToolSeparator);
        ++inserted;
    }
    toolbar->Insert(at, dragged);
    ++inserted;
    // The source's button moves along when the insertion lies before it.
    const int first = int(at) - inserted + 1;
    if (gDragSource && gDragSource->toolbar == toolbar && first <= gDragSource->dragIndex)
        gDragSource->dragIndex += inserted;
    Relayout(toolbar);
}

// ---- The name dialog ----

NewToolDlg::NewToolDlg(const char* present) : Dialog(kTemplate), name(present ? present : ""), rename(present != nullptr) {
    // Together with the terminator this fills the 256-byte buffer in OnOK, and it equals the
    // longest name the saved layout accepts.
    edit.limit = 255;
}

void NewToolDlg::OnCreate() {
    Dialog::OnCreate();
    CentreOnDesktop(handle);
    if (rename) {
        SetWindowTextA(handle, LoadResString(kRenameCaption));
        edit.SetText(name.c_str());
    }
}

int NewToolDlg::OnOK() {
    char text[256];
    edit.GetText(text, sizeof text);
    if (!text[0]) {
        MessageBeep(MB_OK);
        edit.SetFocus();
        return 0;
    }
    name = text;
    // Set only after a non-empty name. Callers test this flag and not the result of Execute, so
    // leaving the dialog any other way changes nothing.
    accepted = 1;
    return Dialog::OnOK();
}

// ---- The settings page ----

ToolsDialog::tbGrid::tbGrid(ToolsDialog* page) : Grid(page, kGrid) {
    columnCount = 3;
}

int ToolsDialog::tbGrid::tbShow::FrameOf(int row) {
    auto* page = dynamic_cast<ToolsDialog*>(grid->owner);
    // Rows are looked up in the owner's list at each call, so the grid holds no copy that could go
    // stale.
    ToolBarDef* t = page && page->Owner() ? page->Owner()->GetToolbar(row) : nullptr;
    return t && t->visible ? 0 : -1;
}

const char* ToolsDialog::tbGrid::tbName::Text(int row) {
    auto* page = dynamic_cast<ToolsDialog*>(grid->owner);
    ToolBarDef* t = page && page->Owner() ? page->Owner()->GetToolbar(row) : nullptr;
    // The pointer refers to the toolbar's own string and lasts only until that toolbar is renamed
    // or deleted.
    return t ? t->name.c_str() : "";
}

void ToolsDialog::tbGrid::OnKeyDown(unsigned* key) {
    // Return shows or hides the current toolbar. The key is then zeroed and not passed on to the
    // base grid.
    if (*key == VK_RETURN) {
        auto* page = dynamic_cast<ToolsDialog*>(owner);
        if (page && page->Owner()) page->Owner()->ToggleToolbar(currentRow);
        if (page) page->Refresh();
        *key = 0;
        return;
    }
    Grid::OnKeyDown(key);
}

void ToolsDialog::tbGrid::OnCurrentChanged() {
    if (!handle) return;
    // The marker column draws from currentRow, so the row that loses the mark has to be repainted
    // as well as the new one; seenRow remembers which it was.
    InvalidateCell(-1, seenRow);
    InvalidateCell(-1, currentRow);
    seenRow = currentRow;
}

ToolsDialog::ToolsDialog(Window* owner_) : ChildDialog(owner_, kTemplate, kTemplate) {}

ToolBarOwner* ToolsDialog::Owner() { return MainToolBarOwner(); }

void ToolsDialog::OnCreate() {
    ChildDialog::OnCreate();
    Refresh();
}

void ToolsDialog::Refresh() {
    ToolBarOwner* o = Owner();
    grid.rowCount = o ? o->Count() : 0;
    // Deleting the last of four toolbars leaves three rows, so the current row goes from 3 to 2.
    // With no rows it becomes 0.
    if (grid.currentRow >= grid.rowCount) grid.currentRow = std::max(0, grid.rowCount - 1);
    if (deleteButton.handle) EnableWindow(deleteButton.handle, grid.rowCount > 0);
    if (grid.handle) grid.Refresh();
}

int ToolsDialog::OnCommand(int id) {
    ToolBarOwner* o = Owner();
    switch (id) {
    case kNew: {
        if (!o) return 1;
        NewToolDlg dialog;
        try {
            dialog.Execute();
        } catch (const ErrCancel&) {
            // Cancelled by the user, or by a step that told the user: nothing to add.
        }
        if (!dialog.accepted) return 1;
        auto* t = new ToolBarDef(o);
        t->name = dialog.name;
        t->row = int16_t(o->Rows(1));
        Relayout(t);
        Refresh();
        return 1;
    }
    case kDelete:
        if (ToolBarDef* t = o ? o->GetToolbar(grid.currentRow) : nullptr) {
            // Type and window are read first because t no longer exists when the frame is laid out
            // again.
            const bool docked = t->type != 0;
            Window* w = o->OwnerWindow();
            delete t;
            if (docked && w && w->handle) {
                if (auto* frame = dynamic_cast<MDIframe*>(w)) frame->LayoutClient();
                InvalidateRect(w->handle, nullptr, TRUE);
            }
        }
        Refresh();
        return 1;
    case kRename:
        if (ToolBarDef* t = o ? o->GetToolbar(grid.currentRow) : nullptr) {
            NewToolDlg dialog(t->name.c_str());
            try {
                dialog.Execute();
            } catch (const ErrCancel&) {
                // Cancelled by the user, or by a step that told the user: nothing to add.
            }
            if (dialog.accepted) {
                t->name = dialog.name;
                // Only a visible floating toolbar is placed again, at its old position; for a
                // docked one a rename does not change the layout.
                if (t->type == 0 && t->visible) t->Place(t->position, t->row);
                Refresh();
            }
        }
        return 1;
    case kCustomize: CustomizeToolbars(); return 1;
    default: return ChildDialog::OnCommand(id);
    }
}

// ---- The customisation dialog ----

CustomizeDlg::ButtonsPlace::ButtonsPlace(CustomizeDlg* dialog_) : ChildWindow(dialog_, 0, kPalette), dialog(dialog_) {}

int CustomizeDlg::ButtonsPlace::Columns() {
    // The palette's width may change after the group is chosen (the dialog
    // places it): counted from the width it has now.
    RECT client{0, 0, 0, 0};
    if (handle) GetClientRect(handle, &client);
    // A cell width of 24 gives a pitch of 39, so a client width of 200 holds 5 columns. The
    // minimum of 1 keeps ButtonRect from dividing by zero when the palette is narrow or has no
    // window yet.
    columns = std::max(1, int(client.right) / (PaletteCellW() + 15));
    return columns;
}

RECT CustomizeDlg::ButtonsPlace::ButtonRect(int index) {
    const int wc = PaletteCellW(), h = ToolBarButtonHeight(), n = Columns();
    const int row = index / n, column = index % n;
    // With cells 24 wide, buttons 22 high and 5 columns, index 7 is row 1, column 2, so its corner
    // is (82, 32). ItemAt inverts this formula, so the margins and pitches must be changed in
    // both.
    const int x = 4 + column * (wc + 15), y = 5 + row * (h + 5);
    return RECT{x, y, x + wc + 7, y + h - 3};
}

void CustomizeDlg::ButtonsPlace::SetGroup(int g) {
    if (g == group) return;
    // Stored before the read, so a group that fails to load is not tried again each time it is
    // chosen.
    group = g;
    ids.clear();
    try {
        uint32_t size = 0;
        HGLOBAL data = FindResourceData(uint16_t(kFirstGroup + g), MAKEINTRESOURCEA(kGroupType), &size);
        const auto* p = static_cast<const uint8_t*>(LockResource(data));
        // The resource is a list of 16-bit ids, low byte first: bytes 2C 01 give 300. It ends at a
        // zero id, at the end of the data or at kMaxButtons, and an odd last byte is ignored.
        for (uint32_t i = 0; i + 1 < size && ids.size() < size_t(kMaxButtons); i += 2) {
            const int id = p[i] | (p[i + 1] << 8);
            if (!id) break;
            ids.push_back(id);
        }
    } catch (const Error&) {
        // A group that cannot be read is shown empty.
    }
    // This group also gets the registered pictures with ids 200 to 399, after those of the
    // resource and within the same limit.
    if (g == kScriptsGroup)
        if (ToolBars* m = TheToolBars())
            for (ToolBarPict* p = m->pictures; p && ids.size() < size_t(kMaxButtons); p = p->next)
                if (p->id >= 200 && p->id <= 399) ids.push_back(p->id);
    Columns();
    if (handle) InvalidateRect(handle, nullptr, TRUE);
}

int CustomizeDlg::ButtonsPlace::ItemAt(int x, int y, POINT* corner) {
    RECT client;
    GetClientRect(handle, &client);
    if (x > client.right - 5 || y > client.bottom - 4) return 0;
    x -= 4;
    y -= 5;
    // Tested before the division, which rounds towards zero and would count a point in the margin
    // as row or column 0.
    if (x < 0 || y < 0) return 0;
    const int wc = PaletteCellW(), h = ToolBarButtonHeight();
    const int row = y / (h + 5), column = x / (wc + 15);
    // Rejects points in the gaps: with a cell width of 24, an x of 35 falls in column 0 but lies
    // past its edge at 31. The call to Columns also refreshes columns, which the index below
    // relies on.
    if (y - row * (h + 5) > h || x - column * (wc + 15) > wc + 7 || column >= Columns()) return 0;
    const int index = column + row * columns;
    if (index >= int(ids.size())) return 0;
    if (corner) *corner = POINT{4 + column * (wc + 15), 5 + row * (h + 5)};
    return ids[size_t(index)];
}

void CustomizeDlg::ButtonsPlace::Paint(HDC dc, const RECT&) {
    RECT client;
    GetClientRect(handle, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    HDC memory = CreateCompatibleDC(dc);
    // Everything is drawn into a bitmap and copied in one step, so the palette does not flicker.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    FillRect(memory, &client, SysColorBrush(COLOR_BTNFACE).handle);
    FillSysRect(memory, 0, 0, client.right, 1, COLOR_BTNSHADOW);
    FillSysRect(memory, 0, 0, 1, client.bottom, COLOR_BTNSHADOW);
    FillSysRect(memory, 0, client.bottom - 1, client.right, client.bottom, COLOR_BTNHIGHLIGHT);
    FillSysRect(memory, client.right - 1, 0, client.right, client.bottom, COLOR_BTNHIGHLIGHT);
    ToolBars* manager = TheToolBars();
    for (size_t i = 0; i < ids.size(); ++i) {
        int cell = -1;
        DisPicture* picture = ToolPicture(manager, ids[i], &cell);
        // The command whose hint is shown is drawn in a different state, which is why Describe
        // repaints the palette when it changes.
        DrawToolButton(memory, ButtonRect(int(i)), picture, cell, ids[i] == dialog->described ? 0x8000 : 0, 0);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // The bitmap must be deselected first, as GDI does not delete one that is still selected into
    // a device context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

LRESULT CustomizeDlg::ButtonsPlace::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCHITTEST) return HTCLIENT;
    // No erasing is needed because Paint covers the whole client area.
    if (msg == WM_ERASEBKGND) return 1;
    return ChildWindow::HandleMessage(msg, wParam, lParam);
}

int CustomizeDlg::ButtonsPlace::OnMouseRepeat(int phase, int x, int y) {
    ToolBars* manager = TheToolBars();
    switch (phase) {
    case 0:
        pressed = ItemAt(x, y, nullptr);
        return pressed ? kToolDragType : 0;
    case 1:
        if (!manager || !pressed) return 0;
        manager->dragItem = uint16_t(pressed);
        // Null marks a copy from the palette, so dropping it back there records no removal.
        manager->dragOwner = nullptr;
        return kToolDragType;
    default:
        if (manager) manager->dragItem = 0;
        pressed = 0;
        return 0;
    }
}

int CustomizeDlg::ButtonsPlace::OnDragOver(uint32_t item, int phase, int, int) {
    if (item != kToolDragType) return 0;
    if (phase != 3) return 1;
    // A button from a toolbar: the toolbar removes it; a command with its
    // own picture is not put back automatically.
    ToolBars* manager = TheToolBars();
    if (manager && manager->dragOwner)
        if (ToolBarPict* p = manager->FindPicture(manager->dragItem & kToolCommandBits))
            manager->dragOwner->AddRemoved(p->key);
    return 1;
}

CustomizeDlg::GroupGrid::GroupGrid(CustomizeDlg* dialog_) : Grid(dialog_, kGroups), dialog(dialog_) { columnCount = 2; }

const char* CustomizeDlg::GroupGrid::GrpNameCol::Text(int row) {
    // Group names are consecutive strings, so row 2 reads 7402. The member keeps the text alive
    // for the returned pointer until the next call.
    text = LoadResString(kGroupNames + row);
    return text.c_str();
}

void CustomizeDlg::GroupGrid::OnCurrentChanged() {
    if (!handle) return;
    InvalidateRect(handle, nullptr, FALSE);
    dialog->palette.SetGroup(currentRow);
}

CustomizeDlg::CustomizeDlg(ToolBarOwner* owner_) : Dialog(kTemplate), owner(owner_) {}

CustomizeDlg::~CustomizeDlg() { RemoveMessageHook(this); }

void CustomizeDlg::OnCreate() {
    Dialog::OnCreate();
    CentreOnDesktop(handle);
    groupCount = 0;
    // Groups are counted by trying ids 10, 11, 12 and so on until one is missing, so they must be
    // numbered without a gap.
    for (;;) {
        try {
            FindResourceData(uint16_t(kFirstGroup + groupCount), MAKEINTRESOURCEA(kGroupType));
        } catch (const Error&) {
            break;
        }
        ++groupCount;
    }
    groups.rowCount = groupCount;
    if (groups.handle && palette.handle) {
        RECT g, p;
        GetWindowRect(groups.handle, &g);
        GetWindowRect(palette.handle, &p);
        // The palette is lined up with the group list, 2 pixels beyond it at both ends: a list
        // from 100 to 300 gives a palette from 98 to 302. MoveWindow needs client coordinates of
        // the dialog, hence the conversion.
        POINT corner{p.left, g.top - 2};
        ScreenToClient(handle, &corner);
        MoveWindow(palette.handle, corner.x, corner.y, p.right - p.left, g.bottom - g.top + 4, TRUE);
        groups.Refresh();
    }
    // Comes after the move so that the columns are counted from the final width.
    palette.SetGroup(0);
}

int CustomizeDlg::Step() {
    Describe();
    return 0;
}

void CustomizeDlg::Describe() {
    if (!palette.handle) return;
    ToolBars* manager = TheToolBars();
    // A command being dragged takes precedence over whatever lies under the pointer.
    int command = manager && manager->dragItem ? manager->dragItem & kToolCommandBits : 0;
    if (!command) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(palette.handle, &p);
        RECT client;
        GetClientRect(palette.handle, &client);
        if (PtInRect(&client, p)) command = palette.ItemAt(p.x, p.y, nullptr);
    }
    // Step calls this repeatedly, so an unchanged command must not set the label or repaint again.
    if (command == described) return;
    described = command;
    label.SetText(command ? LoadResString(command) : "");
    InvalidateRect(palette.handle, nullptr, FALSE);
}

int CustomizeDlg::RunModal() {
    // The hook is in place only while the modal loop runs, and it is removed on exceptions too,
    // since ErrCancel passes through here to the caller.
    AddMessageHook(this);
    try {
        Dialog::RunModal();
    } catch (...) {
        RemoveMessageHook(this);
        throw;
    }
    RemoveMessageHook(this);
    return 0;
}

int CustomizeDlg::PreTranslate(MSG* msg, int* handled, int fromHook) {
    if (fromHook) {
        // Moves and left, right and middle button messages for a toolbar window are dispatched
        // here and reported as handled, so the toolbars still get the mouse while the dialog is
        // modal.
        if (msg->message >= WM_MOUSEMOVE && msg->message <= WM_MBUTTONDBLCLK && owner) {
            for (ToolBarDef* t = owner->toolbars; t; t = t->next)
                if (t->window && t->window->handle == msg->hwnd) {
                    TranslateMessage(msg);
                    DispatchMessageA(msg);
                    return 1;
                }
        }
        return 0;
    }
    return Dialog::PreTranslate(msg, handled, fromHook);
}

void CustomizeToolbars() {
    ToolBarOwner* owner = MainToolBarOwner();
    if (!owner) return;
    CustomizeDlg dialog(owner);
    try {
        dialog.Execute();
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
}
