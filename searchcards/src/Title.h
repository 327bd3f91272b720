// The short title of a document for window captions, the find buttons'
// history and list commands.
//
// A named document (string field 1) is titled by its name. An unnamed
// document of area 0 (the program's own search forms) is titled by the query
// of its first document list that has a template, written out in words:
//   ["Query "] conditions in the template's order (field 2 skipped):
//     dates      by their mode's format (strings 5500-5504), short dates;
//     links      the targets' names ascending, joined by ",", unreadable or
//                unnamed targets skipped;
//     patterns   of string and context conditions joined by " OR ", in
//                single quotes;
//   [" (filter)" | " (union)" | " (overlap)" | " (difference)"]
// The word "Query " and the quotes go with the plain flag. Once the title
// passes 80 characters after a name or pattern, it is cut to 80 with "..."
// and no further names or patterns follow. Without a query title, the first
// non-empty line of the first text object. Another area without a name has
// no title.
//
// One thread.
#pragma once

#include <string>

class Doc;

// The title built in a growable text; empty for none. Errors: none (what
// cannot be read is left out).
std::string BuildTitleText(Doc& doc, int plain);
// The same in the shared text buffer (core/Resources.h), cut to its size,
// valid until the buffer's next use; null for none.
const char* GetTitleText(Doc& doc, int plain);

// Makes GetTitleText the title of unnamed search documents in the document
// windows and the find buttons' history.
void RegisterTitleText();
