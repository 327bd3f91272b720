// Geometry and painting of menu bars and popups. A popup row holds, from
// the left: the check-mark gutter, the text, the shortcut text after "\t"
// right-aligned in its own column, and the submenu arrow.
#include <algorithm>

#include "controls/Draw.h"
#include "menus/Menu.h"
#include "window/Manager.h"

namespace platform::menu {

namespace {

constexpr int kBorder = 3;        // raised edge and a pixel of space
constexpr int kCheckGutter = 18;  // left of the text
constexpr int kArrowGutter = 16;  // right of the shortcut column
constexpr int kShortcutGap = 20;  // between the text and the shortcut columns
constexpr int kSeparatorHeight = 8;
constexpr int kBarPadding = 6;  // left and right of a bar item's text

// Puts a GDI object into a context for one scope. The destructor puts the previous object back, so
// the scope has to end before the new object or the context is deleted. A failed selection leaves
// old_ null and nothing is restored.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~Selected() {
        if (old_) SelectObject(dc_, old_);
    }
    // A copy would restore the old object a second time, perhaps after something else was
    // selected.
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A memory context for measuring, with the menu font.
class MeasureDc {
public:
    MeasureDc() : dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, MenuFont())) {}
    ~MeasureDc() {
        // The font goes out before its context is deleted.
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    MeasureDc(const MeasureDc&) = delete;
    MeasureDc& operator=(const MeasureDc&) = delete;
    HDC dc() const { return dc_; }

private:
    // Declared before old_ because members are initialised in this order, and old_ needs the
    // context to exist.
    HDC dc_;
    HGDIOBJ old_;
};

// The text as shown: "&&" is one '&', a lone '&' marks the next character.
std::string Shown(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the '&' and takes the next character whatever it is: "A&&B" gives "A&B" and
        // "E&xit" gives "Exit". A '&' at the very end has nothing to mark and stays.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

void Split(const std::string& text, std::string* label, std::string* shortcut) {
    // Without a tab, find gives npos, so the label is the whole text and the shortcut is empty. A
    // second tab stays in the shortcut.
    size_t tab = text.find('\t');
    *label = text.substr(0, tab);
    *shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

int TextWidth(HDC dc, const std::string& text) {
    SIZE s{};
    if (!text.empty()) GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
    return s.cx;
}

int LineHeight(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight;
}

// The HBMMENU_ constants are small integers in place of GDI handles, so they must not reach
// GetObjectA or SelectObject. Null is below 16 too: it is measured as a small icon and drawn as a
// bare button.
bool IsPicture(HBITMAP b) { return reinterpret_cast<uintptr_t>(b) < 16; }

SIZE BitmapSize(HBITMAP b) {
    if (IsPicture(b)) return SIZE{GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
    BITMAP bm{};
    if (!b || !GetObjectA(b, sizeof bm, &bm)) return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

void Fill(HDC dc, const RECT& r, int sysColor) { FillRect(dc, &r, GetSysColorBrush(sysColor)); }

void DrawCheck(HDC dc, const RECT& row, COLORREF color) {
    // Centres the 7-pixel tick in the gutter: with row.left 3, x is 3 + 5 + 1 = 9, and the strokes
    // run from 9 towards 16, inside the gutter's 3 to 21.
    int x = row.left + (kCheckGutter - 7) / 2 + 1;
    int y = (row.top + row.bottom) / 2 - 3;
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    {
        Selected p(dc, pen);
        // A tick three pixels thick: down-right, then up-right.
        for (int k = 0; k < 3; ++k) {
            MoveToEx(dc, x, y + 2 + k, nullptr);
            LineTo(dc, x + 2, y + 4 + k);
            LineTo(dc, x + 7, y - 1 + k);
        }
    }
    // The inner scope has already taken the pen out of dc; a pen still selected can't be deleted.
    DeleteObject(pen);
}

// The pictures of the bar's MDI items.
void DrawPicture(HDC dc, HBITMAP which, RECT r, bool pushed) {
    // The picture has a fixed size of 14 by 12 around the middle of r, however large r is.
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    if (which == HBMMENU_SYSTEM) {
        // A small window: a frame with a caption bar.
        RECT w{cx - 7, cy - 6, cx + 7, cy + 6};
        Fill(dc, w, COLOR_WINDOW);
        platform::ctl::FrameSolid(dc, w, COLOR_WINDOWFRAME);
        Fill(dc, RECT{w.left, w.top, w.right, w.top + 3}, COLOR_ACTIVECAPTION);
        // The system picture has no pushed look, so it leaves before the button face is drawn.
        return;
    }
    RECT b{cx - 7, cy - 6, cx + 7, cy + 6};
    Fill(dc, b, COLOR_BTNFACE);
    platform::ctl::DrawEdgeThin(dc, b, pushed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT,
                                pushed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    // When pushed, the edge colours swap and the glyph moves one pixel right and down, which makes
    // the button look sunken.
    int o = pushed ? 1 : 0;
    if (which == HBMMENU_MBAR_MINIMIZE) {
        Fill(dc, RECT{cx - 3 + o, cy + 2 + o, cx + 3 + o, cy + 4 + o}, COLOR_BTNTEXT);
    } else if (which == HBMMENU_MBAR_RESTORE) {
        platform::ctl::FrameSolid(dc, RECT{cx - 4 + o, cy - 1 + o, cx + 2 + o, cy + 4 + o}, COLOR_BTNTEXT);
        platform::ctl::FrameSolid(dc, RECT{cx - 2 + o, cy - 4 + o, cx + 4 + o, cy + 1 + o}, COLOR_BTNTEXT);
    } else if (which == HBMMENU_MBAR_CLOSE) {
        // Two diagonals of single pixels make a 7 by 7 cross; they meet at k = 0.
        for (int k = -3; k <= 3; ++k) {
            Fill(dc, RECT{cx + k + o, cy + k + o, cx + k + 1 + o, cy + k + 1 + o}, COLOR_BTNTEXT);
            Fill(dc, RECT{cx + k + o, cy - k + o, cx + k + 1 + o, cy - k + 1 + o}, COLOR_BTNTEXT);
        }
    }
}

void DrawBitmapItem(HDC dc, HBITMAP b, const RECT& r, bool pushed) {
    if (IsPicture(b)) {
        DrawPicture(dc, b, r, pushed);
        return;
    }
    SIZE s = BitmapSize(b);
    HDC mem = CreateCompatibleDC(dc);
    {
        // Ends with the inner scope, so the caller's bitmap is out of mem before DeleteDC and free
        // to be selected elsewhere.
        Selected bm(mem, b);
        // Centred without scaling: a bitmap 40 wide in a space of 100 starts 30 in. One larger
        // than r starts before r.left or r.top and spills over, as nothing clips it here.
        BitBlt(dc, r.left + (r.right - r.left - s.cx) / 2, r.top + (r.bottom - r.top - s.cy) / 2, s.cx, s.cy, mem, 0, 0,
               SRCCOPY);
    }
    DeleteDC(mem);
}

}  // namespace

// A stock object, so callers don't delete it.
HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

PopupLayout LayoutPopup(const Menu& menu) {
    MeasureDc m;
    // Three pixels above and below the text: a 13-pixel font gives rows of 19.
    int row = LineHeight(m.dc()) + 6;
    int textWidth = 0, shortcutWidth = 0;
    for (const Item& i : menu.items) {
        if (i.flags & MF_BITMAP) {
            // Bitmaps share the text column, so a wide one pushes the shortcuts of the other rows
            // to the right.
            textWidth = std::max<int>(textWidth, BitmapSize(i.bitmap).cx);
        } else if (!IsSeparator(i)) {
            std::string label, shortcut;
            Split(i.text, &label, &shortcut);
            // Measured without the '&' marks, since DrawTextA doesn't draw them. The shortcut is
            // measured raw because it is drawn with DT_NOPREFIX.
            textWidth = std::max(textWidth, TextWidth(m.dc(), Shown(label)));
            shortcutWidth = std::max(shortcutWidth, TextWidth(m.dc(), shortcut));
        }
    }
    PopupLayout out;
    out.textLeft = kBorder + kCheckGutter;
    // With texts 60 wide and shortcuts 40, textLeft is 21, shortcutRight 21 + 60 + 20 + 40 = 141
    // and the popup 141 + 16 + 3 = 160 wide. Without shortcuts the gap goes too.
    out.shortcutRight = out.textLeft + textWidth + (shortcutWidth ? kShortcutGap + shortcutWidth : 0);
    int width = out.shortcutRight + kArrowGutter + kBorder;
    int y = kBorder;
    for (const Item& i : menu.items) {
        int h = IsSeparator(i)          ? kSeparatorHeight
                : (i.flags & MF_BITMAP) ? std::max<int>(row, BitmapSize(i.bitmap).cy + 4)
                                        : row;
        // Separators get a rectangle as well, so an index here is the item's position in the menu.
        out.items.push_back(RECT{kBorder, y, width - kBorder, y + h});
        y += h;
    }
    out.size = SIZE{width, y + kBorder};
    return out;
}

std::vector<RECT> LayoutBar(const Menu& menu, const RECT& bar) {
    MeasureDc m;
    std::vector<int> widths;
    for (const Item& i : menu.items) {
        if (i.flags & MF_BITMAP)
            widths.push_back(BitmapSize(i.bitmap).cx + 4);
        else if (IsSeparator(i))
            widths.push_back(0);
        else
            widths.push_back(TextWidth(m.dc(), Shown(i.text)) + 2 * kBarPadding);
    }
    // Items from the first MF_HELP one on sit at the right end.
    size_t right = menu.items.size();
    for (size_t k = 0; k < menu.items.size(); ++k)
        if (menu.items[k].flags & MF_HELP) {
            // Without an MF_HELP item, right stays at the item count, rightWidth is 0 and the jump
            // below doesn't happen.
            right = k;
            break;
        }
    int rightWidth = 0;
    for (size_t k = right; k < widths.size(); ++k) rightWidth += widths[k];
    std::vector<RECT> out(menu.items.size(), RECT{0, 0, 0, 0});
    int x = bar.left;
    int rightStart = std::max<int>(bar.right - rightWidth, bar.left);
    for (size_t k = 0; k < menu.items.size(); ++k) {
        // In a bar from 0 to 400 with widths 50, 60 and a help item of 40, x jumps from 110 to
        // 360. In a bar of 130, rightStart is 90, but max keeps x at 110, so the help item can't
        // cover the others.
        if (k == right) x = std::max(x, rightStart);
        RECT r{x, bar.top, x + widths[k], bar.bottom};
        // Separators and items that don't fit keep the empty rectangle, which PaintBar skips. x
        // still advances, so nothing later slides into the gap.
        if (r.right <= bar.right && widths[k] > 0) out[k] = r;
        x += widths[k];
    }
    return out;
}

RECT BarRect(HWND hwnd) {
    platform::win::Window* w = platform::win::Get(hwnd);
    // Child windows have no menu bar.
    if (!w || (w->style & WS_CHILD)) return RECT{0, 0, 0, 0};
    platform::win::NonClient nc =
        platform::win::LayoutNonClient(w, platform::win::Width(w->rect), platform::win::Height(w->rect));
    return nc.menu;
}

void PaintPopup(HDC dc, const Menu& menu, int selected) {
    // Painting goes through the same layout function as measuring, so rows are drawn where
    // LayoutPopup reports them.
    PopupLayout layout = LayoutPopup(menu);
    RECT all{0, 0, layout.size.cx, layout.size.cy};
    Fill(dc, all, COLOR_MENU);
    platform::ctl::DrawEdge3D(dc, all, platform::ctl::Edge::Raised);
    Selected font(dc, MenuFont());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    for (size_t k = 0; k < menu.items.size(); ++k) {
        const Item& i = menu.items[k];
        RECT r = layout.items[k];
        if (IsSeparator(i)) {
            // An etched line of two pixels: in a row from 3 to 11, the shadow is at y = 6 and the
            // highlight at 7.
            int y = (r.top + r.bottom) / 2 - 1;
            Fill(dc, RECT{r.left + 1, y, r.right - 1, y + 1}, COLOR_BTNSHADOW);
            Fill(dc, RECT{r.left + 1, y + 1, r.right - 1, y + 2}, COLOR_BTNHIGHLIGHT);
            continue;
        }
        // A selected of -1 matches no position.
        bool hot = static_cast<int>(k) == selected || i.hilite;
        if (hot) Fill(dc, r, COLOR_HIGHLIGHT);
        // Disabled wins over hot: such a row still gets the highlight bar, but its text stays
        // grey.
        int textColor = IsDisabled(i) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
        SetTextColor(dc, GetSysColor(textColor));
        if (i.flags & MF_CHECKED) DrawCheck(dc, r, GetSysColor(textColor));
        if (i.flags & MF_BITMAP) {
            DrawBitmapItem(dc, i.bitmap, RECT{layout.textLeft, r.top, layout.shortcutRight, r.bottom}, false);
        } else {
            std::string label, shortcut;
            Split(i.text, &label, &shortcut);
            // Label and shortcut share this rectangle, one aligned left and one right; the widths
            // from LayoutPopup keep them apart.
            RECT t{layout.textLeft, r.top, layout.shortcutRight, r.bottom};
            // The label goes in with its '&' marks, which DrawTextA turns into underlines.
            DrawTextA(dc, label.c_str(), static_cast<int>(label.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            if (!shortcut.empty())
                DrawTextA(dc, shortcut.c_str(), static_cast<int>(shortcut.size()), &t,
                          DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        }
        if (i.sub) {
            RECT a{r.right - kArrowGutter, r.top, r.right - 2, r.bottom};
            platform::ctl::DrawArrow(dc, a, platform::ctl::Direction::Right, !IsDisabled(i) || hot);
        }
    }
    SetBkMode(dc, oldMode);
}

void PaintBar(HWND hwnd, HDC dc, const Menu& menu, int selected) {
    RECT bar = BarRect(hwnd);
    if (bar.right <= bar.left || bar.bottom <= bar.top) return;
    Fill(dc, bar, COLOR_MENU);
    std::vector<RECT> rects = LayoutBar(menu, bar);
    Selected font(dc, MenuFont());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    for (size_t k = 0; k < menu.items.size(); ++k) {
        const Item& i = menu.items[k];
        RECT r = rects[k];
        if (r.right <= r.left) continue;
        bool hot = static_cast<int>(k) == selected || i.hilite;
        if (i.flags & MF_BITMAP) {
            // Bitmap items get no highlight fill; being hot is passed on as pushed, which shows in
            // the HBMMENU_ pictures.
            DrawBitmapItem(dc, i.bitmap, r, hot);
            continue;
        }
        if (hot) Fill(dc, r, COLOR_HIGHLIGHT);
        SetTextColor(dc, GetSysColor(IsDisabled(i) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        // The whole text is drawn, with no split at a tab, just as LayoutBar measured it.
        DrawTextA(dc, i.text.c_str(), static_cast<int>(i.text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SetBkMode(dc, oldMode);
}

}  // namespace platform::menu
