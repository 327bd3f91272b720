// What the search-card library sets up when the program starts.
#pragma once

class MenuCfg;

// Makes the menu configurations shared by the library's windows. Call once
// at start-up, after the window library is initialised.
void RegisterSearchCards();

// The context menu of every document grid; null before RegisterSearchCards.
MenuCfg* DocGridMenu();
