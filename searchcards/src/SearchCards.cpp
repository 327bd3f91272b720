// RegisterSearchCards: what the search-card library sets up when the program starts, with its menus and the
// message about unchecked documents.
#include "searchcards/SearchCards.h"

#include "database/fields/FieldTypes.h"
#include "docmodel/DocTextField.h"
#include "docwindows/DocWindow.h"
#include "gui/MenuCfg.h"
#include "gui/ShellServices.h"
#include "search/TemplatesCondition.h"
#include "CondDlg.h"
#include "InpDlg.h"
#include "InpListDlg.h"
#include "InputLink.h"
#include "searchcards/LinkGrids.h"
#include "LinkSettings.h"
#include "Title.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"
#include "gui/CommandIds.h"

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

int RememberSearch(ScreenDoc& doc) {
    auto* body = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
    for (uint32_t i = 0; body && i < body->Count(); i++) {
        auto* list = dynamic_cast<ScrObjList*>(body->ObjectAt(i));
        if (!list || (list->Flags() & DocObjList::kLinking)) continue;
        const char* title = GetTitleText(doc, 0);
        if (!title) return 0;
        // A natural-language list holds its term weights (the flag is set only on saving).
        const bool natural = list->Weights() || (list->Flags() & DocObjList::kHasWeights);
        return RecordInSearchHistory(&doc, natural ? cmd::kNaturalSearch : cmd::kNewSearch, title);
    }
    return 0;
}

MenuCfg* SearchCardsMenu(int id) {
    for (size_t i = 0; i < sizeof kMenuIds / sizeof kMenuIds[0]; ++i)
        if (kMenuIds[i] == id) return menus[i];
    return nullptr;
}

MenuCfg* DocGridMenu() { return SearchCardsMenu(kMenuDocGrid); }

void TellUncheckedDocuments(const SearchShortfall& shortfall) {
    // "%u documents could not be checked; the list may be incomplete"
    constexpr int32_t kTextUnchecked = 9113;
    if (shortfall.unchecked) Shell().ShowError(Error(kTextUnchecked, int32_t(shortfall.unchecked), nullptr));
}
