// What the search-card library sets up when the program starts.
#pragma once

#include <cstdint>

class MenuCfg;
class ScreenDoc;
struct SearchShortfall;

// The context menus of the library's windows.
enum SearchCardsMenuId : int {
    kMenuLinkGrids = 108,   // link lists, unless their owner gives another
    kMenuAttributes = 111,  // the attribute grid of the search card
    kMenuDocGrid = 114,     // every document grid
    kMenuLinkPanel = 117,   // the link lists of the card's link panel
    kMenuTextCombo = 120,   // the query text edit in combo modes 2 and 3
    kMenuListChoice = 122,  // the link lists of the embedded-list dialog
    kMenuTextEdit = 123,    // the query text edit in the other modes
};

// Makes the menu configurations shared by the library's windows. Call once
// at start-up, after the window library is initialised.
void RegisterSearchCards();

// Records a search document whose search was just made in the history of
// its find button (2220 for a list with weights, else 2210), titled by
// GetTitleText; 0 when nothing was added (no search list, no title, already
// there).
int RememberSearch(ScreenDoc& doc);

// The context menu of every document grid; null before RegisterSearchCards.
MenuCfg* DocGridMenu();
// One of the menus above; null before RegisterSearchCards or for another id.
MenuCfg* SearchCardsMenu(int id);

// Tells the user once, in a box, that a search left documents unchecked
// and its list may be incomplete; nothing when it checked every one.
void TellUncheckedDocuments(const SearchShortfall& shortfall);
