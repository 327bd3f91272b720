// ScrObjTableStandIn: a read-only screen object for tables so that the viewer's tests run without the screen
// tables library.
#include "ScrObjStandIn.h"

#include <algorithm>

#include "core/VirtualText.h"
#include "gui/SysFont.h"
#include "platform/gdi.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenText.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// Registers a creator for table objects in the screen list and shows such an object as rows of
// plain text. Lines() builds the rows once from the object's text; counting, measuring,
// hit-testing and painting all rely on them until Invalidate marks them stale. Rows share one
// height, so a row's place is a plain multiple of LineHeight().
DocObject* CreateTableStandIn(DocObjOwner* owner) { return new ScrObjTableStandIn(owner); }

// The viewer's own tests show tables through it; programs register the
// screen tables at start-up.
DocObjectRegistry gTableStandIn(kDocObjTable, CreateTableStandIn, DocObjectRegistry::ScreenList());

}  // namespace

const std::vector<std::string>& StandInScreen::Lines() {
    if (made) return lines;
    made = true;
    lines.clear();
    VirtualText text;
    object.SaveAsText(text, 0, 0x7FFFFFFF, 0, nullptr);
    std::string all(text.Size(), '\0');
    text.Seek(0);
    if (!all.empty()) text.Read(all.data(), uint32_t(all.size()));
    size_t start = 0;
    while (start < all.size()) {
        // "a\r\n\nb\n" gives "a", "" and "b": blank lines inside stay, a final line end adds no
        // row.
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    // Empty text still has one row, so LineCount() - 1 is a valid index.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// At least 1, as LineAtY divides by it.
int StandInScreen::LineHeight() { return std::max(1, FontMetrics().unformattedHeight); }
int StandInScreen::LineCount() { return int(Lines().size()); }

int StandInScreen::LinesHeight(int first, int maxHeight, int last, int* next, int direction) {
    const int n = LineCount(), h = LineHeight();
    int total = 0, i = direction == 1 ? std::max(0, first) : std::min(first, n - 1);
    // A negative last or maxHeight sets no limit. With five rows of 16, first 0 and maxHeight 40,
    // two rows fit: the total is 32 and *next is 2. Walking up past the top leaves *next at -1.
    while (i >= 0 && i < n && (last < 0 || (direction == 1 ? i <= last : i >= last))) {
        if (maxHeight >= 0 && total + h > maxHeight) break;
        total += h;
        i += direction == 1 ? 1 : -1;
    }
    if (next) *next = i;
    return total;
}

// A negative y means the last row, not the first.
int StandInScreen::LineAtY(int y) { return y < 0 ? LineCount() - 1 : std::min(LineCount() - 1, y / LineHeight()); }

int StandInScreen::Invalidate(int kind, intptr_t, intptr_t) {
    if (kind != kInvalidateWidth && kind != kInvalidateLayout) return 0;
    // The old strings stay until the next Lines() call clears them.
    made = false;
    return 1;
}

void StandInScreen::Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) {
    const std::vector<std::string>& all = Lines();
    const int h = LineHeight();
    SysFont* font = DisplayStyles().Style(kStyleUnformatted);
    HGDIOBJ old = font && font->handle ? SelectObject(dc, font->handle) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int i = std::max(0, firstLine); i < int(all.size()); i++, y += h) {
        if (y >= update.bottom) break;
        const RECT band{update.left, y, update.right, y + h};
        FillRect(dc, &band, background);
        const std::string& line = all[size_t(i)];
        if (!line.empty())
            DrawTextWithBoxChars(dc, 0, y, reinterpret_cast<const uint8_t*>(line.data()), int(line.size()), 0, nullptr,
                                 0, dc, 1);
    }
    // The caller's DC gets its own font back.
    if (old) SelectObject(dc, old);
}
