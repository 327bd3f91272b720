// The names of the chosen search objects ("Look in") in a one-line label:
// as many whole names as the label holds, then "...", so that a long list
// never ends in a name cut short or a trailing comma.
#pragma once

#include <string>

#include "platform/types.h"

// The text of names (", " between them) that fits width pixels in dc's font.
std::string FitObjectNames(HDC dc, const std::string& names, int width);
// Sets the label's text to what of names fits it, in its own font.
void ShowObjectNamesIn(HWND label, const char* names);
