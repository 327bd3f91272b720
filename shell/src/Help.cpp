// Help topics by number and by the screen point under F1 or a help-mode
// click.
#include "shell/Help.h"

#include <cstdio>
#include <memory>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/Paths.h"
#include "database/app/AppDataBase.h"
#include "database/app/DBaseStyles.h"
#include "database/app/SearchHooks.h"
#include "gui/ShellServices.h"
#include "platform/window.h"
#include "search/Conditions.h"
#include "shell/MainWindow.h"
#include "viewer/ScreenDoc.h"

namespace helptopic {

// Turns a topic number or a screen point into a help document and runs a HelpDlg over it.
// ContextHelp gets a number from ContextHelpTopic and hands it to ShowHelpTopic, which finds the
// document through FindHelpTopic and opens it with RunViewer. While a viewer is open, or a message
// about missing help is up, ShowHelpTopic returns at once. Documents are passed as owning pointers
// that end up in the dialog.
constexpr int kErrTopicNotFound = 1752;
constexpr int kErrNoHelpFile = 1764;  // "Help is not available: no help file %s was found."
constexpr char kHelpFileMask[] = "*.h__";
constexpr int kErrWrongTemplate = 600;

// Nonzero while a missing-help or missing-topic message is up, so that another help request during
// the message doesn't raise a second one.
int gMissingShown = 0;

void AddStringCondition(Template& card, uint16_t field, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    auto condition = std::make_unique<StringCondition>();
    condition->SetFieldNumber(field);
    condition->AddPattern(text);
    // The unique_ptr lets go only after AddField has returned, so a throw before that still frees
    // the condition.
    card.AddField(condition.get());
    condition.release();
}

uint32_t SearchTopic(unsigned topic, bool withLanguage) {
    Template card(kHelpArea);
    AddStringCondition(card, kHelpTopicField, topic);
    if (withLanguage) AddStringCondition(card, kHelpLanguageField, unsigned(GetLanguageId()));
    DocArray found;
    card.SearchByTemplate(found, AppDataBase(), nullptr, nullptr, nullptr);
    return found.Count() ? found.GetAt(0) : 0;
}

void RunViewer(ScreenDoc* doc) {
    HelpDlg dialog(doc);
    dialog.Execute();
}

}  // namespace helptopic
using namespace helptopic;

// Prefers the topic in the current language and falls back to the same number in whatever language
// has it; 0 means no database or no match.
uint32_t FindHelpTopic(unsigned topic) {
    if (!AppDataBase()) return 0;
    if (uint32_t found = SearchTopic(topic, true)) return found;
    return SearchTopic(topic, false);
}

// Without a help volume every help command says so, naming the files
// looked for and where.
void TellHelpMissing() {
    char mask[260];
    MakeProgramPath(kHelpFileMask, mask, sizeof mask);
    gMissingShown = 1;
    try {
        Shell().ShowError(Error(kErrNoHelpFile, 0, mask));
    } catch (...) {
        // The flag must drop on a throw too, or ShowHelpTopic would refuse every later request.
        gMissingShown = 0;
        throw;
    }
    gMissingShown = 0;
}

// Topic 0 resumes the help history, or opens the contents when that is empty; -1 opens the phrase
// search; other values are looked up as topic numbers.
void ShowHelpTopic(int topic) {
    if (HelpViewerOpen() || gMissingShown) return;
    if (!IsHelpAvailable()) {
        TellHelpMissing();
        return;
    }
    try {
        if (topic == 0) {
            if (HelpHistory().Size()) {
                RunViewer(nullptr);
                return;
            }
            topic = kTopicContents;
        }
        if (topic == -1) {
            HelpFindDlg find;
            find.Execute();
            if (ScreenDoc* result = find.TakeResult()) RunViewer(result);
            return;
        }
        const uint32_t number = FindHelpTopic(unsigned(topic));
        if (!number) {
            if (ShouldReportMissingTopic()) {
                gMissingShown = 1;
                try {
                    Shell().ShowError(Error(kErrTopicNotFound, topic, nullptr));
                } catch (...) {
                    gMissingShown = 0;
                    throw;
                }
                gMissingShown = 0;
            }
            return;
        }
        auto doc = std::make_unique<ScreenDoc>(AppDataBase());
        doc->Read(number, nullptr);
        if (doc->Area() != kHelpArea) ThrowError(kErrWrongTemplate, int32_t(number));
        RunViewer(doc.release());
    } catch (const Error& e) {
        // A damaged help volume is told, naming it, not passed over.
        Shell().ShowError(e);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
}

// Takes ownership of doc at once, so it is freed even when an open viewer makes the call return
// early.
void ShowHelpDocument(ScreenDoc* doc) {
    std::unique_ptr<ScreenDoc> owned(doc);
    if (HelpViewerOpen()) return;
    try {
        RunViewer(owned.release());
    } catch (const Error& e) {
        Shell().ShowError(e);
    } catch (const ErrCancel&) {
        // Cancelled by the user, or by a step that told the user: nothing to add.
    }
}

// Asks the windows from the innermost outwards, and the first that yields a topic wins. The point
// stays in screen coordinates, as WM_NCHITTEST expects, and a copy is converted to client
// coordinates for each HelpTopic call.
int ContextHelpTopic(HWND window, POINT point) {
    for (HWND w = window; w; w = GetParent(w)) {
        Window* object = Window::FromHandle(w);
        if (!object) continue;
        const int hit = int(object->HandleMessage(WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)));
        switch (hit) {
        case HTERROR:
        // Here continue acts on the for loop, so the search moves on to the parent window.
        case HTTRANSPARENT: continue;
        case HTCAPTION: return kTopicCaption;
        case HTHSCROLL:
        case HTVSCROLL: return kTopicScrollBar;
        case HTMINBUTTON: return kTopicMinimize;
        case HTMAXBUTTON: return kTopicMaximize;
        case HTCLOSE: return kTopicClose;
        case HTHELP: return kTopicHelpButton;
        default: break;
        }
        if (hit >= HTLEFT && hit <= HTBORDER) return kTopicBorder;
        POINT at = point;
        ScreenToClient(w, &at);
        if (int topic = object->HelpTopic(&at)) return topic;
    }
    return 0;
}

void ContextHelp(HWND window, POINT point) {
    if (int topic = ContextHelpTopic(window, point)) ShowHelpTopic(topic);
}

void RegisterHelp() {
    GetShellCommands().showHelpDocument = ShowHelpDocument;
    TheHelpDlgState();
}
