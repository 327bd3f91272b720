// The start document: the target of the menu document (area 1003) with the
// highest start priority (string field 8), the first found on a tie; help
// topics (area 1100) never start. The main menus' table of menu documents
// decides (MainMenus::StartDocument).
#pragma once

#include <cstdint>

// The document to open when there is no saved desktop, 0 when none or
// without main menus. Targets that cannot be read are passed over; the best
// of them goes to unreadable (may be null; 0 when none).
uint32_t StartDocumentNumber(uint32_t* unreadable = nullptr);
// Opens it through the registered opening of documents; nothing when there
// is none or no opening is registered. When every target failed to read,
// the best one is opened all the same, so that its error shows. Errors are
// shown, not raised.
void OpenStartDocument();
