// The viewer's selection: ranges, widening to words, the saved record, the
// parts an object is told about, the text of a range, and the bands a
// change repaints.
#include <climits>

#include "ViewerWindowFixture.h"
#include "core/VirtualText.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

using SelectionTest = ViewerWindowTest;

// The casts let the cases be written with plain ints. Object indices are cut to 16 bits, so they
// must stay below 65536; INT_MAX fits an offset unchanged.
SelectionEl Range(int so, int sp, int eo, int ep) {
    return SelectionEl{uint16_t(so), uint32_t(sp), uint16_t(eo), uint32_t(ep)};
}

bool Same(const SelectionEl& a, const SelectionEl& b) {
    return a.startObject == b.startObject && a.startOffset == b.startOffset && a.endObject == b.endObject &&
           a.endOffset == b.endOffset;
}

// The anchor at offset 10 has to outlive the swap of ends: it is the end of 3..10 while the drag
// is before it, and the start of 10..15 once the drag has passed it.
TEST_F(SelectionTest, DraggingBackPastTheAnchorKeepsTheStartBeforeTheEnd) {
    ScrObjText* p = Paragraph("abcdefghijklmnopqrstuvwxyz");
    pane.edit = 1;  // exact offsets
    TestViewer& v = Open();
    v.selection.SetPoint(0, 10, 0, 0);
    v.ExtendSelection(3, p, 0);
    ASSERT_EQ(v.selection.Count(), 1u);
    EXPECT_TRUE(Same(v.selection[0], Range(0, 3, 0, 10)));
    EXPECT_EQ(v.selection.reversed, 0);  // the start moves
    v.ExtendSelection(15, p, 0);
    EXPECT_TRUE(Same(v.selection[0], Range(0, 10, 0, 15)));
    EXPECT_EQ(v.selection.reversed, 1);  // now the end moves
}

TEST_F(SelectionTest, OnlyReadModeWidensToWordsAndSelectAllNever) {
    // "alpha beta gamma delta": beta is 7..10, gamma 12..16.
    ScrObjText* p = Paragraph("alpha beta gamma delta");
    // Offsets count from 1. 8 falls inside beta and 14 inside gamma, so widening moves the start
    // back to 7 and the end on to 17, one past gamma's last letter; the other two cases must leave
    // 8..14 alone.
    struct Case {
        int edit, mode;
        SelectionEl expected;
    } const cases[] = {
        {0, ViewerSelection::kModeWords, Range(0, 7, 0, 17)},
        {1, ViewerSelection::kModeWords, Range(0, 8, 0, 14)},
        {0, ViewerSelection::kModeExact, Range(0, 8, 0, 14)},
    };
    TestViewer& v = Open();
    for (const Case& c : cases) {
        // The pane answers whether edit mode is on, so this must be set before the selection
        // starts. Each start replaces the range of the case before, which keeps the count at 1.
        pane.edit = c.edit;
        v.StartSelection(8, 14, p, c.mode);
        ASSERT_EQ(v.selection.Count(), 1u);
        EXPECT_TRUE(Same(v.selection[0], c.expected)) << c.edit << " " << c.mode << ": " << v.selection[0].startOffset
                                                      << ".." << v.selection[0].endOffset;
    }
}

TEST_F(SelectionTest, ASavedRecordOfThreeRangesRestoresThemInOrder) {
    ViewerSelection s;
    s.At(0) = Range(0, 1, 0, 4);
    s.At(1) = Range(5, 2, 7, 9);
    // This range lies before the previous one and ends where it starts, so a record that sorted
    // its ranges or dropped empty ones would fail below.
    s.At(2) = Range(2, 3, 2, 3);
    s.rawStart = 2, s.rawEnd = 9, s.mode = 1;
    VirtualText record;
    s.Save(record);
    // The ranges take 36 of the 48 bytes: two 2-byte objects and two 4-byte offsets make 12 each,
    // with no padding.
    EXPECT_EQ(record.Size(), 4u + 4 + 2 + 3 * 12 + 2);
    ViewerSelection back;
    // Loading must replace what is already there: three ranges have to be left, not four.
    back.At(0) = Range(9, 9, 9, 9);
    record.Seek(0);
    back.Load(record);
    ASSERT_EQ(back.Count(), 3u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_TRUE(Same(back[i], s[i])) << i;
    EXPECT_EQ(back.rawEnd, 9);
    EXPECT_EQ(back.mode, 1);
}

TEST_F(SelectionTest, ARangeWhoseObjectVanishedReadsAsEmptyAndIsMadeOpen) {
    Blocks(3, 2);
    TestViewer& v = Open();
    // Only objects 0 to 2 exist. The question whether the selection is empty must be answerable
    // even before Validate has opened the range.
    v.selection.At(0) = Range(5, 1, 5, 3);
    EXPECT_EQ(v.SelectionIsEmpty(), 1);
    v.selection.Validate(3);
    EXPECT_TRUE(IsOpen(v.selection[0]));
    // The braces copy the offset, so the macro's reference parameter binds to a temporary and not
    // to the field itself.
    EXPECT_EQ(uint32_t{v.selection[0].endOffset}, SelectionEl::kOpenOffset);
    // A range that still fits stays.
    v.selection.At(0) = Range(1, 1, 2, 2);
    v.selection.Validate(3);
    // End object 2 is the highest index that fits a count of 3.
    EXPECT_TRUE(Same(v.selection[0], Range(1, 1, 2, 2)));
}

TEST_F(SelectionTest, AnObjectSeesOnlyItsPartOfEachRange) {
    Blocks(6, 2);
    TestViewer& v = Open();
    // Both ranges touch object 4, the first ending there at 3 and the second starting there at 7.
    // A part starts at 0 when its range began in an earlier object, and ends at INT_MAX when the
    // range goes on into a later one.
    v.selection.At(0) = Range(0, 5, 4, 3);
    v.selection.At(1) = Range(4, 7, 5, 2);
    struct Case {
        int index;
        std::vector<SelectionEl> parts;
    } const cases[] = {
        {0, {Range(0, 5, 0, INT_MAX)}},
        {2, {Range(2, 0, 2, INT_MAX)}},  // strictly inside: whole
        {4, {Range(4, 0, 4, 3), Range(4, 7, 4, INT_MAX)}},
        {5, {Range(5, 0, 5, 2)}},
    };
    for (const Case& c : cases) {
        std::vector<SelectionEl> parts;
        int mode = -1;
        EXPECT_EQ(v.SelectionRanges(parts, &mode, c.index), int(c.parts.size())) << c.index;
        // Fatal on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(parts.size(), c.parts.size()) << c.index;
        for (size_t i = 0; i < parts.size(); i++) EXPECT_TRUE(Same(parts[i], c.parts[i])) << c.index << " " << i;
    }
    int from = 0, to = 0;
    EXPECT_EQ(v.SelectionBounds(&from, &to, nullptr, 3), 1);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, INT_MAX);
}

TEST_F(SelectionTest, TheSelectedTextIsCutTo255Characters) {
    std::string words;
    for (int i = 0; i < 200; i++) words += "abcd ";
    ScrObjText* p = Paragraph(words);
    TestViewer& v = Open();
    char buffer[256];
    v.GetSelectedText(buffer);
    EXPECT_STREQ(buffer, "");
    // 200 words of 5 bytes are 1000 characters, so 1 to 1001 takes in the whole paragraph, far
    // more than the buffer holds.
    v.StartSelection(1, 1001, p, ViewerSelection::kModeExact);
    // With no zero byte left in the buffer, the terminator after the 255 characters has to come
    // from the call.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    v.GetSelectedText(buffer);
    EXPECT_EQ(std::string(buffer), words.substr(0, 255));
}

TEST_F(SelectionTest, AChangeRepaintsOnlyTheBandsThatChanged) {
    Blocks(6, 2);  // 32 pixels each
    TestViewer& v = Open(400, 200);
    v.selection.At(0) = Range(0, 1, 0, 2);
    v.selection.At(1) = Range(1, 1, 1, 2);
    // Paints what is pending, so that the rectangles read later stem from SetSelection alone.
    UpdateWindow(v.handle);
    ASSERT_TRUE(headless::UpdateRects(v.handle).empty());

    ViewerSelection old;
    // The copy must be taken before range 1 is changed in place; SetSelection is given the old
    // ranges and finds the new ones in the viewer.
    old.Assign(v.selection);
    v.selection[1] = Range(3, 1, 3, 2);
    v.SetSelection(old);
    const std::vector<RECT> rects = headless::UpdateRects(v.handle);
    ASSERT_FALSE(rects.empty());
    int top = INT_MAX, bottom = 0;
    for (const RECT& r : rects) {
        EXPECT_GE(r.top, 32) << "the unchanged range of object 0";
        top = std::min<int>(top, r.top);
        bottom = std::max<int>(bottom, r.bottom);
        EXPECT_LE(r.right, v.layoutWidth + 1);
    }
    EXPECT_EQ(top, 32);      // object 1
    EXPECT_EQ(bottom, 128);  // object 3
    bool gap = true;         // object 2 stays
    // Object 2 covers 64 to 96, so each rectangle must end above it or start below it.
    for (const RECT& r : rects) gap = gap && (r.bottom <= 64 || r.top >= 96);
    EXPECT_TRUE(gap);

    // Collapsing to one place repaints the old ranges.
    UpdateWindow(v.handle);
    // Without the painting just before, rectangles left from SetSelection would satisfy the check.
    v.CollapseSelection();
    EXPECT_FALSE(headless::UpdateRects(v.handle).empty());
    EXPECT_EQ(v.selection.Count(), 0u);
}

TEST_F(SelectionTest, KeyboardExtensionsKeepTheAnchorOfTheFirstExtension) {
    Blocks(6, 2);
    TestViewer& v = Open();
    v.selection.At(0) = Range(1, 5, 3, 7);
    int object = 0, offset = 0;
    // The first extension keeps the selection as its anchor; upwards the
    // start moves.
    EXPECT_EQ(v.ActiveEnd(&object, &offset, 1), 0);
    EXPECT_EQ(object, 1);
    EXPECT_EQ(offset, 5);
    ASSERT_EQ(v.savedSelection.Count(), 1u);
    // Extended downwards since: moving up now shrinks the end, never past
    // the anchor's end.
    v.selection[0] = Range(1, 5, 4, 2);
    EXPECT_EQ(v.ActiveEnd(&object, &offset, 1), 1);
    EXPECT_EQ(object, 4);
    EXPECT_EQ(offset, 2);
    // The anchor is still 1,5 to 3,7, although the selection now ends at 4,2. moved is 1 for the
    // end and 0 for the start, as ActiveEnd returns it. In these cases reversed becomes 1 exactly
    // when moved equals up.
    struct Case {
        int object, offset, moved, up;
        int toObject, toOffset, reversed;
    } const cases[] = {
        {2, 9, 1, 1, 3, 0, 1},          // before the anchor's end object
        {3, 2, 1, 1, 3, 7, 1},          // in it, before its end offset
        {3, 9, 1, 1, 3, 9, 1},
        {2, 1, 1, 0, 1, INT_MAX, 0},    // downwards: not after the anchor's start
        {1, 9, 1, 0, 1, 5, 0},
        {0, 3, 0, 1, 0, 3, 0},          // the fixed end moves freely
        {9, 3, 0, 0, 5, INT_MAX, 1},    // past the list: its end
    };
    for (const Case& c : cases) {
        object = c.object, offset = c.offset;
        v.ClampToAnchor(&object, &offset, c.moved, c.up);
        EXPECT_EQ(object, c.toObject) << c.object << "," << c.offset;
        EXPECT_EQ(offset, c.toOffset) << c.object << "," << c.offset;
        EXPECT_EQ(v.selection.reversed, c.reversed) << c.object << "," << c.offset;
    }
    v.CollapseSelection();
    // Collapsing drops the anchor too, so a later extension cannot be held to the old range.
    EXPECT_EQ(v.savedSelection.Count(), 0u);
}

TEST_F(SelectionTest, FormatQueriesOverTheRange) {
    Paragraph("one", kAlignJustified);
    Paragraph("two", kAlignJustified | kTitleParagraph);
    Paragraph("three", kAlignLeftText);
    TestViewer& v = Open();
    v.selection.At(0) = Range(0, 1, 1, 2);
    // The two styles differ in kTitleParagraph, but query 1 still finds the alignment they share.
    EXPECT_EQ(v.RangeFormatCommon(1), kAlignJustified);
    EXPECT_EQ(v.RangeHasFormat(3), 1);
    v.selection[0] = Range(1, 1, 2, 2);
    // Justified and left text have no common answer. An empty selection gives the same -1 below,
    // so the value alone does not tell the two apart.
    EXPECT_EQ(v.RangeFormatCommon(1), -1);
    v.selection.Clear();
    EXPECT_EQ(v.RangeFormatCommon(1), -1);
}

}  // namespace
}  // namespace viewer_window_test
