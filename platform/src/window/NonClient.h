// The caption of a framed window: its parts, hit codes and painting, and
// the default handling of clicks on the frame (nonclient.cpp), and the
// size/move loop (sizemove.cpp).
#pragma once

#include "window/Manager.h"

namespace platform::win {

// The caption's parts in window coordinates; empty when absent.
struct CaptionParts {
    RECT icon{};   // the small icon standing for the system menu
    RECT text{};
    RECT min{};    // minimise (restore while minimised)
    RECT max{};    // maximise (restore while maximised)
    RECT close{};
};
CaptionParts LayoutCaption(const Window* w, const RECT& caption);
// The hit code of a point of the caption (window coordinates).
int CaptionHitTest(const Window* w, const RECT& caption, int x, int y);
// Draws the caption bar on a DC of the whole window.
void PaintCaption(Window* w, HDC dc, const RECT& caption, bool active);

// DefWindowProcA asks this first: clicks on the frame, the system menu and
// SC_MOVE / SC_SIZE. True when it answered.
bool NonClientDefault(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Moves (SC_MOVE) or sizes (SC_SIZE) the window as the mouse or the arrow
// keys go until a button is released or Enter is pressed; Esc puts the
// window back. The low bits of the command: SC_MOVE + HTCAPTION and
// SC_SIZE + WMSZ_ edge follow the mouse from where it is; without them the
// keyboard starts it (SC_SIZE: the first arrow picks the edge). lParam is
// the screen point where the mouse went down.
void SizeMoveLoop(HWND hwnd, WPARAM command, LPARAM lParam);

}  // namespace platform::win
