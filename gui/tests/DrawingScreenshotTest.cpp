// The drawing helpers on a real X server (Xvfb): 3-D frames and a child's
// border, the small-picture strip plain and disabled, a document picture
// played from a metafile, the window's context menu tracked over it (Cyrillic
// texts with shortcuts, a greyed and a checked command), and XOR bands drawn
// on the screen context. The X side runs in a child process under xvfb-run
// (the backend is chosen once per process); the parent renders the same
// windows headless, compares the two pixel by pixel and keeps the capture
// with the menu open as screenshots/gui-drawing-x11.png in the build folder
// for a person to look at.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GuiFixture.h"
#include "core/PictureData.h"
#include "gui/Bitmap.h"
#include "gui/Draw.h"
#include "gui/Gdi.h"
#include "gui/MenuCfg.h"
#include "platform/bitmaps.h"
#include "platform/metafiles.h"
#include "platform/moduleformat.h"
#include "platform/modules.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace gui_test {
namespace {

// Where the showcase sits on the screen and what it holds (client
// coordinates; the popup has no frame).
constexpr RECT kPlace{40, 40, 400, 300};  // x, y, width, height
constexpr RECT kRaised{16, 16, 96, 56}, kSunken{112, 16, 192, 56}, kOutside{26, 82, 46, 102};
constexpr RECT kWell{112, 76, 80, 32};  // x, y, width, height of the bordered child
constexpr int kStripX = 16, kStripY = 132, kDisabledY = 160, kCell = 20;
constexpr int kPictureX = 256, kPictureY = 16, kPictureSize = 120;
// Where the context menu opens: on the empty lower left, away from the
// pointer, which the X server starts at the middle of its screen.
constexpr POINT kMenuAt{60, 196};
constexpr int kBandY = 240, kLineY = 270;  // the XOR band and the screen line

// The context menu: template 300 of the program's resources, one popup
// (cut, copy, a separator, paste), with Cyrillic texts; cut answers
// enabled, copy enabled and checked, nobody answers paste.
constexpr uint16_t kMenuId = 300;
const unsigned char kMenuTemplate[] = {
    0x8C, 0x0A, 0x90, 0x00,  // 2700 popup, last of the bar
    0x8E, 0x0A, 0x00, 0x00,  // 2702
    0x8F, 0x0A, 0x00, 0x00,  // 2703
    0x00, 0x00, 0x00, 0x08,  // separator
    0x90, 0x0A, 0x80, 0x00,  // 2704, last of the popup
};
const TavrixResourceEntry kEntries[] = {{26, kMenuId, nullptr, sizeof kMenuTemplate, kMenuTemplate}};
const TavrixResourceDirectory kResources{kTavrixResourceMagic, 1, kEntries};
const std::pair<int, const char*> kTexts[] = {
    {3700, "\xCF\xF0\xE0\xE2\xEA\xE0"},                  // Pravka
    {3702, "\xC2\xFB\xF0\xE5\xE7\xE0\xF2\xFC"},          // Vyrezat'
    {3703, "\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xF2\xFC"},  // Kopirovat'
    {3704, "\xC2\xF1\xF2\xE0\xE2\xE8\xF2\xFC"},          // Vstavit'
};

class Keys : public ShellServices {
public:
    const char* GetHotKeyText(int id) override {
        return id == 2702 ? "Ctrl+X" : id == 2703 ? "Ctrl+C" : id == 2704 ? "Ctrl+V" : nullptr;
    }
};

// A document picture: an arc, a pie, a chord and a rounded rectangle in a
// 24 x 24 window.
PictureData* MakePicture() {
    HDC rec = CreateMetaFileA(nullptr);
    SetWindowExtEx(rec, 24, 24, nullptr);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH fill = CreateSolidBrush(RGB(0, 128, 192));
    HGDIOBJ keptPen = SelectObject(rec, red), keptBrush = SelectObject(rec, fill);
    Arc(rec, 1, 1, 11, 9, 12, 2, 1, 8);
    Pie(rec, 12, 1, 23, 11, 23, 6, 17, 11);
    Chord(rec, 1, 12, 11, 23, 11, 13, 1, 17);
    RoundRect(rec, 12, 12, 23, 22, 5, 4);
    SelectObject(rec, keptPen);
    SelectObject(rec, keptBrush);
    DeleteObject(red);
    DeleteObject(fill);
    HMETAFILE mf = CloseMetaFile(rec);
    auto* picture = new PictureData();
    picture->SetMetafile(mf);
    DeleteMetaFile(mf);
    return picture;
}

class Well : public Window {
public:
    Well() : Window(nullptr, nullptr, WS_CHILD | WS_VISIBLE) {}
    void Paint(HDC dc, const RECT&) override {
        RECT r;
        GetClientRect(handle, &r);
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
};

class Showcase : public Window {
public:
    Showcase() : Window(nullptr, nullptr, WS_POPUP | WS_VISIBLE), picture(MakePicture()), menu(kMenuId) {}
    ~Showcase() override { picture->Release(); }
    MenuCfg* GetContextMenu(int, int) override { return &menu; }
    int CommandState(int id, int* state) override {
        if (id == 2702) *state = 1;
        if (id == 2703) *state = 3;
        return id == 2702 || id == 2703;
    }
    // Opens the context menu; once it is on the screen, shown is called
    // with its window and the menu is closed.
    void TrackMenu(std::function<void(HWND)> shown) {
        onShown = std::move(shown);
        SetTimer(handle, kShownTimer, 300, nullptr);
        ShowContextMenu(kMenuAt.x, kMenuAt.y);
        KillTimer(handle, kShownTimer);
    }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != WM_TIMER || wParam != kShownTimer) return Window::HandleMessage(msg, wParam, lParam);
        KillTimer(handle, kShownTimer);
        // The menu loop holds the capture in its popup.
        if (onShown) onShown(GetCapture());
        EndMenu();
        return 0;
    }
    void Build() {
        Create(kPlace, nullptr);
        well.Create(kWell, handle);
    }
    void Paint(HDC dc, const RECT& update) override {
        RECT all;
        GetClientRect(handle, &all);
        FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
        RECT r = kRaised;
        DrawFrame3D(dc, &r, 2, Sunken::No, Fill::Yes);
        r = kSunken;
        DrawFrame3D(dc, &r, 2, Sunken::Yes, Fill::No);
        r = kOutside;
        DrawFrame3D(dc, &r, -2, Sunken::Yes, Fill::No);
        DrawChildBorder(dc, well.handle, &update);
        for (int frame = 0; frame < 10; ++frame) {
            const int x = kStripX + frame * kCell;
            SmallPictures().Draw(dc, RECT{x, kStripY, x + 16, kStripY + 16}, frame, kAlignLeft | kAlignTop);
            SmallPictures().Draw(dc, RECT{x, kDisabledY, x + 16, kDisabledY + 16}, frame,
                                 kAlignLeft | kAlignTop | kDisabledLook);
        }
        POINT kept;
        SetViewportOrgEx(dc, kPictureX, kPictureY, &kept);
        picture->Play(dc, kPictureSize, kPictureSize);
        SetViewportOrgEx(dc, kept.x, kept.y, nullptr);
    }
    static constexpr UINT_PTR kShownTimer = 7;
    Well well;
    PictureData* picture;
    MenuCfg menu;
    std::function<void(HWND)> onShown;
};

// The menu's texts and template, and the shortcuts; undone at the end.
class MenuSetup {
public:
    MenuSetup() {
        platform::SetProgramResources(&kResources);
        for (auto [id, text] : kTexts) SetStringOverride(id, text);
        SetShellServices(&keys);
    }
    ~MenuSetup() {
        SetShellServices(nullptr);
        for (auto [id, text] : kTexts) RemoveStringOverride(id);
        platform::SetProgramResources(nullptr);
    }
    MenuSetup(const MenuSetup&) = delete;
    MenuSetup& operator=(const MenuSetup&) = delete;

private:
    Keys keys;
};

// XOR feedback on the screen context over the showcase: a splitter band
// across it, and a line drawn with R2_NOT.
void DrawOnScreen(HWND showcase) {
    XorHorzLine(showcase, kBandY);
    DisplayDC screen;
    POINT p{0, kLineY};
    ClientToScreen(showcase, &p);
    SetROP2(screen.dc, R2_NOT);
    MoveToEx(screen.dc, p.x + 16, p.y, nullptr);
    LineTo(screen.dc, p.x + 216, p.y);
    SetROP2(screen.dc, R2_COPYPEN);
}


// The strip comes from the main resource library.
void LoadPictures() {
    LoadMainResourceLibrary();
    ASSERT_NE(MainResourceLibrary(), nullptr);
}

// The X side: shows the showcase, lets the backend put it on the screen and
// dumps the screen.
TEST(GuiDrawingX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by GuiDrawingScreenshotTest";
    ASSERT_NO_FATAL_FAILURE(StartX11Child());
    LoadPictures();
    MenuSetup setup;
    Showcase showcase;
    showcase.Build();
    showcase.SetFocus();
    PumpFor(400);
    RECT r;
    GetWindowRect(showcase.handle, &r);
    std::ofstream(fs::path(out) / "rect.txt") << r.left << " " << r.top << " " << r.right << " " << r.bottom << "\n";
    ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
    showcase.TrackMenu([&](HWND popup) {
        RECT m{};
        GetWindowRect(popup, &m);
        std::ofstream(fs::path(out) / "menu.txt") << m.left << " " << m.top << " " << m.right << " " << m.bottom << "\n";
        ASSERT_TRUE(DumpScreen(fs::path(out) / "menu.xwd"));
    });
    PumpFor(200);
    DrawOnScreen(showcase.handle);
    PumpFor(200);
    ASSERT_TRUE(DumpScreen(fs::path(out) / "xor.xwd"));
    showcase.DestroyWindow();
}

class GuiDrawingScreenshotTest : public GuiTest {};

// An X screen dump: pixels 0xRRGGBB at screen coordinates.
struct Capture {
    bool Read(const fs::path& file) { return ReadXwd(file, &width, &height, &pixels); }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

RECT ReadRect(const fs::path& file) {
    RECT r{};
    ReadRects(file, &r, 1);
    return r;
}

uint32_t Rgb(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// Pixels of a window (client coordinates from the screen rectangle r) that
// differ between the headless render and the capture; the first few are
// reported.
int Differences(HWND hwnd, const RECT& r, const Capture& shot) {
    int differ = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if ((headless::PixelAt(hwnd, x - r.left, y - r.top) & 0xFFFFFF) != shot.At(x, y) && differ++ < 5)
                ADD_FAILURE() << "differs at " << x << "," << y;
    return differ;
}

TEST_F(GuiDrawingScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("gui_drawing_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "GuiDrawingX11Child.DISABLED_Run", &log), 0) << log;
    const RECT r = ReadRect(dir / "rect.txt"), m = ReadRect(dir / "menu.txt");
    ASSERT_EQ(r.left, kPlace.left) << log;
    ASSERT_EQ(r.right - r.left, kPlace.right) << log;
    Capture plain, menu, xored;
    ASSERT_TRUE(plain.Read(dir / "screen.xwd") && menu.Read(dir / "menu.xwd") && xored.Read(dir / "xor.xwd")) << log;
    const int w = r.right - r.left, h = r.bottom - r.top;
    ASSERT_TRUE(r.right <= plain.width && r.bottom <= plain.height);
    // The menu opened where asked, inside the showcase.
    ASSERT_EQ(m.left, r.left + kMenuAt.x) << log;
    ASSERT_EQ(m.top, r.top + kMenuAt.y) << log;
    ASSERT_TRUE(m.right <= r.right && m.bottom <= r.bottom && m.right - m.left > 60 && m.bottom - m.top > 40);
    // The showcase's pixels on the X screen, 0xRRGGBB, client coordinates.
    auto x11 = [&](int x, int y) { return plain.At(r.left + x, r.top + y); };

    // Kept beside the build for a person to look at: the showcase with its
    // menu open.
    std::vector<uint32_t> shown;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) shown.push_back(0xFF000000u | menu.At(r.left + x, r.top + y));
    HBITMAP keep = CreateBitmap(w, h, 1, 32, shown.data());
    const fs::path keepDir = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
    fs::create_directories(keepDir);
    EXPECT_TRUE(platform::gdi::SaveBitmapPng(keep, (keepDir / "gui-drawing-x11.png").string()));
    DeleteObject(keep);

    // The same windows here, on the headless backend.
    LoadPictures();
    MenuSetup setup;
    Showcase showcase;
    showcase.Build();
    showcase.SetFocus();
    Pump();
    UpdateWindow(showcase.handle);
    EXPECT_EQ(Differences(showcase.handle, r, plain), 0);

    // The menu, headless: the same place and pixels.
    RECT headlessMenu{};
    int menuDiffers = -1;
    showcase.TrackMenu([&](HWND popup) {
        GetWindowRect(popup, &headlessMenu);
        menuDiffers = Differences(popup, m, menu);
    });
    EXPECT_TRUE(EqualRect(&headlessMenu, &m));
    EXPECT_EQ(menuDiffers, 0);
    // In the capture: a separator line splits the popup; above it the two
    // answered commands in the text colour, their shortcuts at the right,
    // the check mark in the gutter of the second only; below it the
    // unanswered paste, greyed; text edges anti-aliased.
    const uint32_t text = Rgb(GetSysColor(COLOR_MENUTEXT)), grey = Rgb(GetSysColor(COLOR_GRAYTEXT)),
                   back = Rgb(GetSysColor(COLOR_MENU));
    const int mw = m.right - m.left, mh = m.bottom - m.top;
    auto at = [&](int x, int y) { return menu.At(m.left + x, m.top + y); };
    int separator = 0;
    for (int y = 4; y < mh - 4 && !separator; ++y)
        if (at(mw / 2, y) == Rgb(GetSysColor(COLOR_BTNSHADOW)) && at(mw / 2, y + 1) == Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)))
            separator = y;
    ASSERT_GT(separator, 30);
    // Full glyph coverage comes out a shade off the text colour.
    auto near = [](uint32_t p, uint32_t c) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((p >> shift) & 0xFF) - int((c >> shift) & 0xFF)) > 0x18) return false;
        return true;
    };
    const int gutterEnd = 20, middle = (3 + separator) / 2;
    int inkAbove = 0, shortcutInk = 0, greyBelow = 0, inkBelow = 0, blended = 0, ticksFirst = 0, ticksSecond = 0;
    for (int y = 3; y < mh - 3; ++y)
        for (int x = 3; x < mw - 3; ++x) {
            uint32_t p = at(x, y);
            if (x < gutterEnd) {
                if (near(p, text)) ++(y < middle ? ticksFirst : ticksSecond);
                continue;
            }
            if (y < separator) {
                inkAbove += near(p, text);
                shortcutInk += near(p, text) && x > mw / 2;
                blended += !near(p, text) && p != back;
            } else {
                greyBelow += near(p, grey);
                inkBelow += near(p, text);
            }
        }
    EXPECT_GT(inkAbove, 40);
    EXPECT_GT(shortcutInk, 10);
    EXPECT_GT(blended, 40);
    EXPECT_EQ(ticksFirst, 0);
    EXPECT_GT(ticksSecond, 10);
    EXPECT_GT(greyBelow, 10);
    EXPECT_EQ(inkBelow, 0);

    // XOR feedback on the screen context: the band and the line show in the
    // showcase's pixels on both backends, alike.
    Pump();
    UpdateWindow(showcase.handle);
    DrawOnScreen(showcase.handle);
    EXPECT_EQ(Differences(showcase.handle, r, xored), 0);
    int bandChanged = 0, elsewhereChanged = 0;
    const int band = GetSystemMetrics(SM_CYFRAME);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool changed = xored.At(r.left + x, r.top + y) != x11(x, y);
            bool inBand = y >= kBandY - band / 2 && y < kBandY - band / 2 + band;
            bool onLine = y == kLineY && x >= 16 && x < 216;
            (inBand ? bandChanged : elsewhereChanged) += changed && !onLine;
            if (onLine) {
                EXPECT_EQ(xored.At(r.left + x, r.top + y), x11(x, y) ^ 0xFFFFFFu) << x;
            }
        }
    EXPECT_GT(bandChanged, w);
    EXPECT_EQ(elsewhereChanged, 0);
    // Drawn again, everything is as it was.
    DrawOnScreen(showcase.handle);
    EXPECT_EQ(Differences(showcase.handle, r, plain), 0);

    // A few pixels of the capture that show each piece is there.
    const uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE)), shadow = Rgb(GetSysColor(COLOR_BTNSHADOW)),
                   light = Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)), frame = Rgb(GetSysColor(COLOR_WINDOWFRAME));
    // Raised: light top-left, dark bottom-right; sunken the other way.
    EXPECT_EQ(x11(kRaised.left, 30), light);
    EXPECT_NE(x11(kRaised.right - 1, 30), light);
    EXPECT_EQ(x11(kSunken.left, 30), shadow);
    EXPECT_EQ(x11(kSunken.right - 1, 30), light);
    // Two rings outside {26, 82, 46, 102}.
    EXPECT_EQ(x11(kOutside.left - 2, kOutside.top - 2), shadow);
    EXPECT_EQ(x11(kOutside.right + 1, 92), light);
    EXPECT_EQ(x11(kOutside.left - 3, 92), face);
    // The child's border: the frame ring, then the shadow.
    EXPECT_EQ(x11(kWell.left - 1, kWell.top + 10), frame);
    EXPECT_EQ(x11(kWell.left - 2, kWell.top + 10), shadow);
    EXPECT_EQ(x11(kWell.left + kWell.right, kWell.top + 10), face);
    EXPECT_EQ(x11(kWell.left + kWell.right + 1, kWell.top + 10), light);
    EXPECT_EQ(x11(kWell.left + 10, kWell.top + 10), 0xFFFFFFu);
    // Frame 3 of the strip, the drop-down arrow head: black on the face
    // where the strip is magenta; disabled, in the shadow colour.
    const int arrow = kStripX + 3 * kCell;
    EXPECT_EQ(x11(arrow, kStripY), face);
    EXPECT_EQ(x11(arrow + 7, kStripY + 7), 0u);
    EXPECT_EQ(x11(arrow + 7, kDisabledY + 7), shadow);
    // No magenta and no black left in the disabled row.
    int magenta = 0, black = 0;
    for (int y = kStripY; y < kDisabledY + 16; ++y)
        for (int x = kStripX; x < kStripX + 10 * kCell; ++x) {
            magenta += x11(x, y) == 0xFF00FFu;
            black += y >= kDisabledY && x11(x, y) == 0u;
        }
    EXPECT_EQ(magenta, 0);
    EXPECT_EQ(black, 0);
    // The picture: red outlines and the blue fill, scaled to 120 x 120.
    int red = 0, blue = 0;
    for (int y = kPictureY; y < kPictureY + kPictureSize; ++y)
        for (int x = kPictureX; x < kPictureX + kPictureSize; ++x) {
            red += x11(x, y) == 0xFF0000u;
            blue += x11(x, y) == 0x0080C0u;
        }
    EXPECT_GT(red, 400);
    EXPECT_GT(blue, 2000);
    EXPECT_EQ(x11(kPictureX + 5 * 5, kPictureY + 5 * 14), 0x0080C0u);  // inside the chord
    showcase.DestroyWindow();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace gui_test
