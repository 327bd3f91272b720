// Menus built at run time from compact templates (resource type 26), with
// every text taken from the string table at the command id + 1000 and the
// command's keyboard shortcut appended. A menu enables and checks the items
// of a popup when it opens by asking the focus chain for each command's
// state, shows a hint for the selected item and gives help on F1. Commands
// may be added to or removed from a popup at run time.
//
// Template item (4 bytes, in order):
//   0 u16 command id (of a popup: its text is string id + 1000)
//   2 u16 flags: 0x10 popup (the following items up to its last are its
//         children), 0x80 last item of its level, 0x800 separator
// Reading starts at depth 1; the item that closes level 1 is the last.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/menus.h"
#include "platform/messages.h"

class Window;

struct MenuItem {
    uint16_t id;
    uint16_t flags;
};
constexpr uint16_t kItemPopup = 0x10;
constexpr uint16_t kItemLast = 0x80;
constexpr uint16_t kItemSeparator = 0x800;

class MenuCfg;

class Menu {
public:
    explicit Menu(int resourceId = 0) : resourceId(resourceId) {}
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;
    virtual ~Menu();

    // WM_INITMENUPOPUP, WM_MENUSELECT and WM_ENTERIDLE while this menu is
    // tracked (the other menu messages are ignored).
    virtual LRESULT OnInitMenu(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int CommandHelpTopic(int id);
    // The handle, built when needed; it stays the menu's.
    virtual HMENU Load();
    virtual int HelpTopicOfCommand(int id) { return id; }
    HMENU GetHandle() { return Load(); }

    // A copy of the other's menu replaces this one's.
    void CopyFrom(MenuCfg& other);
    // Appends a copy of the other's first popup to this menu's first popup.
    void CopyPopupFrom(MenuCfg& other);

    int helpTopic = 0;
    int resourceId;
    HMENU handle = nullptr;    // owned
    Window* target = nullptr;  // the window that supplied a context menu

protected:
    // Forgets a handle that is no longer a menu.
    void DropDestroyedHandle();

private:
    int f1Down = 0;
};

class MenuCfg : public Menu {
public:
    explicit MenuCfg(int resourceId);
    ~MenuCfg() override;

    // Copies the template when needed (Error 682 when absent), then builds
    // the handle when needed.
    HMENU Load() override;
    // Called once the template is copied.
    virtual void AfterLoad() {}

    // Adds a command to popup k (or renames it when present): before the
    // popup's last separator, or at its end with atEnd or without one.
    void InsertItem(int k, int id, const char* text, int atEnd);
    void DeleteItem(int k, int id);

    MenuCfg* next;                   // every MenuCfg, newest first
    std::vector<MenuItem> items;     // the template copy

private:
    void LoadTemplate();
    int LivePopupPosition(int k);
};

// Appends the items of one level from it (popups recursively); answers
// whether anything was appended. Empty popups, leading and doubled
// separators are dropped. A null menu only answers.
bool BuildMenuItems(HMENU menu, const MenuItem*& it, const MenuItem* end);
// The text of a command: string id + 1000, then "\t" and the shortcut.
void MenuCommandText(int id, char* buffer, size_t size);
// Appends a copy of every item of from to to.
void CopyMenuItems(HMENU from, HMENU to);
// Rebuilds the texts of the commands with this id (0: all).
void UpdateMenuShortcutText(HMENU menu, int id);
// The same for every loaded MenuCfg; the shortcuts changed.
void UpdateMenuShortcuts(int id);
