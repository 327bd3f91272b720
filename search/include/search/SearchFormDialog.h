// Opening the search card of a search-form document: a document of area 0
// whose text holds a search list. The dialogs, the search history and the
// document windows belong to higher subsystems; they reach this decision
// through the interfaces below and the registrations the search cards
// fill (SetSearchDialogHooks). With nothing registered no dialog opens.
//
// One thread.
#pragma once

#include <cstdint>

class DocObjList;

// What the document window tells of the document it opens.
class SearchFormDocument {
public:
    virtual ~SearchFormDocument() = default;
    virtual uint16_t AreaNumber() const = 0;
    // Whether the document has a text field (type 4).
    virtual bool HasTextField() const = 0;
    // The first object of the text that is a search list, or null.
    virtual DocObjList* FirstSearchList() = 0;
};

// A search dialog built by the search cards.
class SearchDialog {
public:
    virtual ~SearchDialog() = default;
    // The user's choice of search objects; false when cancelled.
    virtual bool ChooseAreas() = 0;
    // Runs the dialog modally.
    virtual void Execute() = 0;
    // Whether the run ended with its result taken.
    virtual bool ResultTaken() const = 0;
};

struct SearchDialogHooks {
    // A new dialog (the caller deletes it) over the document and its list:
    // the natural-language one or the search card; null when none. openMode
    // is the caller's in-new-window word, which the card keeps.
    SearchDialog* (*make)(SearchFormDocument& document, DocObjList& list, bool naturalLanguage,
                          int& openMode) = nullptr;
    // Whether a document window can be reused (the window flag as given).
    bool (*canReuseWindow)(int windowFlag) = nullptr;
    // Adds the dialog's search to the search history under kind.
    void (*addToHistory)(SearchDialog& dialog, uint16_t kind) = nullptr;
};
// Replaces the registrations; answers the ones replaced.
SearchDialogHooks SetSearchDialogHooks(const SearchDialogHooks& hooks);

// History kinds of the two dialogs.
constexpr uint16_t kCardHistory = 2210;
constexpr uint16_t kNaturalLanguageHistory = 2220;

// Opens the search card of a search-form document. 0 when the document is
// no search form (area other than 0, no text field, no search list) or no
// dialog is registered, and when the search was made; 1 when the user
// cancelled the choice of objects or left the dialog without its result.
// For the card, openMode becomes 2 when no document window can be reused.
// Errors: the dialogs'.
int RunDocumentSearchDialog(SearchFormDocument& document, int windowFlag, int& openMode);
