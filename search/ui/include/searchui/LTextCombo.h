// The query combo with a history of texts: a drop-down combo with an edit
// field whose list holds the remembered texts of a history (17 the query
// texts, 18 the search card's).
//
// The least of it: the word marking and completion of the edit come with
// the search cards, which complete this class in place. One thread.
#pragma once

#include "gui/Lists.h"
#include "gui/STextCombo.h"

class LTextCombo : public ComboBox {
public:
    static constexpr DWORD kStyle = WS_BORDER | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP;

    // history: 17 or 18; another kind has no history.
    LTextCombo(Window* owner, int id, int history);

    void OnCreate() override;
    // Adds the text shown (at most 256 characters) to the history.
    void RememberText();

    STextState* history;  // borrowed; null: none
};
