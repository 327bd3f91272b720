// Keyboard shortcuts: the table of (command, key, modifiers) kept as the
// settings record 1012 (record version 4), the message-loop filter that
// turns a shortcut into a posted command, and the key names shown in menus.
//
// Record data, little-endian: u32 count, then count entries {u16 command,
// u16 virtual key, u16 modifiers (1 Alt, 2 Ctrl, 4 Shift)}.
//
// The table is searched by bisection, so it is always kept in HotKeyDef::Less
// order without two equal entries, also after loading a record written in
// another order.
//
// A key press that some window of the focus chain enables as a command is
// swallowed and remembered; its release posts WM_COMMAND (command, 1) to
// that window. Shortcuts never reach past the running modal dialog.
//
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Saved.h"
#include "platform/messages.h"

struct HotKeyDef {
    uint16_t command = 0;
    uint16_t key = 0;
    uint16_t modifiers = 0;

    // Key, then modifiers, then command, all unsigned.
    static bool Less(const HotKeyDef& a, const HotKeyDef& b);
    static bool Greater(const HotKeyDef& a, const HotKeyDef& b) { return Less(b, a); }
    static bool Equals(const HotKeyDef& a, const HotKeyDef& b);
};

constexpr uint16_t kHotAlt = 1, kHotCtrl = 2, kHotShift = 4;

class MenuStyle : public Style {
public:
    static constexpr uint16_t kId = 1012, kVersion = 4;
    static constexpr int kTitle = 1012, kHelpTopic = 1052;

    MenuStyle() : Style(kId) {}
    // The default configuration's record when there is one, else an empty
    // table; relabels every menu.
    int SetDefaults() override;
    // Version 4 and above: the entries, sorted and single; older: the
    // default configuration's record of version 4, else the defaults.
    int Load(const SavedHeader& header, Stream& stream) override;
    int Save(SavedHeader& header, Stream& stream) override;
    int NeedsReload() override { return 0; }
    int LoadLate() override { return 1; }
    // The page HotKeyDlg.
    Window* CreatePage(Window* parent) override;

    // Position of the first entry not less than def.
    size_t FindHotKey(const HotKeyDef& def) const;
    // Adds def at its place; 0 when it is there already. Errors: 617 past
    // 64 KB of entries.
    int Insert(const HotKeyDef& def);
    // Removes def; 0 when it is not there.
    int Remove(const HotKeyDef& def);
    // Takes entries in any order: sorted, duplicates dropped.
    void Assign(std::vector<HotKeyDef> entries);

    std::vector<HotKeyDef> keys;
    int loadingDefaults = 0;
};

// The one settings object (linked into the settings list on first use).
MenuStyle& GetMenuStyle();

// The message-loop filter: 1 when msg was used as a shortcut.
int TranslateHotKey(MSG* msg);
// Tries def with Shift (modifier 4) first when Shift is down, then without.
int DispatchHotKeyShift(HotKeyDef def, int post);
// Adds Ctrl when it is down and offers the commands of def's key to the
// focus chain; with post the accepted command is posted. A press (post 0)
// is remembered for its release.
int DispatchHotKey(HotKeyDef def, int post);
// "Ctrl+Shift+F5": the key's name after "Alt+", "Ctrl+", "Shift+"; null for
// a key without a name. The text stays valid until the next call.
const char* GetKeyName(int key, int modifiers);
// The name of the command's first shortcut in table order, or null.
const char* GetHotKeyText(int command);
