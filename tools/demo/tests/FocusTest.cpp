// The keyboard focus, the scroll bars and the toolbar's states in the whole
// program (headless, in a child process, on the demo database), driven by
// keys only: a dialog or message box that closes gives the focus back to the
// viewer that had it and leaves the frame and its document window active;
// a document shown, opened from a list, reached through a link or gone back
// to has the focus in its viewer, shows its vertical bar before any click,
// and the list comes back on the line that was opened; the Back, context
// and search-history buttons show what the focus chain answers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "ProgramWalk.h"
#include "gui/ToolbarCombo.h"
#include "linkcorpus/LinkCorpus.h"
#include "viewer/LinkTarget.h"

namespace {

using namespace program_walk;

std::string W(const char* utf8) { return link_corpus::ToCp1251(utf8); }

// The wParam of the last WM_NCACTIVATE the window received; -1 for none.
int LastNcActivate(HWND hwnd) {
    int last = -1;
    for (const MSG& m : headless::Received(hwnd))
        if (m.message == WM_NCACTIVATE) last = int(m.wParam);
    return last;
}

std::string Enabled(int state) { return state > 0 && (state & 1) ? "1" : "0"; }

// The enabled look of the Back, context-words and natural-language history
// buttons and their drop-down arrows, and what the focus chain answers.
std::string ToolbarStates() {
    std::string shown, chain;
    for (int id : {2603, 2230, 2220}) {
        auto* c = dynamic_cast<ToolbarCombo*>(ToolBarCtl::Find(id));
        if (!c) return "no control " + std::to_string(id);
        shown += std::string(c->buttonDisabled ? "0" : "1") + (c->arrowDisabled ? "0" : "1");
        chain += Enabled(FocusChainState(id)) + Enabled(FocusChainState(id + 2));
    }
    return shown == chain ? shown : "shown " + shown + " but the focus chain " + chain;
}

// The search card from the menu: a Name (row 0) or context (row 1) query.
void SearchCard(int row, const std::string& text, std::vector<Step>& steps) {
    steps.push_back([](std::ostream&) {
        Alt('S');
        Press(VK_RETURN);
    });
    steps.push_back([](std::ostream& log) {
        if (Title(GetActiveWindow()) != "Look in") log << "no Look in dialog\n";
        Press(VK_TAB);
        Press(VK_TAB);
        Press(VK_RETURN);
    });
    steps.push_back([row, text](std::ostream&) {
        if (row) Press(VK_DOWN);
        Press(VK_RETURN);
        headless::TypeText(text.c_str());
    });
    steps.push_back([](std::ostream&) {
        Press(VK_ESCAPE);  // the word list
        Press(VK_F8);
    });
    steps.push_back([](std::ostream&) { Press(VK_RETURN); });  // "List"
}

TEST(ProgramFocus, AClosedDialogGivesTheFocusBackToTheViewer) {
    TestFolder folder;
    ProgramWalk walk(folder);
    Viewer* had = nullptr;
    HWND child = nullptr;
    auto open = [&](std::ostream& log, const char* what) {
        had = FocusedViewer();
        child = ActiveDocWindow() ? ActiveDocWindow()->handle : nullptr;
        log << what << " open: " << (ModalDialog() ? "modal" : "none") << "\n";
        headless::ClearReceived();
    };
    auto closed = [&](std::ostream& log, const char* what) {
        log << what << " closed: frame " << LastNcActivate(TheMainWindow()->handle) << " child "
            << LastNcActivate(child) << " focus " << (had && FocusedViewer() == had ? "viewer" : FocusPlace()) << "\n";
        Alt('W');
    };
    auto menu = [](std::ostream& log) {
        log << "Alt+W: " << (FindWindowA("#32768", nullptr) ? "menu" : "no menu") << "\n";
        Press(VK_ESCAPE);
        Press(VK_ESCAPE);
    };
    const std::string log = walk.Run({
        [&](std::ostream& log) {
            log << "start: " << FocusPlace() << "\n";
            Alt('H');
            Press('A');
        },
        [&](std::ostream& log) {
            open(log, "About");
            Press(VK_RETURN);
        },
        [&](std::ostream& log) { closed(log, "About"); },
        [&](std::ostream& log) {
            menu(log);
            // A link to a document the database does not hold: an error box.
            TheLinkTarget() = LinkTarget{};
            TheLinkTarget().document = 999999;
            TheLinkTarget().busy = 1;
            PostMessageA(ActiveDocWindow()->handle, WM_USER, kCmdOpenLink, 0);
        },
        [&](std::ostream& log) {
            open(log, "box");
            Press(VK_ESCAPE);
        },
        [&](std::ostream& log) { closed(log, "box"); },
        [&](std::ostream& log) {
            menu(log);
            Alt('W');
            Press('L');
        },
        [&](std::ostream& log) {
            open(log, Title(GetActiveWindow()).c_str());
            Press(VK_ESCAPE);
        },
        [&](std::ostream& log) { closed(log, "Windows"); },
        menu,
    });
    EXPECT_EQ(log,
              "start: viewer\n"
              "About open: modal\nAbout closed: frame 1 child 1 focus viewer\nAlt+W: menu\n"
              "box open: modal\nbox closed: frame 1 child 1 focus viewer\nAlt+W: menu\n"
              "Windows open: modal\nWindows closed: frame 1 child 1 focus viewer\nAlt+W: menu\n"
              "rc=0");
}

TEST(ProgramFocus, ShownLinkedOpenedAndLeftDocumentsHaveTheFocusInTheirViewer) {
    TestFolder folder;
    ProgramWalk walk(folder);
    // The focus in the active window's viewer, its vertical bar, and the
    // find dialog that Ctrl+F opens from there.
    auto where = [](std::ostream& log, const std::string& what) {
        Viewer* v = CurrentViewer();
        log << what << ": " << FocusPlace() << (v && (v->ScrollBars() & 2) && (GetWindowLongA(v->handle, GWL_STYLE) & WS_VSCROLL) ? " bar" : " no bar");
    };
    auto find = [](std::ostream& log) {
        log << (FindWindowA(nullptr, "Find") ? " find\n" : " no find\n");
        Press(VK_ESCAPE);
    };
    std::string start, target, list, opened;
    int topBefore = 0, posBefore = 0;
    std::vector<Step> steps = {
        [&](std::ostream& log) {
            where(log, "start");
            start = Title(TheMainWindow()->handle);
            log << "\n";
            Press(VK_TAB);  // the first link
            Press(VK_RETURN);
        },
        [&](std::ostream& log) {
            target = Title(TheMainWindow()->handle);
            where(log, target != start ? "link followed" : "link not followed");
            Ctrl('F');
        },
        find,
        [&](std::ostream& log) {
            where(log, "find closed");
            log << "\n";
            Press(VK_ESCAPE);  // back
        },
        [&](std::ostream& log) {
            where(log, Title(TheMainWindow()->handle) == start ? "back" : "not back");
            log << "\n";
        },
    };
    // Codes: the one opened second is longer than the window, so PgDn moves.
    SearchCard(0, W("кодекс"), steps);
    steps.push_back([&](std::ostream& log) {
        list = Title(TheMainWindow()->handle);
        where(log, "list");
        log << "\n";
        // A list opens on its first line: one Down takes the second.
        Press(VK_DOWN);
        Press(VK_RETURN);
    });
    steps.push_back([&](std::ostream& log) {
        opened = Title(TheMainWindow()->handle);
        where(log, opened != list ? "opened" : "not opened");
        Viewer* v = CurrentViewer();
        topBefore = v ? v->topObject * 1000 + v->topLine : 0;
        posBefore = v ? GetScrollPos(v->handle, SB_VERT) : 0;
        log << "\n";
        Press(VK_NEXT);
    });
    steps.push_back([&](std::ostream& log) {
        Viewer* v = CurrentViewer();
        log << "PgDn:" << (v && v->topObject * 1000 + v->topLine > topBefore ? " moved" : " not moved")
            << (v && GetScrollPos(v->handle, SB_VERT) > posBefore ? " thumb moved" : " thumb not moved");
        Ctrl('F');
    });
    steps.push_back(find);
    steps.push_back([&](std::ostream& log) {
        where(log, "find closed");
        log << "\n";
        Press(VK_ESCAPE);
    });
    steps.push_back([&](std::ostream& log) {
        Viewer* v = CurrentViewer();
        ScreenObj* o = v ? v->ObjectAt(v->current) : nullptr;
        where(log, Title(TheMainWindow()->handle) == list ? "back to the list" : "not back");
        log << " line " << (o ? o->CurrentLink() : 0) << "\n";
    });
    const std::string log = walk.Run(steps);
    EXPECT_EQ(log,
              "start: viewer bar\n"
              "link followed: viewer bar find\n"
              "find closed: viewer bar\n"
              "back: viewer bar\n"
              "list: viewer bar\n"
              "opened: viewer bar\n"
              "PgDn: moved thumb moved find\n"
              "find closed: viewer bar\n"
              "back to the list: viewer bar line 2\n"
              "rc=0");
}

TEST(ProgramFocus, ToolbarButtonsShowWhatTheFocusChainAnswers) {
    TestFolder folder;
    ProgramWalk walk(folder);
    std::vector<Step> steps;
    auto row = [](const char* what) {
        return [what](std::ostream& log) { log << what << ": " << ToolbarStates() << "\n"; };
    };
    steps.push_back(row("start"));
    SearchCard(0, W("безопасности"), steps);
    steps.push_back([](std::ostream& log) {
        log << "list: " << ToolbarStates() << "\n";
        Press(VK_RETURN);  // the first line, current as the list opens
    });
    steps.push_back([](std::ostream& log) {
        log << "opened from the list: " << ToolbarStates() << "\n";
        Press(VK_ESCAPE);
    });
    steps.push_back([](std::ostream& log) {
        log << "back to the list: " << ToolbarStates() << "\n";
        PostMessageA(TheMainWindow()->handle, WM_COMMAND, 2403, 0);  // Original state: the start document
    });
    steps.push_back([](std::ostream& log) {
        log << "start document: " << ToolbarStates() << "\n";
        Press(VK_TAB);
        Press(VK_RETURN);
    });
    steps.push_back([](std::ostream& log) {
        log << "link followed: " << ToolbarStates() << "\n";
        Press(VK_ESCAPE);
    });
    steps.push_back([](std::ostream& log) {
        log << "back to the first document: " << ToolbarStates() << "\n";
        // A natural-language search for a text (the request the viewer's
        // "search this text" posts); the dialog comes with the phrase in it.
        PostMessageA(ActiveDocWindow()->handle, WM_USER, 2220, LPARAM(strdup(W("пожарной безопасности").c_str())));
    });
    steps.push_back([](std::ostream& log) {
        if (Title(GetActiveWindow()) != "Look in") log << "no Look in dialog\n";
        Press(VK_TAB);
        Press(VK_TAB);
        Press(VK_RETURN);
    });
    steps.push_back([](std::ostream& log) {
        log << "natural-language dialog: " << Title(GetActiveWindow()) << "\n";
        // Its "Search" button (Enter stays in the phrase's word list).
        PostMessageA(GetActiveWindow(), WM_COMMAND, IDOK, 0);
    });
    steps.push_back([](std::ostream& log) { log << "natural-language search: " << ToolbarStates() << "\n"; });
    SearchCard(1, W("договор"), steps);
    steps.push_back([](std::ostream& log) {
        log << "context list: " << ToolbarStates() << "\n";
        Press(VK_RETURN);  // the first line, current as the list opens
    });
    steps.push_back([](std::ostream& log) { log << "context hits shown: " << ToolbarStates() << "\n"; });
    const std::string log = walk.Run(steps);
    // Back and its list, context words and theirs, the natural-language
    // button and its history.
    EXPECT_EQ(log,
              "start: 000010\n"
              "list: 110010\n"
              "opened from the list: 110010\n"
              "back to the list: 110010\n"
              "start document: 000010\n"
              "link followed: 110010\n"
              "back to the first document: 000010\n"
              "natural-language dialog: Natural language search\n"
              "natural-language search: 110011\n"
              "context list: 110011\n"
              "context hits shown: 111111\n"
              "rc=0");
}

}  // namespace
