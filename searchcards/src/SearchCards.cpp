#include "searchcards/SearchCards.h"

#include "docwindows/DocWindow.h"
#include "gui/MenuCfg.h"
#include "searchcards/CondDlg.h"
#include "searchcards/InpDlg.h"
#include "searchcards/InpListDlg.h"
#include "searchcards/InputLink.h"
#include "searchcards/LinkGrids.h"
#include "searchcards/LinkSettings.h"
#include "searchcards/Title.h"

namespace {
constexpr int kMenuIds[] = {kMenuLinkGrids, kMenuAttributes, kMenuDocGrid, kMenuLinkPanel,
                            kMenuTextCombo, kMenuListChoice, kMenuTextEdit};
MenuCfg* menus[sizeof kMenuIds / sizeof kMenuIds[0]] = {};  // live as long as the program
}  // namespace

void RegisterSearchCards() {
    for (size_t i = 0; i < sizeof kMenuIds / sizeof kMenuIds[0]; ++i)
        if (!menus[i]) menus[i] = new MenuCfg(kMenuIds[i]);
    // The settings records of the link lists take part in loading and saving.
    (void)LinkSortSettings();
    (void)SortListAlwaysSettings();
    RegisterSearchCard();
    SetSearchCardHook(RunSearchCardOnDocument);
    SetLinkPanelMaker([](CondDlg& card, uint16_t attribute) -> InputDlg* {
        return new InputLink(&card, &card, InputLink::kTemplate, attribute, card.area, card.card.get(),
                             card.objects.get());
    });
    (void)FilterTextHistory();
    RegisterListChoiceDialog();
    RegisterTitleText();
    RegisterFieldValueDialogs();
}

MenuCfg* SearchCardsMenu(int id) {
    for (size_t i = 0; i < sizeof kMenuIds / sizeof kMenuIds[0]; ++i)
        if (kMenuIds[i] == id) return menus[i];
    return nullptr;
}

MenuCfg* DocGridMenu() { return SearchCardsMenu(kMenuDocGrid); }
