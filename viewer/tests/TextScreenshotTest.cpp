// Screen text on a real X server (Xvfb): a window that owns Russian
// paragraphs in the display styles set to Liberation faces: a centred title,
// a justified body with a first-line indent, a link and a visited link, a
// context hit, a note, an unformatted paragraph with a box-character table,
// and a selection. The X side runs in a child under xvfb-run; the parent
// renders the same window headless, compares the two pixel by pixel and
// keeps the capture as screenshots/viewer-screen-text-x11.png in the build
// folder for a person to look at.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "ViewerFixture.h"
#include "gui/Window.h"
#include "platform/system.h"
#include "testsupport/X11Scene.h"
#include "testsupport/XvfbChild.h"

namespace fs = std::filesystem;

namespace viewer_test {
namespace {

constexpr RECT kPlace{40, 40, 600, 420};  // x, y, width, height
constexpr int kMargin = 12;

void SetLiberationStyles() {
    platform::gdi::SetTestFont(false);
    for (int s = 1; s <= 16; s++) SetStyle(s, 12, 0, false, "Times New Roman");
    SetStyle(kStyleTitle, 14, 0, false, "Arial", true);
    SetStyle(kStyleLink, 12, kBlue, true, "Times New Roman");
    SetStyle(kStyleVisitedLink, 12, kMagenta, true, "Times New Roman");
    SetStyle(kStyleNote, 12, kDarkGreen, false, "Times New Roman");
    SetStyle(kStyleContextHit, 12, kRed, false, "Times New Roman", true);
    SetStyle(kStyleUnformatted, 10, 0, false, "Courier New");
    ViewerFontMetrics::Update();
}

bool VisitedOne(uint32_t document, uint16_t) { return document == 1; }

// A window that owns the paragraphs of one text field and paints them one
// under the other.
class TextWindow : public Window {
public:
    TextWindow() : Window(nullptr, nullptr, WS_POPUP | WS_VISIBLE) {
        Add(kTitleParagraph | kAlignCentreText).Text(Cp1251("О порядке рассмотрения обращений граждан"));
        Para& body = Add(kAlignJustified);
        body.Text(Cp1251("   Настоящий закон регулирует правоотношения, связанные с реализацией "
                         "гражданином права на обращение в государственные органы, как это "
                         "предусмотрено "))
            .Link(5, Cp1251("статьёй 33 Конституции"))
            .Text(Cp1251(", а также устанавливает порядок рассмотрения обращений; см. также "))
            .Link(1, Cp1251("закон № 59-ФЗ"))
            .Text(Cp1251(". Ответ направляется в письменной форме "))
            .Hit(Cp1251("в течение тридцати дней"))
            .Text(Cp1251(" со дня регистрации"))
            .Note(9, Cp1251(" [прим.]"))
            .Text(Cp1251(" обращения."));
        Para& selected = Add(kAlignLeftText);
        selected.Text(Cp1251("Выделенный фрагмент текста показан цветом выделения."));
        selected.owner->selection = {SelectionEl{0, 11, 0, 27}};
        Para& table = Add(kUnformattedParagraph);
        const std::string h12(12, '\x83'), h8(8, '\x83');
        table.Text("\x8A" + h12 + "\x8B" + h8 + "\x89\n" + "\x8C" + Cp1251(" Статья     ") + "\x8C" +
                   Cp1251(" Срок   ") + "\x8C\n" + "\x8E" + h12 + "\x8F" + h8 + "\x8D\n" + "\x8C" +
                   Cp1251(" 12         ") + "\x8C" + Cp1251(" 30 дн. ") + "\x8C\n" + "\x86" + h12 + "\x87" + h8 +
                   "\x85");
    }
    ~TextWindow() override {
        paras.clear();
        field.DeleteAll();
    }
    Para& Add(uint16_t style) {
        paras.push_back(std::make_unique<Para>(field, style));
        Para& p = *paras.back();
        p.owner->width = width;
        p.text->SetOwner(p.owner.get());
        return p;
    }
    void Paint(HDC dc, const RECT& update) override {
        RECT all;
        GetClientRect(handle, &all);
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        int y = kMargin;
        for (auto& p : paras) {
            const int h = p->text->LinesHeight(0, -1, -1, nullptr, 1);
            const int saved = SaveDC(dc);
            SetViewportOrgEx(dc, kMargin, 0, nullptr);
            RECT r{0, y, update.right - kMargin, y + h};
            p->text->Paint(dc, 0, y, r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            RestoreDC(dc, saved);
            y += h + 8;
        }
    }
    void Build() { Create(kPlace, nullptr); }

    int width = kPlace.right - 2 * kMargin;
    DocTextField field{5};
    std::vector<std::unique_ptr<Para>> paras;
};

TEST(ViewerScreenTextX11Child, DISABLED_Run) {
    const char* out = std::getenv("TAVRIX_X11_OUT");
    if (!out) GTEST_SKIP() << "run by TextScreenshotTest";
    ASSERT_FALSE(headless::Active());
    ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
    InitGui();
    SetLiberationStyles();
    SetVisitedDocHook(VisitedOne);
    {
        TextWindow window;
        window.Build();
        PumpFor(500);
        RECT r;
        GetWindowRect(window.handle, &r);
        std::ofstream(fs::path(out) / "rect.txt") << r.left << " " << r.top << " " << r.right << " " << r.bottom
                                                  << "\n";
        ASSERT_TRUE(DumpScreen(fs::path(out) / "screen.xwd"));
        window.DestroyWindow();
    }
}

class TextScreenshotTest : public ViewerTest {};

TEST_F(TextScreenshotTest, XCaptureEqualsTheHeadlessRender) {
    if (!HaveXvfbTools()) GTEST_SKIP() << "needs xvfb-run and xwd";
    const fs::path dir = XvfbRunFolder("viewer_text_x11");
    std::string log;
    ASSERT_EQ(RunUnderXvfb(dir, "ViewerScreenTextX11Child.DISABLED_Run", &log), 0) << log;
    RECT r{};
    ReadRects(dir / "rect.txt", &r, 1);
    ASSERT_EQ(r.left, kPlace.left) << log;
    ASSERT_EQ(r.right - r.left, kPlace.right) << log;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    ASSERT_TRUE(ReadXwd(dir / "screen.xwd", &width, &height, &screen)) << log;
    const int w = r.right - r.left, h = r.bottom - r.top;
    ASSERT_TRUE(r.right <= width && r.bottom <= height);
    auto x11 = [&](int x, int y) { return screen[size_t(r.top + y) * size_t(width) + size_t(r.left + x)]; };

    EXPECT_TRUE(KeepScreenshot(screen, width, r.left, r.top, w, h, "viewer-screen-text-x11.png"));

    // The same window here, headless.
    SetLiberationStyles();
    SetVisitedDocHook(VisitedOne);
    TextWindow window;
    window.Build();
    headless::Pump();
    UpdateWindow(window.handle);
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((headless::PixelAt(window.handle, x, y) & 0xFFFFFF) != x11(x, y) && differ++ < 5)
                ADD_FAILURE() << "differs at " << x << "," << y;
    EXPECT_EQ(differ, 0);

    // Anti-aliased glyphs: many shades between ink and paper; the styles'
    // colours and the selection are there.
    std::set<uint32_t> greys;
    int blue = 0, magenta = 0, red = 0, highlight = 0;
    auto rgb = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = x11(x, y);
            const int rr = p >> 16, gg = (p >> 8) & 0xFF, bb = p & 0xFF;
            if (rr == gg && gg == bb && rr > 0 && rr < 255) greys.insert(p);
            blue += p == 0x0000FFu;
            magenta += p == 0xFF00FFu;
            red += p == 0xFF0000u;
            highlight += p == rgb(GetSysColor(COLOR_HIGHLIGHT));
        }
    EXPECT_GT(greys.size(), 20u);
    EXPECT_GT(blue, 50);
    EXPECT_GT(magenta, 20);
    EXPECT_GT(red, 50);
    EXPECT_GT(highlight, 500);
    window.DestroyWindow();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace viewer_test
