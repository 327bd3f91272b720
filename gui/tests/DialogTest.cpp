// Dialogs: rewritten templates, the modal chain, keys and pages.
#include <memory>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "gui/Bitmap.h"
#include "gui/Controls.h"
#include "gui/Edit.h"
#include "platform/controls.h"
#include "platform/resources.h"
#include "testsupport/RaisedBy.h"

namespace gui_test {
namespace {

// An object that asks to be left out of the template.
class Skipped : public ChildWindow {
public:
    Skipped(Window* owner_, int id) : ChildWindow(owner_, 0, id) {}
    const char* TemplateClass(DLGITEMTEMPLATE*) override { return nullptr; }
};

// An object whose id is -1: matched, it would turn the frame into an edit.
class MinusOne : public ChildWindow {
public:
    explicit MinusOne(Window* owner_) : ChildWindow(owner_, 0, -1) {}
    const char* ClassName() override { return "EDIT"; }
};

class TemplateDialog : public Dialog {
public:
    TemplateDialog() : Dialog(690) { notes.multiLine = 1; }
    int OnOK() override {
        ++okCount;
        return Dialog::OnOK();
    }
    Edit words{this, 101};
    Skipped skipped{this, 103};
    MinusOne minusOne{this};
    Edit notes{this, 104};
    int okCount = 0;
};


TEST_F(DialogTest, TemplateItemsFollowTheirObjects) {
    TemplateDialog d;
    HGLOBAL block = d.BuildTemplate();
    platform::DialogTemplate copy;
    ASSERT_TRUE(platform::ParseDialogTemplate(GlobalLock(block), Dialog::kTemplateSize, copy));
    GlobalUnlock(block);
    GlobalFree(block);
    // Seven items less the one whose object answers no class.
    EXPECT_EQ(copy.items.size(), 6u);
    EXPECT_FALSE(copy.style & WS_VISIBLE);
    EXPECT_TRUE(copy.style & DS_3DLOOK);

    d.Show(SW_SHOW);
    ASSERT_NE(d.handle, nullptr);
    EXPECT_EQ(TextOf(d.handle), "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 \xF8\xE0\xE1\xEB\xEE\xED\xE0");  // Проверка шаблона
    struct Case {
        int id;
        const char* className;  // null: not created
        std::string title;
        Window* bound;
    };
    HWND frame = nullptr;
    for (HWND c = GetWindow(d.handle, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) == 0xFFFF || GetDlgCtrlID(c) == -1) frame = c;
    const Case cases[] = {
        {101, "Edit", "", &d.words},
        {102, "Static", "&\xD1\xEB\xEE\xE2\xE0:", nullptr},  // &Слова:
        {103, nullptr, "", nullptr},
        {104, "Edit", "", &d.notes},
    };
    for (const Case& c : cases) {
        HWND item = GetDlgItem(d.handle, c.id);
        if (!c.className) {
            EXPECT_EQ(item, nullptr) << c.id;
            continue;
        }
        ASSERT_NE(item, nullptr) << c.id;
        char name[32] = "";
        GetClassNameA(item, name, sizeof name);
        EXPECT_STRCASEEQ(name, c.className) << c.id;
        EXPECT_EQ(TextOf(item), c.title) << c.id;
        EXPECT_EQ(Window::FromHandle(item), c.bound) << c.id;
        if (c.bound) {
            EXPECT_EQ(c.bound->handle, item) << c.id;
        }
    }
    // The member took the item's style, less the border its owner draws.
    EXPECT_TRUE(d.words.style & ES_AUTOHSCROLL);
    EXPECT_FALSE(GetWindowLongA(d.words.handle, GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongA(d.notes.handle, GWL_STYLE) & ES_MULTILINE);
    // The frame of id -1 kept its class and title; the -1 object is unbound.
    ASSERT_NE(frame, nullptr);
    char name[32] = "";
    GetClassNameA(frame, name, sizeof name);
    EXPECT_STRCASEEQ(name, "Static");
    EXPECT_EQ(TextOf(frame), "\xD0\xE0\xEC\xEA\xE0");  // Рамка
    EXPECT_EQ(d.minusOne.handle, nullptr);
    EXPECT_EQ(d.skipped.handle, nullptr);
    EXPECT_EQ(d.running, 1);
    d.DestroyWindow();
    EXPECT_EQ(d.running, 0);
    EXPECT_EQ(d.templateBlock, nullptr);
}

TEST_F(DialogTest, RefusedTemplatesFailedCreationAndHelpTopic) {
    for (int id : {691, 693, 699}) {  // a menu, too large, missing
        Dialog d(id);
        EXPECT_EQ(RaisedBy([&] { d.Show(SW_SHOW); }).code, 682) << id;
        EXPECT_EQ(RaisedBy([&] { d.Show(SW_SHOW); }).argument, id) << id;
        EXPECT_EQ(d.handle, nullptr);
    }
    // The missing one is recorded for the resource guard (asked twice).
    EXPECT_EQ(platform::TakeMissingResources(), (std::vector<std::string>{"dialog 699", "dialog 699"}));
    // A control whose class does not exist: the dialog cannot be made.
    struct Unknown : ChildWindow {
        Unknown(Window* owner_, int id) : ChildWindow(owner_, 0, id) {}
        const char* ClassName() override { return "NoSuchClass"; }
    };
    Dialog broken(692);
    Unknown unknown(&broken, IDOK);
    const Raised raised = RaisedBy([&] { broken.Show(SW_SHOW); });
    EXPECT_EQ(raised.code, 688);
    EXPECT_EQ(raised.argument, 692);
    EXPECT_EQ(broken.handle, nullptr);
    EXPECT_EQ(broken.templateBlock, nullptr);

    Dialog help(692);
    EXPECT_EQ(help.HelpTopic(nullptr), 20692);
    help.helpTopic = 77;
    EXPECT_EQ(help.HelpTopic(nullptr), 77);
}

TEST_F(DialogTest, AnAnimationWithoutItsStripStaysEmptyAndOtherFailingControlsEndTheRun) {
    // An animation whose strip is not among the resources: the dialog runs.
    Picture missing(9999, 6);
    int counter = 3;
    Dialog shown(692);
    Animation spinner(&shown, IDOK, &counter, &missing);
    bool ran = false;
    Script({[&] {
        ran = shown.running != 0;
        UpdateWindow(shown.handle);
        PostMessageA(shown.handle, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_EQ(RaisedBy([&] { shown.Execute(); }).code, 0);
    EXPECT_TRUE(ran);

    // Another control failing its creation: the error reaches the caller at
    // once, not at some later pump after a run that ended silently.
    struct Failing : ChildWindow {
        Failing(Window* owner_, int id) : ChildWindow(owner_, 0, id) {}
        void OnCreate() override {
            ChildWindow::OnCreate();
            ThrowError(701, 5);
        }
    };
    Dialog d(692);
    Failing failing(&d, IDOK);
    const Raised raised = RaisedBy([&] { d.Execute(); });
    EXPECT_EQ(raised.code, 701);
    EXPECT_EQ(raised.argument, 5);
    EXPECT_EQ(d.handle, nullptr);
    EXPECT_EQ(ModalDialog(), nullptr);
    // Told once: nothing is left for a later pump.
    EXPECT_EQ(RaisedBy([] { PumpMessage(0, nullptr); }).code, 0);
}

// Runs an inner dialog on command 77; the inner one throws on command 88.
class Outer : public Dialog {
public:
    Outer() : Dialog(692) {}
    int OnCommand(int id) override {
        if (id != 77) return Dialog::OnCommand(id);
        inner.Execute();
        return 1;
    }
    class Inner : public Dialog {
    public:
        Inner() : Dialog(692) {}
        int OnCommand(int id) override {
            if (id == 88) ThrowError(700, 1);
            return Dialog::OnCommand(id);
        }
    } inner;
};

TEST_F(DialogTest, NestedRunsGiveTheFocusBackAndAnErrorPopsBoth) {
    Outer outer;
    bool focusBack = false;
    Script({
        [&] { PostMessageA(outer.handle, WM_COMMAND, 77, 0); },
        [&] {
            EXPECT_EQ(ModalDialog(), &outer.inner);
            EXPECT_EQ(outer.inner.previousModal, &outer);
            PostMessageA(outer.inner.handle, WM_COMMAND, IDOK, 0);
        },
        [&] {
            focusBack = GetFocus() == outer.handle || IsChild(outer.handle, GetFocus());
            EXPECT_EQ(ModalDialog(), &outer);
            PostMessageA(outer.handle, WM_COMMAND, IDOK, 0);
        },
    });
    outer.Execute();
    EXPECT_TRUE(focusBack);
    EXPECT_EQ(outer.handle, nullptr);
    EXPECT_EQ(ModalDialog(), nullptr);

    // An error thrown inside the inner run goes through both to the caller.
    Outer again;
    Script({
        [&] { PostMessageA(again.handle, WM_COMMAND, 77, 0); },
        [&] { PostMessageA(again.inner.handle, WM_COMMAND, 88, 0); },
    });
    const Raised raised = RaisedBy([&] { again.Execute(); });
    EXPECT_EQ(raised.code, 700);
    EXPECT_EQ(ModalDialog(), nullptr);
    EXPECT_EQ(again.handle, nullptr);
    EXPECT_EQ(again.inner.handle, nullptr);
    EXPECT_EQ(again.onChain + again.inner.onChain, 0);
}

TEST_F(DialogTest, CancelEndsARunNormallyOtherErrorsReachTheCaller) {
    struct Case {
        const char* how;
        std::function<void(HWND)> act;
        int32_t raised;
    };
    const Case cases[] = {
        {"Esc", [](HWND) { headless::PressKey(VK_ESCAPE); }, 0},
        {"close box",
         [](HWND d) {
             // A click on the caption's close button.
             RECT w;
             GetWindowRect(d, &w);
             for (int y = w.top; y < w.top + 30; ++y)
                 for (int x = w.right - 1; x > w.right - 60; --x)
                     if (SendMessageA(d, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
                         headless::Click(headless::Button::Left, x, y);
                         return;
                     }
             ADD_FAILURE() << "no close box";
         },
         0},
        {"error", [](HWND d) { PostMessageA(d, WM_COMMAND, 88, 0); }, 700},
    };
    for (const Case& c : cases) {
        Outer::Inner d;
        Script({[&] {
            SetFocus(GetDlgItem(d.handle, IDOK));
            c.act(d.handle);
        }});
        EXPECT_EQ(RaisedBy([&] { d.Execute(); }).code, c.raised) << c.how;
        EXPECT_EQ(d.handle, nullptr) << c.how;
        EXPECT_EQ(ModalDialog(), nullptr) << c.how;
    }
}

TEST_F(DialogTest, TypedAheadInputNeverReachesTheNewDialogAndClicksOutsideBeep) {
    Probe below(log, "below");
    below.Make({500, 500, 100, 100});
    below.SetFocus();
    below.onMessage = [this](UINT msg, WPARAM, LPARAM, LRESULT&) {
        if (msg == WM_USER + 5) log.push_back("request");
        return false;
    };
    headless::TypeChar('x');
    headless::Click(headless::Button::Left, 520, 520);
    PostMessageA(below.handle, WM_USER + 5, 0, 0);  // not input: kept
    MDIframe frame(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    frame.Create(RECT{0, 300, 200, 150}, nullptr);
    TemplateDialog d;
    size_t beeps = 0;
    Script({
        [&] {
            EXPECT_EQ(d.words.GetLength(), 0);
            beeps = headless::Beeps().size();
            const POINT p = headless::ScreenPoint(frame.handle, 50, 50);
            headless::Click(headless::Button::Left, p.x, p.y);
        },
        [&] { PostMessageA(d.handle, WM_COMMAND, IDOK, 0); },
    });
    try {
        d.Execute();
    } catch (const Error& e) {
        ADD_FAILURE() << "error " << e.code << " " << e.argument;
    } catch (const QuitApp&) {
        ADD_FAILURE() << "quit";
    } catch (const ErrCancel&) {
        ADD_FAILURE() << "cancel";
    }
    EXPECT_EQ(log, (Log{"request"}));
    EXPECT_GT(headless::Beeps().size(), beeps);
    frame.DestroyWindow();
}

TEST_F(DialogTest, EnterInAMultiLineEditStaysThereAndInOneLinePostsOk) {
    TemplateDialog d;
    std::string notes;
    HWND dialog = nullptr, ok = nullptr;
    Script({
        [&] {
            d.notes.SetFocus();
            headless::TypeText("ab");
            headless::PressKey(VK_RETURN);
        },
        [&] {
            char text[32] = "";
            d.notes.GetText(text, sizeof text);
            notes = text;
            EXPECT_EQ(d.okCount, 0);
            ASSERT_NE(d.handle, nullptr);
            dialog = d.handle;
            ok = GetDlgItem(d.handle, IDOK);
            headless::ClearReceived();
            d.words.SetFocus();
            EXPECT_EQ(EditFocus, 1);
            headless::PressKey(VK_RETURN);
        },
    });
    d.Execute();
    // The field had the focus when its dialog went: the flag is down.
    EXPECT_EQ(EditFocus, 0);
    EXPECT_EQ(notes, "ab\r\n");
    EXPECT_EQ(d.okCount, 1);
    // The posted IDOK names the button by its whole handle.
    int posted = 0;
    for (const MSG& m : headless::Received(dialog))
        if (m.message == WM_COMMAND && LOWORD(m.wParam) == IDOK) {
            ++posted;
            EXPECT_EQ(reinterpret_cast<HWND>(m.lParam), ok);
        }
    EXPECT_EQ(posted, 1);
}

class Holder : public Dialog {
public:
    Holder() : Dialog(620) {}
    void OnCreate() override {
        Dialog::OnCreate();
        page.ShowChild(ChildWindow::kShowAsStyle);
        SetWindowPos(page.handle, GetDlgItem(handle, 401), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    void OnKeyDown(unsigned* key) override {
        if (*key == VK_TAB) ++ownerTabs;
        Dialog::OnKeyDown(key);
    }
    ChildDialog page{this, 621, 900};
    int ownerTabs = 0;
};

TEST_F(DialogTest, TabMovesInAndOutOfPagesThroughTheFocusCatcher) {
    Holder h;
    h.Show(SW_SHOW);
    ASSERT_NE(h.page.handle, nullptr);
    HWND catcher = GetDlgItem(h.page.handle, Dialog::kFocusCatcher);
    ASSERT_NE(catcher, nullptr);
    RECT r;
    GetWindowRect(catcher, &r);
    EXPECT_LE(r.right - r.left, 2);  // one dialog unit
    EXPECT_TRUE(GetWindowLongA(h.page.handle, GWL_STYLE) & DS_CONTROL);
    SetModalDialog(&h);

    // Tab from the page's last control reaches the catcher, which hands the
    // Tab to the owner: the owner's next control.
    SetFocus(GetDlgItem(h.page.handle, 302));
    headless::PressKey(VK_TAB);
    Loop();
    EXPECT_EQ(h.ownerTabs, 1);
    EXPECT_EQ(GetFocus(), GetDlgItem(h.handle, 402));
    // Shift+Tab back into the page: its last tab stop, not the catcher.
    PressWithShift(VK_TAB);
    Loop();
    EXPECT_EQ(GetFocus(), GetDlgItem(h.page.handle, 302));
    // Inside the page Tab stays in it.
    SetFocus(GetDlgItem(h.page.handle, 301));
    headless::PressKey(VK_TAB);
    Loop();
    EXPECT_EQ(GetFocus(), GetDlgItem(h.page.handle, 302));
    // Shift+Tab from the page's first control leaves it backwards.
    SetFocus(GetDlgItem(h.page.handle, 301));
    PressWithShift(VK_TAB);
    Loop();
    EXPECT_EQ(GetFocus(), GetDlgItem(h.handle, 401));
    h.DestroyWindow();
}

}  // namespace
}  // namespace gui_test
