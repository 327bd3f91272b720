// The user's own materials offered to the lower libraries: the user
// volume's hooks of the database, the folder commands of the main window,
// the document windows and the lists, the visited documents of the viewer
// and the document windows, and the article browser of the save dialog.
#pragma once

// A start-up call (also made by the tests that open a whole program).
void RegisterUserFolders();
