// The viewer's side of the spelling check: the text objects walk their
// words, a misspelt word is selected and scrolled into view, and a
// replacement takes the selection's place. Offsets are 0-based in the
// object's text (caret positions are one more).
#pragma once

#include "search/SpellChecker.h"

class Viewer;

class ViewerSpellCheck : public SpellCheckView {
public:
    explicit ViewerSpellCheck(Viewer& view) : view(view) {}
    uint32_t ObjectCount() override;
    int CheckSpelling(uint32_t object, uint32_t& position, uint32_t& length, SpellChecker& checker) override;
    void SelectWord(uint32_t object, uint32_t position, uint32_t length, int& bandTop, int& bandBottom) override;
    void ReplaceSelection(const char* text) override;

private:
    Viewer& view;
};
