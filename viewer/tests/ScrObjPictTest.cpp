// Pictures on screen: their size and lines, decoded bitmaps under memory
// pressure, resize handles, transparency, the clipboard and printing.
#include <set>

#include "ViewerFixture.h"
#include "core/PictureData.h"
#include "core/Resources.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"
#include "platform/metafiles.h"
#include "viewer/PrintContext.h"
#include "viewer/ScrObjPict.h"

namespace viewer_test {
namespace {

// An owner that shows the objects the test names, on a background brush.
class PictOwner : public TestOwner {
public:
    using TestOwner::TestOwner;
    // Stands in for the layout of a view: an index counts as on screen exactly when the test put
    // it in the set, with both offsets zero. Memory release asks the owner this way which pictures
    // to spare.
    int VisiblePart(int index, int* y, int* first) override {
        *y = 0;
        *first = 0;
        return visible.count(index) ? 1 : 0;
    }
    HBRUSH BackgroundBrush() override { return background; }
    std::set<int> visible;
    HBRUSH background = nullptr;
};

// A picture of a size, white, with a coloured rectangle drawn in it.
PictureData* MakePicture(int w, int h, COLORREF fill = RGB(255, 255, 255), RECT box = {}, COLORREF boxColour = 0) {
    // The caller receives a reference to give back. Add does that with Release once SetPicture has
    // run; a picture made without Add needs its own Release.
    auto* data = new PictureData(w, h);
    const RECT all{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(data->memoryDc, &all, b);
    DeleteObject(b);
    // The default box is all zeros, so right equals left and nothing is drawn over the fill.
    if (box.right > box.left) {
        b = CreateSolidBrush(boxColour);
        FillRect(data->memoryDc, &box, b);
        DeleteObject(b);
    }
    return data;
}

// Tests add pictures to the field and drive them directly through one shared owner. Objects are
// appended, so the first one added has index 0, the number the visible set uses.
class ScrObjPictTest : public ViewerTest {
protected:
    // The field takes the new object and TearDown deletes it through DeleteAll, so tests never
    // delete the returned pointer. The picture data stays alive after Release because the object
    // still uses it.
    ScrObjPict* Add(PictureData* data) {
        auto* p = new ScrObjPict(&field);
        p->SetPicture(data);
        data->Release();
        field.InsertObject(p, -1);
        p->SetOwner(&owner);
        return p;
    }
    // The print job count and the palette display outlast a single test. Resetting them here, not
    // at the end of a test body, also covers a test that an ASSERT ends early.
    void TearDown() override {
        PrintJobCount() = 0;
        field.DeleteAll();
        platform::gdi::SetPaletteDisplay(false);
        ViewerTest::TearDown();
    }
    PictOwner owner{&field};
};

TEST_F(ScrObjPictTest, WideInReadingScaledFullInEditAndZoom) {
    owner.width = 520;
    ScrObjPict* p = Add(MakePicture(800, 100));
    // The picture gets the owner's width less 20: 520 gives 500. The height follows in proportion,
    // 100 * 500 / 800 = 62.5, which rounds to 63.
    EXPECT_EQ(p->ShownWidth(), 500);
    EXPECT_EQ(p->ShownHeight(), 63);  // MulDiv rounds
    int state = 0;
    ASSERT_TRUE(p->CommandState(kCmdPictureZoom, &state));
    // The state reads 1 while the command is offered but off, and 3 once the zoom is on.
    EXPECT_EQ(state, 1);
    p->Command(kCmdPictureZoom);
    EXPECT_EQ(p->ShownWidth(), 800);
    p->CommandState(kCmdPictureZoom, &state);
    EXPECT_EQ(state, 3);
    p->Command(kCmdPictureZoom);
    EXPECT_EQ(p->ShownWidth(), 500);
    // The program's cursors: 15 to zoom in, 16 to zoom out, 11 on a link.
    LoadMainResourceLibrary();
    auto programCursor = [](int id) {
        return LoadCursorA(reinterpret_cast<HINSTANCE>(MainResourceLibrary()), MAKEINTRESOURCEA(id));
    };
    // A cursor that fails to load is null. Without this check two nulls would be equal and the
    // cursor comparisons below would prove nothing.
    ASSERT_NE(programCursor(15), programCursor(16));
    EXPECT_EQ(p->CursorAt(10, 10), programCursor(15));
    p->Command(kCmdPictureZoom);
    EXPECT_EQ(p->CursorAt(10, 10), programCursor(16));
    // Zoomed, the picture is 800 wide, so x 801 lies beside it and it offers no cursor.
    EXPECT_EQ(p->CursorAt(801, 10), nullptr);
    // Back to the scaled view, where the zoom-in cursor would show; the link's cursor takes its
    // place.
    p->Command(kCmdPictureZoom);
    p->linkType = kPictLinkDocument;
    EXPECT_EQ(p->CursorAt(10, 10), programCursor(11));
    p->linkType = 0;
    owner.edit = 1;
    // Changing the owner's mode is not enough by itself: the picture is told through Invalidate.
    // The zoom is off at this point, so the full 800 comes from edit mode alone.
    EXPECT_EQ(p->Invalidate(kInvalidateEditMode, 0, 0), 1);
    EXPECT_EQ(p->ShownWidth(), 800);
    EXPECT_FALSE(p->CommandState(kCmdPictureZoom, &state));
    // A narrow one keeps its size.
    owner.edit = 0;
    ScrObjPict* narrow = Add(MakePicture(300, 40));
    EXPECT_EQ(narrow->ShownWidth(), 300);
}

TEST_F(ScrObjPictTest, APictureIsARunOfLines) {
    ScrObjPict* p = Add(MakePicture(50, 100));
    // The figures below rest on this line height, so a different font stops the test here.
    ASSERT_EQ(FontMetrics().lineHeight, kLine);
    EXPECT_EQ(p->LineCount(), 7);
    EXPECT_EQ(p->LineHeight(), 16);
    EXPECT_EQ(p->LinesHeight(6, -1, 6, nullptr, 1), 4);
    EXPECT_EQ(p->LinesHeight(0, -1, -1, nullptr, 1), 100);
    EXPECT_EQ(p->LineAtY(40), 2);
    ScrObjPict* low = Add(MakePicture(50, 10));
    // A picture lower than one line still counts as a line, but its height stays 10 and is not
    // rounded up to 16.
    EXPECT_EQ(low->LineCount(), 1);
    EXPECT_EQ(low->LinesHeight(0, -1, -1, nullptr, 1), 10);
}

TEST_F(ScrObjPictTest, MemoryPressureSparesVisiblePicturesUnlessPrinting) {
    ScrObjPict* a = Add(MakePicture(40, 40));
    ScrObjPict* b = Add(MakePicture(40, 40));
    owner.visible = {0};
    // The idle step decodes the bitmap. Running a first and b second makes a the older entry, so
    // it heads the list that memory is released from.
    a->IdleStep();
    b->IdleStep();
    ASSERT_TRUE(a->HasDecoded() && b->HasDecoded());
    EXPECT_EQ(ScrObjPict::FirstListed(), a);
    const int bitmaps = MemoryBitmapCount();
    // a is the least recently used but on screen: b goes.
    EXPECT_EQ(ReleasePictureMemory(), 1);
    EXPECT_TRUE(a->HasDecoded());
    EXPECT_FALSE(b->HasDecoded());
    EXPECT_EQ(MemoryBitmapCount(), bitmaps - 1);
    // Just the visible picture is still decoded, so there is nothing to give up and the result is
    // 0.
    EXPECT_EQ(ReleasePictureMemory(), 0);
    // While a print job runs, being on screen no longer protects a bitmap.
    PrintJobCount() = 1;
    EXPECT_EQ(ReleasePictureMemory(), 1);
    EXPECT_FALSE(a->HasDecoded());
    // A picture in use keeps its data.
    a->IdleStep();
    // b is already empty and the print job still counts, so the use count is the one thing that
    // can keep a's bitmap here. The count is lowered again to leave it balanced.
    a->useCount++;
    EXPECT_EQ(ReleasePictureMemory(), 0);
    a->useCount--;
}

TEST_F(ScrObjPictTest, CornerHandlesKeepTheProportionsEdgeHandlesDoNot) {
    owner.edit = 1;
    ScrObjPict* p = Add(MakePicture(200, 100));
    p->Activate();
    ASSERT_TRUE(p->CaretShown());
    // Handles are numbered: 9 is the bottom-right corner, 2 the middle of the top edge, and 0
    // means the point is on none.
    EXPECT_EQ(p->HandleAt(200, 100), 9);
    EXPECT_EQ(p->HandleAt(100, 0), 2);
    EXPECT_EQ(p->HandleAt(100, 50), 0);
    // Bottom-right corner to x 100: the height follows, 50.
    p->Mouse(513, 199, 99);
    p->Mouse(512, 100, 30);
    EXPECT_EQ(p->DragRect().right - p->DragRect().left, 100);
    EXPECT_EQ(p->DragRect().bottom - p->DragRect().top, 50);
    p->Mouse(514, 100, 30);
    EXPECT_EQ(p->Width(), 100);
    EXPECT_EQ(p->Picture()->height, 50);
    // The right edge: only the width changes.
    p->Mouse(513, 99, 25);
    p->Mouse(512, 150, 80);
    p->Mouse(514, 150, 80);
    EXPECT_EQ(p->Width(), 150);
    EXPECT_EQ(p->Picture()->height, 50);
}

TEST_F(ScrObjPictTest, EscDuringAResizeAppliesItAndAnEmptyParagraphAfterMerges) {
    owner.edit = 1;
    ScrObjPict* p = Add(MakePicture(200, 100));
    p->Activate();
    // Esc in the middle of a drag ends it with the size reached.
    p->Mouse(513, 199, 50);
    p->Mouse(512, 120, 50);
    int key = VK_ESCAPE;
    // The key goes in by pointer: the picture sets it to 0 when it has used it and leaves it
    // unchanged otherwise. That is why it is filled in again before the second call.
    p->KeyDown(&key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(p->Width(), 120);
    EXPECT_EQ(p->Picture()->height, 100);
    EXPECT_FALSE(p->HasDecoded());
    // No resize runs now: Esc is not the picture's.
    key = VK_ESCAPE;
    p->KeyDown(&key);
    EXPECT_EQ(key, VK_ESCAPE);
    // The drag is over, so a further mouse move must not change the size.
    p->Mouse(512, 10, 10);
    EXPECT_EQ(p->Width(), 120);

    // Merging: an empty paragraph after the picture goes; text stays.
    auto* empty = new DocObjText(&field, int32_t(field.Count()));
    field.InsertObject(empty, -1);
    // Merging removes the paragraph from the field, so the pointer to it must not be used
    // afterwards. The next call finds nothing behind the picture and returns 0.
    EXPECT_EQ(p->MergeNext(0, nullptr), 1);
    EXPECT_EQ(field.Count(), 1u);
    EXPECT_EQ(p->MergeNext(0, nullptr), 0);
    auto* full = new DocObjText(&field, int32_t(field.Count()));
    field.InsertObject(full, -1);
    full->Text().Write("x", 1);
    EXPECT_EQ(p->MergeNext(0, nullptr), 0);
    EXPECT_EQ(field.Count(), 2u);
}

TEST_F(ScrObjPictTest, ATransparentPictureShowsTheViewsBackground) {
    owner.edit = 1;
    // The test makes this brush and deletes it at the end; the owner just lends it out.
    owner.background = CreateSolidBrush(RGB(0, 128, 0));
    ScrObjPict* p = Add(MakePicture(60, 40, RGB(255, 0, 0), RECT{20, 10, 40, 30}, RGB(0, 0, 255)));
    int state = 0;
    ASSERT_TRUE(p->CommandState(kCmdPictureTransparent, &state));
    EXPECT_EQ(state, 1);
    p->Command(kCmdPictureTransparent);
    p->CommandState(kCmdPictureTransparent, &state);
    EXPECT_EQ(state, 3);
    Canvas canvas(100, 60);
    p->Paint(canvas.dc.dc, 0, 0, RECT{0, 0, 100, 60}, owner.background);
    // The point 5, 5 lies in the red fill, which gives way to the brush. The point 30, 20 lies in
    // the box and keeps its blue.
    EXPECT_EQ(canvas.At(5, 5), RGB(0, 128, 0));
    EXPECT_EQ(canvas.At(30, 20), RGB(0, 0, 255));
    // Not transparent: the red shows.
    p->Command(kCmdPictureTransparent);
    p->Paint(canvas.dc.dc, 0, 0, RECT{0, 0, 100, 60}, owner.background);
    EXPECT_EQ(canvas.At(5, 5), RGB(255, 0, 0));
    DeleteObject(owner.background);
}

// A picture stands at the view's margin plus its placement, where the idle
// step asks for its repaint once it is decoded: painted into that repaint
// alone it shows whole, its left edge included.
TEST_F(ScrObjPictTest, ACentredPictureIsPaintedWhereItsRepaintWasAsked) {
    struct Margin : PictOwner {
        using PictOwner::PictOwner;
        int LeftOf(ScreenObj*) override { return 14; }
    } margin(&field);
    margin.width = 200;
    margin.visible = {0};
    // The blue strip, two pixels wide, marks the left edge, so a picture drawn a few pixels off
    // shows red where blue is expected.
    ScrObjPict* p = Add(MakePicture(60, 40, RGB(255, 0, 0), RECT{0, 0, 2, 40}, RGB(0, 0, 255)));
    p->SetFlags(2);  // centred
    p->SetOwner(&margin);
    p->IdleStep();
    ASSERT_FALSE(margin.invalidated.empty());
    const RECT asked = margin.invalidated.back();
    // The margin of 14 plus half the free width: (200 - 60 - 24) / 2 = 58, so x is 72. Painted
    // without the margin the picture would begin at 58, and x 72 would be red.
    EXPECT_EQ(asked.left, 14 + (200 - 60 - 24) / 2);
    Canvas canvas(240, 40);
    p->Paint(canvas.dc.dc, 0, 0, asked, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(canvas.At(asked.left, 20), RGB(0, 0, 255));      // the left edge
    EXPECT_EQ(canvas.At(asked.left + 30, 20), RGB(255, 0, 0));  // the middle
    // The local owner is destroyed when the test body ends, before TearDown deletes the picture,
    // so the picture must go back to the fixture's owner first.
    p->SetOwner(&owner);
}

TEST_F(ScrObjPictTest, ASelectedPictureShowsInvertedAndTheCaretDrawsHandles) {
    ScrObjPict* p = Add(MakePicture(40, 40, RGB(255, 255, 255)));
    struct Selected : PictOwner {
        using PictOwner::PictOwner;
        int SelectionBounds(int* from, int* to, int*, int) override {
            *from = 1;
            *to = 2;
            return 1;
        }
    } selected(&field);
    p->SetOwner(&selected);
    p->IdleStep();
    Canvas canvas(80, 50);
    p->Paint(canvas.dc.dc, 0, 0, RECT{0, 0, 80, 50}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const COLORREF h = Highlight();
    // For a white pixel this works out to the highlight colour itself: with a channel of 51, 255 ^
    // 51 is 204 and 255 - 204 is 51.
    const COLORREF inverted = RGB(255 - (255 ^ GetRValue(h)), 255 - (255 ^ GetGValue(h)), 255 - (255 ^ GetBValue(h)));
    EXPECT_EQ(canvas.At(20, 20), inverted);
    EXPECT_EQ(canvas.At(60, 20), h);  // the band beside it
    // The frame and handles need both edit mode and an active picture, so the mode is set before
    // Activate.
    selected.edit = 1;
    p->Activate();
    p->Paint(canvas.dc.dc, 0, 0, RECT{0, 0, 80, 50}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(canvas.At(0, 20), RGB(0, 0, 0));   // frame
    EXPECT_EQ(canvas.At(39, 39), RGB(0, 0, 0));  // a handle
    p->SetOwner(&owner);
}

// The clipboard must be open during the walk, which ends when the call returns 0. Formats come in
// the order they were placed, so the comparisons below check the order as well as the set.
std::vector<UINT> Formats() {
    std::vector<UINT> out;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) out.push_back(f);
    return out;
}

TEST_F(ScrObjPictTest, ClipboardFormatsExtentsAndDamagedData) {
    ScrObjPict* p = Add(MakePicture(120, 60));
    // Emptying the clipboard makes the window that opened it the owner, which formats announced
    // without data need.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(window));
    EmptyClipboard();
    p->AnnounceClipboard();
    EXPECT_EQ(Formats(), (std::vector<UINT>{CF_METAFILEPICT, CF_BITMAP}));
    // Announcing places no data. A plain STATIC window would not supply it on request, so the test
    // renders the format itself before reading it.
    ASSERT_EQ(p->RenderClipboard(CF_METAFILEPICT), 1);
    auto* m = static_cast<METAFILEPICT*>(GlobalLock(GetClipboardData(CF_METAFILEPICT)));
    ASSERT_NE(m, nullptr);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(m->mm, MM_ANISOTROPIC);
    // The extents are in hundredths of a millimetre. On a screen 1920 pixels and 480 mm wide, 120
    // pixels give 120 * 48000 / 1920 = 3000, or 30 mm.
    EXPECT_EQ(m->xExt, MulDiv(120, GetDeviceCaps(screen, HORZSIZE) * 100, GetDeviceCaps(screen, HORZRES)));
    EXPECT_EQ(m->yExt, MulDiv(60, GetDeviceCaps(screen, VERTSIZE) * 100, GetDeviceCaps(screen, VERTRES)));
    ReleaseDC(nullptr, screen);
    // Pasted back, the size comes out again.
    ScrObjPict pasted;
    ASSERT_TRUE(pasted.FromClipboard(CF_METAFILEPICT, GetClipboardData(CF_METAFILEPICT)));
    EXPECT_EQ(pasted.Width(), 120);
    CloseClipboard();

    // The palette display: the DIB and the palette too.
    platform::gdi::SetPaletteDisplay(true);
    ScrObjPict* q = Add(MakePicture(20, 20));
    q->Picture()->colours = {0x000000FFu, 0x0000FF00u};
    q->IdleStep();
    ASSERT_TRUE(OpenClipboard(window));
    EmptyClipboard();
    q->AnnounceClipboard();
    EXPECT_EQ(Formats(), (std::vector<UINT>{CF_METAFILEPICT, CF_DIB, CF_BITMAP, CF_PALETTE}));
    CloseClipboard();
    platform::gdi::SetPaletteDisplay(false);

    // A DIB whose header claims more than its block holds makes nothing.
    HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE, 48);
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(bad));
    *h = BITMAPINFOHEADER{};
    // The block has room for the 40-byte header and 8 bytes more, while 100 rows of 100 pixels at
    // 3 bytes each need 30000.
    h->biSize = 40;
    h->biWidth = 100;
    h->biHeight = 100;
    h->biPlanes = 1;
    h->biBitCount = 24;
    GlobalUnlock(bad);
    ScrObjPict damaged;
    EXPECT_FALSE(damaged.FromClipboard(CF_DIB, bad));
    EXPECT_EQ(damaged.Picture(), nullptr);
    // This block was never put on the clipboard, so it still belongs to the test.
    GlobalFree(bad);
    DestroyWindow(window);
}

TEST_F(ScrObjPictTest, PrintingScalesByTheResolutionsAndContinuesOnTheNextPage) {
    ScrObjPict* p = Add(MakePicture(96, 200, RGB(0, 0, 255)));
    Canvas page(400, 500);
    PrintContext context;
    context.dc = page.dc.dc;
    context.logPixelsX = context.logPixelsY = 300;
    context.left = 0;
    context.right = 400;
    // The printable part ends at 400 though the canvas is 500 high, so the picture has to break
    // before the canvas does.
    context.bottom = 400;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const int w = MulDiv(96, 300, dpi), h = MulDiv(200, 300, dpi);
    // The rest needs a picture too high for one page. At a screen resolution of 96 it prints 300
    // wide and 625 high.
    ASSERT_GT(h, 400);
    int start = 1, overflow = 0;
    // A result of 1 means a part is still to be printed. The start counts rows from 1, so after
    // 400 rows it is 401, and the same variable goes into the next call.
    EXPECT_EQ(p->PrintPart(&context, &start, 0, 0, &overflow, 1), 1);
    EXPECT_EQ(context.y, 400);
    EXPECT_EQ(start, 401);
    EXPECT_EQ(page.At(w - 1, 399), RGB(0, 0, 255));
    EXPECT_EQ(page.At(w + 1, 10), RGB(255, 255, 255));
    // The second part is drawn from the top again, so the first part's pixels must go or they
    // would satisfy the checks.
    page.Clear();
    context.y = 0;
    EXPECT_EQ(p->PrintPart(&context, &start, 0, 0, &overflow, 1), 0);
    // A start of -1 marks the picture as finished. With a height of 625 the second part takes 225
    // rows, so row 224 is the last blue one and row 226 is white.
    EXPECT_EQ(start, -1);
    EXPECT_EQ(context.y, h - 400);
    EXPECT_EQ(page.At(5, h - 401), RGB(0, 0, 255));
    EXPECT_EQ(page.At(5, h - 399), RGB(255, 255, 255));
}

}  // namespace
}  // namespace viewer_test
