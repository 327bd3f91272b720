// The "Look in" choice: which search objects a search runs over.
//
// RunWhereDlg fills *objects (made when empty, from the default scope) and,
// by mode, lets the user tick objects of the tree: mode 0 never shows the
// dialog, mode 1 when the saved show flag is set, mode 2 always. Closing the
// dialog raises ErrCancel and leaves *objects as it was.
#pragma once

#include <memory>

class DataBase;
class WhereObjs;

// Errors: ErrCancel (after showing any other error).
void RunWhereDlg(std::unique_ptr<WhereObjs>* objects, int mode, DataBase* database = nullptr);
