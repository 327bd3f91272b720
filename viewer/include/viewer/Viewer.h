// The viewer: the child window that shows and edits the screen objects of
// one screen text field. It is the outermost owner of those objects, keeps
// which part of the list is visible (the top position: top object and its
// first visible display line), lays out only the objects down to the screen
// bottom, paints them, keeps the selection and scrolls by display lines.
//
// Vertical scroll bar: up to 50 objects the bar follows the line counts of
// the objects; beyond that it is estimated from text offsets with a fixed
// page of 10 on the 1000 scale, so no operation walks the whole list.
//
// Horizontal origin: the x at which objects are drawn; 14 at first, kept
// within [-(256 x widest character - layout width + 10), 14].
//
// View state record (little-endian): i16 horizontal origin, i16 top object,
// i16 current object, i16 layout width, i32 top line key, the selection
// record (ViewerSelection.h), the owner record (ScreenObj.h).
//
// One thread; at most two idle tasks per view (the idle drawer made by each
// paint, and the caret task).
#pragma once

#include <cstdint>
#include <memory>

#include "core/IdleLoop.h"
#include "gui/Gdi.h"
#include "gui/Window.h"
#include "viewer/EditUndo.h"
#include "viewer/ScreenObj.h"
#include "viewer/ViewerFind.h"
#include "viewer/ViewerSelection.h"
#include "gui/CommandIds.h"

class BusyCursor;
class ClipboardOpen;
class DataBaseYield;
class SDocTextField;
class ScreenDoc;
class ScrObjPict;
class ScrObjText;
class Stream;
class TavrixFields;
class Viewer;
struct WordAnchor;

// The saved-state face of child windows.
class SaveChildDoc {
public:
    virtual ~SaveChildDoc() = default;
    virtual void SaveChildState(Stream& stream) = 0;
    virtual void LoadChildState(Stream& stream) = 0;
};

// Requests of the document window to its viewers, and the viewer's own
// messages.
enum : int {
    kRequestNextContextHit = 25618,   // a = mode; answers 1 when a hit was selected
    kRequestShowContextHit = 25619,
    kNoticeEditAvailable = 2715,      // to the parent: is edit mode on
    kNoticeTextChanged = 25621,       // to the parent
    kNoticePaletteChanged = 25648,
    kRequestTextEmpty = 24582,         // 1 when nothing but titles and empty lines
    kRequestDropContextMarks = 25617,
    kRequestPalette = 25649,          // to objects: a = the palette handler
    kRequestGoToPlace = 0x6000,       // a = WordAnchor; 0 when not found
    kRequestSetTop = 25620,           // a = object, b = heading inside a table
    kViewerRequestNoContext = 25634,  // the status line says so
    kRequestPaletteChange = 25650,    // a = Palette
    kRequestScriptError = 25668,      // a = ScriptErrorRange
    kRequestSelectedDocs = 24585,     // a = DocArray: the documents of the selected list lines; answers their list's area
};

// A script error at a range of the field's text (offsets from 0).
struct ScriptErrorRange {
    int32_t code = 0;
    int32_t start = 0;
    int32_t length = 0;
};

// Motion codes of the scroll bar.
enum : int {
    kMoveTop = 0xF001,
    kMoveBottom = 0xF002,
    kMoveLineDown = 0xF003,
    kMoveLineUp = 0xF004,
    kMovePageUp = 0xF005,
    kMovePageDown = 0xF006,
    kMoveThumbEnd = 0xF007,
    kMoveThumbTrack = 0xF008,
    kExtendLineUp = 0xF010,
    kExtendLineDown = 0xF011,
    kExtendPageDown = 0xF012,
    kExtendPageUp = 0xF013,
    kExtendToTop = 0xF014,
    kExtendToBottom = 0xF015,
    kPreviousLink = 0xF020,
    kNextLink = 0xF021,
    kForgetAnchor = 0x8010,
};

// What later parts of the viewer give it. refreshContents starts as
// Viewer::RefreshContents (screen objects outside the viewer's folder call
// it through here).
struct ViewerLaterHooks {
    void (*refreshContents)(Viewer& view) = nullptr;
};
ViewerLaterHooks& LaterHooks();

// Bookmarks and hyperlinks (commands 2920 and 2610) belong to the document
// windows; until canSetBookmark and setBookmark are registered both
// commands stay disabled.
struct BookmarkHooks {
    // Whether the paragraph's part from..to can carry a bookmark.
    int (*canSetBookmark)(ScrObjText& text, int from, int to) = nullptr;
    // Sets it; target is the single link target found in the range (0 none),
    // notes: the command is 2920.
    void (*setBookmark)(ScrObjText& text, int from, int to, uint32_t documentKey, int target, int notes) = nullptr;
    // The hyperlink dialog of a picture (2610).
    void (*setPictureHyperlink)(Viewer& view, ScreenObj& picture) = nullptr;
    // The bookmark editor for a document.
    void (*editBookmark)(Viewer& view, uint32_t documentKey) = nullptr;
};
BookmarkHooks& TheBookmarkHooks();

class Viewer : public ChildWindow, public ScrObjOwner, public SaveChildDoc, public SysObject {
public:
    static constexpr int kStyleNumber = 6;
    static constexpr int kLeftMargin = 14;
    static constexpr int kLineCountLimit = 50;  // above it the bar is estimated from text offsets
    static constexpr int kPaintAttempts = 10;

    // document: the field set the field belongs to (a ScreenDoc or another
    // Doc); background: not owned, null for the window colour.
    Viewer(Window* parent, TavrixFields* document, SDocTextField* field, HBRUSH background);
    ~Viewer() override;

    // ---- Window ----
    using ChildObject::Paint;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    // Errors: 600 when the last attempt fails.
    void Paint(HDC dc, const RECT& update) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnCancelMode() override;
    int OnWheel(int lines) override;
    void OnResize() override;
    void GetMinMaxInfo(int* minW, int* minH, int* maxW, int* maxH) override;
    void OnStyleChanged(int code, intptr_t styleNumber) override;
    intptr_t Notify(int code, intptr_t a, intptr_t b) override;
    int GetStyle() override;
    void MoveChild(const RECT& rect) override;
    void OnKeyDown(unsigned* key) override;
    void OnChar(unsigned* key) override;
    // The view's commands, then the current (or visible) objects'; an
    // Error is shown and counts as handled.
    int OnCommand(int id) override;
    // 1 when the view or an object answers (state final); an abort is
    // answered as disabled.
    int CommandState(int id, int* state) override;
    // Request 24582: 0 in edit mode; else 1 when every object is a
    // paragraph that is a title, empty, or a single line feed.
    int EmptyTextTest();
    // Edit mode, the table command registered and no table current.
    bool InsertTableEnabled();
    // Request 25617: the context marks go; laid out again.
    void DropContextMarks();
    // Request 0x6000: the top goes to the anchor's place; 0 when the text
    // does not hold it (nothing moves then).
    int GoToPlace(const WordAnchor& anchor);
    // Request 25620: the top at an object, or at a heading inside a table.
    void SetTopAt(int object, int heading);
    // Request 25648: the objects of one screen from the top redraw.
    void RedrawScreenObjects();
    // Request 25668: the range selected and shown, then the error.
    void ShowScriptError(const ScriptErrorRange& range);
    // Command 2716, after the parent switched the mode.
    void AfterEditModeSwitch();
    // Command 2725: the display line at the caret goes.
    void DeleteString();
    // Commands 2920 and 2610 over the selection (or the current link);
    // act 0 only answers whether they would do something.
    int BookmarkCommand(int id, int act);

    // ---- ScrObjOwner ----
    ScreenObj* ObjectAt(int index) override;
    void SetCurrent(int index) override;
    void CurrentChanged(ScreenObj*) override {}
    void RedrawObject(ScreenObj* object) override;
    void Request(int code, intptr_t parameter) override { PostRequest(code, parameter); }
    int AvailableWidth(ScreenObj*) override { return layoutWidth; }
    int LeftOf(ScreenObj*) override { return horzOrigin; }
    int ViewHeight(ScreenObj*) override { return clientHeight; }
    int ClientWidth(ScreenObj*) override { return clientWidth; }
    void InvalidateRect(const RECT& rect) override;
    void Relayout() override;
    void RelayoutObject(ScreenObj*) override { Relayout(); }
    int IsVisible(ScreenObj* object) override;
    int OpensOnClick() override { return opensOnClick; }
    int SelectionIsEmpty() override;
    int SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int index) override;
    int SelectionBounds(int* from, int* to, int* mode, int index) override;
    void StartSelection(int from, int to, ScreenObj* object, int mode) override;
    void ExtendSelection(int position, ScreenObj* object, int startAnew) override;
    int IsEditMode(int a) override;
    void MarkChanged() override { scrollDirty = 1; }
    int KeepCaretX(int x) override;
    HWND WindowHandle() override { return handle; }
    void ScheduleIdleDraw(int x, int y, int height, int placeCaret, int scroll, ScreenObj* object) override;
    int VisiblePart(int index, int* y, int* firstLine) override;
    void InsertObject(DocObject* object, int index) override;
    void DeleteObjects(int index, int count) override;
    // Errors: 600 past five client heights when limit is set.
    int ObjectTop(ScreenObj* object, int limit) override;
    void SetMouseCapture(ScreenObj* object) override;
    void ReleaseMouseCapture() override;
    void NotifyChanged() override;
    void ForSelectedTexts(intptr_t argument) override;
    ViewerSelection* Selection() override { return &selection; }
    void ShiftSelection(ScreenObj* object, int position, int delta) override;
    UndoViewState* UndoState() override { return &undoState; }
    ScrObjOwner* UndoView() override { return this; }
    // Notice 0x6001 to the parent.
    void UndoPlace(UndoStreamPlace* place) override;
    int DeleteSelection(int flags) override;
    void ReformatAll() override {}
    HBRUSH BackgroundBrush() override { return backBrush; }
    // Nothing without a handle.
    void SaveState(Stream& stream) override;
    void LoadState(Stream& stream) override;

    // ---- SaveChildDoc, SysObject ----
    void SaveChildState(Stream& stream) override { SaveState(stream); }
    void LoadChildState(Stream& stream) override { LoadState(stream); }
    void OnSysChange(int code) override;

    // ---- The visible range ----
    void LayoutVisible();
    // Clamped to the last top position.
    void SetTop(int object, int line);
    int LastTopObject();
    int LastTopLine();
    void FindLastTop(int* object, int* line);
    // Display lines from the start that fill pixels (INT_MAX: the client
    // height; negative: upwards). -1 starts at the top position, -1 ends
    // run to the end.
    int LinesInHeight(int pixels, int startObject = -1, int startLine = -1, int endObject = -1, int endLine = -1);
    void PaintObjects(HDC dc, const RECT& rect);
    void DrawVisibleIdle();
    void RefreshStatus();
    void UpdateStatusText();
    void CheckCurrent();
    void RemoveLinksToKey(uint32_t key);
    int GoToLabel(const WordAnchor& anchor);
    int GoToReference(const WordAnchor& anchor, int wordCount, int scroll, uint32_t value);
    int GoToFirstContextMark();
    void PostRequest(int code, intptr_t parameter);
    // Every object drops its layout and the view lays them out again to
    // its width: after the text changed under the objects (a save, a
    // command that rewrote the document).
    void LayOutAgain();

    // ---- Context hits ----
    int FindNextContextHit(int mode);
    void ShowFoundContextHit();
    void RefreshContextHits();

    // ---- Scrolling ----
    int ScrollLines(int target, int screenLines, int mode);
    int ScrollDistance(int oldObject, int oldLine);
    void ScrollWindowBy(int distance);
    void UpdateScrollPage();
    void UpdateScrollBar();
    int EstimateLinePosition(int object, int line);
    void SetHorzOrigin(int x);
    void UpdateHorzThumb();
    void UpdateHorzRange();
    int ContentWidth();
    void ShowHorzRange(int left, int right, int keepRange);
    void ScrollCurrentIntoView();
    void ScrollToRange(ViewerSelection& range);
    // The motion codes (0xF001-0xF021) and the read-mode keys 33-40;
    // answers 1 when handled.
    int MoveCaret(int code);
    void ScrollToThumb(int layOut);

    // ---- Selection ----
    void SetSelection(const ViewerSelection& old);
    void InvalidateRanges(const ViewerSelection& ranges);
    void CollapseSelection();
    int PointInSelection(int index, ScreenObj* object, int x, int y);
    int HasExtendableSelection();
    void AnchorAtScreenEdge(int up);
    int ActiveEnd(int* object, int* offset, int up);
    void ClampToAnchor(int* object, int* offset, int moved, int up);
    void ExtendTo(int object, int offset, int after);
    // The plain text of the current range, whole words, at most 255
    // characters; buffer holds 256 bytes.
    void GetSelectedText(char* buffer);
    int RangeFormatCommon(int bits);
    // The current range in order, every object it reaches beyond (a
    // table) having put its own selection in its slot; sorted by start.
    // Empty without a real current range.
    void SelectedRanges(ViewerSelection& out);
    int RangeHasFormat(int bits);

    // ---- Editing ----
    // Typing, Backspace and Enter at object level (a consumed character
    // becomes 0).
    void InputChar(int* ch);
    // The caret keys across objects, Insert and Delete.
    void EditKeyDown(int* key);
    // Up or Left on the first object, Down or Right on the last: a new
    // empty paragraph there takes the caret when the caret has no other
    // place to go; false when none was made.
    bool EditEdgeParagraph(int key);
    // Backspace after a picture: a copy goes into the paragraph at index+1
    // at its start; false when it could not.
    bool TakePictureIn(int index);
    // Delete at the end of the current object.
    void DeleteAtEnd();
    // Cuts the remembered paragraph at blank lines past 2048 bytes.
    void CompactParagraph();
    void AnchorSelectionAtCaret();
    void AppendEmptyParagraph();
    // Commands 2901-2906 on the paragraph at the caret or the selected
    // objects; mode 2 takes the checked state from the current word.
    void FormatCommand(int command, int mode);
    // Read-mode keys: 33-40 and the motion codes.
    int MoveKey(int key);

    // ---- Mouse and links (ViewerMouse.cpp, ViewerLinks.cpp) ----
    void OnMouse(UINT msg, WPARAM keys, int x, int y) override;
    // The object under a window y (limited: only what the client shows);
    // line receives the hit line above the screen, else the first visible
    // line. Null without objects or on an error.
    ScreenObj* ObjectAtY(int y, int* index, int limited, int* line);
    // The first (backwards: last) link wholly inside the rows top..bottom.
    int FindLinkInBand(int top, int bottom, int backwards, int* index, int* link);
    // Bit 1: the next line of the current list, else the previous one.
    void OpenFromList(int flags);
    // Tab and Shift+Tab in read mode; 0 when no link was found.
    int StepLink(int forward);
    // In read mode, while no link is current: the first line of a document
    // list on the screen becomes current (so the keys act on the list at
    // once). 1 when one did.
    int TakeListLine();
    // Read-mode motion by links and the selection codes; 0 for a code it
    // does not know.
    int MoveByLinks(int code);
    // One line up or down from (object, offset) across objects, stopping at
    // either end; flag goes to the objects' MoveLine.
    void StepLine(int* object, int* offset, int up, int flag);

    // The commands of find (2712-2714), headings (2732) and font
    // attributes (2908-2912); 1 when handled.
    int FindCommand(int id);

    // ---- Find in text (ViewerFind.cpp) ----
    // Finds text (a buffer of at least 256 bytes) from the selection, or
    // from the screen without one; a hit is selected and its band (screen
    // rows) given back. Not found: error 1603 shown with showErrors, else a
    // beep; answers 0. UserInterrupted from yield passes out.
    int FindText(char* text, int flags, int showErrors, int fromRangeStart, int repeat, DataBaseYield* yield,
                 int* bandTop = nullptr, int* bandBottom = nullptr);
    void OpenSearchDlg();
    void FindNext();
    void StartTypeAhead();
    void FindAsYouType(int character);
    void EndTypeAhead();
    void ShowTypeAheadStatus();

    // ---- Headings and contents (ScrObjHeader.cpp) ----
    void RefreshContents();
    void InsertHeading() override;

    // ---- Font attributes of the selection (ViewerFontAttr.cpp) ----
    int FontAttrState(const FontRecord* record, int kind);
    int GatherFontAttrs(FontRecord* record);
    int SelectionUsesDefaultFontAttrs();
    // Commands 2908 (record null: the dialog) and 2909-2912.
    void FontAttributes(const FontRecord* record, int kind);
    static int FontAttrOfCommand(int command);

    // ---- Clipboard (ViewerClipboardCmds.cpp) ----
    // Command 2703: the selection becomes the held copy, its formats
    // announced for delayed rendering; nothing for an empty selection.
    void CopyToClipboard();
    // Command 2704: the first pasteable format in the clipboard's order.
    void Paste();
    // Pastes one format inside one undo group; an error is shown.
    void PasteFormat(const ClipboardOpen& clipboard, unsigned format);
    // The owner insertions: 1 when done, 0 without a current object.
    int PasteText(Stream& stream, int oem);
    int PasteFields(SDocTextField& fields);
    // The owner faces of the two: a NUL-terminated text, a text field.
    void PasteText(const char* text, int oem) override;
    void PasteFields(TavrixFields* fields) override;
    // Command 2720 (ViewerInsertFile.cpp): a chosen file at the caret, in
    // one undo group; an error is shown.
    void InsertFile();
    // Command 2705: the format chosen in "Insert Object", then pasted.
    void PasteSpecial();
    // One object at the caret (inline in the paragraph when it takes it);
    // nothing without a current object. The object is owned by the view
    // once given.
    void PasteObject(ScreenObj* object) override;
    // A picture into the current paragraph at its caret; 1 when taken.
    int InsertInlinePicture(DocObject* picture) override;
    // The picture (owned from here) becomes the whole content, 19 x 19.
    void ReplaceWithPicture(ScrObjPict* picture);
    // Text field 5 of a menu document (template 1003): its content is the
    // menu item's picture.
    bool ShowsMenuPicture() const;

    int ObjectCount();
    SDocTextField* Field() const { return field; }
    TavrixFields* Document() const { return document; }

    // Fields (public for the parts that build on the view).
    IdleLoop* idleDrawer = nullptr;
    int topObject = 0;
    int lastVisible = 0;
    int topLine = 0;
    int hasFocus = 0;
    int lastTopCache = 0;
    int scrollExtent = 0;
    int leftLimit = -kLeftMargin, rightLimit = -kLeftMargin;
    ViewerSelection selection;
    ViewerSelection savedSelection;
    int caretColumn = -1;
    int inLayout = 0;
    IdleLoop* caretTask = nullptr;
    int caretX = 0, caretY = 0;
    int dragState = 0;
    ScreenObj* captureObject = nullptr;
    int buttonDown = 0;
    int viewKind = 0;
    int creatorValue = 0;
    HBRUSH backBrush = nullptr;
    TavrixFields* document;
    char* title = nullptr;  // allocated by the creator with new[]
    int clientWidth = 0;
    int layoutWidth = 0;
    int clientHeight = 0;
    int horzOrigin = kLeftMargin;
    int scrollDirty = 0;
    int opensOnClick = 0;
    int topRestored = 0;
    int defaultMenu = 0;
    UndoViewState undoState;
    ViewerFindState find;

private:
    SDocTextField* field;
    // Lines of object i, 0 for none.
    int LinesOf(int index);
    int HeightFrom(int index, int line);
    int CharsPerLine();
    bool SelectionRangeAt(const SelectionEl& e, int index, int* from, int* to);
    // The steps of OnMouse (ViewerMouse.cpp).
    void MouseDrag(WPARAM keys, int& x, int& y);
    void ButtonDown(WPARAM keys, int x, int y);
    void ClickWhileReading(ScreenObj* o, int index, int x, int y, bool shift, bool ctrl);
    void ClickWhileEditing(ScreenObj* o, int index, int x, int y, bool shift);
    void ButtonUp(WPARAM keys, int x, int y);
    void RightButtonUp(WPARAM keys, int x, int y);
};

// The paragraph format commands: 2901 left, 2902 right, 2903 centred, 2904
// justified, 2905 unformatted and 2906 title (set when checked is 0,
// cleared otherwise).
enum : int { kCmdAlignLeft = cmd::kAlignLeft, kCmdAlignRight, kCmdAlignCentre, kCmdJustify, kCmdUnformatted, kCmdTitle };
int ApplyFormatCommand(int command, int word, int checked);
// An object that owns objects and is no text: a table (or another list of
// objects), which takes insertions in its own cells.
bool IsTableLike(ScreenObj* object);
// The cached popup menu of a menu resource, built at the first request;
// null when the resource cannot be built.
MenuCfg* GetPopupMenu(int menuId);

// The busy cursor that a long operation leaves for the next viewer paint to
// remove (null when none).
std::unique_ptr<BusyCursor>& PendingBusyCursor();
// The scroll bar's thumb value 0..1000 of the last thumb message.
int& ThumbValue();

// The small status-bar gauge of long viewer operations: shown only when no
// other progress display runs and position < end.
class ProgressGauge {
public:
    ProgressGauge(int messageId, int position, int end);
    ~ProgressGauge();
    ProgressGauge(const ProgressGauge&) = delete;
    ProgressGauge& operator=(const ProgressGauge&) = delete;
    void Step(int position);
    // The status progress, -1 without a gauge.
    int Query() const;

private:
    bool shown = false;
    std::unique_ptr<BusyCursor> busy;
};
