// Type-ahead in document lists: the first document of a set, in the order of
// names (upper-case bytes, then document number) after a start document,
// whose name (a value of attribute 1) begins with the typed text.
//
// Sets of at most 49 documents are read document by document; there a name
// equal to the start's is passed over. Larger sets walk the name index of
// every area of every volume (from the last volume; each document from the
// last volume that holds it), where an equal name with a higher number
// comes next.
//
// One thread.
#pragma once

#include <cstdint>

class DataBase;
class DataBaseYield;
class DocArray;

constexpr int32_t kFindByPrefixReadLimit = 49;

// typed: the text typed (any case); area: the area whose name indexes are
// walked, 0xFFFF all; start: the document the search begins after, 0 none.
// Answers the document found, 0 when none. Errors: UserInterrupted when the
// monitor reports a key press; 609 for a typed text of 256 bytes or more;
// those of reading and of the indexes.
uint32_t FindByPrefix(DataBase& database, const char* typed, uint16_t area, const DocArray* set, uint32_t start,
                      DataBaseYield* monitor);
