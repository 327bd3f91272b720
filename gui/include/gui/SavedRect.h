// Window rectangles kept in settings records and the saved desktop: four
// i16 values left, top, right, bottom in screen coordinates, scaled on
// reading from the screen of the run that saved them to the current one.
#pragma once

#include "platform/wintypes.h"

class Stream;

// Scales rect (left, top, right, bottom) from the saved screen size (the
// shell's SavedScreenSize; 0 leaves that direction unscaled) to the current
// one, then clamps it onto the screen: a rectangle whose centre lies above or
// left of the screen starts at 0 there, and the size stays between the
// minimum tracking size and the screen (less the caption and 30 pixels, 130
// for the main window). CW_USEDEFAULT coordinates are left to the system.
void ScaleSavedRect(RECT& rect, int mainWindow);
// Reads the four i16 (sign-extended) and scales them. Errors: the stream's.
void ReadRect16(RECT& rect, Stream& stream);
// Writes the low 16 bits of each coordinate.
void WriteRect16(const RECT& rect, Stream& stream);
