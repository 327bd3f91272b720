#include "searchcards/SearchCards.h"

#include "gui/MenuCfg.h"
#include "searchcards/CondDlg.h"
#include "searchcards/LinkSettings.h"

namespace {
MenuCfg* docGridMenu = nullptr;  // lives as long as the program
}

void RegisterSearchCards() {
    if (!docGridMenu) docGridMenu = new MenuCfg(114);
    // The settings records of the link lists take part in loading and saving.
    (void)LinkSortSettings();
    (void)SortListAlwaysSettings();
    RegisterSearchCard();
}

MenuCfg* DocGridMenu() { return docGridMenu; }
