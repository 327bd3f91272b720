// Headings and the contents in a viewer: invisible while reading, one
// marker line in edit mode, named through the "Article" dialog driven by
// real keys, removed by Backspace and put back by undo; the contents lists
// them and opens one by a double click.
#include "ViewerWindowFixture.h"
#include "gui/MessageLoop.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjHeader.h"

namespace viewer_window_test {
namespace {

namespace headless = platform::headless;

class HeadingsTest : public ViewerWindowTest {
protected:
    void SetUp() override {
        ViewerWindowTest::SetUp();
        EditUndo::Init();
        InsertMode = 1;
        document.AddField(field);
    }
    void TearDown() override {
        headless::SetIdleHook(nullptr);
        view.reset();
        document.DeleteAll();
        ViewerWindowTest::TearDown();
    }
    ScrObjText* Para(const std::string& bytes) {
        auto* p = new ScrObjText(field, int32_t(field->Count()));
        field->InsertObject(static_cast<DocObjText*>(p), -1);
        StringsUser& c = p->Text();
        c.Seek(c.Length());
        c.Write(bytes.data(), uint32_t(bytes.size()));
        return p;
    }
    ScrObjHeader* Heading(const char* title) {
        auto* h = static_cast<ScrObjHeader*>(field->CreateObject(kDocObjHeader));
        h->SetName(title);
        field->InsertObject(h, -1);
        return h;
    }
    ScrObjContens* Contents() {
        auto* c = static_cast<ScrObjContens*>(field->CreateObject(kDocObjContens));
        field->InsertObject(c, -1);
        return c;
    }
    TestViewer& Show(int edit) {
        pane.edit = edit;
        view = std::make_unique<TestViewer>(&pane, &document, field, nullptr);
        view->MoveChild(RECT{0, 0, 400, 300});
        ShowWindow(view->handle, SW_SHOW);
        pane.undoView = view.get();
        ::SetFocus(view->handle);
        headless::Pump();
        return *view;
    }
    // Runs the steps on the "Article" dialog, one per idle turn of its
    // modal loop.
    void OnDialog(std::vector<std::function<void(InsObjDlg&)>> steps) {
        auto ran = std::make_shared<size_t>(0);
        headless::SetIdleHook([steps, ran] {
            auto* d = dynamic_cast<InsObjDlg*>(ModalDialog());
            if (!d || *ran > steps.size()) return false;
            // A dialog still open after the steps is cancelled, so that a
            // failing test ends.
            if ((*ran)++ == steps.size()) PostMessageA(d->handle, WM_COMMAND, IDCANCEL, 0);
            else steps[*ran - 1](*d);
            return true;
        });
    }
    static void Press(UINT vk) { headless::PressKey(vk); }
    static std::string Title(DocObject* o) {
        auto* h = dynamic_cast<ScrObjHeader*>(o);
        return h ? h->Name() : "<not a heading>";
    }

    TavrixFields document;
    SDocTextField* field = new SDocTextField(5);
};

TEST_F(HeadingsTest, HeadingsTakeNoRoomWhileReadingAndOneMarkerLineWhileEditing) {
    Para("first");
    Heading("Part one");
    Para("second");
    TestViewer& v = Show(0);
    EXPECT_EQ(v.ObjectAt(1)->LineCount(), 0);
    EXPECT_EQ(v.ObjectTop(v.ObjectAt(2), 0), kLine);
    pane.edit = 1;
    for (int i = 0; i < v.ObjectCount(); i++) v.ObjectAt(i)->Invalidate(kInvalidateEditMode, 0, 0);
    v.Relayout();
    EXPECT_EQ(v.ObjectAt(1)->LineCount(), 1);
    EXPECT_EQ(v.ObjectTop(v.ObjectAt(2), 0), 2 * kLine);
    // The marker is painted on the heading's line.
    UpdateWindow(v.handle);
    int ink = 0;
    for (int x = Viewer::kLeftMargin; x < Viewer::kLeftMargin + 8 * 20; x++)
        for (int y = kLine; y < 2 * kLine; y++) ink += headless::PixelAt(v.handle, x, y) != 0xFFFFFF;
    EXPECT_GT(ink, 0);
}

TEST_F(HeadingsTest, ALongTitleIsCutWordByWordAndNotPastItsFirstWord) {
    std::string title = "Part one (final)";
    const char* steps[] = {"Part one (final...", "Part one...", "Part..."};
    for (const char* step : steps) {
        ASSERT_TRUE(CutTitle(title));
        EXPECT_EQ(title, step);
    }
    EXPECT_FALSE(CutTitle(title));
    EXPECT_EQ(title, "Part...");
    std::string single = "Chapter";
    EXPECT_FALSE(CutTitle(single));

    ScrObjHeader* h = Heading("Part one (final)");
    Show(1);
    // Cells of 8 pixels: "[-- " + title + " --]" plus 24 must fit.
    EXPECT_EQ(h->FittedTitle(8 * 24 + 24), "Part one (final)");
    EXPECT_EQ(h->FittedTitle(8 * 24 + 23), "Part one...");
    EXPECT_EQ(h->FittedTitle(8 * 19 + 23), "Part...");
    EXPECT_EQ(h->FittedTitle(10), "Part...");
}

TEST_F(HeadingsTest, TheArticleDialogRefusesAnEmptyNameAndRenamingToTheSameNameRecordsNothing) {
    Para("text");
    ScrObjHeader* h = Heading("Intro");
    TestViewer& v = Show(1);
    v.SetCurrent(1);
    // Enter on the heading opens the dialog with its title; the same name
    // just closes it.
    std::string seen;
    OnDialog({[&](InsObjDlg& d) {
                  char text[300];
                  d.name.GetText(text, sizeof text);
                  seen = text;
                  Press(VK_RETURN);
              }});
    Press(VK_RETURN);
    headless::Pump();
    EXPECT_EQ(seen, "Intro");
    EXPECT_EQ(h->Name(), std::string("Intro"));
    EXPECT_EQ(pane.undoStream.Size(), 0u);

    // An empty name keeps the dialog open; a new one renames, one undo
    // brings the old name back.
    bool stillOpen = false;
    OnDialog({[](InsObjDlg& d) {
                  d.name.SetText("");
                  Press(VK_RETURN);
              },
              [&](InsObjDlg& d) {
                  stillOpen = d.handle != nullptr;
                  d.name.SetText("Summary");
                  Press(VK_RETURN);
              }});
    v.InsertHeading();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Title(field->ObjectAt(1)), "Summary");
    EXPECT_GT(pane.undoStream.Size(), 0u);
    pane.UndoStep();
    headless::Pump();
    EXPECT_EQ(Title(field->ObjectAt(1)), "Intro");
}

TEST_F(HeadingsTest, BackspaceAfterAHeadingDeletesItAndOneUndoPutsItBack) {
    Para("before");
    Heading("Chapter");
    ScrObjText* after = Para("after");
    TestViewer& v = Show(1);
    v.SetCurrent(2);
    after->SetCaret(1, 0);
    Press(VK_BACK);
    headless::Pump();
    ASSERT_EQ(field->Count(), 2u);
    EXPECT_EQ(field->ObjectAt(1), static_cast<DocObject*>(static_cast<DocObjText*>(after)));
    pane.UndoStep();
    headless::Pump();
    ASSERT_EQ(field->Count(), 3u);
    EXPECT_EQ(Title(field->ObjectAt(1)), "Chapter");
}

TEST_F(HeadingsTest, ADoubleClickOnAHeadingOpensTheDialogWithItsTitleAndDeleteRemovesIt) {
    Para("text");
    ScrObjHeader* h = Heading("Annex");
    Para("more");
    TestViewer& v = Show(1);
    v.SetCurrent(1);
    std::string seen;
    OnDialog({[&](InsObjDlg& d) {
        char text[300];
        d.name.GetText(text, sizeof text);
        seen = text;
        EXPECT_TRUE(IsWindowEnabled(d.remove.handle));
        d.OnCommand(1701);
    }});
    h->Mouse(515, 20, 4);
    headless::Pump();
    EXPECT_EQ(seen, "Annex");
    ASSERT_EQ(field->Count(), 2u);
    EXPECT_EQ(v.current, 1);
}

TEST_F(HeadingsTest, TheContentsListsTheHeadingsInOrderTakesNewOnesAndOpensALine) {
    ScrObjContens* contents = Contents();
    Para("intro");
    ScrObjHeader* a = Heading("Alpha");
    ScrObjText* body = Para("body text");
    Heading("Gamma");
    contents->SetDocument(&document);
    TestViewer& v = Show(1);
    ASSERT_EQ(contents->ListLineCount(), 2);
    EXPECT_EQ(contents->ListLineText(0), "Alpha");
    EXPECT_EQ(contents->ListLineText(1), "Gamma");
    EXPECT_EQ(a->contents, contents);

    // A heading inserted through the viewer at the end of "body text".
    v.SetCurrent(3);
    body->SetCaret(10, 0);
    OnDialog({[](InsObjDlg& d) {
        d.name.SetText("Beta");
        Press(VK_RETURN);
    }});
    v.InsertHeading();
    ASSERT_EQ(contents->ListLineCount(), 3);
    EXPECT_EQ(contents->ListLineText(1), "Beta");
    EXPECT_EQ(Title(field->ObjectAt(4)), "Beta");

    // A double click on line 3 asks the document window to show Gamma.
    pane.posted.clear();
    contents->Mouse(515, 20, 2 * contents->LineHeight() + 1);
    headless::Pump();
    ASSERT_EQ(pane.posted.size(), 1u);
    EXPECT_EQ(pane.posted[0].first, ScrObjContens::kRequestShowHeading);
    EXPECT_EQ(Title(reinterpret_cast<ScrObjHeader*>(pane.posted[0].second)), "Gamma");

    // The contents finds text among its lines as a whole-line hit.
    int position = 0;
    EXPECT_EQ(contents->Find("gam", 1, &position, nullptr, 0, nullptr), 1);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(contents->CurrentLink(), 3);

    // Copied, the contents becomes one plain paragraph of its lines.
    SDocTextField copy{7};
    auto* p = dynamic_cast<ScrObjText*>(contents->CopyRange(1, kEndPosition, &copy, 0, 1));
    ASSERT_TRUE(p);
    const std::vector<uint8_t> bytes = p->Bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Alpha\nBeta\nGamma");
    copy.DeleteAll();
}

}  // namespace
}  // namespace viewer_window_test
