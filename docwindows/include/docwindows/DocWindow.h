// The document window: the MDI child that shows one screen document in panes
// of viewers, one per text field its form makes (or, without a form item, one
// pane over a new empty field 0xFFFF). It owns the document, the form, the
// navigation history, the undo log of all panes and the file binding of a
// document read from an outside file.
//
// Flags word: the window kind in the low byte (0 a document, 1 a search
// window; the default title is string 9050 + kind), 0x400 the visited-
// documents window, 0x800 a save was just abandoned, 0x1000 open without the
// search card, 0x2000 cannot be saved, 0x4000 bound to a file. 0x8000 asks
// for edit mode at creation and is never stored.
//
// Closing: WM_CLOSE and every replacement of a changed document go through
// request 10005, which asks question 4000 (unless the window list is being
// closed as a whole) and, after Yes, lets the window go only when the save
// left the document unchanged.
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/VirtualText.h"
#include "database/app/DataBaseYield.h"
#include "database/fields/WordAnchor.h"
#include "docmodel/Form.h"
#include "docwindows/UndoLog.h"
#include "gui/DocWindowServices.h"
#include "gui/Palette.h"
#include "gui/SplitWindow.h"
#include "gui/CommandIds.h"

class HistoryDocument;
class Doc;
class DocObject;
class DocWindowUpdate;
class Update;
class ScreenDoc;
class Stream;
class SDocTextField;
class TavrixFields;
class Viewer;
struct PartPrn;

// Requests and notices of the document window.
enum : int {
    kDocCmdSave = cmd::kSave,
    kDocCmdSaveToDatabase = cmd::kSaveToDatabase,
    kDocCmdSaveAs = cmd::kSaveAs,
    kDocCmdPrint = cmd::kPrint,
    kDocCmdPreview = cmd::kPrintPreview,
    kDocCmdDelete = cmd::kDeleteDocument,
    kDocCmdNextHit = cmd::kSearchResults,
    kDocCmdHistory = cmd::kWindowHistory,
    kDocCmdContextCombo = cmd::kChooseContext,
    kDocCmdGoBack = cmd::kGoBack,
    kDocCmdUndo = cmd::kUndo,
    kDocCmdEdit = cmd::kEditMode,
    kDocCmdNext = cmd::kGoToNext,
    kDocCmdPrevious = cmd::kGoToPrevious,
    kDocNoticeLongTitle = 10003,
    kDocNoticeBandHeight = 10004,
    kDocNoticeMayClose = 10005,
    kRequestContextNotFound = 25634,
    kDocNoticeIsDocWindow = 24584,
    kDocNoticeCurrentPane = 25600,
    // The pane showing a text field (a = field number); no code of its own
    // was ever given to it, so it takes the next free one after 25600.
    kDocNoticePaneOfField = 25601,
    kDocNoticePaneCount = 25664,
    kDocNoticePaneViewer = 25665,
    kDocNoticeDocument = 25666,
    kDocNoticeHistory = 25667,
};

// Strings of the document windows.
enum : int {
    kMsgMissingDocument = 1610,
    kMsgTooManyWindows = 1767,
    kMsgSaveChanges = 4000,
    kMsgReading = 5104,
    kMsgDeleteDocument = 5602,
    kMsgContainsDocuments = 5603,
    kMsgEditedElsewhere = 718,
    kStrUntitled = 9050,
};

// Reading progress in the status bar, only for reads past 500 ms.
class ReadDocYield : public DataBaseYield {
public:
    static constexpr uint32_t kDelay = 500;
    ReadDocYield();
    ~ReadDocYield() override;
    void Progress(uint32_t count, uint32_t done, uint32_t total) override;

    uint32_t start;
    int started = 0;
};

class DocWindow : public SplitWindow, public PaletteHandler {
public:
    static constexpr int kHelpTopic = 600;
    static constexpr uint32_t kKindMask = 0xFF;
    static constexpr uint32_t kVisited = 0x400, kSaveAbandoned = 0x800, kNoSearchCard = 0x1000,
                              kCannotSave = 0x2000, kFileBound = 0x4000, kOpenEdit = 0x8000;
    static constexpr uint16_t kDefaultField = 0xFFFF;
    static constexpr int kMaxWindows = 20;

    // The form of a window: items become panes.
    class WndForm : public Form {
    public:
        WndForm(DocWindow* window, FormDocValue* value, ScreenDoc* doc);
        void AddInputItem(uint16_t field, const char* caption, uint32_t command, uint32_t item,
                          uint32_t popup) override;
        void AddTextItem(DocTextField* field, const char* caption, uint32_t command, uint32_t item,
                         uint32_t popup) override;
        void Generate(uint32_t flags, FormErrorCallback callback, void* data) override;
        DocWindow* window;
    };

    // The kind of window the saved desktop records for it.
    static constexpr uint16_t kSavedKind = 1;

    // doc is owned from here on; query (may be null) replaces the
    // document's search query.
    DocWindow(ScreenDoc* doc, uint32_t flags, const WordAnchor* place, TavrixFields* query);
    // Restoring from the saved desktop: placement, state record, history
    // (see DocWindowState.cpp). Without a document afterwards the caller
    // discards the window.
    explicit DocWindow(Stream* saved);
    // A new window at the history entry of source starting at entryStart:
    // its history is a copy of source's cut at that entry. Errors: those of
    // ReadState.
    DocWindow(DocWindow& source, uint32_t entryStart);
    ~DocWindow() override;

    // ---- Holder ----
    // Makes the panes on first use (the split window recounts them).
    int Count() override;
    // Panes are made only by CreatePanes. Errors: 600.
    ChildObject* CreateItem(int index) override;
    const char* ItemName(int index) override { return PaneTitle(index); }
    void DeleteAll() override { DeletePanes(); }
    int PaneFlags(int index) override;
    int WindowNumber() override { return copyNumber; }
    ChildObject* CreateHeader() override { return CreateInfoBar(); }
    // The information bar (docwindows/InfoBar.h) when the form has an
    // information text, else null; owned by the caller.
    ChildObject* CreateInfoBar();
    // A new form may bring another information text: the bar is made anew.
    void ResetInfoBar();

    // ---- Window ----
    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create(const RECT& rect, HWND parent) override;
    void OnCreate() override;
    void OnDestroy() override;
    int OnCommand(int id) override;
    int CommandState(int id, int* state) override;
    int HelpTopic(POINT*) override { return kHelpTopic; }
    void OnKeyDown(unsigned* key) override;
    // A keyboard shortcut given with Alt (Alt+Left goes back) comes before
    // the split window's own Alt keys.
    int PreTranslate(MSG* msg, int* handled, int fromHook) override;
    void DestroyWindow() override;
    void OnStyleChanged(int code, intptr_t styleNumber) override;
    void Show(int cmdShow) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;

    // ---- Panes ----
    int CreatePanes();
    int FirstVisiblePane();
    const char* PaneTitle(int index);
    void DeletePanes();
    Viewer* PaneViewer(int index);
    Viewer* CurrentViewer();
    // Pane of a text field; -1 none.
    int PaneOfField(uint16_t field);
    void AddPane(uint16_t fieldNumber, const char* title, int kind, int entry, int extra);
    void AddFieldPane(DocTextField* field, const char* title, int kind, int entry, int extra);
    // The form for doc; null on failure (shown). Answers the old form (or a
    // fresh one) for the caller to delete.
    // saved: the form variables kept in a state record (may be null).
    std::unique_ptr<WndForm> RunForm(ScreenDoc* doc, Stream* saved = nullptr);
    void RegenerateFormPane(uint16_t fieldNumber);

    // ---- Printing (DocWindowPrint.cpp) ----
    // One part per shown pane, the current one marked; what to print is 2
    // when the current pane has a selection, else 1.
    void FillPrintParts(PartPrn& list);
    void PrintTitle(char* buffer, size_t size);
    // Commands 2105 (0) and 2109 (1).
    void PrintDocument(int preview);
    int CanPrint();

    // ---- Documents ----
    void SetEditMode(int on, ScreenDoc* replacement);
    void PrepareAfterLoad(int useBookmarks);
    // Marks a bookmark in the first pane holding its place (scrolled to and
    // shown with scroll); that pane, -1 none.
    int MarkBookmark(uint32_t bookmark, int scroll);
    void ReplaceDocument(ScreenDoc* doc, uint32_t flags, uint32_t bookmark, uint32_t contextKey);
    // The history remembers the document with the variables of oldForm.
    void ForgetDocument(Form* oldForm = nullptr);
    int CanLeave();
    // Request 10005: 0 refuses.
    int MayClose();
    // Re-reads the stored document in place of the edited one and leaves
    // edit mode; on a failure the window stays in edit mode (shown).
    int DropEdits();
    int CanSave();
    // "Save": to the bound file for a file-bound window, else to the
    // database (the dialog only for a document without a number). 1 when
    // the document is no longer changed.
    int Save();
    // Errors are shown, except 751 (font attributes refused), which is
    // raised. 1 when the document was stored.
    int SaveToDatabase(int showDialog);
    // Errors are shown. 1 when the file was written.
    int SaveToFile(int askReplace, int showDialog);
    // Writes a range of a pane as text (see SaveToFile.cpp); 0 when the pane
    // shows no text.
    int WriteTextRange(Stream& file, DataBaseYield* gauge, int pane, int first, uint32_t startObject,
                       uint32_t endObject, uint32_t startOffset, uint32_t endOffset);
    // Builds the panes of the (new) form again, reusing those of the same
    // field with their states.
    void RebuildPanes();

    // ---- State record (DocWindowState.cpp) ----
    // Appends the window's state record to s (a stream that can be written
    // at an earlier position); form gives the variables (null: none).
    void WriteState(VirtualText* s, Form* form);
    // 1 when the window shows a document afterwards (or, restoring, was
    // left without one for the caller to discard); 0 when the stored
    // document can't be read from the database. Errors: those of the pane
    // records (600 for a pane that keeps no state).
    int ReadState(Stream* s);
    // The window's data in the saved desktop: placement, state record,
    // u32 size and the history.
    void SaveState(Stream& s) override;

    // ---- History (DocHistory.cpp) ----
    // Appends an entry for the current state (nothing in edit mode or
    // without a document); with trim the oldest entries go past 64 KB.
    void PushHistory(int trim, Form* form, const char* linkText);
    void TrimHistory();
    // The start of the newest entry; -1 when there is none.
    uint32_t NewestEntry();
    // The start of the (n + 1)-th newest entry; -1 when there is none.
    uint32_t EntryFromEnd(int n);
    // Shows the entry starting at entryStart (in a new window with
    // newWindow); step 1 / 2 then opens the previous / next line of the
    // list the document came from. 0 when no entry could be shown.
    int GoBack(uint32_t entryStart, int newWindow, int step);
    // Erases the entry at start and everything after it.
    void CutHistory(uint32_t start);
    // Command 2701: the newest entry of the undo log goes back to the pane
    // that wrote it.
    void Undo();
    int HasUndo();
    void DeleteShownDocument();
    // Stored, in a volume that takes saves, and the window may save.
    bool CanDeleteShown();
    void NextContextHit();

    // ---- Title ----
    void SetTitle();
    std::string GetTitleText();
    void RenumberCopies(uint32_t oldNumber, uint32_t oldFlags, const std::string& oldFile);
    void SetFileBinding(const char* name, uint32_t format);
    void UpdateIcon();
    int Kind() const { return int(flags & kKindMask); }

    ScreenDoc* Document() const { return screenDoc.get(); }
    static int IsEditedElsewhere(uint32_t number, const DocWindow* except);

    // ---- Palette (DocWindowPalette.cpp) ----
    // A picture's palette joins the window's, which the first one makes.
    int MergePalette(HPALETTE picture) override;
    // Tells the frame: WM_QUERYNEWPALETTE when this is the active MDI
    // child, else WM_PALETTECHANGED.
    void PaletteChanged() override;
    void DropPalette();

    std::unique_ptr<Palette> pictureColours;  // null: no picture gave colours
    int paletteActive = 0;
    WordAnchor place;
    uint16_t placeTag = 0;
    int paneToShow = -1;
    uint32_t flags = 0;
    std::string sourceFile;
    std::string targetFile;
    uint32_t sourceFormat = 1;
    uint32_t targetFormat = 1;
    int restoring = 0;
    int editMode = 0;
    int contextState = 0;
    int loadArgument = 1;
    int copyNumber = 0;
    uint32_t openedBookmark = 0;
    int textChanges = 0;
    VirtualText history;
    std::unique_ptr<WndForm> form;
    std::unique_ptr<ScreenDoc> screenDoc;
    std::unique_ptr<ScreenDoc> oldDocument;
    // Scratch of the pane rebuild: panes taken out and the states of
    // generated fields.
    std::vector<ChildObject*> takenPanes;
    int rebuilding = 0;
    int creating = 0;
    int deleting = 0;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> paneStates;
    // One undo log for the edits of every pane.
    UndoLog undoLog;

    // ---- User panes (DocWindowUserPanes.cpp) ----
    // The folders holding the document and its bookmarks, as the last
    // userPaneCount panes; called after the form made its panes.
    void BuildUserPanes();
    // Keeps listener for the pane's field; a pane of no screen field
    // deletes it.
    void AddUpdateListener(DocWindowUpdate* listener, Viewer* pane);
    // The embedded list of a user pane (kind 129) for the window's document.
    DocObject* MakeUserList(SDocTextField& field, uint16_t area, uint16_t attribute);
    // WM_USER 778: a listener saw the first entry of its empty pane.
    void OnUserPaneListener(DocWindowUpdate* listener);
    // The window's own listener: a deleted bookmark loses its marks.
    int OnUpdate(uint32_t number, uint16_t areaWord);
    int IsUserPane(int index) const { return index >= count - userPaneCount && index < count; }
    int userPaneCount = 0;
    std::vector<std::pair<std::unique_ptr<DocWindowUpdate>, uint16_t>> updateItems;
    std::unique_ptr<Update> ownListener;
    int noPush = 0;

private:
    void WritePaneStates();
    void RebuildTakenPanes();
};

// ---- The road to windows ----

// The number of open document windows.
int DocWindowCount();
// The program-wide edit mode the status bar shows.
int& ProgramEditMode();
// Whether the MDI children are maximised: kept by the active child's
// WM_SIZE (the main window's desktop word when there is a main window).
uint16_t& ChildrenMaximised();
// 1 (message 1767 shown) when more than 20 document windows are open.
int TooManyWindows();

struct OpenRequest {
    int newWindow = 0;
    ScreenDoc* doc = nullptr;  // always consumed
    uint32_t flags = 0;
    const WordAnchor* place = nullptr;
    DocWindow* parent = nullptr;
    uint32_t contextKey = 0;
    TavrixFields* query = nullptr;
    int searchArg = 0;
};
int OpenDocWindow(OpenRequest r);
int OpenDocumentByNumber(int newWindow, uint32_t number, uint32_t flags, const WordAnchor* place,
                         DocWindow* parent, uint32_t contextKey, TavrixFields* query, uint16_t neighbourFlags,
                         int searchArg);
DocWindow* GetReusableDocWindow(int newWindow);
// A document read from an outside file; doc is consumed.
void ShowScreenDocInWindow(int newWindow, ScreenDoc* doc, uint32_t flags, const char* fileName, uint32_t format);
// Every document window of the MDI client, top of the Z order first.
std::vector<DocWindow*> AllDocWindows();
// Destroys every document window without asking about unsaved changes, as
// a scene ends in tests and benches.
void DestroyDocWindowsUnasked();

// A search window over a new query list (natural: a natural-language query,
// with text as its words when given); nothing opens when the card is
// cancelled.
int OpenSearchWindow(int newWindow, int natural, const char* text);
// Area 0, body field 4 holding one query list of kind 1, or 257 for a
// natural-language search (with a context condition on the whole text
// holding text when given). Owned by the caller.
ScreenDoc* MakeSearchScreenDoc(int natural, const char* text);

// The search card run on a search pseudo-document before its window opens:
// nonzero cancels. Registered by the search cards; until then every search
// card counts as cancelled.
using SearchCardHook = int (*)(ScreenDoc* doc, int searchArg, int* newWindow);
void SetSearchCardHook(SearchCardHook hook);

// The title of a search document (area 0): its name, else its query in
// words; null for none. Registered by the search cards; until then such a
// window is titled like any other document.
using DocTitleHook = const char* (*)(Doc& doc);
void SetDocTitleHook(DocTitleHook hook);

// The document windows' functions for the shell (also the restorer of
// saved document windows).
void RegisterDocWindows();

// The user's own materials, registered by the folder library above: the
// record of visited documents, the visited-documents pseudo-document of a
// restored window (flag 0x400), and the folder commands 2615 and 2616.
// Null: nothing is recorded, such a window gets no document, and the
// commands stay disabled.
struct UserMaterialHooks {
    void (*recordVisit)(uint32_t number, uint16_t area) = nullptr;
    ScreenDoc* (*makeVisitedDoc)() = nullptr;
    int (*ready)() = nullptr;
    void (*newFolder)(uint32_t parent) = nullptr;
    void (*putInFolder)(ScreenDoc* doc) = nullptr;
};
UserMaterialHooks& GetUserMaterialHooks();

// The restorer of saved document windows (kind 1), registered once; it
// goes at the program's exit.
void RegisterDocWindowRestorer();

// The label of a history entry: the file part of a bound file's name and
// " : ", the title, shortened to 60 characters (63 less the link text),
// then " - " and the link text.
std::string HistoryLabelText(const std::string& fileName, const std::string& title, const char* linkText);

// Records doc in the search history of button (2210 or 2220) as a result
// document; 0 when nothing was added (no such button, no title, already
// there). The document's history fields follow the entry.
int RecordInSearchHistory(ScreenDoc* doc, int button, const std::string& title);
// The maker of the find buttons' result documents (SetHistoryDocumentFactory).
std::unique_ptr<HistoryDocument> MakeHistoryScreenDoc();
// Search number n of the history of button (2210 or 2220) rebuilt and shown
// in a document window (a new one with newWindow) without its search card;
// 0 when there is no such search or nothing opened. Errors are shown.
int OpenSearchFromHistory(int button, int n, int newWindow);
