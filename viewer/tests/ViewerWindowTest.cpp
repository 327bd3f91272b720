// The viewer window: lazy layout, painting and its retry rule, the top
// position, resizing, the view state record, and scrolling.
#include <climits>
#include <filesystem>

#include "ViewerWindowFixture.h"
#include "core/VirtualText.h"
#include "testsupport/RaisedBy.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

// Compares the vertical extent only, and a rectangle larger than the band also passes.
bool Covers(const RECT& r, int top, int bottom) { return r.top <= top && r.bottom >= bottom; }

TEST_F(ViewerWindowTest, OnlyTheObjectsDownToTheScreenBottomAreLaidOut) {
    // More than 50 objects: nothing walks the whole list.
    const std::vector<Block*> blocks = Blocks(60, 5);  // 80 pixels each
    // Inserting may already have measured the blocks, so the flags are cleared to record only what
    // opening the viewer asks.
    for (Block* b : blocks) b->asked = false;
    TestViewer& v = Open(400, 200);
    EXPECT_EQ(v.topObject, 0);
    EXPECT_EQ(v.lastVisible, 2);  // 0..159 whole, the screen ends inside object 2
    // Only the last screen's worth at the end is measured, for the last top
    // position: 200 pixels are three blocks.
    for (size_t i = 3; i + 3 < blocks.size(); i++) EXPECT_FALSE(blocks[i]->asked) << i;
    // 200 / 16 is 12.5, and a line that is cut off at the bottom does not count.
    EXPECT_EQ(v.LinesInHeight(INT_MAX), 12);
    // The paint drew the visible objects only, and one idle step each follows.
    for (int i = 0; i < 3; i++) EXPECT_GE(blocks[size_t(i)]->paints, 1);
    // Object 3 starts at 240, below the 200 pixels shown.
    EXPECT_EQ(blocks[3]->paints, 0);
    // More runs than there are visible blocks, so a count of exactly 1 also shows that no block
    // gets a second step.
    for (int i = 0; i < 5; i++) RunIdleHandlers();
    EXPECT_EQ(blocks[0]->idleSteps, 1);
    EXPECT_EQ(blocks[2]->idleSteps, 1);
    EXPECT_EQ(blocks[3]->idleSteps, 0);
    // PixelAt has red in the high byte, unlike a COLORREF, so RGB(0, 0, 200) reads as 0x0000C8.
    // The mask drops the top byte. Row 190 lies in object 2, which covers 160 to 240.
    EXPECT_EQ(headless::PixelAt(v.handle, 10, 190) & 0xFFFFFF, 0x0000C8u);  // the block colour
}

TEST_F(ViewerWindowTest, AViewWithoutObjectsPaintsOnlyItsBackground) {
    HBRUSH back = CreateSolidBrush(RGB(250, 240, 200));
    TestViewer& v = Open(300, 150, back);
    // Open has already painted once and cleared the record, so a new paint must be forced to have
    // one to count.
    InvalidateRect(v.handle, nullptr, TRUE);
    UpdateWindow(v.handle);
    ASSERT_EQ(v.paints.size(), 1u);
    for (int y : {0, 75, 149})
        for (int x : {0, 150, 299}) EXPECT_EQ(headless::PixelAt(v.handle, x, y) & 0xFFFFFF, 0xFAF0C8u) << x << "," << y;
    // The viewer was given this brush, so it has to go before the brush is deleted.
    view.reset();
    DeleteObject(back);
}

TEST_F(ViewerWindowTest, TenFailedPaintsShowTheStartAndAnEleventhReports600) {
    const std::vector<Block*> blocks = Blocks(12, 5);
    TestViewer& v = Open(400, 200);
    v.SetTop(6, 2);
    v.LayoutVisible();
    // Block::Paint counts a call before it throws, so paints counts attempts. Object 6 has not
    // been on the screen yet and its count starts at 0.
    blocks[6]->failPaints = 10;  // every attempt at the old top fails
    HDC screen = GetDC(nullptr);
    MemoryDC memory;
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 200);
    ReleaseDC(nullptr, screen);
    // A new memory DC holds a bitmap of a single pixel, so one of the window's size has to be
    // selected before anything is painted.
    memory.SelectSaved(bitmap);
    const RECT all{0, 0, 400, 200};
    // Calling Paint directly lets an error reach CodeOf, which gives 0 when none comes out. After
    // the tenth failure the viewer goes back to the first line and paints from there, which
    // succeeds because object 0 does not fail.
    EXPECT_EQ(CodeOf([&] { v.Paint(memory.dc, all); }), 0);
    EXPECT_EQ(v.topObject, 0);
    EXPECT_EQ(v.topLine, 0);
    EXPECT_EQ(blocks[6]->paints, 10);

    // The top is already the first line, so going back to it does not help: ten attempts fail, and
    // the eleventh, made after the return to the start, fails too and lets its error out.
    blocks[0]->failPaints = 11;
    EXPECT_EQ(CodeOf([&] { v.Paint(memory.dc, all); }), kErrInternal);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one is put back first.
    memory.Restore();
    DeleteObject(bitmap);
}

TEST_F(ViewerWindowTest, SetTopPastTheEndShowsTheLastLineAtTheBottom) {
    Blocks(4, 5);
    Blocks(2, 0);  // objects without lines never are the top
    TestViewer& v = Open(400, 200);
    // The last top position leaves as many whole 16-pixel lines below it
    // as the window holds, the document's last line at the bottom.
    const int shown = v.clientHeight / 16, first = 20 - shown;
    ASSERT_GT(shown, 5);
    const int lastObject = first / 5, lastLine = first % 5;
    EXPECT_EQ(v.LastTopObject(), lastObject);
    EXPECT_EQ(v.LastTopLine(), lastLine);
    struct Case {
        int object, line, topObject, topLine;
    } const cases[] = {{0, 3, 0, 3},
                       {lastObject, lastLine, lastObject, lastLine},
                       {3, 2, lastObject, lastLine},
                       {3, 9, lastObject, lastLine},
                       {5, 0, lastObject, lastLine},
                       {50, 7, lastObject, lastLine}};
    // The requests past the end include a line that object 3 does not have, an object without
    // lines and an index outside the list; they all land on the same last top.
    for (const Case& c : cases) {
        v.SetTop(c.object, c.line);
        EXPECT_EQ(v.topObject, c.topObject) << c.object << "," << c.line;
        EXPECT_EQ(v.topLine, c.topLine) << c.object << "," << c.line;
    }
    // The end key's motion puts it there too; a document shorter than the
    // window never leaves its first line.
    v.SetTop(0, 0);
    v.MoveCaret(kMoveBottom);
    EXPECT_EQ(v.topObject, lastObject);
    EXPECT_EQ(v.topLine, lastLine);
    // 600 pixels hold more than the 20 lines of 16 pixels, which need 320, so the first line
    // becomes the last possible top.
    MoveWindow(v.handle, 0, 0, 400, 600, TRUE);
    EXPECT_EQ(v.LastTopObject(), 0);
    EXPECT_EQ(v.LastTopLine(), 0);
}

TEST_F(ViewerWindowTest, AOnePixelWidthChangeLaysNothingOutAgain) {
    const std::vector<Block*> blocks = Blocks(3, 5);
    TestViewer& v = Open(400, 200);
    const int before = blocks[0]->CountOf(kInvalidateWidth);
    const int width = v.layoutWidth;
    MoveWindow(v.handle, 0, 0, 401, 200, TRUE);
    EXPECT_EQ(blocks[0]->CountOf(kInvalidateWidth), before);
    EXPECT_EQ(v.layoutWidth, width);
    // The width is compared with the one last laid out, not with the last window size: going from
    // 401 to 403 adds 3 to the layout width, so the pixel skipped before is made up.
    MoveWindow(v.handle, 0, 0, 403, 200, TRUE);
    EXPECT_EQ(blocks[0]->CountOf(kInvalidateWidth), before + 1);
    EXPECT_EQ(v.layoutWidth, width + 3);
}

TEST_F(ViewerWindowTest, AResizeInsideTheSizeMoveLoopIsLaidOutOnceAtItsEnd) {
    const std::vector<Block*> blocks = Blocks(3, 5);
    TestViewer& v = Open(400, 200);
    // DocPane::OnResize passes its client size to view; without this the drag would not reach the
    // viewer.
    pane.view = &v;
    SetActiveWindow(frame.handle);
    headless::Pump();
    RECT before;
    GetWindowRect(pane.handle, &before);
    const int laidOut = blocks[0]->CountOf(kInvalidateWidth);
    const int width = v.layoutWidth;
    // One pixel inside the lower right corner is on the sizing border, so the press starts the
    // size loop. The two moves then lie 20 by 10 and 40 by 20 pixels from this point.
    headless::MouseDown(headless::Button::Left, before.right - 1, before.bottom - 1);
    headless::MouseMove(before.right + 19, before.bottom + 9);
    headless::MouseMove(before.right + 39, before.bottom + 19);
    EXPECT_EQ(blocks[0]->CountOf(kInvalidateWidth), laidOut);  // still dragging
    headless::MouseUp(headless::Button::Left, before.right + 39, before.bottom + 19);
    headless::Pump();
    EXPECT_EQ(blocks[0]->CountOf(kInvalidateWidth), laidOut + 1);
    RECT client;
    GetClientRect(pane.handle, &client);
    EXPECT_EQ(v.clientWidth, client.right);
    // The layout width leaves out the vertical scroll bar, while clientWidth takes in the whole
    // client area.
    EXPECT_EQ(v.layoutWidth, client.right - Metrics().cxVScroll);
    EXPECT_GT(v.layoutWidth, width);
    // The viewer goes before the pane in TearDown, so a later resize of the pane must not find a
    // pointer to it.
    pane.view = nullptr;
}

TEST_F(ViewerWindowTest, TheViewStateRoundTripsAndARecordOfAnotherListChangesNothing) {
    const std::vector<Block*> blocks = Blocks(20, 5);
    TestViewer& v = Open(400, 200);
    v.SetTop(7, 0);
    v.LayoutVisible();
    v.current = 8;
    // Set directly, because SetHorzOrigin would hold a document that fits the window at its left
    // margin. Loading has to bring back the stored value as it is.
    v.horzOrigin = -30;
    v.selection.SetPoint(8, 2, 1, 0);
    v.selection.SetActiveEnd(9, 4, nullptr);
    blocks[5]->state = 77;
    VirtualText record;
    v.SaveState(record);

    TestViewer other(&pane, nullptr, &text, nullptr);
    other.MoveChild(RECT{0, 0, 400, 200});
    // Both viewers show the same blocks, so the state is wiped here to prove that the 77 comes
    // from the record.
    blocks[5]->state = 0;
    record.Seek(0);
    other.LoadState(record);
    EXPECT_EQ(other.topObject, 7);
    EXPECT_EQ(other.current, 8);
    EXPECT_EQ(other.horzOrigin, -30);
    ASSERT_EQ(other.selection.Count(), 1u);
    EXPECT_EQ(other.selection[0].startObject, 8);
    EXPECT_EQ(uint32_t{other.selection[0].endOffset}, 4u);
    EXPECT_EQ(blocks[5]->state, 77);

    // The same record over a list of another length.
    text.DeleteObjects(19, 1);
    // Only the last object was deleted, so indices 7 and 8 are still valid. It is the changed
    // length that makes the whole record be refused, not a bad index in it.
    TestViewer shorter(&pane, nullptr, &text, nullptr);
    shorter.MoveChild(RECT{0, 0, 400, 200});
    // A value found neither in the record nor in a new block, so it shows whether the refused
    // record reached the objects.
    blocks[5]->state = 1;
    record.Seek(0);
    shorter.LoadState(record);
    EXPECT_EQ(shorter.topObject, 0);
    EXPECT_EQ(shorter.current, -1);
    EXPECT_EQ(shorter.horzOrigin, Viewer::kLeftMargin);
    EXPECT_EQ(shorter.selection.Count(), 0u);
    EXPECT_EQ(blocks[5]->state, 1);
}

TEST_F(ViewerWindowTest, AFieldAboveEFFFNeverEntersEditMode) {
    pane.edit = 1;
    // Declared before the viewer that uses it, and so destroyed after it. 0xF001 is above the
    // limit, while the fixture's field 5 is below it.
    SDocTextField generated(0xF001);
    TestViewer high(&pane, nullptr, &generated, nullptr);
    TestViewer low(&pane, nullptr, &text, nullptr);
    EXPECT_EQ(high.IsEditMode(0), 0);
    EXPECT_EQ(high.IsEditMode(1), 1);  // the document window's answer
    EXPECT_EQ(low.IsEditMode(0), 1);
    pane.edit = 0;
    EXPECT_EQ(low.IsEditMode(0), 0);
}

TEST_F(ViewerWindowTest, RequestsGoToTheDocumentWindowAsWmUser) {
    Blocks(2, 5);
    TestViewer& v = Open();
    v.PostRequest(2601, 1234);
    v.NotifyChanged();
    // The request is posted and arrives only when messages are pumped. The change notice goes
    // through Notify, so it raises changes without adding to posted.
    headless::Pump();
    ASSERT_EQ(pane.posted.size(), 1u);
    EXPECT_EQ(pane.posted[0], (std::pair<int, intptr_t>{2601, 1234}));
    EXPECT_EQ(pane.changes, 1);
    // A note request without a current link shows nothing.
    v.PostRequest(0, 99);
    headless::Pump();
    // The one entry is the request from before; request 0 was dropped.
    EXPECT_EQ(pane.posted.size(), 1u);
}

TEST_F(ViewerWindowTest, FocusSetsTheStatusFlags) {
    Blocks(2, 5);
    pane.edit = 1;
    TestViewer& v = Open();
    SetActiveWindow(frame.handle);
    SetFocus(v.handle);
    EXPECT_EQ(StateShow().viewFocused, 1);
    EXPECT_EQ(StateShow().editAvailable, 1);
    EXPECT_EQ(StateShow().editing, 1);
    EXPECT_EQ(v.hasFocus, 1);
    SetFocus(frame.handle);
    // The pane still answers that edit mode is on; losing the focus is enough to clear both flags.
    EXPECT_EQ(StateShow().viewFocused, 0);
    EXPECT_EQ(StateShow().editing, 0);
    EXPECT_EQ(v.hasFocus, 0);
}

TEST_F(ViewerWindowTest, InsertionsAndDeletionsThroughTheFieldKeepTheIndices) {
    Blocks(10, 5);
    TestViewer& v = Open(400, 200);
    v.SetTop(4, 1);
    v.LayoutVisible();
    v.current = 5;
    auto* added = new Block(2);
    // Inserting at 2, before both the top and the current object, moves each up by one. Deleting
    // objects 0 and 1 then moves each down by two: the top goes 4, 5, 3 and the current object 5,
    // 6, 4.
    text.InsertObject(added, 2);
    EXPECT_EQ(v.topObject, 5);
    EXPECT_EQ(v.current, 6);
    // The cast gives the address of the ScrObjOwner part of the viewer, which is what the block
    // stores as its owner.
    EXPECT_EQ(added->owner, static_cast<ScrObjOwner*>(&v));
    text.DeleteObjects(0, 2);
    EXPECT_EQ(v.topObject, 3);
    EXPECT_EQ(v.current, 4);
    EXPECT_EQ(text.Count(), 9u);
}

// ---- Scrolling ----

TEST_F(ViewerWindowTest, ScrollingByLines) {
    Blocks(10, 5);  // 50 lines of 16 pixels
    TestViewer& v = Open(400, 200);
    const int k = v.LinesInHeight(INT_MAX);
    ASSERT_EQ(k, 12);
    struct Case {
        const char* name;
        int fromObject, fromLine;
        int target, screen, mode;
        int topObject, topLine, distance;
    } const cases[] = {
        {"k lines on the screen: one line", 0, 0, k, k, 0, 0, 1, -16},
        {"across an object's end", 0, 4, k, k, 0, 1, 0, -16},
        {"a line on the screen does not move", 0, 0, 5, k, 0, 0, 0, 0},
        {"one line up at the start", 0, 0, -1, 0, 0, 0, 0, 0},
        {"one line up", 1, 0, -1, 0, 0, 0, 4, 16},
        {"a page down keeps a line", 0, 0, k, k, 1, 2, 1, -176},
        {"a page up", 2, 1, -k, 0, 0, 0, 0, 176},
        {"far down puts the line at the bottom", 0, 0, 30, k, 0, 3, 4, -200},
        {"past the end stops with the last line at the bottom", 5, 0, 40, k, 1, 7, 3, -200},
    };
    for (const Case& c : cases) {
        // Each case sets its own top, so none depends on where the one before it ended.
        v.SetTop(c.fromObject, c.fromLine);
        v.LayoutVisible();
        const int d = v.ScrollLines(c.target, c.screen, c.mode);
        EXPECT_EQ(v.topObject, c.topObject) << c.name;
        EXPECT_EQ(v.topLine, c.topLine) << c.name;
        EXPECT_EQ(d, c.distance) << c.name;
    }
}

// A link key whose search for the next link fails tells the user once; it
// is not dropped as if there were no link.
TEST_F(ViewerWindowTest, ALinkKeyThatFailsShowsTheError) {
    struct Recording : FrameShell {
        void ShowError(const Error& e) override { errors.push_back(e.Code()); }
        std::vector<int> errors;
    } recording;
    recording.frame = &frame;
    SetShellServices(&recording);
    const std::vector<Block*> blocks = Blocks(10, 5);
    TestViewer& v = Open(400, 200);
    for (const int key : {int(VK_DOWN), int(VK_UP), int(kNextLink), int(kPreviousLink)}) {
        SCOPED_TRACE(key);
        for (Block* b : blocks) b->failLinks = true;
        recording.errors.clear();
        // The key counts as handled whether the search fails or finds nothing, so the error list
        // is the only thing that tells the two apart.
        EXPECT_EQ(v.MoveByLinks(key), 1);
        EXPECT_EQ(recording.errors, std::vector<int>{kErrInternal});
        for (Block* b : blocks) b->failLinks = false;
        recording.errors.clear();
        EXPECT_EQ(v.MoveByLinks(key), 1);
        EXPECT_TRUE(recording.errors.empty());
    }
    // recording is a local, so the services must point back to the fixture's shell before it goes
    // out of scope.
    SetShellServices(&shell);
}

TEST_F(ViewerWindowTest, ASmallMoveRepaintsOnlyTheUncoveredBandAndALargeOneAll) {
    Blocks(20, 5);
    TestViewer& v = Open(400, 200);
    // The move is one line, 16 pixels, so the rest of the picture is shifted and only 184 to 200
    // is uncovered. That band is painted within the call, without an UpdateWindow.
    v.ScrollWindowBy(v.ScrollLines(v.LinesInHeight(INT_MAX), 0, 0));
    ASSERT_EQ(v.paints.size(), 1u);
    EXPECT_EQ(v.paints[0].top, 184);
    EXPECT_EQ(v.paints[0].bottom, 200);

    v.paints.clear();
    v.ScrollWindowBy(v.ScrollLines(-1, 0, 0));
    ASSERT_EQ(v.paints.size(), 1u);
    EXPECT_EQ(v.paints[0].top, 0);
    EXPECT_EQ(v.paints[0].bottom, 16);

    // Two client heights within the list: everything.
    v.paints.clear();
    // Nothing on the screen can be reused after a move this long, so the whole window is
    // repainted.
    v.ScrollWindowBy(v.ScrollLines(40, 0, 1));
    UpdateWindow(v.handle);
    ASSERT_EQ(v.paints.size(), 1u);
    EXPECT_TRUE(Covers(v.paints[0], 0, 200));
}

TEST_F(ViewerWindowTest, TheBarFollowsLineCountsUpTo50ObjectsAndTextOffsetsBeyond) {
    Blocks(10, 5);
    TestViewer& v = Open(400, 200);
    SetFocus(v.handle);  // the bars show
    v.scrollDirty = 1;
    v.UpdateScrollBar();
    // The last top position shows as many last lines as the window holds.
    const int extent = 50 - v.clientHeight / 16;
    EXPECT_EQ(v.scrollExtent, extent);
    EXPECT_EQ(v.vertPage, 1000 * (50 - extent) / 50);
    v.SetTop(2, 0);
    v.UpdateScrollBar();
    EXPECT_EQ(v.vertPos, 1000 * 10 / extent);

    // 51 paragraphs of 100 characters: text offsets and a page of 10.
    view.reset();
    text.DeleteAll();
    for (int i = 0; i < 51; i++) Paragraph(std::string(99, 'a') + " ");
    TestViewer& w = Open(400, 200);
    w.scrollDirty = 1;
    w.UpdateScrollPage();
    // An estimate of the characters per line that takes a character as three quarters of the
    // average width: 384 pixels at an average of 8 give 1536 / 8 / 3 = 64. The divisions must keep
    // this order, since each one rounds down.
    const int cpl = ((w.layoutWidth * 4) / FontMetrics().averageCharWidth) / 3;
    EXPECT_EQ(w.scrollExtent, 5100 / cpl);
    EXPECT_EQ(w.vertPage, 10);
    w.SetTop(10, 0);
    EXPECT_EQ(w.EstimateLinePosition(10, 0), 1000 / cpl);

    // Narrower than three quarters of a character: the page stays.
    w.vertPage = 333;
    w.layoutWidth = FontMetrics().averageCharWidth * 3 / 4 - 1;
    w.scrollDirty = 1;
    w.UpdateScrollPage();
    EXPECT_EQ(w.vertPage, 333);
}

TEST_F(ViewerWindowTest, TheHorizontalRangeEndsAtTheWidestLine) {
    // Text that fits the window does not scroll sideways.
    Blocks(2, 5);
    Paragraph("short words that wrap well within the window");
    TestViewer& v = Open(400, 200);
    for (int asked : {-50, -1000, 1000}) {
        v.SetHorzOrigin(asked);
        EXPECT_EQ(v.horzOrigin, Viewer::kLeftMargin) << asked;
    }
    SendMessageA(v.handle, WM_HSCROLL, SB_RIGHT, 0);
    EXPECT_EQ(v.horzOrigin, Viewer::kLeftMargin);
    SendMessageA(v.handle, WM_HSCROLL, SB_PAGERIGHT, 0);
    EXPECT_EQ(v.horzOrigin, Viewer::kLeftMargin);

    // An unformatted line wider than the window: the range reaches its end
    // and no further.
    ScrObjText* wide = Paragraph(std::string(160, 'W'), kUnformattedParagraph);
    // The paragraph was added after the viewer was opened, so the range has to be measured again
    // before it is tested.
    v.UpdateHorzRange();
    const int widest = wide->Width();
    ASSERT_GT(widest, v.layoutWidth);
    // At this origin the widest line ends 10 pixels before the layout width. A line of 1600 pixels
    // in a layout of 384 gives -1226, and 1600 - 1226 is 374.
    const int lowest = -(widest - v.layoutWidth + 10);
    struct Case {
        int asked, origin;
    } const cases[] = {{1000, 14}, {14, 14}, {0, 0}, {-50, -50}, {lowest, lowest}, {lowest - 1, lowest}, {-100000, lowest}};
    for (const Case& c : cases) {
        v.SetHorzOrigin(c.asked);
        EXPECT_EQ(v.horzOrigin, c.origin) << c.asked;
    }
    SendMessageA(v.handle, WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(v.horzOrigin, 14);
    SendMessageA(v.handle, WM_HSCROLL, SB_RIGHT, 0);
    EXPECT_EQ(v.horzOrigin, lowest);
    EXPECT_LE(v.horzOrigin + widest, v.layoutWidth);  // the line's end is in the window
}

// A short document scrolled to the right as far as it goes still shows its
// text at the left margin; the picture is kept as
// screenshots/viewer-short-scrolled-right.png for a person to look at.
TEST_F(ViewerWindowTest, AShortDocumentScrolledRightShowsItsText) {
    Paragraph("A short act of three lines.");
    Paragraph("It fits the window in width and in height.");
    Paragraph("Scrolling to the right leaves it where it is.");
    TestViewer& v = Open(400, 200);
    SendMessageA(v.handle, WM_HSCROLL, SB_RIGHT, 0);
    SendMessageA(v.handle, WM_HSCROLL, SB_PAGERIGHT, 0);
    SendMessageA(v.handle, WM_HSCROLL, SB_LINERIGHT, 0);
    UpdateWindow(v.handle);
    EXPECT_EQ(v.horzOrigin, Viewer::kLeftMargin);
    // Counts pixels whose red, green and blue are all below half, so the light background adds
    // nothing. Text scrolled out of the window would leave this area empty.
    int ink = 0;
    for (int y = 0; y < 60; y++)
        for (int x = Viewer::kLeftMargin; x < 120; x++) {
            const uint32_t p = headless::PixelAt(v.handle, x, y) & 0xFFFFFF;
            ink += ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
        }
    EXPECT_GT(ink, 100);
    // The folder is found from the running program and not from the working directory: a program
    // at build/bin/tests writes to build/screenshots.
    const std::filesystem::path dir =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(headless::SaveWindowPng(v.handle, (dir / "viewer-short-scrolled-right.png").string()));
}

TEST_F(ViewerWindowTest, TheWheelAndTheScrollBarMoveTheTop) {
    Blocks(20, 5);
    TestViewer& v = Open(400, 200);
    // A positive count moves down by that many lines, a negative one up.
    v.OnWheel(3);
    EXPECT_EQ(v.topObject, 0);
    EXPECT_EQ(v.topLine, 3);
    v.OnWheel(-1);
    EXPECT_EQ(v.topLine, 2);
    SendMessageA(v.handle, WM_VSCROLL, SB_BOTTOM, 0);
    const int last = 100 - v.clientHeight / 16;  // the last line at the bottom
    EXPECT_EQ(v.topObject, last / 5);
    EXPECT_EQ(v.topLine, last % 5);
    SendMessageA(v.handle, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(v.topObject, 0);
    EXPECT_EQ(v.topLine, 0);
    SendMessageA(v.handle, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(v.topLine, 1);
    // The thumb in the middle of the scale.
    v.scrollDirty = 1;
    v.UpdateScrollBar();
    SendMessageA(v.handle, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, (1000 - v.vertPage) / 2), 0);
    EXPECT_EQ(v.topObject * 5 + v.topLine, v.scrollExtent / 2);
}

}  // namespace
}  // namespace viewer_window_test
