// Histories of the texts the user searched for: the last 20, newest first,
// kept as settings records so that they survive restarts.
//
// Record data: per text a u16 length and the bytes; a zero length ends the
// list, written as 4 zero bytes when fewer than 20 texts are held; nothing
// follows the 20th.
#pragma once

#include <string>
#include <vector>

#include "core/Saved.h"
#include "gui/Lists.h"

class STextState : public Saved {
public:
    static constexpr size_t kCount = 20;

    explicit STextState(uint16_t id) : Saved(id) {}

    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    // No record while the program runs with the option "config".
    int Save(SavedHeader& header, Stream& stream) override;

    // Moves text to the front (compared byte for byte); a new one pushes the
    // oldest out when 20 are held. An empty text is ignored.
    void Remember(const char* text);

    std::vector<std::string> texts;  // newest first
};

// The program-wide histories: 17 the query text (with word completion and
// the find-in-text dialog), 18 the text of the search card.
extern STextState queryTextHistory;
extern STextState cardTextHistory;

// The edit field of a search-text combo: it paints its own text so that
// subclasses can mark ranges of it (coloured and underlined), and keeps the
// caret's character in view.
class STextEditCombo : public EditCombo {
public:
    STextEditCombo(ComboBox* combo, int id);

    // The marked ranges; range i covers [*start, *end) and is drawn in the
    // answered colour.
    virtual int RangeCount() { return 0; }
    virtual COLORREF MarkedRange(int, int* start, int* end) {
        *start = *end = 0;
        return 0;
    }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSetFocus() override;
    int OnNotify(int code) override;

    // Draws the text from the first visible character.
    void PaintText(HDC dc);
    // The first character shown: the one from which the text up to the
    // caret is as wide as the caret's place.
    int FindFirstVisible(HDC dc);

    int lastStart = -1;
    int lastEnd = -1;
    int firstVisible = 0;
    int anchor = 0;

private:
    std::pair<int, int> Selection();
    void RepaintIfMoved();
};

// A drop-down combo listing a history, newest first; Enter and Esc with the
// list closed are the owner's OK and Cancel.
class STextCombo : public ComboBox {
public:
    // startWithNewest: the newest text is put into the field. history:
    // borrowed.
    STextCombo(Window* owner, int id, int startWithNewest, STextState* history);

    void OnCreate() override;
    void OnKeyDown(unsigned* key) override;
    std::unique_ptr<EditCombo> CreateEdit() override;

    // Gives the typed text (up to 255 characters) to the history.
    void RememberText();

    int startWithNewest;
    STextState* history;
};
