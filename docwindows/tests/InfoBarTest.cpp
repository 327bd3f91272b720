// The information bar, headless with the virtual clock and injected pointer
// positions: made only for a form with an information text, the tip after
// 1000 ms, the popup after 300 ms over a text that does not fit, the button
// clicked or abandoned, the focus leaving, and the tip's place on screen.
#include <cstdlib>
#include <filesystem>

#include "DocWindowFixture.h"
#include "database/fields/LinkField.h"
#include "docmodel/FormHash.h"
#include "gui/ToolbarCombo.h"
#include "docwindows/InfoBar.h"
#include "gui/MessageLoop.h"
#include "search/SearchEngine.h"
#include "platform/sysmetrics.h"

namespace docwindows_test {
namespace {

constexpr uint16_t kWithInfo = 20, kForms = 1002;
using platform::headless::Button;

class InfoBarTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        // The form of an area is found by a search of the forms' link index.
        RegisterSearchEngine();
        SetAppDataBase(nullptr);
        database.reset();
        auto* structure = new DefAreas;
        for (uint16_t area : {kArea, kWithInfo}) {
            auto* fields = new DefFields;
            fields->AddAttribute(1, new DefNumField("Name", kStringFieldType, 0));
            fields->AddAttribute(kMainText, new DefNumField("Text", kTextFieldType, 0));
            structure->AddArea(area, fields);
        }
        auto* forms = new DefFields;
        forms->AddAttribute(kFormName, new DefNumField("Name", kStringFieldType, 0));
        forms->AddAttribute(kFormAreas, new DefNumField("Areas", kLinkFieldType, DefNumField::kIndexed));
        forms->AddAttribute(kFormInfo, new DefNumField("Info", kTextFieldType, 0));
        structure->AddArea(kForms, forms);
        const IndexedAttribute indexed[] = {{kForms, kFormAreas}};
        MakeVolumeFile(folder.SystemPath("i.db4"), structure, indexed, 1);
        structure->Release();
        database = std::make_unique<myDataBase>();
        database->AddVolume(folder.SystemPath("i.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        SetAppDataBase(database.get());
        SetAppActive(1);
        // The bar's font: one line fits its text area.
        viewer_test::SetStyle(2, 8);
    }
    void TearDown() override {
        SetAppActive(0);
        DocWindowTest::TearDown();
    }

    void Form(const std::string& info) {
        Doc doc(database.get());
        doc.SetArea(kForms);
        doc.SetStringField(kFormName, "With info");
        doc.AddField(new LinkField(kFormAreas, kAreaLinkBase + kWithInfo));
        auto* text = new DocTextField(kFormInfo);
        doc.AddField(text);
        // Shown for documents that have a name (field 1).
        AddParagraph(*text, "%1\n" + info);
        doc.BeginSave(nullptr, database->GetVolume(0), Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
    }

    DocWindow* OpenWithBar(const std::string& info) {
        Form(info);
        DocWindow* w = Open(Store("Act", kWithInfo));
        if (w) MoveWindow(w->handle, 0, 0, 600, 400, TRUE);
        Loop();
        return w;
    }
    static AtWnd* Bar(DocWindow* w) { return dynamic_cast<AtWnd*>(w->header); }
    static void PointAt(AtWnd* bar, int x, int y) {
        const POINT p = headless::ScreenPoint(bar->handle, x, y);
        headless::MouseMove(p.x, p.y);
        Loop();
    }
    static void Idle(AtWnd* bar, DWORD ms) {
        headless::AdvanceClock(ms);
        bar->OnIdle();
    }
    static POINT IconCentre(AtWnd* bar) {
        const RECT r = bar->IconRect();
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST_F(InfoBarTest, AFormWithoutInformationGivesNoBar) {
    DocWindow* w = Open(Store("Plain"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->header, nullptr);
    EXPECT_EQ(State(w, AtWnd::kCommand), 0);
    EXPECT_EQ(w->Notify(kDocNoticeBandHeight, 0, 0), 0);
}

TEST_F(InfoBarTest, TheTipComesAfterASecondOnTheIcon) {
    DocWindow* w = OpenWithBar("Short information");
    ASSERT_NE(w, nullptr);
    AtWnd* bar = Bar(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(State(w, AtWnd::kCommand), 3);
    EXPECT_EQ(w->headerHeight, ToolBarButtonHeight() + 2);
    w->CurrentViewer()->SetFocus();
    const POINT icon = IconCentre(bar);
    PointAt(bar, icon.x, icon.y);
    Idle(bar, 0);
    EXPECT_EQ(bar->hover, 1);
    Idle(bar, 900);
    EXPECT_EQ(bar->tip, nullptr);
    Idle(bar, 100);
    ASSERT_NE(bar->tip, nullptr);
    EXPECT_EQ(bar->tip->tipText, "Info bar");
    EXPECT_TRUE(IsWindowVisible(bar->tip->handle));
    // A text that fits never opens the popup.
    bar->Paint(GetDC(bar->handle), RECT{0, 0, 600, 40});
    EXPECT_EQ(bar->overflow, 0);
    PointAt(bar, 300, IconCentre(bar).y);
    Idle(bar, 0);
    EXPECT_EQ(bar->tip, nullptr);
    Idle(bar, 2000);
    Idle(bar, 2000);
    EXPECT_EQ(bar->popup, nullptr);
}

TEST_F(InfoBarTest, AnOverflowingTextOpensThePopupAndAFocusChangeRemovesIt) {
    std::string lines;
    for (int i = 0; i < 12; ++i) lines += "A long line of information about this act. ";
    DocWindow* w = OpenWithBar(lines);
    ASSERT_NE(w, nullptr);
    AtWnd* bar = Bar(w);
    ASSERT_NE(bar, nullptr);
    UpdateWindow(bar->handle);
    Loop();
    EXPECT_EQ(bar->overflow, 1);
    w->CurrentViewer()->SetFocus();
    PointAt(bar, 300, IconCentre(bar).y);
    Idle(bar, 0);
    Idle(bar, 299);
    EXPECT_EQ(bar->popup, nullptr);
    Idle(bar, 1);
    ASSERT_NE(bar->popup, nullptr);
    RECT p, b;
    GetWindowRect(bar->popup->handle, &p);
    GetWindowRect(bar->handle, &b);
    EXPECT_EQ(p.left, b.left + AtWnd::PictureWidth() + 18);
    EXPECT_GT(p.bottom - p.top, b.bottom - b.top);
    // The focus goes to another document window: gone at the next step.
    DocWindow* other = Open(Store("Other"));
    ASSERT_NE(other, nullptr);
    other->CurrentViewer()->SetFocus();
    Idle(bar, 0);
    EXPECT_EQ(bar->popup, nullptr);
}

TEST_F(InfoBarTest, PressMoveOffReleaseSendsNothingAClickTurnsTheBarOff) {
    DocWindow* w = OpenWithBar("Information");
    ASSERT_NE(w, nullptr);
    AtWnd* bar = Bar(w);
    ASSERT_NE(bar, nullptr);
    const POINT icon = IconCentre(bar);
    POINT at = headless::ScreenPoint(bar->handle, icon.x, icon.y);
    headless::ClearReceived();
    headless::MouseDown(Button::Left, at.x, at.y);
    Loop();
    EXPECT_EQ(bar->pressed, 1);
    const POINT off = headless::ScreenPoint(bar->handle, 300, icon.y);
    headless::MouseMove(off.x, off.y);
    headless::MouseUp(Button::Left, off.x, off.y);
    Loop();
    EXPECT_EQ(bar->pressed, 0);
    EXPECT_TRUE(headless::ReceivedIds(frame.handle, WM_COMMAND, WM_COMMAND).empty());
    EXPECT_EQ(Bar(w), bar);
    // A click (not a double click): the frame passes 2967 on; here it is
    // given to the window.
    headless::AdvanceClock(1000);
    headless::Click(Button::Left, at.x, at.y);
    Loop();
    const std::vector<MSG> got = headless::Received(frame.handle);
    bool posted = false;
    for (const MSG& m : got) posted |= m.message == WM_COMMAND && m.wParam == WPARAM(AtWnd::kCommand);
    EXPECT_TRUE(posted);
    if (w->header) w->OnCommand(AtWnd::kCommand);
    EXPECT_EQ(w->header, nullptr);
    EXPECT_EQ(State(w, AtWnd::kCommand), 1);
    w->OnCommand(AtWnd::kCommand);
    EXPECT_NE(Bar(w), nullptr);
}

TEST_F(InfoBarTest, TheTipStaysOnTheScreen) {
    const int sw = 1024, sh = 768;
    struct Case {
        POINT pointer;
        int cx, cy;
        RECT expected;  // left, top, width, height
    };
    const Case cases[] = {
        {{100, 100}, 40, 13, {109, 120, 51, 19}},
        // Near the right edge: its right edge 2 pixels inside.
        {{1010, 100}, 40, 13, {sw - 2 - 51, 120, 51, 19}},
        // Near the bottom: above the pointer.
        {{100, 760}, 40, 13, {109, 760 - 19 - 2, 51, 19}},
    };
    for (const Case& c : cases) {
        const RECT r = AtTipWnd::Place(c.pointer, c.cx, c.cy, sw, sh);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_LE(r.left + r.right, sw - 2);
        EXPECT_LE(r.top + r.bottom, sh);
    }
}

}  // namespace
}  // namespace docwindows_test

namespace docwindows_test {
namespace {

// The window as a person sees it: the bar over the panes with the popup
// laid over an overflowing Russian text (kept as info-bar.png).
TEST_F(InfoBarTest, Screenshot) {
    std::string text = "In force from 1 January 2002. Amended on 12 March 2001 and 5 May 2003. ";
    text += text;
    text += text;
    DocWindow* w = OpenWithBar(text);
    ASSERT_NE(w, nullptr);
    AtWnd* bar = Bar(w);
    ASSERT_NE(bar, nullptr);
    UpdateWindow(bar->handle);
    w->CurrentViewer()->SetFocus();
    PointAt(bar, 300, IconCentre(bar).y);
    Idle(bar, 0);
    Idle(bar, 300);
    ASSERT_NE(bar->popup, nullptr);
    Loop();
    ASSERT_TRUE(headless::SaveWindowPng(frame.handle, folder.HostPath("info-bar.png").string()));
    if (const char* keep = std::getenv("TAVRIX_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(folder.HostPath("info-bar.png"), std::string(keep) + "/info-bar.png",
                                   std::filesystem::copy_options::overwrite_existing);
    // The popup is a window of its own, filled with the information colour;
    // left of the icon the bar shows the 3-D face.
    auto rgb = [](int index) {  // the pixel value of a system colour
        const DWORD c = GetSysColor(index);
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    };
    EXPECT_EQ(headless::PixelAt(bar->popup->handle, 1, 1) & 0xFFFFFF, rgb(COLOR_INFOBK));
    EXPECT_EQ(headless::PixelAt(bar->handle, 2, 10) & 0xFFFFFF, rgb(COLOR_BTNFACE));
    ASSERT_TRUE(headless::SaveWindowPng(bar->popup->handle, folder.HostPath("info-popup.png").string()));
    if (const char* keep = std::getenv("TAVRIX_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(folder.HostPath("info-popup.png"), std::string(keep) + "/info-popup.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace docwindows_test
