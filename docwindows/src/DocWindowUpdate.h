// The change listener of an empty user pane: it tells its window (WM_USER
// 778, once) when a stored document of the watched area starts to refer to
// the window's document, so that the hidden pane appears.
#pragma once

#include <cstdint>

#include "database/app/Update.h"

class DocWindow;

class DocWindowUpdate : public Update {
public:
    static constexpr uint16_t kKindAll = 128, kKindLinking = 129, kKindWatch = 130;
    DocWindowUpdate(DocWindow* window, uint16_t area, uint16_t kind, uint16_t attribute);
    int OnUpdate(uint32_t number, uint16_t area, Fields** shared) override;
    // Whether the changed document refers to key (errors: its reading).
    int Refers(uint32_t number, uint32_t key, Fields** shared);
    void Post();

    DocWindow* window;
    uint16_t area;
    uint16_t kind;
    uint16_t attribute;
    int posted = 0;
};
