// The demo database's help volume (area 1100: Russian topics that link to
// each other, numbered apart from the acts) and the form of its acts with an
// information line (area 1002, the attributes the user volume gives that
// area, so that the two structures merge).
#pragma once

#include <cstdint>

class DataBase;
class DefAreas;

namespace demo {

// The paragraph style of headings.
constexpr uint16_t kTitleStyle = 0x4000;

// Add areas 1100 and 1002 to a new volume's structure. The demo volume
// has area 1100 too: the program leaves the structures of the volumes of
// its own folder, the help volume's, out of the merged one.
void AddHelpArea(DefAreas& structure);
void AddFormArea(DefAreas& structure);
// Saves the Russian help topics in the bound language into a database of
// the help volume alone, linked to each other; answers how many.
uint32_t SaveHelpTopics(DataBase& database);
// Saves the acts' form (the default screen and list line with the
// information template); answers its number.
uint32_t SaveActForm(DataBase& database);

}  // namespace demo
