// Font attributes of the selection in edit mode: the bold command on a
// selection bold everywhere, and the "Font attributes" dialog driven by real
// keys: what it offers for a mixed selection, the default colour entry,
// the style defaults, Cancel and undo.
#include "ViewerWindowFixture.h"
#include "gui/MessageLoop.h"
#include "platform/combobox.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "viewer/EditUndo.h"
#include "viewer/FontAttrDlg.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

FontRecord Font(uint8_t attributes, uint8_t red, uint8_t green, uint8_t blue) {
    FontRecord r;
    r.attributes = attributes;
    r.red = red;
    r.green = green;
    r.blue = blue;
    return r;
}

// The four fields are compared one by one, so two records are equal only when the attribute bits
// and all three colour bytes agree.
bool Same(const FontRecord& a, const FontRecord& b) {
    return a.attributes == b.attributes && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class FontAttributesTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        EditUndo::Init();
        pane.edit = 1;
    }
    // The idle hook goes first: its steps may hold references to locals of the finished test, so
    // it must not run while the windows are taken down.
    void TearDown() override {
        headless::SetIdleHook(nullptr);
        ViewerWindowTest::TearDown();
    }
    // A paragraph whose whole text is one run of record (none: no run).
    ScrObjText* Run(const std::string& text, const FontRecord* record) {
        ScrObjText* p = Paragraph(text);
        // The run spans the whole text, 0 to its size. Without a record the paragraph keeps no
        // run, which is how a test gets plain text beside a formatted one.
        if (record) p->SetFontRun(*record, 0, uint32_t(text.size()), 0);
        return p;
    }
    static std::vector<FontRecord> Runs(ScrObjText* p) {
        // The index starts at 0 and is handed back to NextFontRun until no run is left. Start and
        // end are dropped, so callers compare attributes and colours but not extents.
        std::vector<FontRecord> out;
        uint32_t index = 0, s = 0, e = 0;
        FontRecord f;
        while (p->NextFontRun(&index, &s, &e, &f)) out.push_back(f);
        return out;
    }
    // Call this after the paragraphs are made, because the end of the selection comes from the
    // object count. With two paragraphs it runs from object 0, position 1, to the end of object 1.
    TestViewer& SelectAll() {
        TestViewer& v = Open(400, 200);
        pane.undoView = &v;
        ::SetFocus(v.handle);
        headless::Pump();
        v.selection.SetPoint(0, 1, ViewerSelection::kModeExact, 0);
        v.selection.SetActiveEnd(v.ObjectCount() - 1, kEndPosition, nullptr);
        return v;
    }
    // Runs the steps on the dialog, one per idle turn of its modal loop.
    void OnDialog(std::vector<std::function<void(FontAttrDlg&)>> steps) {
        // The counter is shared because the hook outlives this call. The steps are copied as well,
        // but whatever they capture by reference must live until the dialog has closed, so set
        // them up just before the command that opens it.
        auto ran = std::make_shared<size_t>(0);
        headless::SetIdleHook([steps, ran] {
            auto* d = dynamic_cast<FontAttrDlg*>(ModalDialog());
            // With three steps, turns 0 to 2 run them and turn 3 posts the cancel, leaving the
            // counter at 4. From then on the hook does nothing, so the cancel is posted only once.
            // The counter is raised before a step runs, so a step that causes another idle turn
            // does not start itself again.
            if (!d || *ran > steps.size()) return false;
            // A dialog still open after the steps is cancelled, so that a
            // failing test ends.
            if ((*ran)++ == steps.size()) PostMessageA(d->handle, WM_COMMAND, IDCANCEL, 0);
            else steps[*ran - 1](*d);
            return true;
        });
    }
    // Drops the list (extended keys), steps down and closes it with Enter.
    static void Choose(ComboBox& list, int downs) {
        list.SetFocus();
        headless::PressKey(VK_DOWN);
        // The first key above only opened the list, so downs counts real moves. From no selection
        // (-1), one move lands on entry 0 and three on entry 2.
        for (int i = 0; i < downs; i++) headless::PressKey(VK_DOWN);
        headless::PressKey(VK_RETURN);
    }
    static void Click(Window& button) {
        // The window rectangle is in screen coordinates, and the click lands at its middle, so the
        // button is pressed through mouse input and not by a direct call.
        RECT r;
        GetWindowRect(button.handle, &r);
        headless::Click(headless::Button::Left, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The answer is -1 when no entry is selected, which is how the dialog shows a value the
    // selection does not share.
    static int Current(ComboBox& list) { return int(SendMessageA(list.handle, CB_GETCURSEL, 0, 0)); }
};

TEST_F(FontAttributesTest, SetBoldOnASelectionBoldEverywhereClearsOnlyBold) {
    // Bit 1 is bold. Both runs have it, but their other bits and their colours differ, so the test
    // can tell clearing one bit from overwriting the record: 7 becomes 6 and 9 becomes 8.
    const FontRecord a = Font(1 | 2 | 4, 200, 0, 0), b = Font(1 | 8, 0, 0, 128);
    ScrObjText* p = Run("first", &a);
    ScrObjText* q = Run("second", &b);
    TestViewer& v = SelectAll();
    FontRecord bold = Font(1, 0, 0, 0);
    EXPECT_EQ(v.FontAttrState(&bold, 1), 3);  // enabled and checked
    v.OnCommand(2909);
    ASSERT_EQ(Runs(p).size(), 1u);
    ASSERT_EQ(Runs(q).size(), 1u);
    EXPECT_TRUE(Same(Runs(p)[0], Font(2 | 4, 200, 0, 0)));
    EXPECT_TRUE(Same(Runs(q)[0], Font(8, 0, 0, 128)));
    // Bit 2 of the state is the check mark. It must be gone once no run is bold.
    EXPECT_EQ(v.FontAttrState(&bold, 1) & 2, 0);
    // One undo step brings bold back.
    pane.UndoStep();
    headless::Pump();
    // The paragraph is fetched from the viewer again instead of through p, so the check does not
    // depend on undo keeping the same object.
    EXPECT_TRUE(Same(Runs(static_cast<ScrObjText*>(v.ObjectAt(0)))[0], a));
}

TEST_F(FontAttributesTest, AMixedSelectionOffersNoTracingAndSetWaitsForTracingAndColourAndCancelChangesNothing) {
    const FontRecord bold = Font(1, 200, 0, 0);
    Run("bold", &bold);
    Run("plain", nullptr);
    TestViewer& v = SelectAll();
    FontRecord common;
    const int mask = v.GatherFontAttrs(&common);
    // One paragraph is bold and the other plain, so tracing must be missing from the mask of
    // shared attributes.
    EXPECT_EQ(mask & kCommonTracing, 0);
    std::vector<std::string> seen;
    OnDialog({[&](FontAttrDlg& d) {
                  // Each step notes the state left by the one before it. Here that is the
                  // untouched dialog: no tracing chosen and Set disabled, "-1 0".
                  seen.push_back(std::to_string(Current(d.tracing)) + " " +
                                 std::to_string(IsWindowEnabled(d.set.handle)));
                  Choose(d.tracing, 1);
              },
              [&](FontAttrDlg& d) {
                  seen.push_back(std::to_string(IsWindowEnabled(d.set.handle)));
                  Choose(d.colour, 7);  // red
              },
              [&](FontAttrDlg& d) {
                  seen.push_back(std::to_string(IsWindowEnabled(d.set.handle)));
                  // The focus leaves the colour list first, so Escape arrives at another control
                  // and not at the combo box.
                  d.underline.SetFocus();
                  headless::PressKey(VK_ESCAPE);
              }});
    v.OnCommand(2908);
    EXPECT_EQ(seen, (std::vector<std::string>{"-1 0", "0", "1"}));
    // An empty undo stream shows that the cancelled dialog recorded nothing, even though both
    // lists had been changed.
    EXPECT_EQ(pane.undoStream.Size(), 0u);
    EXPECT_TRUE(Same(Runs(static_cast<ScrObjText*>(v.ObjectAt(0)))[0], bold));
    EXPECT_TRUE(Runs(static_cast<ScrObjText*>(v.ObjectAt(1))).empty());
}

TEST_F(FontAttributesTest, TheDefaultColourEntryWithANewTracingKeepsEachRunsColour) {
    const FontRecord red = Font(0, 255, 0, 0), blue = Font(1, 0, 0, 255);
    ScrObjText* p = Run("red", &red);
    ScrObjText* q = Run("blue", &blue);
    TestViewer& v = SelectAll();
    OnDialog({[](FontAttrDlg& d) {
                  // The runs differ in tracing, so the list starts with nothing selected and three
                  // moves reach its third entry.
                  Choose(d.tracing, 3);  // Italic (sorted: Bold; Bold, Italic; Italic; Normal)
              },
              [](FontAttrDlg& d) {
                  Choose(d.colour, 1);  // the default entry
              },
              [](FontAttrDlg& d) { Click(d.set); }});
    v.OnCommand(2908);
    ASSERT_EQ(Runs(p).size(), 1u);
    // The new tracing replaces the old one instead of being added: the blue run goes from 1 to 2,
    // not to 3, while each colour stays as it was.
    EXPECT_TRUE(Same(Runs(p)[0], Font(2, 255, 0, 0)));
    EXPECT_TRUE(Same(Runs(q)[0], Font(2, 0, 0, 255)));
}

TEST_F(FontAttributesTest, SetDefaultForThisStyleRemovesTheRunsOwnAttributes) {
    const FontRecord mine = Font(1 | 4, 0, 128, 0);
    Run("one", &mine);
    Run("two", &mine);
    TestViewer& v = SelectAll();
    EXPECT_EQ(v.SelectionUsesDefaultFontAttrs(), 0);
    OnDialog({[](FontAttrDlg& d) {
                  d.setDefault.SetFocus();
                  // Space toggles the focused check box. The effect is examined in the next step,
                  // after the dialog has had a turn to react.
                  headless::PressKey(VK_SPACE);
              },
              [](FontAttrDlg& d) {
                  EXPECT_TRUE(IsWindowEnabled(d.set.handle));
                  // With the style default ticked there is no tracing to choose, yet Set is
                  // available at once.
                  EXPECT_FALSE(IsWindowEnabled(d.tracing.handle));
                  Click(d.set);
              }});
    v.OnCommand(2908);
    EXPECT_EQ(v.SelectionUsesDefaultFontAttrs(), 1);
    EXPECT_TRUE(Runs(static_cast<ScrObjText*>(v.ObjectAt(0))).empty());
    pane.UndoStep();
    headless::Pump();
    // The second paragraph is examined here and the first one above, so a single undo step has to
    // cover more than the first object.
    EXPECT_EQ(Runs(static_cast<ScrObjText*>(v.ObjectAt(1))).size(), 1u);
}

}  // namespace
}  // namespace viewer_window_test
