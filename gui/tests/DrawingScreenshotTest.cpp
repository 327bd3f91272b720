// The drawing helpers on a real X server (Xvfb): 3-D frames and a child's
// border, the small-picture strip plain and disabled, and a document picture
// played from a metafile. The X side runs in a child process under xvfb-run
// (the backend is chosen once per process); the parent renders the same
// window headless, compares the two pixel by pixel and keeps the capture as
// screenshots/gui-drawing-x11.png in the build folder for a person to look at.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "core/PictureData.h"
#include "gui/Bitmap.h"
#include "gui/Draw.h"
#include "platform/bitmaps.h"
#include "platform/metafiles.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace gui_test {
namespace {

// Where the showcase sits on the screen and what it holds (client
// coordinates; the popup has no frame).
constexpr RECT kPlace{40, 40, 400, 220};  // x, y, width, height
constexpr RECT kRaised{16, 16, 96, 56}, kSunken{112, 16, 192, 56}, kOutside{26, 82, 46, 102};
constexpr RECT kWell{112, 76, 80, 32};  // x, y, width, height of the bordered child
constexpr int kStripX = 16, kStripY = 132, kDisabledY = 160, kCell = 20;
constexpr int kPictureX = 256, kPictureY = 16, kPictureSize = 120;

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
    Showcase() : Window(nullptr, nullptr, WS_POPUP | WS_VISIBLE), picture(MakePicture()) {}
    ~Showcase() override { picture->Release(); }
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
    Well well;
    PictureData* picture;
};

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
    ASSERT_FALSE(headless::Active());
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    LoadPictures();
    Showcase showcase;
    showcase.Build();
    for (DWORD start = GetTickCount(); GetTickCount() - start < 400; Sleep(10)) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    RECT r;
    GetWindowRect(showcase.handle, &r);
    std::ofstream(fs::path(out) / "rect.txt") << r.left << " " << r.top << " " << r.right << " " << r.bottom << "\n";
    std::string shot = "xwd -silent -root -out '" + (fs::path(out) / "screen.xwd").string() + "'";
    ASSERT_EQ(std::system(shot.c_str()), 0);
    showcase.DestroyWindow();
}

class GuiDrawingScreenshotTest : public GuiTest {};

TEST_F(GuiDrawingScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!InPath("xvfb-run") || !InPath("xwd")) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = fs::path(::testing::TempDir()) / ("gui_drawing_x11_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "GuiDrawingX11Child.DISABLED_Run", &log), 0) << log;
    RECT r{};
    std::ifstream(dir / "rect.txt") >> r.left >> r.top >> r.right >> r.bottom;
    ASSERT_EQ(r.left, kPlace.left) << log;
    ASSERT_EQ(r.right - r.left, kPlace.right) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    const int w = r.right - r.left, h = r.bottom - r.top;
    ASSERT_TRUE(r.right <= width && r.bottom <= height);
    // The showcase's pixels on the X screen, 0xRRGGBB, client coordinates.
    auto x11 = [&](int x, int y) { return screen[static_cast<size_t>(r.top + y) * width + r.left + x]; };

    // Kept beside the build for a person to look at.
    std::vector<uint32_t> shown;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) shown.push_back(0xFF000000u | x11(x, y));
    HBITMAP keep = CreateBitmap(w, h, 1, 32, shown.data());
    const fs::path keepDir = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
    fs::create_directories(keepDir);
    EXPECT_TRUE(platform::gdi::SaveBitmapPng(keep, (keepDir / "gui-drawing-x11.png").string()));
    DeleteObject(keep);

    // The same window here, on the headless backend.
    LoadPictures();
    Showcase showcase;
    showcase.Build();
    Pump();
    UpdateWindow(showcase.handle);
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((headless::PixelAt(showcase.handle, x, y) & 0xFFFFFF) != x11(x, y) && differ++ < 5)
                ADD_FAILURE() << "differs at " << x << "," << y;
    EXPECT_EQ(differ, 0);

    // A few pixels of the capture that show each piece is there.
    auto rgb = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); };
    const uint32_t face = rgb(GetSysColor(COLOR_BTNFACE)), shadow = rgb(GetSysColor(COLOR_BTNSHADOW)),
                   light = rgb(GetSysColor(COLOR_BTNHIGHLIGHT)), frame = rgb(GetSysColor(COLOR_WINDOWFRAME));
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
