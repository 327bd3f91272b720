#include "searchcards/SearchCards.h"

#include "gui/MenuCfg.h"

namespace {
MenuCfg* docGridMenu = nullptr;  // lives as long as the program
}

void RegisterSearchCards() {
    if (!docGridMenu) docGridMenu = new MenuCfg(114);
}

MenuCfg* DocGridMenu() { return docGridMenu; }
