// What the core library needs from the subsystems above it (GUI class
// library, application shell, database engine). Each registers its function
// at start-up; a hook left null does the least its caller can live with,
// which the comment of each hook names.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

struct LayerHooks {
    // Detects the mouse-wheel support; run by InitResources after the window
    // classes are registered. Null: nothing to detect.
    void (*initMouseWheel)() = nullptr;
    // Relabels every loaded menu from the current language library's strings.
    // Null: no menus are loaded.
    void (*updateMenuShortcuts)(int flags) = nullptr;
    // True once the font settings record has been loaded or defaulted; the
    // system settings wait for it. Null: there is no font settings record, so
    // nothing to wait for.
    bool (*fontSettingsLoaded)() = nullptr;
    // The language library changed: hands the new entry points to the open
    // database's dictionaries (langDLL::GetMorphologyFunctions). Null: no
    // database is open.
    void (*languageChanged)() = nullptr;
    // Delivers a settings change to the window object bound to hwnd, when
    // there is one (Window::OnStyleChanged). Null: no window objects exist.
    void (*styleChanged)(HWND hwnd, uint16_t id, intptr_t argument) = nullptr;
};
LayerHooks& GetLayerHooks();
