// A PDF file of one page of lines of text, for files a program hands out
// (an attached form, a sample): the face's glyphs are embedded with their
// Unicode map, so that any reader shows the letters and gives them back as
// text.
#pragma once

#include <string>
#include <vector>

namespace platform::print {

// One A4 page showing the lines (Windows-1251) top down, the first larger;
// the same lines give the same bytes. Empty when the page cannot be made.
std::string TextPagePdf(const std::vector<std::string>& lines);

}  // namespace platform::print
