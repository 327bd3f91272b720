// What start-up tells of a database that is missing or damaged: a database
// folder that does not exist or holds no volume, and volumes whose files
// were cut short (what they still hold stays readable; the documents at
// their end are not). The short form goes to the status line, the full one
// to a message box once the main window is up.
#pragma once

#include <string>

// Looks at the database right after it was opened; answers the short form
// for the status line ("" when nothing is wrong with the folder).
std::string NoteDatabaseAtStart();

// Shows the message boxes of what NoteDatabaseAtStart found, once.
void ReportDatabaseAtStart();
