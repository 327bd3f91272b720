// What the window library needs of the document windows: the palette face
// of windows that show pictures, and the layout-suspended flag.
//
// The document windows fill these in; until then a window has no palette and
// realises nothing.
#pragma once

#include "platform/gdi.h"

class Window;

class PaletteHandler {
public:
    PaletteHandler() = default;
    PaletteHandler(const PaletteHandler&) = delete;
    PaletteHandler& operator=(const PaletteHandler&) = delete;
    virtual ~PaletteHandler() = default;

    // 0 without a palette. Otherwise selects the palette into a device
    // context of the main frame and realises it; when entries changed, every
    // child window's object gets Notify(25648, 0, 0) and the answer is 1.
    virtual int Realize();
    // A picture's palette joins the window's; 1 when the window took it.
    // The base keeps none.
    virtual int MergePalette(HPALETTE) { return 0; }
    // The window's palette changed: the frame is told. The base does nothing.
    virtual void PaletteChanged() {}

    HPALETTE palette = nullptr;  // not owned
    Window* window = nullptr;    // the window showing the pictures
};

// Set while a document window creates its panes: viewers skip layout.
extern int LayoutSuspended;
