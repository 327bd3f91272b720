// FitObjectNames: the "Look in" label's list of names cut to the label's width at whole names, marked "...".
#include "ObjectNames.h"

#include <vector>

#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace object_names {

constexpr char kMore[] = "...";

int TextWidth(HDC dc, const std::string& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    return int(size.cx);
}

}  // namespace object_names

std::string FitObjectNames(HDC dc, const std::string& names, int width) {
    using object_names::kMore;
    using object_names::TextWidth;
    if (TextWidth(dc, names) <= width) return names;
    // Whole names first: the longest run of them that leaves room for "...".
    std::vector<size_t> cuts;
    for (size_t at = names.find(", "); at != std::string::npos; at = names.find(", ", at + 2)) cuts.push_back(at);
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
        const std::string shown = names.substr(0, *cut) + kMore;
        if (TextWidth(dc, shown) <= width) return shown;
    }
    // Not even the first name: as much of it as fits.
    std::string first = names.substr(0, names.find(", "));
    while (!first.empty() && TextWidth(dc, first + kMore) > width) first.pop_back();
    return first + kMore;
}

void ShowObjectNamesIn(HWND label, const char* names) {
    if (!label) return;
    const std::string all = names ? names : "";
    RECT box{0, 0, 0, 0};
    GetClientRect(label, &box);
    HDC dc = GetDC(label);
    HGDIOBJ kept = nullptr;
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0))) kept = SelectObject(dc, font);
    const std::string shown = all.empty() || box.right <= 0 ? all : FitObjectNames(dc, all, box.right);
    if (kept) SelectObject(dc, kept);
    ReleaseDC(label, dc);
    SetWindowTextA(label, shown.c_str());
}
