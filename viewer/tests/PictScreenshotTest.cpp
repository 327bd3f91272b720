// Paragraphs with pictures on a real X server (Xvfb): a Russian paragraph
// with an inline picture, a block picture scaled down to the width, a
// transparent picture on a coloured view background, a selected picture,
// and the grey caret. The X side runs in a child under xvfb-run; the parent
// renders the same window headless and compares the two pixel by pixel
// (the caret, drawn over the window by the backend, as every other pixel
// inverted) and keeps the capture as screenshots/viewer-pictures-x11.png.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ViewerFixture.h"
#include "core/PictureData.h"
#include "gui/Window.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScrObjText.h"

namespace fs = std::filesystem;

namespace viewer_test {
namespace {

constexpr RECT kPlace{40, 40, 520, 400};  // x, y, width, height
constexpr int kMargin = 10;
constexpr COLORREF kViewBack = RGB(255, 240, 200);
constexpr POINT kCaretAt{300, 20};

PictureData* Drawn(int w, int h, COLORREF back, COLORREF ink) {
    auto* data = new PictureData(w, h);
    const RECT all{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(back);
    FillRect(data->memoryDc, &all, b);
    DeleteObject(b);
    b = CreateSolidBrush(ink);
    for (int i = 0; i < 4; i++) {
        const RECT r{w * i / 4 + 2, h / 4 + i * 2, w * i / 4 + w / 8 + 2, h * 3 / 4};
        FillRect(data->memoryDc, &r, b);
    }
    DeleteObject(b);
    return data;
}

// Shows its objects one under the other on the view's background.
class PictOwnerWindow : public Window, public TestOwner {
public:
    PictOwnerWindow() : Window(nullptr, nullptr, WS_POPUP | WS_VISIBLE), TestOwner(&field) {
        back = CreateSolidBrush(kViewBack);
        TestOwner::width = kPlace.right - 2 * kMargin - 24;
        auto* text = new ScrObjText(&field, 0);
        field.InsertObject(static_cast<DocObjText*>(text), -1);
        text->SetStyle(kAlignLeftText);
        const std::string words = "\xD1\xF2\xE0\xF2\xFC\xFF 1. \xD1\xF5\xE5\xEC\xE0 ";
        StringsUser& c = text->Text();
        c.Write(words.data(), uint32_t(words.size()));
        text->SetOwner(this);
        auto* icon = new ScrObjPict(&field);
        PictureData* d = Drawn(40, 24, RGB(255, 255, 255), RGB(0, 120, 0));
        icon->SetPicture(d);
        d->Release();
        text->InsertInlineObject(icon, int(words.size()) + 1);
        const std::string more = " \xEF\xF0\xE8\xE2\xE5\xE4\xE5\xED\xE0 \xED\xE8\xE6\xE5.";
        c.Seek(c.Length());
        c.Write(more.data(), uint32_t(more.size()));
        text->IdleStep();  // the inline picture decodes

        Add(Drawn(900, 120, RGB(230, 230, 255), RGB(0, 0, 160)), 2, 0);        // scaled to the width
        Add(Drawn(120, 60, RGB(255, 0, 255), RGB(160, 0, 0)), 0, kPictTransparent);  // magenta lets the view through
        selectedPicture = Add(Drawn(100, 40, RGB(255, 255, 255), RGB(0, 0, 0)), 1, 0);
    }
    ~PictOwnerWindow() override {
        field.DeleteAll();
        DeleteObject(back);
    }
    ScrObjPict* Add(PictureData* data, int placement, uint16_t extra) {
        auto* p = new ScrObjPict(&field);
        p->SetPicture(data);
        data->Release();
        p->SetFlags(uint16_t(placement));
        p->flags |= extra;
        field.InsertObject(p, -1);
        p->SetOwner(this);
        p->IdleStep();
        return p;
    }
    // ---- the owner ----
    HBRUSH BackgroundBrush() override { return back; }
    HWND WindowHandle() override { return handle; }
    int SelectionBounds(int* from, int* to, int* mode, int index) override {
        *from = *to = kEndPosition;
        if (mode) *mode = 0;
        if (ObjectAt(index) == selectedPicture) *from = 1, *to = 2;
        return 0;
    }
    void Paint(HDC dc, const RECT& update) override {
        RECT all;
        GetClientRect(handle, &all);
        FillRect(dc, &all, back);
        int y = kMargin;
        for (uint32_t i = 0; i < field.Count(); i++) {
            ScreenObj* o = ScreenFace(field.ObjectAt(i));
            const int h = o->LinesHeight(0, -1, -1, nullptr, 1);
            const int saved = SaveDC(dc);
            SetViewportOrgEx(dc, kMargin, 0, nullptr);
            o->Paint(dc, 0, y, RECT{0, y, update.right - kMargin, y + h}, back);
            RestoreDC(dc, saved);
            y += h + 8;
        }
    }
    void Build() { Create(kPlace, nullptr); }
    void PlaceCaret() {
        // The grey caret of a reading view, held on while captured.
        SetCaretBlinkTime(600000);
        CreateCaret(handle, reinterpret_cast<HBITMAP>(1), GetSystemMetrics(SM_CXFRAME), kLine);
        SetCaretPos(kCaretAt.x, kCaretAt.y);
        ShowCaret(handle);
    }

    DocTextField field{5};
    HBRUSH back;
    ScrObjPict* selectedPicture = nullptr;
};

void SetLiberationStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) SetStyle(s, 12, 0, false, "Times New Roman");
    ViewerFontMetrics::Update();
}

TEST(ViewerPicturesX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by PictScreenshotTest";
    ASSERT_FALSE(headless::Active());
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    SetLiberationStyles();
    {
        PictOwnerWindow window;
        window.Build();
        window.PlaceCaret();
        PumpFor(500);
        RECT r;
        GetWindowRect(window.handle, &r);
        std::ofstream(fs::path(out) / "rect.txt") << r.left << " " << r.top << " " << r.right << " " << r.bottom
                                                  << "\n";
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
        window.DestroyWindow();
    }
}

class PictScreenshotTest : public ViewerTest {};

TEST_F(PictScreenshotTest, XCaptureEqualsTheHeadlessRenderWithTheGreyCaret) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("viewer_pict_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ViewerPicturesX11Child.DISABLED_Run", &log), 0) << log;
    RECT r{};
    ReadRects(dir / "rect.txt", &r, 1);
    ASSERT_EQ(r.left, kPlace.left) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    const int w = r.right - r.left, h = r.bottom - r.top;
    ASSERT_TRUE(r.right <= width && r.bottom <= height);
    auto x11 = [&](int x, int y) { return screen[size_t(r.top + y) * size_t(width) + size_t(r.left + x)]; };
    EXPECT_TRUE(KeepScreenshot(screen, width, r.left, r.top, w, h, "viewer-pictures-x11.png"));

    SetLiberationStyles();
    PictOwnerWindow window;
    window.Build();
    window.PlaceCaret();
    headless::Pump();
    UpdateWindow(window.handle);
    ASSERT_TRUE(headless::Caret().grey);
    int differ = 0, caretPixels = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t want = headless::PixelAt(window.handle, x, y) & 0xFFFFFF;
            if (headless::CaretInverts(x, y)) {
                want ^= 0xFFFFFF;
                caretPixels++;
            }
            if (want != x11(x, y) && differ++ < 5) ADD_FAILURE() << "differs at " << x << "," << y;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(caretPixels, GetSystemMetrics(SM_CXFRAME) * kLine / 2);
    // The view's colour shows through the transparent picture, the wide one
    // is scaled to the width, and the selection inverts the last one.
    int viewColour = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) viewColour += x11(x, y) == 0xFFF0C8u;
    EXPECT_GT(viewColour, 1000);
    window.DestroyWindow();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace viewer_test
