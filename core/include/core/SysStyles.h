// The system settings record (id 1000): the language, saving windows on
// exit, autosave, administration mode, the error log and the warning beep.
// Loading or defaulting it binds the language library; it waits for the
// font settings first.
//
// Record data, all u16: language id, save windows on exit, screen width,
// screen height, reserved 0, administration mode, write error log, log name
// length n and n bytes of name, warning beep, autosave on, autosave minutes.
// Older shorter records end early; missing fields keep their defaults.
#pragma once

#include <cstdint>

#include "core/Saved.h"

class SysStyles : public Style {
public:
    SysStyles();
    // Frees the log name and deletes the language binding.
    ~SysStyles() override;

    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    // No record while no language library is bound.
    int Save(SavedHeader& header, Stream& stream) override;
    // The page is made by the maker the window library registers; null
    // while none is registered.
    Window* CreatePage(Window* parent) override;

    const char* LogName() const { return logName; }
    void SetLogName(const char* name);

    uint16_t saveWindowsOnExit = 1;
    uint16_t autosaveOn = 1;
    uint16_t autosaveMinutes = 5;
    uint16_t adminMode = 0;
    uint16_t writeErrorLog = 1;
    uint16_t warningBeep = 1;
    int32_t available = 0;  // 1 once Load or SetDefaults ran

private:
    void ResetFields();

    char* logName = nullptr;  // owned
};

extern SysStyles sysStyles;
// The screen size when the configuration was saved (0 x 0: unknown).
extern uint16_t gSavedScreenWidth;
extern uint16_t gSavedScreenHeight;

constexpr uint16_t kSysStylesId = 1000;

// The window library registers the maker of the settings page (dialog 1000)
// at start; null takes it back.
using SysStylesPageMaker = Window* (*)(SysStyles& styles, Window* parent);
void SetSysStylesPageMaker(SysStylesPageMaker maker);

// The settings page's language switch: when id differs from the bound one,
// binds it, hands the new entry points to the open database, relabels the
// menus and tells every window that the system settings changed.
void SwitchLanguage(int32_t id);
