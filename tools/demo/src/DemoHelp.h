// The demo database's help topics (area 1100) and the form of its acts with
// an information line (area 1002, the attributes the user volume gives that
// area, so that the two structures merge).
#pragma once

#include <cstdint>

class DataBase;
class DefAreas;

namespace demo {

// Adds areas 1100 and 1002 to a new volume's structure.
void AddHelpAndFormAreas(DefAreas& structure);
// Saves the Russian help topics in the bound language; answers how many.
uint32_t SaveHelpTopics(DataBase& database);
// Saves the acts' form (the default screen and list line with the
// information template); answers its number.
uint32_t SaveActForm(DataBase& database);

}  // namespace demo
