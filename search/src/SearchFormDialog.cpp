// RunDocumentSearchDialog: opens the search card of a search-form document through the dialogs the windows
// register.
#include "search/SearchFormDialog.h"

#include <memory>

#include "docmodel/DocObjPict.h"

namespace {

SearchDialogHooks gDialogHooks;

}  // namespace

SearchDialogHooks SetSearchDialogHooks(const SearchDialogHooks& hooks) {
    const SearchDialogHooks old = gDialogHooks;
    gDialogHooks = hooks;
    return old;
}

int RunDocumentSearchDialog(SearchFormDocument& document, int windowFlag, int& openMode) {
    if (document.AreaNumber() != 0 || !document.HasTextField()) return 0;
    DocObjList* list = document.FirstSearchList();
    if (!list || !gDialogHooks.make) return 0;
    // A list with weights is a natural-language search.
    const bool natural = (list->Flags() & DocObjList::kHasWeights) != 0;
    if (!natural && !(gDialogHooks.canReuseWindow && gDialogHooks.canReuseWindow(windowFlag))) openMode = 2;
    std::unique_ptr<SearchDialog> dialog(gDialogHooks.make(document, *list, natural, openMode));
    if (!dialog) return 0;
    if (!dialog->ChooseAreas()) return 1;
    dialog->Execute();
    if (!dialog->ResultTaken()) return 1;
    if (gDialogHooks.addToHistory)
        gDialogHooks.addToHistory(*dialog, natural ? kNaturalLanguageHistory : kCardHistory);
    return 0;
}
