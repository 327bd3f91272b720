// Help: topics are documents of area 1100 in the database (string field 5
// the topic number, 6 the language id, text field 4 the text), shown in the
// help viewer, a modal window with its own toolbar, a viewer and a history
// of the topics seen that lives in the configuration (record 78).
//
// History entry (oldest first; the head and trailer are shell/History.h's):
// u32 length, u16 title length n, n bytes of title (at most 60), u32
// document number (0: held in memory only), the search template that found
// it (an empty template of area 0xFFFF when none), the document's fields
// when the number is 0, u16 query word, u32 context key (sign-extended),
// the viewer's state, u32 trailer. The history is kept below 64 KB by
// dropping whole entries from the front.
//
// Record 78 comes from the user's configuration: a history whose lengths do
// not walk from its start to its end entry by entry is dropped whole.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Saved.h"
#include "core/VirtualText.h"
#include "database/fields/WordAnchor.h"
#include "gui/Dialog.h"
#include "gui/DocWindowServices.h"
#include "gui/Palette.h"
#include "shell/ToolBars.h"
#include "gui/CommandIds.h"

class DataBaseYield;
class HelpFindDlg;
class ScreenDoc;
class Viewer;
struct LinkTarget;

constexpr uint16_t kHelpArea = 1100;
constexpr uint16_t kHelpTopicField = 5, kHelpLanguageField = 6, kHelpTextField = 4, kHelpKeepField = 5;
constexpr uint32_t kHelpHistoryLimit = 65536;
constexpr int kHelpTitleMax = 60;

// Topic numbers of screen parts (context help by hit code).
enum : int {
    kTopicContents = 1,
    kTopicScrollBar = 63,
    kTopicBorder = 64,
    kTopicCaption = 65,
    kTopicMaximize = 66,
    kTopicMinimize = 67,
    kTopicHelpButton = 68,
    kTopicClose = 69,
};

// 0 the last topic seen (topic 1 with an empty history), -1 the help
// search, else a topic number. Nothing while a viewer or this routine's
// message is open; errors are dropped.
void ShowHelpTopic(int topic);
// The help viewer on a document (taken); errors are dropped.
void ShowHelpDocument(ScreenDoc* doc);
// Help for a screen point in a window: hit codes, then the windows' topics
// up through the parents.
void ContextHelp(HWND window, POINT point);
// The topic ContextHelp shows for the point; 0 none.
int ContextHelpTopic(HWND window, POINT point);
// The document of a topic for the language (falling back to any language);
// 0 when there is none. Errors: the search's.
uint32_t FindHelpTopic(unsigned topic);
// 1 while a help viewer exists.
int HelpViewerOpen();

// The program's help history.
VirtualText& HelpHistory();
// 1 when the history's entries walk from its start to its end.
int HelpHistoryConsistent(Stream& history);
// Drops the oldest entries while the history is over the limit and its first
// entry is shorter than the whole.
void TrimHelpHistory(VirtualText& history);
// The start of the entry before end; end when there is none.
uint32_t HelpEntryBefore(Stream& history, uint32_t end);

// The document of the entry at start (null when its lengths don't fit); rest,
// when given, gets the entry's remaining bytes (the viewer's state).
// Errors: reading the document or the entry's fields.
std::unique_ptr<ScreenDoc> ReadHelpEntry(VirtualText& history, uint32_t start, std::unique_ptr<VirtualText>* rest);

// Record 78: the viewer's rectangle and the history.
class HelpDlgState : public Saved {
public:
    static constexpr uint16_t kId = 78;
    HelpDlgState() : Saved(kId) {}
    // Both wait for the system settings (the screen size scales the rectangle).
    int SetDefaults() override;
    int Load(const SavedHeader& header, Stream& stream) override;
    // Under "config" the history is left out (length 0).
    int Save(SavedHeader& header, Stream& stream) override;

    RECT rect{0, 0, 0, 0};
};
HelpDlgState& TheHelpDlgState();

class HelpDlg : public Dialog, public ToolBarOwner, public PaletteHandler {
public:
    static constexpr int kIcon = 6;
    static constexpr int kTitleFormat = 6637;
    static constexpr int kCmdPrint = cmd::kPrint, kCmdBack = cmd::kGoBack, kCmdSearch = cmd::kHelpSearch, kCmdResults = cmd::kSearchResults,
                         kCmdContext = cmd::kChooseContext, kCmdHistory = cmd::kWindowHistory, kCmdFind = cmd::kFindText, kCmdFindNext = cmd::kFindNext;

    // doc (taken) is shown; null shows the last history entry.
    explicit HelpDlg(ScreenDoc* doc);
    ~HelpDlg() override;

    Window* OwnerWindow() override { return this; }
    int MergePalette(HPALETTE picture) override;

    void OnCreate() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSetFocus() override;
    void OnResize() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    void OnCancel() override;
    void DestroyWindow() override;

    // Pushes the current document and shows doc (taken) at place (may be
    // null).
    void ShowDocument(ScreenDoc* doc, const WordAnchor* place);
    void PushHistory();
    // Shows the entry at start and cuts the history there; 0 when it could
    // not be read (the history is cut anyway). Errors: reading the document.
    int ShowFromHistory(uint32_t start);
    void UpdateTitle();
    void Layout();
    // Step back steps entries (1 the newest); nothing when fewer exist.
    void GoBack(int steps);
    void Print();
    // The help search; its result is shown.
    void Search();
    ScreenDoc* Document() const { return document.get(); }
    Viewer* View() const { return viewer; }

    std::unique_ptr<ScreenDoc> document;
    Viewer* viewer = nullptr;
    WordAnchor place;
    int contextState = 0;  // 0 unknown, 1 the query has several terms, 2 not
    std::unique_ptr<Palette> colours;
    int closed = 0;

private:
    // Closing keeps the topic in the history unless its date field 5 is 1.
    void PushOnClose();
    // Replaces the viewer and document; the viewer goes to place when given.
    void SetDocument(ScreenDoc* doc, const WordAnchor* where);
    void OnLink(int sub);
    void ToggleContextCondition(uint32_t id);
};

// The help search dialog (31): a phrase ranked over every help topic.
class HelpFindDlg : public Dialog {
public:
    static constexpr int kTemplate = 31, kCombo = 1302, kAnimation = 1601, kHistoryId = 85;
    HelpFindDlg();
    ~HelpFindDlg() override;

    void OnCreate() override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int OnCommand(int id) override;
    int OnOK() override;
    // The result document (taken), null when none.
    ScreenDoc* TakeResult() { return result.release(); }
    // Runs the search for phrase; true with a result (952 and others raise).
    bool Search(const char* phrase);
    void StopAnimation();

    std::unique_ptr<ScreenDoc> result;
    int animation = 0;
    int searching = 0;
    struct Parts;
    std::unique_ptr<Parts> parts;
};

// The result of a help search: a document of template 0 with field 1 the
// phrase and a ranked list of the found topics. Errors: 952, 1602, the
// search's.
ScreenDoc* MakeHelpSearchResult(const char* phrase, DataBaseYield* yield);

// The help's hooks for the program's start: menu documents of area 1100.
void RegisterHelp();
