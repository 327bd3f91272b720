// ViewerSpellCheck: the viewer's side of the spelling check, walking the text objects' words and selecting or
// replacing a misspelt one.
#include "viewer/ViewerSpelling.h"

#include <vector>

#include "platform/window.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"

int ScreenText::CheckSpelling(uint32_t& position, uint32_t& length, SpellChecker& checker) {
    // Markers (0, 1) and soft line ends are not word bytes, so they part
    // words as blanks do.
    const std::vector<uint8_t> bytes = Paragraph().Bytes();
    return CheckSpellingOfText(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), position, length,
                               checker);
}

uint32_t ViewerSpellCheck::ObjectCount() { return uint32_t(view.ObjectCount()); }

int ViewerSpellCheck::CheckSpelling(uint32_t object, uint32_t& position, uint32_t& length, SpellChecker& checker) {
    ScreenObj* o = view.ObjectAt(int(object));
    return o ? o->CheckSpelling(position, length, checker) : SpellChecker::kKnown;
}

void ViewerSpellCheck::SelectWord(uint32_t object, uint32_t position, uint32_t length, int& bandTop,
                                  int& bandBottom) {
    ScreenObj* o = view.ObjectAt(int(object));
    if (!o) return;
    const int from = int(position) + 1, to = from + int(length);
    view.SetCurrent(int(object));
    o->SetCaret(to, 1);
    view.StartSelection(from, to, o, ViewerSelection::kModeExact);
    view.ScrollToRange(view.selection);
    const int top = view.ObjectTop(o, 0);
    POINT band[2] = {{0, top + o->YOfPosition(from, 0, 0)}, {0, top + o->YOfPosition(to, 1, 0)}};
    if (view.handle) MapWindowPoints(view.handle, nullptr, band, 2);
    bandTop = band[0].y;
    bandBottom = band[1].y;
}

void ViewerSpellCheck::ReplaceSelection(const char* text) {
    if (!view.SelectionIsEmpty()) view.DeleteSelection(0);
    view.PasteText(text, 0);
}
