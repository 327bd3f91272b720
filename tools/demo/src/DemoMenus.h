// The demo's menu command that links the document a user reads.
#pragma once

#include <cstdint>

class DataBase;

namespace demo {

// The script of the command: the current document window's document linked
// by the methods the demo maker links with, saved and shown again.
extern const char kLinkScript[];

// Saves the menu document of the command (area 1003) into the Tools menu;
// answers its number. Errors: those of compiling and saving.
uint32_t SaveLinkMenuDocument(DataBase& database);

}  // namespace demo
