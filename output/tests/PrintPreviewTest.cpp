// The print preview of document windows, headless, over the 300-dpi test
// device: the status and commands of a one-page document, the background
// pagination and the page moves, zooming and scrolling the paper, printing
// the page on screen or all pages from the preview, and the stored window
// rectangle.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "PipeText.h"
#include "PrintFixture.h"
#include "PrintRunFixture.h"
#include "core/SysStyles.h"
#include "print/PrintPreview.h"
#include "platform/input.h"
#include "platform/scrollbars.h"
#include "platform/sysmetrics.h"

namespace print_run_test {
namespace {

constexpr int kDocCmdPreview = 2109;

std::string StatusOf(PreviewDlg* p) {
    char text[256] = "";
    p->status.GetText(text, sizeof text);
    return text;
}

int StateOf(PreviewDlg* p, int id) {
    int state = 0;
    p->CommandState(id, &state);
    return state;
}

class PrintPreviewTest : public PrintRunTest {
protected:
    void SetUp() override {
        PrintRunTest::SetUp();
        ThePreviewDlgState().rect = RECT{20, 20, 620, 520};
    }
    // Command 2109 confirmed in its dialog; each step then gets the preview
    // once it has nothing left to do.
    void Preview(DocWindow* w, std::vector<std::function<void(PreviewDlg*)>> inPreview) {
        steps.push_back([](Window* modal) { PostMessageA(modal->handle, WM_COMMAND, IDOK, 0); });
        for (auto& f : inPreview)
            steps.push_back([f](Window* modal) {
                auto* p = dynamic_cast<PreviewDlg*>(modal);
                ASSERT_NE(p, nullptr);
                f(p);
            });
        steps.push_back([](Window* modal) { PostMessageA(modal->handle, WM_COMMAND, kDocCmdPreview, 0); });
        SendMessageA(w->handle, WM_COMMAND, kDocCmdPreview, 0);
        EXPECT_TRUE(steps.empty());
        EXPECT_EQ(PreviewOpen(), 0);
    }
    // The pages a run spooled, and whether its document ended or aborted.
    static int Count(const char* call) {
        const auto& calls = pp::TestDeviceCalls();
        return int(std::count(calls.begin(), calls.end(), call));
    }
};

TEST_F(PrintPreviewTest, OnePageDocument) {
    DocWindow* w = Long(3);
    ASSERT_NE(w, nullptr);
    Preview(w, {[&](PreviewDlg* p) {
        EXPECT_EQ(StatusOf(p), "   Page: 1/1");
        EXPECT_EQ(StateOf(p, PreviewDlg::kNext) & 1, 0);
        EXPECT_EQ(StateOf(p, PreviewDlg::kPrevious) & 1, 0);
        EXPECT_EQ(StateOf(p, PreviewDlg::kPrint) & 1, 1);
        EXPECT_EQ(StateOf(p, PreviewDlg::kClose), 3);
        EXPECT_NE(p->view.bitmap, nullptr);
        EXPECT_EQ(print_test::TextOf(p->handle), "Print preview: " + Caption(w));
        EXPECT_EQ(PreviewOpen(), 1);
        // The toolbar: print, a separator, previous and next.
        ASSERT_NE(p->GetToolbar(0), nullptr);
        const std::vector<uint16_t> items = p->GetToolbar(0)->items;
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0] & kToolCommandBits, 2105);
        EXPECT_EQ(items[1], kToolSeparator);
        EXPECT_EQ(items[2] & kToolCommandBits, 2963);
        EXPECT_EQ(items[3] & kToolCommandBits, 2962);
    }});
    // Looking printed nothing.
    EXPECT_EQ(Count("StartPage"), 0);
    EXPECT_EQ(Count("StartDoc"), 0);
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(PrintPreviewTest, BackgroundPagesAndPageMoves) {
    DocWindow* w = Long(400);
    ASSERT_NE(w, nullptr);
    Print(w);
    const Pages all = PrintedPages();
    ASSERT_GE(all.size(), 4u);
    Preview(w, {[&](PreviewDlg* p) {
        // The background found every page the print run prints.
        ASSERT_EQ(p->pages.pages.size(), all.size());
        EXPECT_EQ(StatusOf(p), "   Page: 1/" + std::to_string(all.size()));
        for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(p->pages.pages[i].page, uint32_t(i + 1));
        // Back to the first page known alone: Page Down waits for the next.
        p->pages.pages.resize(1);
        p->pages.complete = 0;
        p->UpdateStatus();
        EXPECT_EQ(StatusOf(p), "   Page: 1/1 (preparing document...)");
        unsigned key = VK_NEXT;
        p->view.OnKeyDown(&key);
        EXPECT_EQ(key, 0u);
        EXPECT_EQ(p->current, 0u);
        EXPECT_NE(p->view.bitmap, nullptr);
        EXPECT_TRUE(p->Turn());  // one page more in the background
        EXPECT_EQ(p->pages.pages.size(), 2u);
        EXPECT_EQ(StateOf(p, PreviewDlg::kNext) & 1, 1);
        key = VK_NEXT;
        p->view.OnKeyDown(&key);
        EXPECT_EQ(p->current, 1u);
        EXPECT_EQ(p->view.bitmap, nullptr);
        EXPECT_TRUE(p->Turn());  // the page on screen is drawn first
        EXPECT_NE(p->view.bitmap, nullptr);
        EXPECT_EQ(p->pages.pages.size(), 2u);
        key = VK_PRIOR;
        p->view.OnKeyDown(&key);
        EXPECT_EQ(p->current, 0u);
        EXPECT_EQ(StateOf(p, PreviewDlg::kPrevious) & 1, 0);
    }});
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(PrintPreviewTest, ZoomAndScroll) {
    DocWindow* w = Long(3);
    ASSERT_NE(w, nullptr);
    Preview(w, {[&](PreviewDlg* p) {
        PreviewDlg::PreviewWnd& v = p->view;
        RECT client;
        GetClientRect(v.handle, &client);
        // Fitted: the whole paper in the window, centred, no bars.
        EXPECT_EQ(v.zoomed, 0);
        EXPECT_EQ(v.ScrollBars(), 0);
        EXPECT_LE(v.paper.bottom - v.paper.top, client.bottom - 10 + 1);
        EXPECT_NEAR(v.paper.left + v.paper.right, client.right, 1);
        EXPECT_NEAR(v.paper.top + v.paper.bottom, client.bottom, 1);
        // A click zooms with the clicked paper point kept under the mouse.
        const int x = v.paper.left + (v.paper.right - v.paper.left) / 3;
        const int y = v.paper.top + (v.paper.bottom - v.paper.top) / 4;
        const double fx = double(x - v.paper.left) / (v.paper.right - v.paper.left);
        const double fy = double(y - v.paper.top) / (v.paper.bottom - v.paper.top);
        SendMessageA(v.handle, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        EXPECT_EQ(v.zoomed, 1);
        const int pw = v.paper.right - v.paper.left, ph = v.paper.bottom - v.paper.top;
        HDC screen = GetDC(nullptr);
        const RECT& paper = p->process.job.paperRect;
        EXPECT_EQ(pw, MulDiv(paper.right - paper.left, GetDeviceCaps(screen, LOGPIXELSX), 1000));
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(v.ScrollBars(), 3);  // A4 at screen size is larger than 600 x 500
        EXPECT_NEAR(v.paper.left + fx * pw, x, 2);
        EXPECT_NEAR(v.paper.top + fy * ph, y, 2);
        EXPECT_EQ(v.bitmap, nullptr);
        // The keys and the thumb keep the paper's edge within 2 - overflow
        // and 2.
        struct Case {
            unsigned key;
            std::function<void()> check;
        } cases[] = {
            {VK_HOME, [&] { EXPECT_EQ(v.paper.left, 2); }},
            {VK_UP, [&] { EXPECT_LE(v.paper.top, 2); }},
            {VK_END, [&] { EXPECT_GE(v.paper.left, 2 - v.overflowX); }},
        };
        for (int round = 0; round < 40; ++round)
            for (const Case& c : cases) {
                unsigned key = c.key;
                v.OnKeyDown(&key);
                EXPECT_EQ(key, 0u);
                c.check();
            }
        for (int i = 0; i < 40; ++i) {
            unsigned key = VK_NEXT;
            v.OnKeyDown(&key);
        }
        EXPECT_EQ(v.paper.top, 2 - v.overflowY);
        EXPECT_EQ(v.vertPos, 1000);
        SendMessageA(v.handle, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500), 0);
        EXPECT_EQ(v.paper.left, 2 - MulDiv(500, v.overflowX, 1000));
        SendMessageA(v.handle, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
        EXPECT_EQ(v.paper.top, 2);
        // The wheel moves one line step a notch.
        const int top = v.paper.top;
        v.OnWheel(1);
        EXPECT_EQ(v.paper.top, top - v.stepY);
        // A second click fits again.
        SendMessageA(v.handle, WM_LBUTTONUP, 0, MAKELPARAM(v.paper.left + 5, v.paper.top + 5));
        EXPECT_EQ(v.zoomed, 0);
        EXPECT_EQ(v.ScrollBars(), 0);
        // A window wider than the paper: zoomed, it is centred without a
        // horizontal bar.
        MoveWindow(p->handle, 0, 0, 1200, 500, TRUE);
        SendMessageA(v.handle, WM_LBUTTONUP, 0,
                     MAKELPARAM((v.paper.left + v.paper.right) / 2, (v.paper.top + v.paper.bottom) / 2));
        EXPECT_EQ(v.zoomed, 1);
        EXPECT_EQ(v.ScrollBars() & 1, 0);
        EXPECT_EQ(v.overflowX, 0);
        GetClientRect(v.handle, &client);
        EXPECT_NEAR(v.paper.left + v.paper.right, client.right, 1);
    }});
}

TEST_F(PrintPreviewTest, PrintingFromThePreview) {
    DocWindow* w = Long(400);
    ASSERT_NE(w, nullptr);
    Print(w);
    const Pages all = PrintedPages();
    ASSERT_GE(all.size(), 4u);
    Preview(w, {
        [&](PreviewDlg* p) {
            p->OnCommand(PreviewDlg::kNext);
            p->OnCommand(PreviewDlg::kNext);
            EXPECT_EQ(p->current, 2u);
        },
        [&](PreviewDlg* p) {
            pp::TestDeviceCalls().clear();
            // The dialog of the preview offers "Current page" first.
            steps.insert(steps.begin(), [](Window* modal) { PostMessageA(modal->handle, WM_COMMAND, IDOK, 0); });
            p->OnCommand(PreviewDlg::kPrint);
            const Pages printed = PrintedPages();
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(FooterNumber(printed[0]), 3);
            EXPECT_EQ(printed[0], all[2]);
            EXPECT_EQ(Count("EndDoc"), 1);
            // The job's own parts are back.
            EXPECT_EQ(p->process.job.parts->parts.empty(), false);
            // A print after a cancelled one is spooled, all pages from
            // their stored starts.
            p->process.job.cancelled = 1;
            pp::TestDeviceCalls().clear();
            steps.insert(steps.begin(), [](Window* modal) {
                SendMessageA(GetDlgItem(modal->handle, PrintDialog::kPagesType), CB_SETCURSEL, 0, 0);
                PostMessageA(modal->handle, WM_COMMAND, IDOK, 0);
            });
            p->OnCommand(PreviewDlg::kPrint);
            EXPECT_EQ(PrintedPages(), all);
            EXPECT_EQ(Count("EndDoc"), 1);
            EXPECT_EQ(Count("AbortDoc"), 0);
            // Cancelled in its dialog, nothing is spooled.
            pp::TestDeviceCalls().clear();
            steps.insert(steps.begin(), [](Window* modal) { PostMessageA(modal->handle, WM_COMMAND, IDCANCEL, 0); });
            p->OnCommand(PreviewDlg::kPrint);
            EXPECT_EQ(Count("StartDoc"), 0);
            EXPECT_NE(p->process.job.printerDc, nullptr);
        },
    });
    EXPECT_TRUE(shell.errors.empty());
}

// Esc closes the preview, wherever the focus is inside it.
TEST_F(PrintPreviewTest, EscapeClosesThePreview) {
    DocWindow* w = Long(3);
    ASSERT_NE(w, nullptr);
    bool previewed = false;
    steps.push_back([](Window* modal) { PostMessageA(modal->handle, WM_COMMAND, IDOK, 0); });
    steps.push_back([&](Window* modal) {
        previewed = dynamic_cast<PreviewDlg*>(modal) != nullptr;
        platform::headless::PressKey(VK_ESCAPE);
    });
    SendMessageA(w->handle, WM_COMMAND, kDocCmdPreview, 0);
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(PreviewOpen(), 0);
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(PrintPreviewTest, TheStoredRectangle) {
    DocWindow* w = Long(3);
    ASSERT_NE(w, nullptr);
    Preview(w, {[&](PreviewDlg* p) {
        RECT r;
        GetWindowRect(p->handle, &r);
        EXPECT_EQ(r.left, 20);
        EXPECT_EQ(r.right, 620);
        MoveWindow(p->handle, 40, 30, 500, 400, TRUE);
        GetWindowRect(p->handle, &r);
        const RECT& stored = ThePreviewDlgState().rect;
        EXPECT_EQ(stored.left, r.left);
        EXPECT_EQ(stored.top, r.top);
        EXPECT_EQ(stored.right, r.right);
        EXPECT_EQ(stored.bottom, r.bottom);
    }});
    // Defaults and records wait for the system settings.
    PreviewDlgState& state = ThePreviewDlgState();
    const int32_t available = sysStyles.available;
    sysStyles.available = 0;
    state.rect = RECT{1, 2, 3, 4};
    EXPECT_EQ(state.SetDefaults(), 0);
    EXPECT_EQ(state.rect.right, 3);
    sysStyles.available = 1;
    EXPECT_EQ(state.SetDefaults(), 1);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(state.rect.left, sw / 2);
    EXPECT_EQ(state.rect.top, 10);
    EXPECT_EQ(state.rect.right, sw - 10);
    EXPECT_EQ(state.rect.bottom, sh - 10);
    // Saved and read back: four i16.
    state.rect = RECT{30, 40, 530, 440};
    print_test::ByteStream bytes;
    SavedHeader h{0, PreviewDlgState::kId, 0};
    EXPECT_EQ(state.Save(h, bytes), 1);
    EXPECT_EQ(bytes.data.size(), 8u);
    state.rect = RECT{};
    bytes.Seek(0);
    h.length = uint32_t(sizeof(SavedHeader) + bytes.data.size());
    EXPECT_EQ(state.Load(h, bytes), 1);
    EXPECT_EQ(state.rect.left, 30);
    EXPECT_EQ(state.rect.bottom, 440);
    // A short record keeps the default.
    h.length = sizeof(SavedHeader) + 2;
    EXPECT_EQ(state.Load(h, bytes), 1);
    EXPECT_EQ(state.rect.left, sw / 2);
    sysStyles.available = available;
}

// The rows of text lines on a page image (ink: darker than mid-grey), as
// the middle row of each run of inked rows.
std::vector<int> LineRows(int height, const std::function<bool(int)>& inked) {
    std::vector<int> rows;
    int top = -1;
    for (int y = 0; y <= height; ++y) {
        const bool ink = y < height && inked(y);
        if (ink && top < 0) top = y;
        if (!ink && top >= 0) {
            rows.push_back((top + y - 1) / 2);
            top = -1;
        }
    }
    return rows;
}

// An 8-bit grey PGM file of pdftoppm: its size and rows.
bool ReadPgm(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> *width >> *height >> maxValue) || magic != "P5" || maxValue != 255) return false;
    in.get();
    pixels->resize(size_t(*width) * size_t(*height));
    return bool(in.read(reinterpret_cast<char*>(pixels->data()), std::streamsize(pixels->size())));
}

// The same painter: page 2 drawn by the preview and page 2 of the PDF the
// queue printed, rendered by pdftoppm to the size of the preview's paper,
// show the same text lines at the same heights, the footer below the text
// area whole (it was cut at the text area's bottom).
TEST_F(PrintPreviewTest, APreviewPageMatchesThePrintedPdf) {
    if (std::system("command -v pdftoppm > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftoppm";
    pp::TestCupsServer server;
    std::string why;
    if (!UseTestQueue(server, &why)) GTEST_SKIP() << why;
    // Real faces on both sides, and lines with empty ones between them so
    // that they stay apart at the preview's scale.
    platform::gdi::SetTestFont(false);
    platform::headless::SetScreenSize(1200, 1600);
    ThePreviewDlgState().rect = RECT{0, 0, 1000, 1500};
    Doc doc(database.get());
    doc.SetArea(docwindows_test::kArea);
    doc.SetStringField(1, "Spaced act");
    auto* text = new DocTextField(docwindows_test::kMainText);
    doc.AddField(text);
    for (int i = 1; i <= 120; ++i) {
        docwindows_test::AddTextParagraph(*text, "Line " + std::to_string(i) + " of the spaced text.");
        docwindows_test::AddTextParagraph(*text, "");
    }
    doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    DocWindow* w = Open(doc.Number());
    ASSERT_NE(w, nullptr);
    Print(w, PrintDialog::kAll);
    ASSERT_TRUE(server.WaitIdle(20000));
    const std::string pdf = server.OutputOf("Office");

    std::vector<int> previewRows, pdfRows;
    Preview(w, {[&](PreviewDlg* p) {
        p->OnCommand(PreviewDlg::kNext);
        while (p->Turn()) {
        }
        ASSERT_EQ(p->current, 1u);
        ASSERT_NE(p->view.bitmap, nullptr);
        PreviewDlg::PreviewWnd& v = p->view;
        UpdateWindow(v.handle);
        const RECT inner = v.paper;
        const int width = inner.right - inner.left, height = inner.bottom - inner.top;
        ASSERT_GT(height, 1000);
        previewRows = LineRows(height, [&](int y) {
            for (int x = 0; x < width; ++x) {
                const DWORD c = platform::headless::PixelAt(v.handle, inner.left + x, inner.top + y);
                if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 128) return true;
            }
            return false;
        });
        const std::string image = folder.HostPath("page2").string();
        Pipe("pdftoppm -f 2 -l 2 -singlefile -gray -scale-to-x " + std::to_string(width) + " -scale-to-y " +
             std::to_string(height) + " " + pdf + " " + image);
        int pw = 0, ph = 0;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(ReadPgm(image + ".pgm", &pw, &ph, &pixels));
        pdfRows = LineRows(ph, [&](int y) {
            const uint8_t* row = pixels.data() + size_t(y) * size_t(pw);
            return std::any_of(row, row + pw, [](uint8_t g) { return g < 128; });
        });
    }});
    ASSERT_GE(pdfRows.size(), 20u);
    ASSERT_EQ(previewRows.size(), pdfRows.size()) << ::testing::PrintToString(previewRows) << "\n"
                                                 << ::testing::PrintToString(pdfRows);
    for (size_t i = 0; i < pdfRows.size(); ++i) EXPECT_NEAR(previewRows[i], pdfRows[i], 2) << "line " << i;
    EXPECT_TRUE(shell.errors.empty());
    server.Stop();
}

}  // namespace
}  // namespace print_run_test
