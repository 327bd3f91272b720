// The note popup: the text of a small note document shown word-wrapped in a
// borderless popup next to the note link, below it (above near the screen
// bottom), scrolled by the arrow and page keys, gone at the next key or
// click. It never takes the focus; at most one per view.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Window.h"

class DataBase;
class Viewer;

class PopupWnd : public ChildWindow {
public:
    // anchor: the link in screen coordinates.
    PopupWnd(Viewer& view, const RECT& anchor, std::string text);
    ~PopupWnd() override;

    // Reads the note (text field 5 of the document, its first paragraph) and
    // shows it; null when it cannot be read or its text is empty.
    static PopupWnd* Open(Viewer& view, DataBase* database, uint32_t document, const RECT& anchor);
    // Shows text; null when it is empty. Errors: 685 when the window
    // cannot be made.
    static PopupWnd* ShowText(Viewer& view, const RECT& anchor, std::string text);
    // The note's text, empty when there is nothing to show. Errors: the
    // database's.
    static std::string ReadNote(DataBase* database, uint32_t document);

    const char* ClassName() override { return "TavrixPopup"; }
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    using ChildObject::Paint;
    void Paint(HDC dc, const RECT& update) override;
    void OnKeyDown(unsigned* key) override;
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    // Hides the popup and asks the view to delete it (WM_USER+4).
    void Close();

    int offset = 0;         // pixels scrolled
    int fullHeight = 0;     // the wrapped text + 4
    int lineHeight = 0;
    int visibleHeight = 0;
    std::string text;
    Viewer* view;
    RECT anchor;

private:
    bool hooked = false;
};

// The view's note request: its open popup is deleted and the note of the
// document shown at the link (screen coordinates). Read from the
// application's database.
void ShowNotePopup(Viewer& view, const RECT& anchor, uint32_t document);
// Deletes the view's popup (WM_USER+4, another note, the view's end).
void CloseNotePopup(Viewer& view);
// The popup a view shows, null when none.
PopupWnd* OpenNotePopup(Viewer& view);
