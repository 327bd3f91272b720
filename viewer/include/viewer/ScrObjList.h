// Lists of text lines inside a document text. `ScrObjLines` is the screen
// side every list shares: a line table of 12-byte entries in 4 KB pages,
// the line text those entries point into, and a current line (its current
// link, counted from 1) that Up, Down and clicks move; the contents object
// stands on it. `ScrObjList` below is the embedded document list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PagedArray.h"
#include "core/VirtualText.h"
#include "core/DocArray.h"
#include "docmodel/DocObjPict.h"
#include "search/SortDocs.h"
#include "viewer/ScreenObj.h"
#include "gui/CommandIds.h"

class ScrObjLines : public ScreenObj {
public:
    static constexpr uint32_t kLineEntry = 12;
    static constexpr int kStyleList = 5;
    static constexpr int kCmdOpen = cmd::kFollowLink;

    ScrObjLines() : lines(kLineEntry) {}

    // The number of lines and the text of line i (from 0).
    virtual int ListLineCount() = 0;
    virtual std::string ListLineText(int line) = 0;
    // Makes the line table when it is not made.
    virtual void BuildLines() {}

    // Puts line i's text into the line text and its entry; answers its
    // length. Errors: 604 past the line table.
    uint32_t BringLine(int line);

    int LinesHeight(int first, int maxHeight, int last, int* next, int direction) override;
    int LineCount() override { return ListLineCount(); }
    int LineHeight() override;
    void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) override;
    int LineAtY(int y) override;
    int YOfLine(int line) override { return line * LineHeight(); }
    int YOfPosition(int position, int bottom, int fromLine) override;
    int LineOfPosition(int position, int) override;
    int CurrentLink() override { return currentLine; }
    void SetCurrentLink(int link) override;
    int NextLink(int forward) override;
    int LinkCount() override { return ListLineCount(); }
    void LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end) override;
    int LinkInBand(int firstLine, int top, int bottom, int backwards) override;
    void KeyDown(int* key) override;
    int Mouse(int message, int x, int y) override;
    int PositionCount() override { return ListLineCount() + 1; }
    int CanSelectAt(int, int) override { return 0; }
    int CanPlaceCaretAt(int, int) override { return 0; }
    int Invalidate(int kind, intptr_t a, intptr_t b) override;

    PagedRecords lines;    // the line table
    VirtualText lineText;  // the text the entries point into
    int currentLine = 0;   // from 1; 0 none
};

class ClipboardOpen;
class DataBase;
struct LinkTarget;
class Doc;
class ShortArray;
class SortListDocs;
class Template;
class TermWeights;
class Update;
class UpdateList;
class ScreenDoc;
class Viewer;
class WhereCond;

// The embedded document list: the documents a query or a link relation
// yields, one line per document in sorted order, inside a document's text.
// The stored part is the DocObjList's; on screen the list keeps the user's
// edits (removed and added sets), the sorter, and a line cache of 12-byte
// entries {u32 text offset, u32 length | 0x10000 when the screen-line count
// is known, u32 screen lines} over its line texts.
//
// Lines are numbered from 0 inside, links (the current line) from 1 as every
// screen object has them. Error 600 from DocumentAt asks the caller to try
// again (the window of the sorted order moved). One thread.
//
// A long list sorted by fields is shown through a window of the sorted
// order anchored at the top, the bottom or a document (the SortPartUser
// face); the first cached position is the line of sorted position 0.
class ScrObjList : public DocObjList, public ScrObjLines, public SortPartUser {
public:
    // Kind flags.
    static constexpr uint16_t kKindNewSearch = 0x0001;
    static constexpr uint16_t kKindLink = 0x0080;
    static constexpr uint16_t kKindOffered = 0x0081;
    static constexpr uint16_t kKindDeleting = 0x0082;
    static constexpr uint16_t kKindWeighted = 0x0100;
    static constexpr uint16_t kKindForward = 0x0200;
    static constexpr uint16_t kKindNeverEditable = 0x4000;
    // Options.
    static constexpr uint32_t kOptEdit = 0x01, kOptNoWeight = 0x02, kOptToPoint = 0x04, kOptFill = 0x08;
    // Display styles, strings, geometry.
    static constexpr int kStyleLine = 5, kStyleVisited = 10;  // 1-based display styles
    static constexpr int kStringWeight = 5202;
    static constexpr int kStringUnreadableLine = 1644;  // "%lu: cannot be read"
    static constexpr int kMargin = 14;
    static constexpr int kPlaceholder = 40;
    static constexpr int kExactLines = 50;
    static constexpr int kNotifyEmptied = 777;
    static constexpr uint32_t kCountKnown = 0x10000;

    explicit ScrObjList(DocObjOwner* owner);
    ~ScrObjList() override;
    DocObject* AsDocObject() override { return this; }

    void Load(Stream& objects, StringsUser*& previous) override;
    void SetDocument(TavrixFields* document) override;
    int IsEmpty(DataBase* database) override;
    DataBase* Database();

    // ---- Documents ----
    void EnsureBuilt();
    void EnsureSorted();
    // The document at a line and the order value kept with it. Errors: 600
    // outside the list.
    uint32_t DocumentAt(int line, uint16_t* order = nullptr);
    // DocumentAt, once more on a failure while the retry flag is set.
    uint32_t SafeRequest(int line);
    bool IsEditable();
    void Refresh();
    void UpdateViewer(int topLine, int repaint);
    // Takes copies; scope and result may be null.
    void SetQueryConditions(const Template* query, const WhereCond* scope, const DocArray* result);
    // Takes weights; the result becomes the documents that have a weight.
    void SetQueryWeighted(TermWeights* weights, const Template* query, const WhereCond* scope);
    // Merges the card's conditions into the query; the result becomes a
    // copy of result.
    void BuildQueryFromTemplate(const Template* card, const DocArray* result);
    // 1 when the new fields are in force, 0 when the old ones were kept.
    int SetListSortFields(const ShortArray& fields);
    // A change of a stored document (area word 0xFFFF ends a batch; bit 15
    // a deletion). shared, when given, holds the document read once for all
    // lists of a batch (read here when empty).
    void OnDocumentChanged(uint32_t document, uint16_t areaWord, std::unique_ptr<Doc>* shared = nullptr);

    // ---- The sorted window ----
    // Sorts anew from anchor; position is the line the anchor's own
    // position stands for (-1: none). 1 done; 0 on an error (unsorted).
    int SetSortAnchor(const SortAnchor& anchor, int position);
    // Makes the current document's line current again after the window
    // moved.
    void ShowCurrent();
    // Lines the sort keeps final: at least 10, three viewer heights once
    // the line height is known.
    int SortWindowSize();
    // Whether the line's document is in the sorted window (no sorting,
    // no moving the window).
    bool LineAtHand(int line);
    // Fails with 600 when a re-anchoring became pending.
    void CheckPendingAnchor();
    void OnLinesInserted(uint32_t count);
    void OnLinesRemoved(int32_t from, uint32_t count);
    // Runs a pending refresh once the busy counter is back at 0.
    void LeaveBusy();
    // Runs step with the busy counter raised; LeaveBusy follows either way.
    template <class F>
    void WhileBusy(F&& step);
    // SortPartUser.
    void Resort(const SortAnchor* anchor, int32_t position) override;
    void Redraw() override;
    uint32_t DocumentCount() override { return uint32_t(Lines()); }
    // Whether the sort has finished (true without a sorter); runs it to
    // its end.
    bool SortFinished() const;
    void FinishSort();

    // ---- The view state ----
    void SaveViewState(Stream& out);
    void RestoreViewState(Stream& in);
    int HasState() override { return 1; }
    void SaveState(Stream& stream) override { SaveViewState(stream); }
    void LoadState(Stream& stream) override { RestoreViewState(stream); }
    int Lines();  // the number of lines (sorted first)
    bool Built() const { return built; }
    bool Sorted() const { return sorted; }

    // ---- Lines ----
    // The text of a line (formatted on first use). Errors: 604 past the cache.
    std::string GetLineText(int line);
    void FormatLine(std::string& out, uint32_t document, uint16_t order);
    void ClearLineCache();
    bool IsVisited(uint32_t document);
    // Screen lines of a line (0 outside the list).
    int ScreenLines(int line);
    int OneLineHeight(int line);
    // The widest screen line measured so far in pixels (tabs expanded,
    // continuation indent included); -1 before any.
    int WidestLine() const { return widest; }
    // The text's widest screen line in the list font; -1 without a window.
    int MeasureWidth(const std::string& text);
    bool ShowsWeights();
    // The line with its stored bytes as RTF text. 0 when it cannot be made.
    int WriteRtfLine(Stream& rtf, int line);
    // The status text with or without the current line; empty without lines.
    std::string StatusText(int withCurrent);
    // Lines selected by the viewer's ranges over this list.
    int SelectedLineCount();
    bool LineSelected(int line, bool* inRange);
    // The line under a point of the object (with onText: only over the
    // text of one of its screen lines); -1 for none or off screen.
    int LineUnder(int x, int y, bool onText);

    // ---- Screen object ----
    int ListLineCount() override { return Lines(); }
    std::string ListLineText(int line) override { return GetLineText(line); }
    int LineHeight() override;
    int LineCount() override;
    int LinesHeight(int first, int maxHeight, int last, int* next, int direction) override;
    void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) override;
    // The relayout: while the widest line is unknown, the screen lines of
    // every cached line (formatted, or in the sort window) are counted
    // and measured again. Answers the owner's width.
    int Width() override;
    // 10 over a visited document's line, 5 over another line, 0 when the
    // list is not laid out on screen.
    int AreaKindAt(int x, int y) override;
    // Cursor 11 over the text of a screen line, else none.
    HCURSOR CursorAt(int x, int y) override;
    int LineAtY(int y) override;
    int YOfLine(int line) override;
    int YOfPosition(int position, int bottom, int fromLine) override;
    void SetCurrentLink(int link) override;
    // The lines' own heights (a line of n screen lines is n·h + h/4), not
    // the plain rows of other line lists.
    void LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end) override;
    int LinkInBand(int firstLine, int top, int bottom, int backwards) override;
    void ScrollToCurrent();
    int Invalidate(int kind, intptr_t a, intptr_t b) override;
    int ShowStatus(int withCurrent) override;
    int Command(int id) override;
    int CommandState(int id, int* state) override;
    void KeyDown(int* key) override;
    int Mouse(int message, int x, int y) override;
    void Activate() override;
    int ParagraphRange(int* from, int* to, int position) override;
    int WriteText(Stream& stream, int from, int to, int flags) override;
    int CurrentLinkRect(RECT* rect) override;

    // Fills the link target for the current line and hands the request to
    // the owner; nothing while a request is on its way.
    int OpenCurrent(int id);
    // The open command of Enter and double click: 2602 while Shift is held.
    static int OpenCommand();
    // The target gets the list's context conditions and the key of the
    // terms they highlight (made on the first opening).
    void HandContextQuery(::LinkTarget& t);
    // ---- Commands leading elsewhere (2211, 2606, 2607, 2616, 2966) ----
    int MoreCommand(int id);
    int MoreCommandState(int id, int* state);
    // The new search document of 2211 (the list's query) or 2607 (its
    // documents): area 0, one list in its text field; null when a link
    // list's holder does not fit its link. Errors: reading the holder.
    ScreenDoc* MakeSearchDocument(int id);
    // Posts it to the window of the viewer that shows the list (WM_USER
    // 2211); nothing without one.
    void NewSearchDocument(int id);
    // 2211 on a link list without a query: 1 enabled, 2 not; decided once.
    int QueryDecision();
    bool BookmarkHasComment();
    // 2356: the folder of the current bookmark (its link field 6) opens in
    // the same window; nothing while a request is on its way.
    int OpenFolderOfBookmark();
    Viewer* ShowingViewer();
    // Removes lines [from, to] (from 0) from the list: user additions only
    // leave the added set, other documents go to the removed set.
    void RemoveLines(int from, int to);
    // ---- The clipboard ----
    static constexpr int kCmdUnion = cmd::kUnion, kCmdIntersect = cmd::kOverlap, kCmdDifference = cmd::kDifference;
    // The list format of the list's area (0 when it has none).
    UINT ClipboardFormat();
    // The whole result in ascending order: u32 count, u32 numbers.
    std::vector<uint8_t> ListBlock();
    int RenderClipboard(int format) override;
    // Union, intersection or difference (kCmd...) with other, committed
    // only when the result is not empty; the edit sets follow. Errors:
    // 1612 for an empty result (nothing changed).
    void CombineWith(const DocArray& other, int id);
    // 0 when the block is no usable list.
    int CombineWithBlock(const uint8_t* bytes, size_t size, int id);
    int CombineWithClipboard(int id);
    bool ClipboardHoldsList();

    // ---- Removals ----
    static constexpr int kAskRemove = 4030, kAskDelete = 4032;
    // The object of the removal question: the area's name and the
    // document's name in double quotes for one line, else the count and
    // the area's name.
    std::string RemovalText(int from, int to);
    // A kind-130 list, or a link list whose attribute has flag 0x10:
    // removed documents are deleted from the database.
    bool DeletingMode();
    // Removes lines from..to (from 0): an editable list without asking
    // (answers 1); a list with option 0x01 after the question (confirm);
    // others not at all (0).
    int DeleteLines(int from, int to, int confirm);
    int DeleteSelectedPart(int from, int to) override;
    // Writes the edit sets: a forward-link list into document's link
    // fields (the holder when null); a link list into the linked documents
    // (or deletes removed ones in deleting mode). Documents that fail stay
    // in their set and the list stays changed.
    void StoreEdits(Doc* document = nullptr);
    // Takes the documents of lines from..to (from 0) out of the list,
    // recording undo kinds 24, 22 and 21 when the viewer records.
    void RemoveDocuments(int from, int to);
    // After a removal or a combination: writes the edits of a list with
    // option 0x01 back (the linked documents or the holding document).
    void WriteBack();

    // ---- Ranges ----
    // Adds the documents of lines from..to (1-based, 0: the first / last)
    // to set. Errors: those of the walk (the set keeps what was added).
    void AddRangeDocs(DocArray& set, int from, int to);
    // AddRangeDocs over the viewer's selection in this list.
    void CollectSelectedDocs(DocArray& set);
    // A new list of lines from..to (1-based) inserted into into at index;
    // null for an empty range unless forced.
    ScrObjList* Split(int from, int to, DocObjOwner* into, int index, int force);
    // A new list of the lines after line, inserted after this one; null
    // for a link list. At line 0 the flag is set and this list answered.
    ScrObjList* SplitAfter(int line, int* result);
    // Screen-object faces of the above: the copy of a range, the removal
    // of selected lines (null selection: whether lines may go), the
    // selection step (1-based positions) and the undo of a removal or of a
    // choice (23: the whole set as it was).
    DocObject* CopyRange(int from, int to, DocObjOwner* target, int index, int whole) override;
    int SelectedDocuments(const SelectionEl* selection, int confirm) override;
    int MoveLine(int* position, int up, int test) override;
    int UndoApply(UndoRecord* record, Stream* undoText) override;

    // ---- Menus and finding ----
    static constexpr uint16_t kAreaFolders = 1000, kAreaBookmarks = 1001;
    static constexpr int kMenuList = 103, kMenuFolders = 107, kMenuBookmarks = 119, kMenuBookmarksInFolder = 121;
    // The menu of the list's kind.
    int MenuId();
    MenuCfg* ContextMenu(int x, int y, int line) override;
    // Makes the next document whose name starts with typed current; 0 when
    // none does (nothing moves).
    int FindByText(const char* typed);

    // Prints from line *start (from 1) onwards: 1 with *start the first
    // line that did not fit, 0 with -1 at the end. A line taller than a
    // page prints what fits. Errors: a line's text failing twice.
    int PrintPart(PrintContext* context, int* start, int end, int xOffset, int* overflow, int draw) override;

    // Writes one line as text: 10 as CR LF, 13 a blank, 14 a tab.
    void WriteTextLine(Stream& out, int line);

    int retry = 0;
    int lastCombination = 0;
    std::unique_ptr<DocArray> removed, added;
    Doc* holder = nullptr;  // the document holding the list; not owned
    int weightShownFor = -1;
    std::unique_ptr<Update> listener;  // follows saved documents
    UpdateList* detachedListener = nullptr;  // the listener while it runs
    int busy = 0;
    int pendingRefresh = 0;
    int searching = 0;
    int queryDecision = 0;

private:
    friend class SortListDocs;
    void Unsort();
    void PostEmptied();
    // SetSortAnchor under the lists' wait cursor; the whole order from the
    // top when the anchor cannot be met.
    void Reanchor(const SortAnchor& to, int position);
    // Keeps the line table as long as the sorted order.
    void SyncLines();
    int CountLines();
    // The sorter's position of a line.
    int64_t PositionOf(int line);
    int Estimate();
    void* Entry(int line);
    // Calls f(line, entry) for each entry on a page of the line table that
    // has been allocated (the others are all zero): one walk of the pages,
    // not a page search per line.
    template <class F>
    void ForAllocatedEntries(F&& f) {
        uint32_t line = 0;
        for (uint32_t p = 0; p < lines.Count(); p++) {
            const uint32_t have = lines.PageCount(p) > 0 ? uint32_t(lines.PageCount(p)) : 0;
            if (have && lines.Handle(p)) {
                uint8_t* base = lines.PageAddress(p);
                for (uint32_t k = 0; k < have; k++) f(line + k, base + k * lines.recordSize);
            }
            line += have;
        }
    }

    bool built = false, builtOnce = false, sorted = false, pendingRebuild = false;
    int estimate = 0, savedEstimate = 0;
    int widest = -1;
    std::unique_ptr<SortListDocs> sorter;
    SortListPositions positionsStore;
    int windowReentry = 0, windowFixed = 0;
    uint16_t contextKey = 0;
    DataBase* base = nullptr;
};

// A clipboard list block: used only when 4 + 4 x count fits size and the
// numbers ascend; false (out empty) otherwise.
bool ParseListBlock(const uint8_t* bytes, size_t size, DocArray& out);

class DateCondition;
// The merge rules of a card into a list's query: context conditions
// replaced, dates intersected, link targets united, string modes ANDed
// with the patterns appended. Fields moved out of card go into query.
void MergeQuery(Template& query, Template& card);
void MergeDateCondition(DateCondition& into, const DateCondition& card);

// The dialog that chooses the documents of an editable list in edit mode
// (Enter on the list opens it); a higher library registers it at start-up.
// Null: Enter does nothing there.
using ListChoiceDialog = void (*)(ScrObjList& list);
void SetListChoiceDialog(ListChoiceDialog dialog);
ListChoiceDialog GetListChoiceDialog();

// The folder dialog of command 2616 over the list's selected documents,
// whether they may leave the list, and the folder the list shows (0 none);
// a higher library registers it at start-up. Null: 2616 is not enabled.
using MakeFolderDialog = void (*)(ScrObjList& list, const DocArray& documents, int mayRemove, uint32_t folder);
void SetMakeFolderDialog(MakeFolderDialog dialog);

// The four list menus; a start-up call.
void RegisterListMenus();

// The one wait cursor of the lists while a sort window is made anew: on
// the first re-anchoring of a walking sort, off once a window is full.
void StartListWait();
void EndListWait();
bool ListWaitShown();

// Makes the viewer's lists for type code 3; a start-up call.
void RegisterScrObjList();
DocObject* CreateScrObjList(DocObjOwner* owner);
