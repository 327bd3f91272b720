// The screen-object interface: everything the viewer shows of a document is
// a document object that is also a `ScreenObj` (it lays itself out in display
// lines, paints, answers hit tests, keys, mouse and commands, takes part in
// the selection). Containers of screen objects are `ScrObjOwner`s: the
// viewer for a text field's objects, a text for its inline objects, a table
// for its cells. `ScrObjCreator` makes objects by type code through the
// screen list of the document-object registry.
//
// Conventions of every operation:
//   lines     numbered from 0; y offsets in pixels from the object's top
//   positions 1-based up to PositionCount; kEndPosition means the end
//   links     numbered from 1; 0 means none
//   keys      in/out ints, set to 0 when consumed
//   mouse     512 move, 513 left down, 514 left up, 515 double click
// Base operations answer 0 (or null) or do nothing unless said otherwise;
// callers take 0 as nothing to do.
//
// One thread.
#pragma once

#include <cstdint>
#include <vector>

#include "docmodel/DocObjText.h"
#include "platform/gdi.h"
#include "platform/wintypes.h"

class DataBaseYield;
class DocObject;
class DocObjOwner;
class LanguageSpecificInfo;
class MenuCfg;
class PaletteHandler;
class PrintContext;
class ScrObjOwner;
class SpellChecker;
class Stream;
class TavrixFields;
class ViewerSelection;
struct UndoRecord;
struct UndoStreamPlace;
struct UndoViewState;

// The end of an object wherever a position is taken.
constexpr int kEndPosition = 0x7FFFFFFF;

// One selected range; an open end is object 0x7FFF with offset 0x7FFFFFFF.
#pragma pack(push, 1)
struct SelectionEl {
    static constexpr uint16_t kOpenObject = 0x7FFF;
    static constexpr uint32_t kOpenOffset = 0x7FFFFFFF;
    uint16_t startObject = 0;
    uint32_t startOffset = 0;
    uint16_t endObject = 0;
    uint32_t endOffset = 0;
};
#pragma pack(pop)
static_assert(sizeof(SelectionEl) == 12);

// Paragraph format word.
enum : uint16_t {
    kAlignMask = 3,
    kAlignLeftText = 0,
    kAlignRightText = 1,
    kAlignCentreText = 2,
    kAlignJustified = 3,
    kTitleParagraph = 0x4000,
    kUnformattedParagraph = 0x8000,
};

// Invalidate kinds.
enum : int {
    kInvalidateWidth = 1,    // available width or fonts changed
    kInvalidateDates = 2,    // computed runs (dates) refreshed
    kInvalidateEditMode = 7,
    kInvalidateLayout = 8,   // drop the layout
    kInvalidateInline = 9,   // passed on to a text's inline objects
};

class ScreenObj {
public:
    ScreenObj() = default;
    ScreenObj(const ScreenObj&) = delete;
    ScreenObj& operator=(const ScreenObj&) = delete;

    // 0: direction 1 counts whole lines down from first (not past last, -1
    // no limit) that fit into maxHeight (-1 no limit), next receiving the
    // line after the last counted; other directions count upwards.
    virtual int LinesHeight(int first, int maxHeight, int last, int* next, int direction);
    virtual int LineCount();
    virtual void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background);
    // Base: the owner's AvailableWidth.
    virtual int Width();
    virtual int Invalidate(int kind, intptr_t a, intptr_t b);
    // Base: the line unchanged.
    virtual int ClampLine(int line);
    virtual int IsPending();
    virtual void IdleStep();
    virtual int LinkInBand(int firstLine, int top, int bottom, int backwards);
    virtual void InvalidateCurrentLink();
    virtual int NextLink(int forward);
    virtual int CurrentLink();
    virtual void SetCurrentLink(int link);
    // link: null for the current link, else its value (1-based); a negative
    // value receives the start position of the current link, end its end.
    virtual void LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end);
    virtual int LinkCount();
    // Base: sets / clears the active flag.
    virtual void Activate();
    virtual void Deactivate();
    virtual int Command(int id);
    virtual int CommandState(int id, int* state);
    virtual void KeyDown(int* key);
    // Base: passes the same int to KeyDown.
    virtual int Char(int* ch);
    virtual int Mouse(int message, int x, int y);
    virtual HCURSOR CursorAt(int x, int y);
    // Base: stores the owner.
    virtual void SetOwner(ScrObjOwner* owner);
    // Base: 6 (normal text).
    virtual int AreaKindAt(int x, int y);
    // Base: 1 when y is not 0, else 0.
    virtual int LineAtY(int y);
    virtual int YOfLine(int line);
    virtual void SaveTopPosition();
    virtual void RestoreTopPosition();
    virtual int TakeSavedLine();
    virtual void SetSavedLine(int line);
    virtual int YOfPosition(int position, int bottom, int fromLine);
    virtual void HorizontalExtent(int from, int to, int* left, int* right);
    // Gives the words from one character before position (a 0-based text
    // offset) to the checker; on an answer other than 1 stops with the
    // word's offset and length set and answers it. Base: 1, no words.
    virtual int CheckSpelling(uint32_t& position, uint32_t& length, SpellChecker& checker);
    virtual int Find(const char* text, int flags, int* position, LanguageSpecificInfo* language, int repeat,
                     DataBaseYield* yield);
    virtual MenuCfg* ContextMenu(int x, int y, int line);
    virtual DocObject* CopyRange(int from, int to, DocObjOwner* target, int index, int whole);
    virtual int AnnounceClipboard();
    // Base: up makes a non-zero position 0, down makes any position but
    // kEndPosition kEndPosition; 1 when it moved.
    virtual int MoveLine(int* position, int up, int ignored);
    virtual void Reserved39();
    virtual void SnapToWords(int* from, int* to, int keep);
    virtual int HasState();
    virtual void SaveState(Stream& stream);
    virtual void LoadState(Stream& stream);
    virtual void StoreToFields(TavrixFields* fields);
    virtual int PositionAt(int x, int y, int ignored, int firstLine);
    virtual int Request(int code, intptr_t a, intptr_t b);
    virtual int ExportSize(int ignored);
    virtual void ReleaseCaches();
    // Base: the start becomes -1, answer 0.
    virtual int PrintPart(PrintContext* context, int* start, int end, int xOffset, int* overflow, int draw);
    virtual ~ScreenObj();
    virtual void SetCaret(int position, int scroll);
    virtual int CaretPosition();
    virtual int ShowCaret(int kind, int ignored);
    virtual void HideCaret();
    virtual int LineHeight();
    virtual int DeleteSelectedPart(int from, int to);
    virtual int ShowStatus(int ignored);
    virtual int TextLength();
    // Base: the position.
    virtual int LineOfPosition(int position, int after);
    // Base: 1.
    virtual int CanSelectAt(int x, int y);
    virtual int CanPlaceCaretAt(int x, int y);
    virtual int PlaceCaretAt(int x, int y);
    virtual int CaretY();
    virtual void ApplySelection(SelectionEl* selection);
    virtual int SelectCurrent(SelectionEl* selection);
    // A container with a selection of its own (a table) puts it into list in
    // place of its own slot; 1 when it did, 0 (list unchanged) otherwise.
    virtual int ContributeSelection(ViewerSelection& list);
    // Base: 1.
    virtual int IsCollapsed(const SelectionEl* selection);
    virtual int RenderClipboard(int format);
    virtual int WriteText(Stream& stream, int from, int to, int flags);
    virtual int FormatCommandMask();
    virtual int Format();
    // A container's answer for the selection's common paragraph format: the
    // format bits of mask common to the objects its own selection covers,
    // -1 when they differ or none does. Base: -1.
    virtual int SelectedCellsState(int mask);
    virtual void SetFormat(int word);
    // A paragraph format command (2901-2906) on the object's selected part.
    // Base: SetFormat with the command's word from Format.
    virtual void FormatSelection(int command, int checked);
    // Base: from = to = 1.
    virtual int ParagraphRange(int* from, int* to, int position);
    // Base: nothingSplit = 0, null.
    virtual ScreenObj* SplitAt(int position, int* nothingSplit, int bothSides, int* seamFlags);
    virtual int MergeNext(int mode, int* seamFlags);
    virtual void AppendChar(int* ch);
    virtual int UndoApply(UndoRecord* record, Stream* undoText);
    virtual int SelectedDocuments(const SelectionEl* selection, int flag);
    virtual int GoToLinkTo(uint32_t key);
    // Addresses are offsets in the field's running text; -1 is none.
    virtual int64_t CaretToAddress(int64_t address);
    virtual int TopToAddress(int64_t address);
    virtual int InsertNoteAt(int position, int wordCount, uint32_t value);
    virtual int CurrentLinkRect(RECT* rect);
    // Base: position - 1.
    virtual int PrevPosition(int position);
    virtual int FontAttrState(int from, int to, const FontRecord& record, int kind);
    virtual void ApplyFontAttrs(const FontRecord& record, int* from, int* to, int kind);
    virtual void ClearFontAttrs(int* from, int* to);
    virtual int GatherFontAttrs(FontRecord* record, int from, int to);
    // Base: 1.
    virtual int UsesDefaultFontAttrs(int from, int to);
    // Base: the document object's count.
    virtual int PositionCount();
    virtual int RedrawOnFocus();
    // Reading mode, Left (backward) or Right: a container moves its current
    // link to a neighbour beside it; 0 when it did not (the view scrolls).
    virtual int MoveLinkToAdjacentCell(bool backward);

    // The document side of the object (null when there is none).
    virtual DocObject* AsDocObject() { return nullptr; }
    // Turns a point of the owner's coordinates into the object's own;
    // false when it lies outside the object.
    bool ToObjectCoords(int* x, int* y);

    ScrObjOwner* owner = nullptr;  // null until SetOwner
    int active = 0;                // 1 while the current object of its owner
};

class ScrObjOwner {
public:
    explicit ScrObjOwner(DocObjOwner* list = nullptr) : objects(list) {}
    ScrObjOwner(const ScrObjOwner&) = delete;
    ScrObjOwner& operator=(const ScrObjOwner&) = delete;
    virtual ~ScrObjOwner();

    // Object i of the list as a screen object; null out of range or when it
    // has no screen face.
    virtual ScreenObj* ObjectAt(int index);
    virtual void SetCurrent(int index);
    virtual void CurrentChanged(ScreenObj* object);
    virtual void RedrawObject(ScreenObj* object);
    virtual void Request(int code, intptr_t parameter);
    virtual int AvailableWidth(ScreenObj* object) = 0;
    virtual int LeftOf(ScreenObj* object) = 0;
    virtual int ViewHeight(ScreenObj* object) = 0;
    virtual int ClientWidth(ScreenObj* object) = 0;
    virtual void InvalidateRect(const RECT& rect) = 0;
    virtual void Relayout() = 0;
    virtual void RelayoutObject(ScreenObj* object) = 0;
    virtual int IsVisible(ScreenObj* object) = 0;
    virtual int OpensOnClick() = 0;
    // Base: the list's index of the object, -1 when absent.
    virtual int IndexOf(ScreenObj* object);
    virtual int SelectionIsEmpty();
    // The parts of the selection inside object index (open ends 0 and
    // kEndPosition), with the selection's mode; answers their count.
    virtual int SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int index) = 0;
    virtual int SelectionBounds(int* from, int* to, int* mode, int index) = 0;
    virtual void StartSelection(int from, int to, ScreenObj* object, int mode) = 0;
    virtual void ExtendSelection(int position, ScreenObj* object, int startAnew) = 0;
    virtual int IsEditMode(int ignored) = 0;
    virtual void MarkChanged() = 0;
    virtual int KeepCaretX(int x) = 0;
    virtual HWND WindowHandle() = 0;
    virtual void ScheduleIdleDraw(int x, int y, int height, int placeCaret, int scroll, ScreenObj* object) = 0;
    virtual int VisiblePart(int index, int* y, int* firstLine);
    // Base: inserts into the list (-1 appends).
    virtual void InsertObject(DocObject* object, int index);
    // Base: deletes from the list, marks it modified, forgets a current
    // index that no longer exists.
    virtual void DeleteObjects(int index, int count);
    virtual int ObjectTop(ScreenObj* object, int flag);
    // Base: LeftOf.
    virtual int ObjectLeft(ScreenObj* object);
    virtual void SetMouseCapture(ScreenObj* object);
    virtual void ReleaseMouseCapture();
    // The undo state of the view this owner belongs to. Base: the answer of
    // the owner of this owner's screen object, null at the top.
    virtual UndoViewState* UndoState();
    // The outermost owner (the view). Base: as UndoState, else this owner.
    virtual ScrObjOwner* UndoView();
    // Asks the view's parent for the undo stream and undo document. Base:
    // none.
    virtual void UndoPlace(UndoStreamPlace* place);
    virtual void NotifyChanged();
    virtual void PasteObject(ScreenObj* object);
    virtual void PasteText(const char* text, int flag);
    virtual void PasteFields(TavrixFields* fields);
    virtual int DeleteSelection(int flags);
    virtual void ForSelectedTexts(intptr_t argument);
    virtual int PlaceUndoRecord(UndoRecord* record);
    virtual ViewerSelection* Selection();
    // The selection's positions inside object at or after position move by
    // delta (bytes erased or written there). Base: nothing.
    virtual void ShiftSelection(ScreenObj* object, int position, int delta);
    // Base: the current object's own owner face, when it has one.
    virtual int InsertInlinePicture(DocObject* picture);
    virtual void InsertHeading();
    virtual void ReformatAll();
    // The brush the view paints its background with; null for the window
    // colour.
    virtual HBRUSH BackgroundBrush() { return nullptr; }
    // Base: 1.
    virtual int HasState();
    // Base: the owner state record (below).
    virtual void SaveState(Stream& stream);
    virtual void LoadState(Stream& stream);

    DocObjOwner* List() const { return objects; }

    // ---- Object paths (at most three levels down from this owner) ----
    // The path to a nested screen object; 0 when it is no document object
    // or not below this owner. Errors: 604 past three levels.
    int IndexOfObject(ScreenObj* object, ObjectPath& path);
    // The current objects down to one that owns nothing; false when an
    // owner on the way has no current object. Errors: 604.
    bool CurrentPath(ObjectPath& path);
    // The owner holding the path's last index (this owner for an empty
    // path); null when the way passes an object that owns nothing.
    ScrObjOwner* FindByPath(const ObjectPath& path);
    // Null for an empty path or one that leads nowhere.
    ScreenObj* ObjectAtPath(const ObjectPath& path);

    int current = -1;                  // -1: no object is current
    DocObjOwner* objects = nullptr;    // whose objects are this owner's screen objects

protected:
    // The state record, in u16 little-endian values: object count; count of
    // objects with state; per such object its index, type code, own data.
    void WriteStateRecord(Stream& stream);
    void ReadStateRecord(Stream& stream);
};

// The screen object of a document object, null when it has none.
ScreenObj* ScreenFace(DocObject* object);

class ScrObjCreator {
public:
    explicit ScrObjCreator(DocObjOwner* list = nullptr) : creatorList(list) {}
    virtual ~ScrObjCreator() = default;
    // A new empty object of the type from the screen list, for the
    // creator's list. Errors: 615 for an unknown code.
    virtual DocObject* CreateObject(uint16_t code);

    DocObjOwner* creatorList;
};
