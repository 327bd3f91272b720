// The screen side of one paragraph: how its stored text becomes screen lines
// (wrapping writes soft line ends 13 and 14 into the text itself), how the
// lines are aligned, justified and painted, which font and colours each
// stretch gets, where its inline objects sit, and how links under the mouse
// are found, made current and followed.
//
// Bytes of the text: 0 opens a marked run (its marker is entry k of the
// marker table, k counting the bytes 0 and 4 before it; an inline object is
// a lone 0 of marker type 8), 1 closes it; 4 and 5 open and close a note;
// 10 ends a hard line; 13 and 14 are soft line ends standing for a blank
// and a TAB; 2 and 3 are skipped; 0x80-0x8F draw box lines in unformatted
// paragraphs.
//
// The text refers to (does not own) its paragraph's text, markers, context
// marks, font records and format word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docmodel/DocObjText.h"
#include "viewer/ScreenObj.h"
#include "gui/CommandIds.h"

class ScreenText;
namespace viewer_detail {
class TextWalk;
}

// Flags of a line state.
constexpr uint32_t kInLink = 0x0001;
constexpr uint32_t kInSelection = 0x0002;
constexpr uint32_t kInNote = 0x0004;
constexpr uint32_t kVisitedLink = 0x0008;
constexpr uint32_t kFixedFont = 0x0010;  // never change fonts or colours
constexpr uint32_t kSelectionList = 0x0020;
constexpr uint32_t kInFontRun = 0x0040;
constexpr uint32_t kAfterHardEnd = 0x0200;  // the first separator after the first word keeps its width
constexpr uint32_t kInContextHit = 0x0800;
constexpr uint32_t kInWord = 0x1000;
constexpr uint32_t kWordSeen = 0x2000;
constexpr uint32_t kJustify = 0x4000;

// Marker kind bits.
constexpr uint16_t kRunMarker = 0x1000;
constexpr uint16_t kSteppedMarker = 0x4000;

// Display styles of the viewer.
enum : int {
    kStyleLink = 3,
    kStyleTitle = 4,
    kStyleNormal = 6,
    kStyleContextHit = 7,
    kStyleUnformatted = 8,
    kStyleNote = 9,
    kStyleVisitedLink = 10,
};

// One inline object of the line being laid out or painted.
struct PutOutObj {
    ScreenObj* object;
    uint32_t index;   // among the paragraph's inline objects
    int32_t x;
    int16_t offset;   // vertical offset (low 16 bits of the marker value)
    int32_t height;
};

// A selected stretch of the line; end -1 runs to the right edge.
struct PutOutSel {
    int32_t start;
    int32_t end;
};

// The state of one line during every walk over the text.
struct PutOutLine {
    // Selection start and end as string offsets (position - 1); the walk
    // reports reaching them.
    int64_t selStart = -1;
    int64_t selEnd = -1;
    int x = 0;
    int h = 0;
    int tabOrigin = 0;
    uint32_t flags = 0;
    uint16_t format = 0;
    UnsortCore<DocMarker, 10>* markers = nullptr;
    int gapCount = 0, gapWidth = 0, surplus = 0, accumulator = 0;
    int lineStartX = 0;
    int y = 0;
    ScreenText* text = nullptr;
    std::vector<PutOutObj> objects;
    int maxAbove = 0, maxBelow = 0;
    std::vector<PutOutSel> selections;
    HDC dc = nullptr;
    ContextMarkTable* contextMarks = nullptr;
    HFONT firstFont = nullptr;
    int fontRun = -1;
    FontAttrTable* fonts = nullptr;
    HPEN underlinePen = nullptr;
    int top = 0, bottom = 0;
    HBRUSH background = nullptr;
    COLORREF backgroundColour = 0xFFFFFF;
    std::vector<SelectionEl> selectionList;  // list mode: the stretches
    size_t selectionIndex = 0;
    int line = 0;
    // What ApplyStyle chose last: the style whose font and whose colour are
    // selected (-1 for the shared font of font runs).
    int fontStyle = kStyleNormal;
    int colourStyle = kStyleNormal;

    // Selects the font and colours of the state into dc.
    void ApplyStyle();
    // Selects the shared font of font runs, made from style's font with the
    // current run's attributes and colour.
    void SelectFont(int style);
    // The width of a separator of n characters on a justified line.
    int StretchGap(int n);
    // The flags of a run opened by marker index.
    void RunState(uint32_t markerIndex);
    void AddObject(const PutOutObj& object);
    // Painting: the selection strips above and below a run drawn in a
    // smaller font, and the run's underline or strike-out with the pen.
    void FillSelectionGap(int from, int to);
    void DrawRunLines(int from, int to);
};

// The common text measure: height << 16 | width (width in 16 bits). With
// unformatted, each box byte 0x80-0x8F is one average character wide.
int GetSpacedTextExtent(HDC dc, const uint8_t* bytes, int count, int tabStops, const int* stopList, int unformatted);
// Draws one run; box bytes as half and full lines when unformatted.
// Answers height << 16 | width.
int DrawTextWithBoxChars(HDC dc, int x, int y, const uint8_t* bytes, int count, int tabStops, const int* stopList,
                         int tabOrigin, HDC measure, int unformatted);

// Where each inline object of a paragraph sits.
struct ObjData {
    int32_t x;
    int32_t y;        // top, relative to the top of the text
    int16_t offset;
    int32_t height;
    int32_t line;
};

// A context-hit mark of the text field (kind 7 opens, 8 closes), as a
// string offset.
struct HitMark {
    uint32_t offset;
    uint16_t kind;
};

// Whether a marker is one of a paragraph's links (runs other than fonts;
// stepped: the runs Tab steps to as well).
bool IsLinkMarker(const DocMarker& m, bool stepped = false);

class ScreenText : public ScreenObj, public ScrObjOwner {
public:
    explicit ScreenText(DocObjText& paragraph);
    ~ScreenText() override;

    DocObjText& Paragraph() { return paragraph; }
    DocObject* AsDocObject() override { return &paragraph; }

    // ---- ScreenObj ----
    int LinesHeight(int first, int maxHeight, int last, int* next, int direction) override;
    int LineCount() override;
    void Paint(HDC dc, int firstLine, int y, const RECT& update, HBRUSH background) override;
    int Width() override;
    int Invalidate(int kind, intptr_t a, intptr_t b) override;
    int ClampLine(int line) override;
    int PrintPart(PrintContext* context, int* start, int end, int xOffset, int* overflow, int draw) override;
    int CheckSpelling(uint32_t& position, uint32_t& length, SpellChecker& checker) override;
    int LinkInBand(int firstLine, int top, int bottom, int backwards) override;
    void InvalidateCurrentLink() override;
    int NextLink(int forward) override;
    int CurrentLink() override;
    void SetCurrentLink(int link) override;
    void LinkExtent(int firstLine, int* y, int* bottom, int* link, int* end) override;
    int LinkCount() override;
    int Command(int id) override;
    int CommandState(int id, int* state) override;
    void KeyDown(int* key) override;
    int Mouse(int message, int x, int y) override;
    HCURSOR CursorAt(int x, int y) override;
    void SetOwner(ScrObjOwner* owner) override;
    int AreaKindAt(int x, int y) override;
    int LineAtY(int y) override;
    int YOfLine(int line) override;
    void HorizontalExtent(int from, int to, int* left, int* right) override;
    int HasState() override;
    void SaveState(Stream& stream) override;
    void LoadState(Stream& stream) override;
    int PositionAt(int x, int y, int ignored, int firstLine) override;
    int Request(int code, intptr_t a, intptr_t b) override;
    int CaretPosition() override { return caret; }
    int LineHeight() override;
    int TextLength() override;
    int ExportSize(int) override { return int(paragraph.ExportSize(0)); }
    int FormatCommandMask() override { return 0xC003; }
    int Format() override { return paragraph.Style(); }
    void SetFormat(int word) override;
    int LineOfPosition(int position, int after) override;
    int GoToLinkTo(uint32_t key) override;
    int CurrentLinkRect(RECT* rect) override;

    // ---- ScrObjOwner (its inline objects) ----
    // Requests of the inline objects go on to the text's owner.
    void Request(int code, intptr_t parameter) override;
    int AvailableWidth(ScreenObj* object) override;
    int LeftOf(ScreenObj* object) override;
    int ViewHeight(ScreenObj* object) override;
    int ClientWidth(ScreenObj* object) override;
    void InvalidateRect(const RECT& rect) override;
    void Relayout() override;
    void RelayoutObject(ScreenObj* object) override;
    int IsVisible(ScreenObj* object) override;
    int OpensOnClick() override;
    int SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int index) override;
    int SelectionBounds(int* from, int* to, int* mode, int index) override;
    void StartSelection(int from, int to, ScreenObj* object, int mode) override;
    void ExtendSelection(int position, ScreenObj* object, int startAnew) override;
    int IsEditMode(int ignored) override;
    void MarkChanged() override;
    int KeepCaretX(int x) override;
    HWND WindowHandle() override;
    void ScheduleIdleDraw(int x, int y, int height, int placeCaret, int scroll, ScreenObj* object) override;
    int ObjectTop(ScreenObj* object, int flag) override;
    void SetMouseCapture(ScreenObj* object) override;
    void ReleaseMouseCapture() override;

    // ---- The text's own ----
    // Forgets the line layout and run flags; the next query lays out anew.
    virtual void ResetLayout();
    // Wraps once to the owner's available width (nothing when unformatted
    // or already wrapped).
    virtual void WrapLines();
    // Edit mode: the caret keys inside the paragraph and Delete; a key
    // left as it is goes on to the view.
    virtual void EditKeyDown(int*) {}

    // Lays the text out once: inline-object places and line heights.
    void LayOut();
    // String offset of the start of line n (0 for n <= 0; the text length
    // past the last line).
    uint32_t LineStart(int line);
    // The widest unbreakable width (wrapped text) or widest line
    // (unformatted); -1 before it is measured.
    int Widest() const { return widest; }
    // The widest line as far as the text was laid out, without laying it out
    // anew: unformatted text measured, wrapped text its available width or
    // a wider unbreakable run; 0 before it was wrapped.
    int LaidOutWidth();
    const std::vector<ObjData>& Objects() { return objData; }
    // The text position under a point of the text (1-based) in *position;
    // false when no character lies there (past the line end, below).
    bool PositionAtPoint(int x, int y, int* position);
    // Marker index of the run under a point, -1 when none.
    int LinkAt(int x, int y);
    // The text positions just after a link's opening byte and at its
    // closing byte.
    bool LinkRange(int link, int* start, int* end);
    void FollowLink();
    // Removes the note runs (byte 4 ... 5) whose marker type has bit 1 or 2
    // and whose value is key; true when any was removed.
    bool RemoveLinksTo(uint32_t key);
    // The line state at string offset.
    void InitLineState(PutOutLine& state, uint32_t offset);
    // The inline object (index among the paragraph's objects) under a point
    // of the text, -1 when none.
    int InlineObjectAt(int x, int y);
    // The context-hit marks of the paragraph.
    std::vector<HitMark> HitMarks();
    // The width of the inline object of a marker.
    int ObjectWidthOf(uint32_t markerIndex);
    bool HasInlineObjects();
    // Edit-mode drag of inline objects: 0 idle, 1 armed, 2 dragging.
    int DragState() const { return dragState; }

    // Wraps the text of cursor (length bytes) to width; breaks are written
    // into the text as soft line ends, the modified flag kept. Answers the
    // widest unbreakable width in *widest.
    static void WrapText(StringsUser& cursor, uint32_t length, int width, uint16_t format,
                         UnsortCore<DocMarker, 10>* markers, ContextMarkTable* contextMarks,
                         FontAttrTable* fonts, int indent, uint32_t extraFlags, int* widest, ScrObjOwner* owner,
                         const std::vector<HitMark>* hits = nullptr);

    // Printer fonts made during one paragraph's print call, kept by the
    // run attributes they were made for and deleted with the holder.
    struct PrintFonts {
        PrintFonts() = default;
        PrintFonts(const PrintFonts&) = delete;
        PrintFonts& operator=(const PrintFonts&) = delete;
        ~PrintFonts();
        HFONT made[17] = {};  // font runs by attribute bits 0-3; 16: the style's own
    };

    // Printing: selects into dc the printer font and exact text colour of
    // the run open in state (font run fontRun, else the paragraph's style)
    // and sets the state's blank width. Without kept, answers the font made
    // for it, which the caller deletes (null when a prepared font was
    // taken); with kept, fonts are taken from and left in kept.
    static HFONT SelectRunFont(PrintContext* context, PutOutLine& state, PrintFonts* kept = nullptr);

    int caret = 1;

private:
    friend struct PutOutLine;
    struct PrintWork;  // one print call's copy, fonts and open runs
    void EnsureLines();
    void InitLineState(PutOutLine& state, uint32_t offset, const std::vector<uint8_t>& bytes,
                       const std::vector<HitMark>& hits);
    // Fills a line state for a pass over this text on dc.
    void PrepareState(PutOutLine& state, HDC dc);
    // Starts a line's justification (surplus, gaps) from where walk stands.
    void Justify(PutOutLine& state, viewer_detail::TextWalk& walk, bool afterHardEnd);
    int LineShift(PutOutLine& state, int width);
    int LineExtent(int line) const;
    void CopyLinkText(uint32_t markerIndex);
    int FollowCommand(int id);
    int RegenerateDates();
    bool LineBandOfLink(int link, int* firstLine, int* lastLine);
    int LineOfOffset(uint32_t offset);
    // Starts walk and state at a line; answers the line's shift (right and
    // centred lines).
    int StartWalkAtLine(PutOutLine& state, viewer_detail::TextWalk& walk, int line, bool* afterHardEnd);
    // Marker index of the run open at a string offset (inline objects are
    // no runs); -1 when none.
    int OpenRunAt(uint32_t offset);
    bool InContextHit(uint32_t offset);
    void EndDrag();
    // Paints one line (with its object bands) at *y, which moves past it;
    // answers the byte that ended the line.
    int PaintLine(HDC dc, PutOutLine& state, viewer_detail::TextWalk& walk, int line, int width, int client, int* y,
                  const RECT& update, HBRUSH background, bool list, bool afterHardEnd);

    DocObjText& paragraph;
    int currentLink = -1;    // marker index of the current link; -1 none
    bool laidOut = false;
    bool wrapped = false;
    bool linesValid = false;
    int widest = -1;
    std::vector<uint32_t> lineStarts;  // string offsets; valid with linesValid
    uint32_t cachedLength = 0;         // the text length lineStarts were counted for
    std::vector<int> lineExtras;       // max above + max below per line after LayOut
    std::vector<ObjData> objData;
    int savedTop = -1;
    int dragState = 0;
    int dragObject = -1;
    int pressY = 0;
    RECT dragRect{};   // where the dragged object was, window coordinates
    RECT dragShown{};  // where its focus rectangle is drawn
};

// The cursor over links.
HCURSOR LinkCursor();

// Commands a text answers itself.
constexpr int kCmdInsertField = cmd::kInsertField;
constexpr int kCmdDragVertical = cmd::kDragVertical;
