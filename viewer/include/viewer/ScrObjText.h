// The paragraph as the viewer holds it: one object that is the document
// paragraph, its screen text, the owner of its inline objects and their
// creator. Made by the screen list for type code 1 and allocated from one
// pool of equal slots, 256 to a block.
//
// Positions are 1-based (position p stands before byte p - 1); a range
// [from, to] covers the bytes from - 1 up to, not including, to - 1.
//
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/IdleLoop.h"
#include "viewer/ScreenText.h"

class DataBaseYield;
class Menu;
class MenuCfg;
class Stream;

// The pool of paragraph slots: blocks of 256 slots, one bit each in 16
// words; a block is released when its last slot is freed.
class ScrObjTextAlloc {
public:
    static ScrObjTextAlloc& Pool();
    // Errors: 600 when size differs from the slot size fixed at first use;
    // 652 without memory.
    void* Allocate(size_t size);
    // Errors: 600 for an address no block holds.
    void Free(void* object);
    size_t BlockCount() const { return blocks.size(); }

private:
    static constexpr int kSlots = 256;
    struct Block {
        uint8_t* address;
        uint16_t words[16];
    };
    std::vector<Block> blocks;
    size_t slot = 0;
    size_t lowest = 0;     // no block below has a free slot
    size_t lastFreed = 0;  // the block freed into last (checked first)
};

class ScrObjText : public DocObjText, public ScreenText, public ScrObjCreator {
public:
    // A paragraph whose text Load places (the factory's).
    explicit ScrObjText(DocObjOwner* list);
    // A new empty paragraph placed for index of list.
    ScrObjText(DocObjOwner* list, int32_t index);
    ~ScrObjText() override;

    static void* operator new(size_t size);
    static void operator delete(void* object);

    DocObject* AsDocObject() override { return static_cast<DocObjText*>(this); }
    DocObject* CreateObject(uint16_t code) override { return ScrObjCreator::CreateObject(code); }
    using DocObjText::WriteText;

    // ---- Range operations ----
    DocObject* CopyRange(int from, int to, DocObjOwner* target, int index, int whole) override;
    // Answers the part after the split, this paragraph when nothing was
    // split (*nothingSplit 1), null past the text.
    ScreenObj* SplitAt(int position, int* nothingSplit, int bothSides, int* seamFlags) override;
    void SetFormat(int word) override;
    int WriteText(Stream& stream, int from, int to, int flags) override;
    int YOfPosition(int position, int bottom, int fromLine) override;
    int MoveLine(int* position, int up, int ignored) override;
    void SnapToWords(int* from, int* to, int keep) override;
    int ParagraphRange(int* from, int* to, int position) override;
    int Find(const char* text, int flags, int* position, LanguageSpecificInfo* language, int repeat,
             DataBaseYield* yield) override;
    // Modes: 0 join with a line end, 1 join after giving the following
    // paragraph this format, 2 join or take over the following paragraph's
    // first hard line, 3 only drop a trailing line end, 8 take a following
    // picture in as an inline object. seamFlags: what SplitAt reported for
    // this seam (a line end it removed comes back in modes 2 and 3), or
    // null. Answers the caret position at the seam, 0 when nothing merged.
    int MergeNext(int mode, int* seamFlags) override;
    int InsertNoteAt(int position, int wordCount, uint32_t value) override;
    // Brackets the positions from..to (to excluded) as a run of kind: bytes
    // 4 and 5 for a note (kind's low byte 6), else 0 and 1; answers the new
    // marker's index.
    int InsertRunAt(int from, int to, uint16_t kind, uint32_t value);
    // The link (or, with notes, the note) target inside the range: -1 for
    // several, 0 for none.
    int LinkTargetInRange(int from, int to, int notes);
    int RemoveLinksInRange(int from, int to, int notes);
    bool CurrentLinkSelection(std::vector<SelectionEl>& selection);
    // Cuts the paragraph at the first blank line (line end, blanks, line
    // end) from position on that lies outside every marked run: one line
    // end goes and the part from the blank line on becomes a new paragraph
    // after this one, which is answered; null when the text ends first.
    // progress hears the bytes searched every 100 bytes.
    ScrObjText* SplitAtBlankLine(int position, DataBaseYield* progress);
    int IsCollapsed(const SelectionEl* selection) override;
    int FontAttrState(int from, int to, const FontRecord& record, int kind) override;
    void ApplyFontAttrs(const FontRecord& record, int* from, int* to, int kind) override;
    void ClearFontAttrs(int* from, int* to) override;
    // The runs' records over the range, and the style's where text lies
    // outside every run; the mask of what they share (FontAttrDlg.h).
    int GatherFontAttrs(FontRecord* record, int from, int to) override;
    int UsesDefaultFontAttrs(int from, int to) override;
    // The current inline object's answer; else whether there is text.
    int AnnounceClipboard() override;
    void SaveAsText(Stream& output, uint32_t from, uint32_t to, uint32_t width, DataBaseYield* progress) override;

    // ---- Editing ----
    // Backspace, Enter and printable characters inside the paragraph.
    int Char(int* ch) override;
    // In a viewer a key leaves a current inline object first: the caret
    // goes beside it (Left before, other keys after) and the text handles
    // the key; Delete deletes it; Ctrl+Home and Ctrl+End, and key-ups, go
    // to the object.
    void KeyDown(int* key) override;
    void EditKeyDown(int* key) override;
    // The inline object whose place lies right after (forward) or right
    // before the caret; -1 when none.
    int InlineObjectBeside(int forward);
    // Enter: a line feed, then five blanks in left and justified
    // paragraphs (none while undo replays).
    void SplitLine();
    void AppendChar(int* ch) override;
    // Puts n bytes at the caret (undo record 8) and answers the caret
    // position after them.
    int InsertTextAtCaret(const uint8_t* data, uint32_t n);
    // An empty range deletes the current inline object; a range without
    // marked runs is erased (a copy saved for undo); else 0.
    int DeleteSelectedPart(int from, int to) override;
    int UndoApply(UndoRecord* record, Stream* undoText) override;
    // The next (previous) caret stop from position; 0 when none.
    int SkipToEditable(int* position, int forward);
    int WordLeft();
    int WordRight();

    // ---- Inline objects ----
    void InsertInlineObject(DocObject* object, int position);
    void RemoveInlineObject(int index);
    void DeleteCurrentObject();
    // The first and last caret positions of the caret's line.
    void CaretRange(int* first, int* last);
    // False when the caret stands at an empty line boundary.
    bool CaretInsideLine();

    // ---- Caret, menus, idle ----
    MenuCfg* ContextMenu(int x, int y, int line) override;
    // The composite menu of the last ContextMenu over an inline object.
    static Menu& CompositeMenu();
    void Activate() override;
    void Deactivate() override;
    int ShowCaret(int kind, int ignored) override;
    void HideCaret() override;
    void SetCaret(int position, int scroll) override;
    // The caret at a point of the text; over an inline object that object
    // becomes current and takes the point.
    int PlaceCaretAt(int x, int y) override;
    int CaretY() override { return YOfPosition(caret, 0, 0); }
    int ShowStatus(int ignored) override;
    void SaveTopPosition() override;
    void RestoreTopPosition() override;
    int TakeSavedLine() override;
    void SetSavedLine(int line) override;
    int64_t CaretToAddress(int64_t address) override;
    int TopToAddress(int64_t address) override;
    void IdleStep() override;
    // After an edit: one rewrap when the program is next idle.
    void StartIdleDraw();
    // Soft line ends back to blanks and TABs; wrapping and layout forgotten.
    void Unwrap();

    int CaretKind() const { return caretKind; }
    int Column() const { return column; }
    int SavedTop() const { return savedTopPosition; }

    // ---- Owner face for the inline objects ----
    int AvailableWidth(ScreenObj* object) override;
    int ClientWidth(ScreenObj* object) override;
    int ViewHeight(ScreenObj* object) override;
    int ObjectLeft(ScreenObj* object) override;
    int ObjectTop(ScreenObj* object, int flag) override;
    // An inline object's place in the text is redrawn.
    void RedrawObject(ScreenObj* object) override;
    int VisiblePart(int index, int* y, int* firstLine) override;
    int SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int index) override;
    // An inline object's positions (1 before it, 2 after it) go to the
    // text's owner as the text's own.
    void StartSelection(int from, int to, ScreenObj* object, int mode) override;
    void ExtendSelection(int position, ScreenObj* object, int startAnew) override;
    int SelectionBounds(int* from, int* to, int* mode, int index) override;
    void ReformatAll() override;

private:
    friend class TextIdleTask;
    // String offset of marker k's opening byte, -1 when none.
    int MarkerByte(uint32_t k);
    // Copies marker entry m of from as the next entry of this paragraph.
    void AppendEntryCopy(const DocMarker& entry, DocObjText& from);
    void AppendBytes(const std::vector<uint8_t>& bytes);
    // The text position of an inline object's position; other objects'
    // positions unchanged.
    int TextPositionOf(ScreenObj* object, int position);
    // Appends next (the following paragraph) with its markers and inline
    // objects, a line end between with lineEnd, and deletes it; answers the
    // seam position.
    int JoinNext(ScrObjText* next, int lineEnd);
    // An undo record for the object that a split placed after this one.
    void RecordInsertedAfter();
    // Deletes object index of the list this paragraph is in.
    void DeleteFollowing(int32_t index);

    int caretKind = 0;
    bool caretShown = false;
    int column = 0;
    int savedTopPosition = -1;
    IdleLoop* idleDraw = nullptr;
    IdleLoop* horPos = nullptr;
};

// The paragraph's bytes after a change of its format word from oldWord to
// newWord rewrote the range from..from+length (0-based): per byte its new
// value, or -1 where it goes.
std::vector<int> NormalisedBytes(const std::vector<uint8_t>& bytes, int from, int length, int oldWord,
                                 int newWord);
// Rewrites the range for the paragraph's (new) format word; answers 1 when
// the text changed.
int NormaliseText(DocObjText& paragraph, int from, int length, int oldWord);

// The key the view sends a paragraph before deleting at its end: left as
// it is by an empty paragraph (which may go), consumed when a final line
// end was deleted, else turned into Delete (46).
constexpr int kDeleteProbe = 0xF100;

// The paragraph that grew past 2048 characters while typing, for the
// view to compact; null when none.
ScreenObj*& CompactCandidate();

// The screen list's factory for type code 1.
DocObject* CreateScrObjText(DocObjOwner* owner);

// The mode of the viewer that shows an owner's objects (0 normal, 1 form
// template, 2 script, 3 the mode of menu 104): the kind its window gave the
// viewer (Viewer::viewKind), 0 outside a viewer. A registered hook answers
// instead (tests); null goes back to the viewer's kind.
using ViewerModeHook = int (*)(ScrObjOwner* owner);
void SetViewerModeHook(ViewerModeHook hook);
int ViewerModeOf(ScrObjOwner* owner);
