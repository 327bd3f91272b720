// Filling a new volume (or giving an existing one another's structure):
// the service areas merged in, header and structure written, the volume put
// into the database set, its service documents replaced by the source's,
// its razdel document written; then the documents of chosen areas that
// link to the source's razdel are re-linked to the new one.
//
// One thread; the message loop runs once per re-linked document so that
// Cancel (ErrCancel from the pump) ends the run.
#pragma once

#include <cstdint>
#include <vector>

#include "core/DocArray.h"

class DataBase;
class DataBaseVolume;

// The documents of area whose link attribute holds target, searched over
// the whole database. Errors: the search's.
DocArray DocumentsLinkingTo(DataBase& database, uint16_t area, uint16_t attribute, uint32_t target);

// Steps 1 to 6 of the creation: answers the razdel written (0 for none)
// and the source's razdel in sourceRazdel. The volume stays in the set (at
// its end). An Error of the document steps is shown and gives razdel 0;
// any other exception of those steps takes the volume out of the set again
// and passes on. Errors: those of merging and writing the structure, and
// of the insertion (the volume is then not in the set).
uint32_t FillNewVolume(DataBase& database, DataBaseVolume& volume, DataBaseVolume* source, const uint8_t* header,
                       const char* article, uint32_t& sourceRazdel);

// Re-links into volume the documents of areas that link through any link
// field to sourceRazdel: those fields get razdel, and a razdel link
// (attribute 2) is added unless one holds razdel already. A failing
// document is shown and the run goes on. Errors: ErrCancel (and anything
// else) from the message loop; what was stored stays.
void CopyLinkAttributes(DataBase& database, DataBaseVolume& volume, const std::vector<uint16_t>& areas,
                        uint32_t razdel, uint32_t sourceRazdel);
