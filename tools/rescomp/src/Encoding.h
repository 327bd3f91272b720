// Text conversions of the resource compiler: scripts are UTF-8, the system's
// texts are Windows-1251, dialog and menu templates hold UTF-16.
#pragma once

#include <string>

namespace rescomp {

// Appends the Windows-1251 byte of one code point; false when it has none.
bool AppendCp1251(std::string& out, char32_t codePoint);
// UTF-16 of Windows-1251 text; false when a byte has no character (0x98).
bool Cp1251ToUtf16(const std::string& text, std::u16string& out);
// UTF-8 of Windows-1251 text, for dumps; a byte without character becomes '?'.
// Appends one character below U+10000 as UTF-8.
void AppendUtf8(std::string& out, char32_t c);
std::string Cp1251ToUtf8(const std::string& text);

}  // namespace rescomp
