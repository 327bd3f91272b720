// The toolbar layout kept in the configuration file: the settings record
// 1011 (record version 5). Record data, little-endian: u16 layout version
// (the first u16 of resource type 300 id 1, 0 without it); per toolbar in
// list order {u16 type | 0x8000 when visible, i16 position, i16 row, u16
// name length (at most 255), the name, u16 item count, the items, one u32
// key per placeholder}; u16 0xFFFF; u16 removed-key count and the keys.
//
// Loading puts the toolbars into the main window when it exists, else into
// the owner kept here (GetSavedToolBars), which the main window takes at
// start-up. An older record version, or another layout version when the
// default configuration has its own record, gives the default layout.
#pragma once

#include "core/Saved.h"
#include "shell/ToolBars.h"

class ToolsStyle : public Style {
public:
    static constexpr uint16_t kId = 1011, kVersion = 5;

    ToolsStyle() : Style(kId) {}
    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    // Without a main window the held toolbars are written, so that a
    // configuration saved before the frame exists keeps them.
    int Save(SavedHeader& header, Stream& stream) override;
    int NeedsReload() override { return 0; }
    int LoadLate() override { return 1; }
    // The page listing the main window's toolbars.
    Window* CreatePage(Window* parent) override;

    void ClearToolbars();
    void RelayoutFloating();

    ToolBarOwner saved;
    int loadingDefaults = 0;
};

// The one settings object (linked into the settings list on first use).
ToolsStyle& GetToolsStyle();
// The layout version of the product resources (0 without one).
uint16_t ToolLayoutVersion();
// 1 while the running modal dialog customises the toolbars.
int IsCustomizingToolbars();
