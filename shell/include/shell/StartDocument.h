// The start document: the target of the menu document (area 1003) with the
// highest start priority (string field 8), the first found on a tie; help
// topics (area 1100) never start. The main menus' table of menu documents
// decides (MainMenus::StartDocument).
#pragma once

#include <cstdint>

// The document to open when there is no saved desktop, 0 when none or
// without main menus. Targets that cannot be read are passed over.
uint32_t StartDocumentNumber();
// Opens it through the registered opening of documents; nothing when there
// is none or no opening is registered. Errors are shown, not raised.
void OpenStartDocument();
