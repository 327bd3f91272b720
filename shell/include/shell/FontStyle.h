// The display styles kept in the configuration file: settings record 1001
// (record version 1). Record data, little-endian: u16 count, then count
// entries of 54 bytes {u16 style 1-10, u16 colour index, i16 height in
// points, i16 width, escapement, orientation, weight, u8 italic, underline,
// strike-out, character set, output precision, reserved (0), quality, pitch
// and family, 32-byte face name}. Clip precision is not kept.
//
// Styles 3, 7 and 9 follow style 6, style 10 follows style 5: a follower
// takes its master's face, size and the other font fields but keeps its
// own weight, italic, underline and colour.
#pragma once

#include <cstdint>
#include <memory>

#include "core/IdleLoop.h"
#include "core/Saved.h"
#include "gui/Gdi.h"
#include "platform/fonts.h"

class SysFont;

constexpr int kDisplayStyleCount = 10;
constexpr int kStyleNames = 11000;  // string 11000 + n names style n

// The style whose face and size n follows; 0 for none.
int MasterOfStyle(int style);
// Display style n (1-10) of the program's table; null outside.
SysFont* DisplayStyle(int n);
// The style's font with its height in points (as SetLogFont takes it).
void GetStyleLogFont(SysFont& style, LOGFONTA& font);

class FontStyle : public Style, public SysObject {
public:
    static constexpr uint16_t kId = 1001, kVersion = 1;
    static constexpr int kHelpTopic = 1041;
    static constexpr size_t kEntrySize = 54;

    // Registers the font services with the layers below (the loaded flag,
    // the document model's style fonts).
    FontStyle();
    ~FontStyle() override;

    // When a record was loaded before, the styles go back to their stock
    // fonts (colours stay) and each change is broadcast.
    int SetDefaults() override;
    // Entries with a style outside 1-10, a height of 0 or above 400 points
    // are left out; a face without NUL is cut at 31 characters. The default
    // configuration's record fills styles the record leaves empty; a face
    // that is not installed leaves its style on the stock font.
    int Load(const SavedHeader& header, Stream& stream) override;
    // Nothing before the first load. Under the "config" option a face
    // "X Cyr" is written "X".
    int Save(SavedHeader& header, Stream& stream) override;
    int NeedsReload() override { return 0; }
    int LoadLate() override { return 0; }
    // The page FontDialog.
    Window* CreatePage(Window* parent) override;
    // 29 (the installed faces changed): every style is broadcast.
    void OnSysChange(int code) override;

    int fontsLoaded = 0;  // 1 after the first Load or SetDefaults
    // Asks now and then on idle whether the installed faces changed (the
    // windows are then told WM_FONTCHANGE).
    std::unique_ptr<IdleLoop> faceWatch;
};

// The one settings object (linked into the settings list on first use).
FontStyle& GetFontStyle();
