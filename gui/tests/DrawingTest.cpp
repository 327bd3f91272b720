// Drawing wrappers on the headless backend, checked pixel by pixel.
#include <cstring>

#include "GuiFixture.h"
#include "core/Resources.h"
#include "gui/Bitmap.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MenuCfg.h"
#include "gui/Palette.h"
#include "platform/bitmaps.h"
#include "platform/menus.h"
#include "platform/moduleformat.h"
#include "platform/modules.h"
#include "platform/paint.h"
#include "platform/resources.h"
#include "testsupport/RaisedBy.h"

namespace gui_test {
namespace {

// Draws with the helpers into a small memory bitmap or a headless window and compares single
// pixels with the expected colours, then builds menus from item templates and reads them back
// through the Win32 menu calls. Canvas starts from this unusual colour, so a pixel that still has
// it was left unpainted. The menu tests share a fixture that supplies the item texts and the
// shortcut. System colours, the palette display and the program resources are shared by the whole
// process, so the tests that change them also set them back.
constexpr COLORREF kBack = RGB(1, 2, 3);

// A 32-bit bitmap selected into a memory context, filled with kBack.
struct Canvas {
    Canvas(int w, int h) : bitmap(CreateBitmap(w, h, 1, 32, nullptr)) {
        dc.SelectSaved(bitmap);
        // A bitmap created without initial bits has undefined contents, so the fill is what makes
        // the later kBack checks meaningful.
        HBRUSH b = CreateSolidBrush(kBack);
        RECT r{0, 0, w, h};
        FillRect(dc.dc, &r, b);
        DeleteObject(b);
    }
    ~Canvas() {
        // The bitmap must leave the context first, as GDI does not delete a bitmap that is still
        // selected into one.
        dc.Restore();
        DeleteObject(bitmap);
    }
    // Gives a COLORREF, which compares directly with RGB and GetSysColor values. headless::PixelAt
    // uses another byte order.
    COLORREF At(int x, int y) { return GetPixel(dc.dc, x, y); }
    HBITMAP bitmap;
    MemoryDC dc;
};

class DrawingTest : public GuiTest {};

TEST_F(DrawingTest, Frame3DOutsideGrowsAndColoursRings) {
    Canvas c(30, 30);
    RECT r{10, 10, 20, 20};
    // A negative width grows the rectangle outwards, here by two one-pixel rings: 10..20 becomes
    // 8..22. Right and bottom are exclusive, so the lit rings on the right lie at x 21 and x 20.
    DrawFrame3D(c.dc.dc, &r, -2, Sunken::Yes, Fill::No);
    EXPECT_EQ(r.left, 8);
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.right, 22);
    EXPECT_EQ(r.bottom, 22);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Both rings are sampled on the dark and the light sides. The last three points must stay
    // kBack: the unfilled middle and the pixels just beyond two corners.
    struct {
        int x, y;
        COLORREF want;
    } cases[] = {{8, 8, shadow},   {9, 15, shadow},  {15, 8, shadow}, {21, 15, light}, {15, 21, light},
                 {20, 12, light},  {12, 20, light},  {15, 15, kBack}, {7, 7, kBack},   {22, 22, kBack}};
    for (auto& k : cases) EXPECT_EQ(c.At(k.x, k.y), k.want) << k.x << "," << k.y;
}

TEST_F(DrawingTest, ChildBorderHasTwoRings) {
    Probe parent(log, "p");
    parent.Make({0, 0, 100, 100});
    // The child covers 20..49 in both directions, so its inner ring lies at x 19 and 50 and its
    // outer ring at x 18 and 51.
    HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 20, 20, 30, 30, parent.handle, nullptr,
                                 nullptr, nullptr);
    HDC dc = GetDC(parent.handle);
    DrawChildBorder(dc, child, nullptr);
    ReleaseDC(parent.handle, dc);
    // Turns a COLORREF, which keeps red in the low byte, into the 0xFFRRGGBB form that PixelAt
    // returns. RGB(1, 2, 3) is 0x030201 and becomes 0xFF010203.
    auto rgb = [](COLORREF c) { return 0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); };
    EXPECT_EQ(headless::PixelAt(parent.handle, 19, 30), rgb(GetSysColor(COLOR_WINDOWFRAME)));
    EXPECT_EQ(headless::PixelAt(parent.handle, 18, 30), rgb(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(headless::PixelAt(parent.handle, 50, 30), rgb(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(headless::PixelAt(parent.handle, 51, 30), rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));
    parent.DestroyWindow();
}

TEST_F(DrawingTest, NestedRedrawLocksRepaintOnceAtTheOuterEnd) {
    Probe w(log, "w");
    std::vector<WPARAM> redraw;
    w.onMessage = [&](UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
        if (msg == WM_SETREDRAW) redraw.push_back(wParam);
        return false;
    };
    w.Make({0, 0, 50, 50});
    Pump();
    // Empties the update region, so that whatever is found in it later was put there by the end of
    // the outer lock.
    ValidateRect(w.handle, nullptr);
    {
        RedrawLock outer(&w);
        {
            RedrawLock inner(&w);
        }
        // Both locks switched redrawing off, but the end of the inner one sent nothing. If it sent
        // TRUE, the window would start drawing while the outer lock still holds.
        EXPECT_EQ(redraw, (std::vector<WPARAM>{FALSE, FALSE}));
        EXPECT_TRUE(headless::UpdateRects(w.handle).empty());
    }
    // The single TRUE comes from the outer lock, and the window then has something to repaint.
    EXPECT_EQ(redraw, (std::vector<WPARAM>{FALSE, FALSE, TRUE}));
    EXPECT_FALSE(headless::UpdateRects(w.handle).empty());
    w.DestroyWindow();
}

class ErrorShell : public ShellServices {
public:
    void ShowError(const Error& e) override { codes.push_back(e.code); }
    std::vector<int32_t> codes;
};

TEST_F(DrawingTest, FailedDeletionsAreShownNotThrown) {
    ErrorShell shell;
    SetShellServices(&shell);
    // A value that GDI never handed out, so both deletions fail. The object reports 760 and the
    // context 761, in call order, and the null object adds no third code.
    auto bogus = reinterpret_cast<HGDIOBJ>(uintptr_t(0x5A5A50));
    EXPECT_NO_THROW(DeleteGdiObject(bogus));
    EXPECT_NO_THROW(DeleteGdiDC(reinterpret_cast<HDC>(bogus)));
    DeleteGdiObject(nullptr);
    EXPECT_EQ(shell.codes, (std::vector<int32_t>{760, 761}));
}

// A strip of ten 4 x 4 frames: frame i is grey level 20 * (i + 1) with a
// magenta cross-shaped hole at (0..1, 0) and (0, 1).
HBITMAP MakeStrip() {
    std::vector<uint32_t> px(40 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 40; ++x) {
            int f = x / 4, fx = x % 4;
            // Besides the three pixels at the top left, (3, 3) is a hole too. It lies right-down
            // of the opaque (2, 2), which the embossing check relies on.
            bool hole = (y == 0 && fx < 2) || (y == 1 && fx == 0) || (y == 3 && fx == 3);
            uint32_t g = static_cast<uint32_t>(20 * (f + 1));
            px[y * 40 + x] = hole ? 0xFF00FFu : (g << 16 | g << 8 | g);
        }
    return CreateBitmap(40, 4, 1, 32, px.data());
}

TEST_F(DrawingTest, ProgramPicturesAndCursorsComeFromTheMainLibrary) {
    LoadMainResourceLibrary();
    ASSERT_NE(MainResourceLibrary(), nullptr);
    // Frame 3, the drop-down arrow head: magenta transparent, the head black.
    Canvas c(16, 16);
    // The picture is drawn on kBack, so the magenta parts show up as untouched background at the
    // corner and below the arrow head.
    SmallPictures().Draw(c.dc.dc, RECT{0, 0, 16, 16}, 3, kAlignLeft | kAlignTop);
    EXPECT_EQ(c.At(0, 0), kBack);
    EXPECT_EQ(c.At(7, 7), RGB(0, 0, 0));
    EXPECT_EQ(c.At(7, 12), kBack);
    BITMAP bm{};
    // 160 x 16 pixels make ten square frames of 16.
    GetObjectA(SmallPictures().handle, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 160);
    EXPECT_EQ(bm.bmHeight, 16);
    for (int id : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14}) EXPECT_NE(ProgramCursor(id), nullptr) << id;
    for (int id : {15, 16})
        EXPECT_NE(LoadCursorA(reinterpret_cast<HINSTANCE>(MainResourceLibrary()), MAKEINTRESOURCEA(id)), nullptr);
}

TEST_F(DrawingTest, PicturesAndSystemColours) {
    // Ten frames in 40 pixels are 4 wide each, so frame 3 starts at x 12 of the strip and has the
    // grey level 20 * 4 = 80.
    DisPicture pic(MakeStrip(), 10, Owned::Yes);
    {  // frame 3 only, transparent where magenta
        Canvas c(8, 8);
        pic.Draw(c.dc.dc, RECT{0, 0, 8, 8}, 3, kAlignLeft | kAlignTop);
        EXPECT_EQ(c.At(0, 0), kBack);
        EXPECT_EQ(c.At(1, 0), kBack);
        EXPECT_EQ(c.At(0, 1), kBack);
        EXPECT_EQ(c.At(1, 1), RGB(80, 80, 80));
        EXPECT_EQ(c.At(2, 2), RGB(80, 80, 80));
        EXPECT_EQ(c.At(3, 3), kBack);
        EXPECT_EQ(c.At(4, 0), kBack);  // no part of frame 4
    }
    {  // embossed grey: shadow where opaque, highlight right-down of it
        Canvas c(8, 8);
        // Opaque pixels take the shadow colour whatever their grey. A hole takes the highlight
        // only if its left-up neighbour is opaque: (3, 3) has (2, 2), while (1, 0) has no row
        // above it.
        pic.Draw(c.dc.dc, RECT{0, 0, 8, 8}, 0, kDisabledLook);
        EXPECT_EQ(c.At(2, 0), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(c.At(1, 1), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(c.At(0, 0), kBack);
        EXPECT_EQ(c.At(3, 3), GetSysColor(COLOR_BTNHIGHLIGHT));  // the hole right-down of (2, 2)
        EXPECT_EQ(c.At(1, 0), kBack);                              // the top row never lights
    }
    // After a colour change every brush and pen takes the new colour.
    const int indices[] = {COLOR_BTNSHADOW, COLOR_WINDOW, COLOR_WINDOWTEXT};
    const DWORD fresh[] = {RGB(200, 10, 10), GetSysColor(COLOR_BTNFACE), RGB(10, 10, 200)};
    DWORD old[] = {GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)};
    // The references are taken before the colours change, so the test shows that objects already
    // in use follow the change. Their handles are read only after the notification, since it may
    // replace the GDI objects.
    SysColor& shadowBrush = SysColorBrush(COLOR_BTNSHADOW);
    SysPen& shadowPen = SysColorPen(COLOR_BTNSHADOW);
    DisColors& disabled = DisabledBrush();
    SysPen& dotted = DottedPen();
    SetSysColors(3, indices, fresh);
    // The notification has to follow SetSysColors, so that the objects find the new values when
    // they read the colours again.
    NotifySysObjects(kSysColorsChanged);
    Canvas c(10, 10);
    RECT r{0, 0, 2, 2};
    FillRect(c.dc.dc, &r, shadowBrush.handle);
    SelectObject(c.dc.dc, shadowPen.handle);
    MoveToEx(c.dc.dc, 0, 5, nullptr);
    LineTo(c.dc.dc, 9, 5);
    r = RECT{0, 8, 2, 10};
    FillRect(c.dc.dc, &r, disabled.handle);
    SelectObject(c.dc.dc, dotted.handle);
    MoveToEx(c.dc.dc, 0, 7, nullptr);
    // LineTo leaves out its end point, so ending at 10 covers x 0..9, exactly the ten pixels
    // counted below.
    LineTo(c.dc.dc, 10, 7);
    LOGPEN lp{};
    GetObjectA(dotted.handle, sizeof lp, &lp);
    // The colour and the pen data are copied out now, because the second notification turns the
    // shared objects back to the old colours. The canvas keeps the pixels already drawn, so those
    // can be checked afterwards.
    COLORREF changed = shadowBrush.colour;
    SetSysColors(3, indices, old);
    NotifySysObjects(kSysColorsChanged);
    EXPECT_EQ(changed, RGB(200, 10, 10));
    EXPECT_EQ(c.At(1, 1), RGB(200, 10, 10));
    EXPECT_EQ(c.At(4, 5), RGB(200, 10, 10));
    EXPECT_EQ(c.At(1, 9), RGB(200, 10, 10));  // window = face: the shadow colour
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DOT));
    // The dotted pen in the new text colour, with gaps.
    int dots = 0, gaps = 0;
    // A solid line would leave no gaps and a missing one no dots, so both counts must pass 2.
    for (int x = 0; x < 10; ++x) {
        dots += c.At(x, 7) == RGB(10, 10, 200);
        gaps += c.At(x, 7) != RGB(10, 10, 200);
    }
    EXPECT_GT(dots, 2);
    EXPECT_GT(gaps, 2);
    EXPECT_EQ(shadowBrush.colour, old[0]);
}

TEST_F(DrawingTest, XorBandShowsInTheWindowAndGoesAway) {
    Probe w(log, "w");
    w.Make({30, 40, 120, 80});
    Pump();
    HDC dc = GetDC(w.handle);
    // On white, a pixel that the XOR band changes differs from 0xFFFFFFFF, whatever the window had
    // painted before.
    PatBlt(dc, 0, 0, 120, 80, WHITENESS);
    ReleaseDC(w.handle, dc);
    std::vector<DWORD> before;
    // Takes one pixel from each of 60 rows, cycling through x 10, 11 and 12, so the samples cross
    // the band without staying in a single column of its pattern.
    for (int y = 0; y < 60; ++y) before.push_back(headless::PixelAt(w.handle, 10 + y % 3, y));
    XorHorzLine(w.handle, 30);
    int changed = 0;
    // Looks at 8 rows by 4 columns around y 30. More than 4 of the 32 pixels must change, not all
    // of them, so a patterned band passes.
    for (int y = 26; y < 34; ++y)
        for (int x = 0; x < 4; ++x) changed += headless::PixelAt(w.handle, x, y) != 0xFFFFFFFFu;
    EXPECT_GT(changed, 4);
    EXPECT_EQ(headless::PixelAt(w.handle, 5, 10), 0xFFFFFFFFu);
    // The same XOR applied twice cancels out, so every sampled pixel must be back to its first
    // value.
    XorHorzLine(w.handle, 30);
    for (int y = 0; y < 60; ++y) EXPECT_EQ(headless::PixelAt(w.handle, 10 + y % 3, y), before[y]) << y;
    w.DestroyWindow();
}

TEST_F(DrawingTest, PaletteMergeAnswersAndKeepsToTheDisplay) {
    platform::gdi::SetPaletteDisplay(true);
    // The capabilities are read again after each switch of the display type, here and at the end,
    // so that the palette code works with the current one.
    RereadScreenCapabilities();
    Palette mine(2), same(1), many(300);
    mine.entries[1] = PALETTEENTRY{255, 0, 0, 0};
    same.entries[0] = PALETTEENTRY{255, 0, 0, 0};
    HPALETTE h = mine.GetHandle();
    // The only colour of the other palette is already in entry 1, so the merge answers 0 and the
    // existing handle stays valid.
    EXPECT_EQ(mine.Merge(same), 0);
    EXPECT_EQ(mine.handle, h);
    // All 300 colours differ although BYTE(i) wraps at 256: i = 0 gives red 0 and green 0, while i
    // = 256 gives red 0 and green 128. No duplicates can therefore explain the cut to 256 entries.
    for (int i = 0; i < 300; ++i) many.entries[i] = PALETTEENTRY{BYTE(i), BYTE(i / 2), 7, 0};
    EXPECT_EQ(mine.Merge(many), 1);
    EXPECT_EQ(mine.entries.size(), 256u);
    platform::gdi::SetPaletteDisplay(false);
    RereadScreenCapabilities();
}

// ---- Menus ----

class KeyShell : public ShellServices {
public:
    // Only 2702 has a shortcut. Its text is a plain member, so a test can change it while a menu
    // is loaded.
    const char* GetHotKeyText(int id) override { return id == 2702 ? keys : nullptr; }
    const char* keys = "Ctrl+F5";
};

class MenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        SetShellServices(&shell);
        // A menu item's text is found under its id plus 1000, so popup 2700 takes its title from
        // string 3700.
        for (auto [id, text] : std::initializer_list<std::pair<int, const char*>>{
                 {1000 + 2700, "\xCF\xF0\xE0\xE2\xEA\xE0"},  // "Правка"
                 {1000 + 2702, "\xC2\xFB\xF0\xE5\xE7\xE0\xF2\xFC"},
                 {1000 + 2703, "\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xF2\xFC"},
                 {1000 + 2704, "\xC2\xF1\xF2\xE0\xE2\xE8\xF2\xFC"}})
            SetStringOverride(id, text);
    }
    void TearDown() override {
        // 3990 is 1000 + 2990, the command that some tests insert with a text of their own.
        for (int id : {3700, 3702, 3703, 3704, 3990}) RemoveStringOverride(id);
        GuiTest::TearDown();
    }
    // The buffer starts out zeroed, so a position without text gives an empty string. A shortcut
    // is part of the result, after a tab.
    static std::string Text(HMENU m, int pos) {
        char buf[300] = {};
        GetMenuStringA(m, pos, buf, sizeof buf, MF_BYPOSITION);
        return buf;
    }
    // Popup 2700: sep, 2702, sep, sep, [empty popup], 2703, [all-separator
    // popup], 2704; then an all-separator top popup.
    static std::vector<MenuItem> Template() {
        // The tree is stored flat: kItemPopup opens a level with the items that follow, and
        // kItemLast closes the current one. The last separator under 2801 closes that popup and,
        // since 2801 is itself last in 2800, closes 2800 as well. 2703 is therefore back in popup
        // 2700. In the same way the final separator closes 2950 and the bar.
        return {{2700, kItemPopup},  {0, kItemSeparator}, {2702, 0},
                {0, kItemSeparator}, {0, kItemSeparator}, {2800, kItemPopup},
                {2801, kItemPopup | kItemLast}, {0, kItemSeparator | kItemLast},
                {2703, 0},           {2900, kItemPopup},  {0, kItemSeparator},
                {0, kItemSeparator | kItemLast},          {2704, kItemLast},
                {2950, kItemPopup | kItemLast},           {0, kItemSeparator | kItemLast}};
    }
    KeyShell shell;
};

TEST_F(MenuTest, BuildDropsEmptyPopupsAndStraySeparators) {
    MenuCfg menu(0);
    menu.items = Template();
    HMENU bar = menu.Load();
    // 2950 holds nothing but a separator, so it is dropped and only 2700 remains on the bar.
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(Text(bar, 0), "\xCF\xF0\xE0\xE2\xEA\xE0");
    HMENU edit = GetSubMenu(bar, 0);
    // Left are 2702, one separator, 2703 and 2704. The leading separator goes, the pair before the
    // empty popup becomes one, and 2800 and 2900 vanish with their contents.
    ASSERT_EQ(GetMenuItemCount(edit), 4);
    EXPECT_EQ(GetMenuItemID(edit, 0), 2702u);
    EXPECT_TRUE(GetMenuState(edit, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(edit, 2), 2703u);
    EXPECT_EQ(GetMenuItemID(edit, 3), 2704u);
    EXPECT_EQ(Text(edit, 0), "\xC2\xFB\xF0\xE5\xE7\xE0\xF2\xFC\tCtrl+F5");
    shell.keys = "Alt+X";
    // The text is read again through the same popup handle, so the update has to change the built
    // menu in place and not replace it.
    UpdateMenuShortcuts(0);
    EXPECT_EQ(Text(edit, 0), "\xC2\xFB\xF0\xE5\xE7\xE0\xF2\xFC\tAlt+X");
}

// The template as a type-26 resource of the program, followed by bytes that
// are no longer part of it: reading stops at the item that closes level 1.
TEST_F(MenuTest, TemplateIsReadFromTheResourcesUpToItsEnd) {
    std::vector<unsigned char> bytes;
    // Each item takes four bytes, the id and then the flags, low byte first. 2702 is 0x0A8E and is
    // stored as 8E 0A.
    for (const MenuItem& i : Template())
        for (uint16_t v : {i.id, i.flags}) bytes.push_back(v & 0xFF), bytes.push_back(v >> 8);
    for (unsigned char junk : {0xB6, 0x0A, 0x00, 0x00}) bytes.push_back(junk);  // command 2742
    // The size given includes the four extra bytes, so only the last-item flags can end the
    // reading. The entry points into bytes, which must stay unchanged while the resources are set.
    const TavrixResourceEntry entries[] = {{26, 310, nullptr, static_cast<uint32_t>(bytes.size()), bytes.data()}};
    const TavrixResourceDirectory directory{kTavrixResourceMagic, 1, entries};
    platform::SetProgramResources(&directory);
    MenuCfg menu(310);
    HMENU bar = menu.Load();
    // The template has 15 items; a 16th would be the command made from the extra bytes.
    EXPECT_EQ(menu.items.size(), Template().size());
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 4);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 3), 2704u);
    MenuCfg missing(311);
    EXPECT_EQ(RaisedBy([&] { missing.Load(); }).argument, 311);
    // The second Load raises the error again, so the first failure did not leave the menu looking
    // loaded.
    EXPECT_EQ(CodeOf([&] { missing.Load(); }), 682);
    // The directory and its entries are locals, so they are unhooked before they go out of scope.
    platform::SetProgramResources(nullptr);
}

TEST_F(MenuTest, InsertTwiceRenamesAndDeleteRemoves) {
    MenuCfg menu(0);
    menu.items = Template();
    HMENU edit = GetSubMenu(menu.Load(), 0);
    // The menu is already loaded, so the insertion has to reach the live popup too. It lands at
    // position 1, at the end of the first group.
    menu.InsertItem(0, 2990, "one", 0);
    // The same id again replaces the text and adds no item: the count is 5, not 6.
    menu.InsertItem(0, 2990, "two", 0);
    ASSERT_EQ(GetMenuItemCount(edit), 5);
    EXPECT_EQ(GetMenuItemID(edit, 1), 2990u);  // before the separator
    EXPECT_EQ(Text(edit, 1), "two");
    menu.DeleteItem(0, 2990);
    EXPECT_EQ(GetMenuItemCount(edit), 4);
    // The deletion must also reach the item list, or the command would come back when the menu is
    // built again.
    EXPECT_EQ(menu.items.size(), Template().size());
}

// A handle destroyed behind the menu's back, by hand or with the window
// that held it as its bar, is built anew, with its added command.
TEST_F(MenuTest, ADestroyedHandleIsBuiltAnew) {
    for (bool withWindow : {false, true}) {
        MenuCfg menu(0);
        menu.items = Template();
        // Inserted before the first Load here, so the added command has to be kept with the menu's
        // own data and not just in a handle.
        menu.InsertItem(0, 2990, "one", 0);
        HMENU first = menu.Load();
        const int items = GetMenuItemCount(GetSubMenu(first, 0));
        if (withWindow) {
            Probe w(log, "w", WS_OVERLAPPEDWINDOW);
            w.Make({0, 0, 200, 100});
            ASSERT_TRUE(SetMenu(w.handle, first));
            // Windows destroys the menu attached to a window along with it, so the handle dies
            // without the menu object being told.
            w.DestroyWindow();
        } else {
            DestroyMenu(first);
        }
        ASSERT_FALSE(IsMenu(first)) << withWindow;
        HMENU again = menu.Load();
        ASSERT_TRUE(IsMenu(again)) << withWindow;
        EXPECT_NE(again, first);
        EXPECT_EQ(GetMenuItemCount(GetSubMenu(again, 0)), items) << withWindow;
        char text[64] = {};
        GetMenuStringA(again, 2990, text, sizeof text, MF_BYCOMMAND);
        EXPECT_STREQ(text, "one");
        // After the rebuild GetHandle must answer with the new handle, not the dead one.
        EXPECT_EQ(menu.GetHandle(), again);
    }
}

TEST_F(MenuTest, InitMenuAsksTheFocusChainOnly) {
    Probe w(log, "w");
    w.Make({0, 0, 50, 50});
    struct Answering : Probe {
        using Probe::Probe;
        // State 1 means enabled and 3 means enabled and checked. Returning false for 2704 leaves
        // it unanswered, which greys the item.
        int CommandState(int id, int* state) override {
            Note("asked " + std::to_string(id));
            if (id == 2702) *state = 1;
            if (id == 2703) *state = 3;
            return id != 2704;
        }
    };
    Answering a(log, "a");
    a.Make({0, 0, 50, 50});
    a.SetFocus();
    MenuCfg menu(0);
    menu.items = Template();
    HMENU edit = GetSubMenu(menu.Load(), 0);
    // The positions checked below follow the built popup: 0 is 2702, 1 the separator, 2 is 2703
    // and 3 is 2704. The lParam of 0 says that this is not the window menu.
    menu.OnInitMenu(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 0);
    EXPECT_FALSE(GetMenuState(edit, 0, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED));
    EXPECT_EQ(GetMenuState(edit, 2, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED), static_cast<UINT>(MF_CHECKED));
    EXPECT_TRUE(GetMenuState(edit, 3, MF_BYPOSITION) & MF_GRAYED);
    // A system menu is left alone; behind a modal dialog nobody is asked.
    log.clear();
    // The high word of lParam is 1, which is how WM_INITMENUPOPUP marks the window menu.
    menu.OnInitMenu(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), MAKELPARAM(0, 1));
    SetModalDialog(&w);
    // The focus is still in a, outside the modal w, so a is not asked. 2702 was enabled by the
    // first pass and must now turn grey.
    menu.OnInitMenu(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(GetMenuState(edit, 0, MF_BYPOSITION) & MF_GRAYED);
    SetModalDialog(nullptr);
    a.DestroyWindow();
    w.DestroyWindow();
}

// A highlighted item's hint shows while the menu is open and goes when it
// closes (the close's WM_MENUSELECT: flags 0xFFFF, no menu).
TEST_F(MenuTest, TheHintGoesWhenTheMenuCloses) {
    struct HintShell : ShellServices {
        std::vector<int> hints;
        void ShowMenuHint(int id) override { hints.push_back(id); }
        // The topic is the command id itself, so the recorded hints can be compared with menu ids.
        int HelpTopicOfCommand(WPARAM id) override { return int(id); }
    } shell;
    SetShellServices(&shell);
    MenuCfg menu(0);
    menu.items = Template();
    HMENU bar = menu.Load();
    // The low word of wParam names the item and the high word holds its flags.
    menu.OnInitMenu(WM_MENUSELECT, MAKEWPARAM(2702, MF_HILITE), reinterpret_cast<LPARAM>(GetSubMenu(bar, 0)));
    menu.OnInitMenu(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    // The shell is a local, so it is unhooked before it goes out of scope.
    SetShellServices(nullptr);
    // The closing message must produce a hint of 0, which takes the shown one away.
    EXPECT_EQ(shell.hints, (std::vector<int>{2702, 0}));
}

}  // namespace
}  // namespace gui_test
