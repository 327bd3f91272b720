// ScrObjText, the paragraph as the viewer holds it: its screen text, line breaking, inline objects, editing of
// bytes and runs, and the idle task that lays it out.
#include "viewer/ScrObjText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/Error.h"
#include "core/Resources.h"
#include "core/Stream.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/volume/LanguageBlock.h"
#include "gui/Edit.h"
#include "gui/MenuCfg.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/sysmetrics.h"
#include "viewer/EditUndo.h"
#include "viewer/FindText.h"
#include "viewer/FontAttrDlg.h"
#include "viewer/ScrObjPict.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// The low byte is the kind proper; the higher bits carry flags, such as the 0x2000 that WriteText
// tests. Kinds are compared through this function so that the flags do not disturb the comparison.
uint8_t KindOfMarker(const DocMarker& m) { return uint8_t(m.kind & 0xFF); }
// 13 stands where the screen wrapped at a space and 14 where it wrapped at a tab. A hard line end
// is 10 and does not count here.
bool IsSoftEnd(uint8_t b) { return b == 13 || b == 14; }

// The running text's marks from absolute offset at on move by delta, as
// the document's own editing moves them.
void ShiftRunningMarks(StringsUser& cursor, uint32_t at, int64_t delta) {
    // A cursor without a running text, or a text without marks, has nothing to move.
    VMapText* running = cursor.Text();
    if (!running || !running->marks) return;
    for (gsPtr& mark : *running->marks) {
        if (mark.offset < at) continue;
        // A removal pulls marks inside the removed stretch onto its start. With at 10 and delta
        // -3, marks 10 to 12 become 10, and a mark at 20 becomes 17.
        if (delta < 0 && mark.offset < at - delta) mark.offset = at;
        else mark.offset = uint32_t(int64_t(mark.offset) + delta);
    }
}

// Inserts one byte at the 0-based offset pos. A mark that stood at pos moves on as well and so
// stays with its byte. Markers are not touched: a caller that puts in a 0 or a 4 must add the
// matching marker itself.
void PutByteAt(DocObjText& p, uint32_t pos, uint8_t b) {
    StringsUser& c = p.Text();
    ShiftRunningMarks(c, c.Start() + pos, 1);
    c.Seek(pos);
    c.WriteDirect(&b, 1);
}

// Removes the byte at the 0-based offset pos. As with PutByteAt, markers stay as they are, so
// dropping a 0 or a 4 leaves the caller to remove its marker.
void DropByteAt(DocObjText& p, uint32_t pos) {
    StringsUser& c = p.Text();
    c.Seek(pos);
    c.Erase(1);
    ShiftRunningMarks(c, c.Start() + pos + 1, -1);
}

// Per marker: its opening byte and the byte closing its run (-1 when none).
struct RunSpan {
    int32_t open = -1;
    int32_t close = -1;
};

// Pairs bytes with markers. The k-th byte that is 0 or 4 belongs to marker k, and the result is
// indexed by that k. For the bytes 0 'a' 4 'b' 5 1, span 0 is open 0, close 5 and span 1 is open
// 2, close 4.
std::vector<RunSpan> RunSpans(const std::vector<uint8_t>& bytes, UnsortCore<DocMarker, 10>& markers) {
    std::vector<RunSpan> spans(markers.Count());
    // Byte 1 closes a run opened by 0 and byte 5 one opened by 4. Two stacks keep the pairs right
    // even where a note and another run overlap without nesting.
    std::vector<uint32_t> open0, open4;
    uint32_t k = 0;
    for (uint32_t i = 0; i < bytes.size(); i++) {
        switch (bytes[i]) {
        case 0:
            if (k < spans.size()) {
                spans[k].open = int32_t(i);
                // An inline object's 0 has no closing byte. On the stack it would take the 1 that
                // belongs to the run around it.
                if (KindOfMarker(markers[k]) != kMarkObject) open0.push_back(k);
            }
            // The count goes on even when there are fewer markers than opening bytes; the surplus
            // openings then get no span.
            k++;
            break;
        case 4:
            if (k < spans.size()) {
                spans[k].open = int32_t(i);
                open4.push_back(k);
            }
            k++;
            break;
        case 1:
            if (!open0.empty()) spans[open0.back()].close = int32_t(i), open0.pop_back();
            break;
        case 5:
            if (!open4.empty()) spans[open4.back()].close = int32_t(i), open4.pop_back();
            break;
        default: break;
        }
    }
    return spans;
}

// Marker index of the innermost run open just before string offset (not an
// inline object); -1 when none.
int RunOpenAt(const std::vector<uint8_t>& bytes, UnsortCore<DocMarker, 10>& markers, uint32_t offset) {
    const std::vector<RunSpan> spans = RunSpans(bytes, markers);
    int best = -1;
    for (size_t k = 0; k < spans.size(); k++) {
        if (KindOfMarker(markers[uint32_t(k)]) == kMarkObject || spans[k].open < 0) continue;
        // Markers follow the order of their opening bytes, so the last one that fits is the
        // innermost, and a later hit may simply replace an earlier one.
        if (uint32_t(spans[k].open) < offset && (spans[k].close < 0 || uint32_t(spans[k].close) >= offset))
            best = int(k);
    }
    return best;
}

// A letter by the application's database's letter table; without an open
// database the Latin and Cyrillic letters and the digits.
bool IsLetterByte(uint8_t b) {
    if (const LanguageSpecificInfo* language = CurrentLanguageInfo())
        return language->Table(LanguageSpecificInfo::kLetterClasses)[b] != 0;
    // 0xA8 and 0xB8 are tested by themselves because they lie below the block of letters that
    // starts at 0xC0.
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0xC0 || b == 0xA8 || b == 0xB8 ||
           (b >= '0' && b <= '9');
}

// When set, the hook answers ViewerModeOf in place of the walk through the owners.
ViewerModeHook gViewerMode = nullptr;

}  // namespace

// ---- The pool ----

ScrObjTextAlloc& ScrObjTextAlloc::Pool() {
    static ScrObjTextAlloc pool;
    return pool;
}

// Hands out one slot of a block. Each block keeps a bitmap of 16 words with 16 bits, a set bit
// meaning a slot in use. If all blocks from lowest on are full, a new block is made and its first
// slot returned.
void* ScrObjTextAlloc::Allocate(size_t size) {
    // The first request fixes the slot size for the life of the pool; a request of another size
    // throws, since slots are found by multiplying with this size.
    if (!slot) slot = size;
    if (size != slot) ThrowError(kErrInternal, int32_t(size), "ScrObjTextAlloc");
    // No block before lowest has a free slot: Allocate moves it up past full blocks, and Free
    // moves it down again. The search can therefore start there.
    for (size_t b = lowest; b < blocks.size(); b++) {
        Block& block = blocks[b];
        for (int w = 0; w < 16; w++) {
            // A word with all bits set is skipped whole, without looking at its 16 bits.
            if (block.words[w] == 0xFFFF) continue;
            for (int bit = 0; bit < 16; bit++)
                if (!(block.words[w] & (1u << bit))) {
                    block.words[w] = uint16_t(block.words[w] | (1u << bit));
                    lowest = b;
                    // Word 2, bit 3 is slot 2 * 16 + 3 = 35, so the address is 35 slot sizes into
                    // the block. Free reverses this with n / 16 and n % 16.
                    return block.address + size_t(w * 16 + bit) * slot;
                }
        }
    }
    auto* memory = static_cast<uint8_t*>(::operator new(slot * kSlots, std::nothrow));
    if (!memory) ThrowError(kErrNoMemory);
    Block block{memory, {}};
    // Bit 0 is set at once, because the caller gets the first slot of the new block.
    block.words[0] = 1;
    blocks.push_back(block);
    lowest = blocks.size() - 1;
    return memory;
}

// Finds the block by address, clears the slot's bit and gives the block back to the heap once it
// holds nothing. An address in no block, or one that is not the start of a slot, throws.
void ScrObjTextAlloc::Free(void* object) {
    auto* p = static_cast<uint8_t*>(object);
    auto holds = [&](size_t b) {
        return b < blocks.size() && p >= blocks[b].address && p < blocks[b].address + slot * kSlots;
    };
    // The block of the previous free is tried first; the linear search through the blocks is
    // needed only when the address lies elsewhere. The test checks the index too, as the list may
    // have become shorter.
    size_t b = lastFreed;
    if (!holds(b)) {
        b = 0;
        while (b < blocks.size() && !holds(b)) b++;
        if (b == blocks.size()) ThrowError(kErrInternal, 0, "ScrObjTextAlloc::Free");
    }
    const size_t n = size_t(p - blocks[b].address) / slot;
    if ((size_t(p - blocks[b].address) % slot) != 0) ThrowError(kErrInternal, int32_t(n), "ScrObjTextAlloc::Free");
    blocks[b].words[n / 16] = uint16_t(blocks[b].words[n / 16] & ~(1u << (n % 16)));
    lastFreed = b;
    if (b < lowest) lowest = b;
    if (std::all_of(std::begin(blocks[b].words), std::end(blocks[b].words), [](uint16_t w) { return w == 0; })) {
        ::operator delete(blocks[b].address);
        blocks.erase(blocks.begin() + std::ptrdiff_t(b));
        // Erasing moves the later blocks down by one index, so the remembered indices may name
        // another block or none. lastFreed goes back to 0 and lowest is brought into range.
        lastFreed = 0;
        if (lowest >= blocks.size()) lowest = blocks.empty() ? 0 : blocks.size() - 1;
        if (b < lowest) lowest = b;
    }
}

// ---- Idle tasks ----

class TextIdleTask : public IdleLoop {
public:
    enum Kind { kRewrap, kStatus };
    TextIdleTask(ScrObjText* text, Kind kind) : text(text), kind(kind) {}
    // Clears the text's pointer to this task, so that the text can queue the next one and does not
    // delete this one a second time.
    ~TextIdleTask() override {
        if (!text) return;
        if (kind == kRewrap) text->idleDraw = nullptr;
        else text->horPos = nullptr;
    }
    int Step() override {
        if (kind == kStatus) {
            text->ShowStatus(0);
        } else {
            // After typing, soft line ends may stand in the wrong places. They are turned back
            // into blanks, the owner lays the paragraph out anew, and SetCaret wraps the lines
            // again before it places the caret.
            text->Unwrap();
            if (text->ScreenText::owner) text->ScreenText::owner->RelayoutObject(text);
            text->SetCaret(text->caret, 1);
        }
        // The same answer for both kinds: the task has done its work after one step.
        return kDelete;
    }
    ScrObjText* text;
    Kind kind;
};

// ---- Making ----

ScrObjText::ScrObjText(DocObjOwner* list)
    : DocObjText(list), ScreenText(*static_cast<DocObjText*>(this)), ScrObjCreator(list) {
    // The text is itself the list of its inline objects, so the screen side's object list is
    // pointed at this same object.
    ScrObjOwner::objects = this;
}

ScrObjText::ScrObjText(DocObjOwner* list, int32_t index)
    : DocObjText(list, index), ScreenText(*static_cast<DocObjText*>(this)), ScrObjCreator(list) {
    ScrObjOwner::objects = this;
}

ScrObjText::~ScrObjText() {
    // Deleting a waiting task runs its destructor, which writes to idleDraw or horPos of this
    // text. That has to happen while the text still exists; a task left behind would step on a
    // destroyed text.
    delete idleDraw;
    delete horPos;
    if (caretKind) HideCaret();
}

// The memory comes from the shared pool with its one slot size. A derived class with a different
// size would make Allocate throw unless it has its own operator new.
void* ScrObjText::operator new(size_t size) { return ScrObjTextAlloc::Pool().Allocate(size); }
void ScrObjText::operator delete(void* object) { ScrObjTextAlloc::Pool().Free(object); }

DocObject* CreateScrObjText(DocObjOwner* owner) { return new ScrObjText(owner); }

namespace {
DocObjectRegistry gScrObjTextEntry(kDocObjText, CreateScrObjText, DocObjectRegistry::ScreenList());
}  // namespace

void SetViewerModeHook(ViewerModeHook hook) { gViewerMode = hook; }
// Gives the hook's answer if there is one, or else the viewKind of the nearest Viewer among the
// owners. Without an owner or a Viewer the result is 0.
int ViewerModeOf(ScrObjOwner* owner) {
    if (gViewerMode) return owner ? gViewerMode(owner) : 0;
    // The kind the viewer was given, through the tables around the text.
    for (int depth = 0; owner && depth <= int(ObjectPath::kDepth); depth++) {
        if (auto* viewer = dynamic_cast<Viewer*>(owner)) return viewer->viewKind;
        auto* outer = dynamic_cast<ScreenObj*>(owner);
        owner = outer ? outer->owner : nullptr;
    }
    return 0;
}

// ---- Helpers ----

int ScrObjText::MarkerByte(uint32_t k) {
    const std::vector<uint8_t> bytes = Bytes();
    uint32_t seen = 0;
    for (uint32_t i = 0; i < bytes.size(); i++)
        if (bytes[i] == 0 || bytes[i] == 4) {
            if (seen == k) return int(i);
            seen++;
        }
    return -1;
}

// Adds a marker of another paragraph at the end of this one. Since markers are matched to bytes by
// order, the caller must append the opening byte after all openings already here, and in the same
// order as the markers.
void ScrObjText::AppendEntryCopy(const DocMarker& entry, DocObjText& from) {
    DocMarker copy = entry;
    if (KindOfMarker(entry) == kMarkContext) {
        const ContextMark mark = from.ContextMarks().At(entry.value);
        // The value of a context marker is an index into its own paragraph's table. The record is
        // copied to the end of this table and the value changed to match: with 3 marks already
        // here, the copy gets value 3.
        copy.value = ContextMarks().Count();
        ContextMarks().Grow(1);
        ContextMarks()[copy.value] = mark;
    } else if (KindOfMarker(entry) == kMarkFont) {
        const FontRecord record = from.Fonts().At(entry.value);
        // Font markers index a table in the same way, so the font record has to come along too.
        copy.value = Fonts().Count();
        Fonts().Insert(copy.value, 1);
        Fonts()[copy.value] = record;
    }
    Markers().InsertAt(Markers().Count(), 1);
    Markers()[Markers().Count() - 1] = copy;
}

void ScrObjText::AppendBytes(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    StringsUser& c = Text();
    // Marks at or behind the end of this paragraph belong to text that follows in the running
    // text, and they move on by the number of bytes added.
    ShiftRunningMarks(c, c.Start() + c.Length(), int64_t(bytes.size()));
    c.Seek(c.Length());
    c.Write(bytes.data(), uint32_t(bytes.size()));
}

// Turns the soft line ends back into the space or tab they replaced. One byte replaces one byte,
// so offsets, positions and markers all stay valid. Code that records, splits or edits bytes calls
// this first.
void ScrObjText::Unwrap() {
    StringsUser& c = Text();
    // Writing the blanks back is no change by the user. The modified state is saved here and
    // restored after the loop.
    const uint32_t modified = c.Text() ? c.Text()->modified : 0;
    const std::vector<uint8_t> bytes = Bytes();
    for (uint32_t i = 0; i < bytes.size(); i++)
        if (IsSoftEnd(bytes[i])) {
            c.Seek(i);
            c.PutChar(bytes[i] == 13 ? ' ' : '\t');
        }
    if (c.Text()) c.Text()->modified = modified;
    ResetLayout();
}

// ---- Range operations ----

DocObject* ScrObjText::CopyRange(int from, int to, DocObjOwner* target, int index, int) {
    const int count = int(DocObjText::PositionCount());
    from = std::clamp(from, 1, count);
    to = std::clamp(to, 1, count);
    if (!target) return nullptr;
    const std::vector<uint8_t> bytes = Bytes();
    UnsortCore<DocMarker, 10>& markers = Markers();
    // An empty range, or one inside one inline object: that object (or
    // the current one) copies itself.
    int single = -1;
    if (to == from + 1 && bytes[size_t(from - 1)] == 0) {
        uint32_t k = 0;
        // Counts the openings before the byte to get its marker index. CountObjectMarkers then
        // turns the marker index into the index among the inline objects.
        for (int i = 0; i < from - 1; i++) k += bytes[size_t(i)] == 0 || bytes[size_t(i)] == 4;
        if (k < markers.Count() && KindOfMarker(markers[k]) == kMarkObject) single = int(CountObjectMarkers(k));
    }
    if (to <= from || single >= 0) {
        // Without a single object in the range, the current inline object is meant. If there is
        // none either, nothing is copied and the result is null.
        ScreenObj* current = ScrObjOwner::ObjectAt(single >= 0 ? single : ScrObjOwner::current);
        if (!current) return nullptr;
        DocObject* copy = current->CopyRange(1, kEndPosition, target, index, 1);
        if (ScreenObj* s = ScreenFace(copy)) s->SetFormat(Style());
        return copy;
    }
    auto* made = new ScrObjText(target, index < 0 ? int32_t(target->Count()) : index);
    made->SetStyle(Style());
    try {
        const uint32_t start = uint32_t(from - 1), end = uint32_t(to - 1);
        const std::vector<RunSpan> spans = RunSpans(bytes, markers);
        // The bytes are gathered here and appended in one go at the end, while markers and inline
        // objects go into the copy during the loop.
        std::vector<uint8_t> out;
        // Marks the closing bytes of those runs whose opening byte is left out, so that the loop
        // drops both ends and keeps the text between them.
        std::vector<bool> skipClose(bytes.size());
        // A run cut by the start opens the copy (the innermost one that is
        // neither a note nor an input field).
        bool openedAtStart = false;
        const int k0 = RunOpenAt(bytes, markers, start);
        // For the bytes 0 'a' 'b' 1 'c', copying position 3 to 4 starts inside the run. The copy
        // gets its own opening byte, then 'b', and the missing closing byte at the end: 0 'b' 1.
        if (k0 >= 0 && bytes[size_t(spans[size_t(k0)].open)] == 0 && KindOfMarker(markers[uint32_t(k0)]) != kMarkObjectRef) {
            made->AppendEntryCopy(markers[uint32_t(k0)], *this);
            out.push_back(0);
            openedAtStart = true;
        }
        // The number of runs open in the copy. A closing byte at depth 0 belongs to an outer run
        // that the copy did not open and is dropped; what is still open after the loop is closed
        // there.
        int depth = openedAtStart ? 1 : 0;
        uint32_t k = 0;
        // Brings the marker index up to the first copied byte. From there on the loop advances it
        // at each 0 and 4, copied or not.
        for (uint32_t i = 0; i < start; i++) k += bytes[i] == 0 || bytes[i] == 4;
        for (uint32_t i = start; i < end; i++) {
            const uint8_t b = bytes[i];
            if (b == 0) {
                const DocMarker entry = markers[k];
                if (KindOfMarker(entry) == kMarkObject) {
                    DocObject* object = DocObjOwner::ObjectAt(CountObjectMarkers(k));
                    DocObject* copy = nullptr;
                    if (object) {
                        try {
                            // The object goes to the end of the copy's list and its marker to the
                            // end of the marker list. The n-th object marker must stand for the
                            // n-th object, so both grow together or not at all.
                            copy = object->CopyTo(*made, -1);
                        } catch (const Error&) {
                            copy = nullptr;
                        }
                    }
                    // An object that cannot be copied loses its byte.
                    if (copy) {
                        made->Markers().InsertAt(made->Markers().Count(), 1);
                        made->Markers()[made->Markers().Count() - 1] = entry;
                        out.push_back(0);
                        if (ScreenObj* face = ScreenFace(copy)) face->SetOwner(made);
                    }
                } else if (KindOfMarker(entry) == kMarkObjectRef) {
                    // The run's text is copied as plain text: the opening byte and the marker are
                    // left out here, and the closing byte is marked for the same.
                    if (spans[k].close >= 0) skipClose[size_t(spans[k].close)] = true;
                } else {
                    made->AppendEntryCopy(entry, *this);
                    out.push_back(0);
                    depth++;
                }
                k++;
            } else if (b == 4) {
                // Opening byte, closing byte and marker all go, but the text between them is
                // copied like any other.
                k++;  // notes are not copied
            } else if (b == 5) {
            } else if (b == 1) {
                if (skipClose[i]) continue;
                if (depth > 0) {
                    out.push_back(1);
                    depth--;
                }
            } else {
                // The copy starts out without soft line ends, since they belong to the wrapping of
                // this paragraph.
                out.push_back(IsSoftEnd(b) ? (b == 13 ? ' ' : '\t') : b);
            }
        }
        while (depth-- > 0) out.push_back(1);
        made->AppendBytes(out);
    } catch (const Error&) {
        // What was copied stays.
    }
    target->InsertObject(static_cast<DocObjText*>(made), index);
    return static_cast<DocObjText*>(made);
}

// Splits before the 1-based position and returns the new second paragraph. A position below 2
// splits nothing and returns this paragraph with nothingSplit set; one behind the last byte
// returns null. Line ends next to the cut are dropped and reported in seamFlags, which MergeNext
// takes to restore one.
ScreenObj* ScrObjText::SplitAt(int position, int* nothingSplit, int bothSides, int* seamFlags) {
    if (nothingSplit) *nothingSplit = 0;
    if (seamFlags) *seamFlags = 0;
    if (position > int(Text().Length())) return nullptr;
    if (position < 2) {
        if (nothingSplit) *nothingSplit = 1;
        return this;
    }
    DocObjOwner* list = creatorList;
    if (!list) return nullptr;
    const int32_t index = list->IndexOf(static_cast<DocObjText*>(this));
    if (index < 0) return nullptr;
    ScrObjText* second = nullptr;
    {
        // The group ties the record of the changed first part and that of the inserted second part
        // into one undo step.
        UndoGroup group(ScreenText::owner, 0);
        SetCurrentLink(0);
        // Done before the undo record is taken, so that the recorded text holds no soft line ends.
        Unwrap();
        EditUndo::RecordObjectChanged(ScreenText::owner, this, nullptr);
        if (!list->SplitParagraph(uint32_t(index), uint32_t(position))) return nullptr;
        second = dynamic_cast<ScrObjText*>(list->ObjectAt(uint32_t(index) + 1));
        if (!second) return nullptr;
        RecordInsertedAfter();
        int seam = 0;
        auto endsWithBreak = [&]() {
            const uint32_t n = Text().Length();
            if (!n) return false;
            Text().Seek(n - 1);
            const uint8_t b = Text().GetChar();
            return b == 10 || b == 13;
        };
        auto startsWithBreak = [&]() {
            if (!second->Text().Length()) return false;
            second->Text().Seek(0);
            const uint8_t b = second->Text().GetChar();
            return b == 10 || b == 13;
        };
        // With bothSides zero at most one line end goes, the one closing the first part by
        // preference. Splitting 'a' 'b' 10 'c' at position 4 leaves "ab" and "c" with flag 1; at
        // position 3 the 10 starts the second part and gives flag 2.
        if (!bothSides && endsWithBreak()) {
            DropByteAt(*this, Text().Length() - 1);
            seam |= 1;
        } else {
            if (startsWithBreak()) {
                DropByteAt(*second, 0);
                seam |= 2;
            }
            // With bothSides set, a line end on each side may go. The flags are then 2 for the
            // second part's start and 4 for the first part's end, or 6 for both.
            if (bothSides && endsWithBreak()) {
                DropByteAt(*this, Text().Length() - 1);
                seam |= 4;
            }
        }
        if (seamFlags) *seamFlags = seam;
    }
    DocObjText::SetModified(1);
    second->DocObjText::SetModified(1);
    ResetLayout();
    second->ResetLayout();
    second->caret = 1;
    if (ScreenText::owner) second->SetOwner(ScreenText::owner);
    return second;
}

// Sets a new format word, adjusts the alignment for two changes of kind, and rewrites the bytes
// for the new format. The old word goes into an undo record, and the old bytes too if the
// rewriting alters them.
void ScrObjText::SetFormat(int word) {
    const uint16_t old = Style();
    uint16_t next = uint16_t(word);
    // A left-aligned or justified paragraph that becomes a title is centred. With another old
    // alignment this step leaves the one in word alone.
    if ((next & kTitleParagraph) && !(old & kTitleParagraph) &&
        ((old & kAlignMask) == kAlignLeftText || (old & kAlignMask) == kAlignJustified))
        next = uint16_t((next & ~kAlignMask) | kAlignCentreText);
    // A left-aligned paragraph that stops being unformatted becomes justified.
    if (!(next & kUnformattedParagraph) && (old & kUnformattedParagraph) && (old & kAlignMask) == kAlignLeftText)
        next = uint16_t((next & ~kAlignMask) | kAlignJustified);
    {
        UndoGroup group(ScreenText::owner, 0);
        UndoRecord* record = nullptr;
        if (EditUndo::NewRecord(&record, ScreenText::owner, 0) && record) {
            // UndoApply answers type 9 by setting the word kept in data.
            record->type = 9;
            record->data = old;
        }
        // The text is stored unwrapped for its new format; what the new
        // format rewrites is kept whole for undo.
        Unwrap();
        const std::vector<uint8_t> bytes = Bytes();
        // Computes what the rewriting would produce without touching the text. The comparison
        // decides whether the whole paragraph has to be recorded, and that must happen before
        // NormaliseText changes it.
        const std::vector<int> rewritten = NormalisedBytes(bytes, 0, int(bytes.size()), old, next);
        if (!std::equal(bytes.begin(), bytes.end(), rewritten.begin()))
            EditUndo::RecordObjectChanged(ScreenText::owner, this, nullptr);
        SetStyle(next);
        // Runs after SetStyle and gets the old word as well, because the rewriting depends on both
        // formats.
        NormaliseText(*this, 0, int(bytes.size()), old);
    }
    ResetLayout();
    DocObjText::SetModified(1);
    if (ScreenText::owner) ScreenText::owner->RelayoutObject(this);
}

// Writes the positions from up to to as plain text or, with flags set, with run bytes kept. The
// result is 1 if the range ends in a letter or a run byte and 0 otherwise, also when the range
// ends at the start of the text.
int ScrObjText::WriteText(Stream& stream, int from, int to, int flags) {
    const std::vector<uint8_t> bytes = Bytes();
    const uint32_t n = uint32_t(bytes.size());
    const uint32_t start = uint32_t(std::clamp(from, 1, int(n) + 1) - 1);
    const uint32_t end = to == kEndPosition ? n : uint32_t(std::clamp(to, 1, int(n) + 1) - 1);
    UnsortCore<DocMarker, 10>& markers = Markers();
    const bool markup = flags != 0;
    std::vector<uint8_t> out;
    uint32_t k = 0;
    for (uint32_t i = 0; i < start; i++) k += bytes[i] == 0 || bytes[i] == 4;
    // Markup: bytes inside a run whose marker is no inline object and has
    // no content bit are left out.
    std::vector<int> open;
    const int k0 = RunOpenAt(bytes, markers, start);
    if (k0 >= 0) open.push_back(k0);
    // Looks at the innermost open run only. Plain output hides nothing.
    auto hidden = [&]() {
        if (!markup || open.empty()) return false;
        const DocMarker& m = markers[uint32_t(open.back())];
        return KindOfMarker(m) != kMarkObject && !(m.kind & 0x2000) && KindOfMarker(m) != kMarkFont &&
               KindOfMarker(m) != kMarkLink && KindOfMarker(m) != kMarkContext && KindOfMarker(m) != kMarkNote;
    };
    for (uint32_t i = start; i < end; i++) {
        const uint8_t b = bytes[i];
        switch (b) {
        case 0:
        case 4: {
            const bool font = k < markers.Count() && KindOfMarker(markers[k]) == kMarkFont;
            // With font attributes switched off, the bytes of a font run are left out of the
            // markup. The closing byte below makes the same test, so that openings and closings
            // stay paired.
            if (markup && !(font && !FontAttrsEnabled())) out.push_back(b);
            // Inline objects are not stacked, because no closing byte would take them off again.
            if (k < markers.Count() && KindOfMarker(markers[k]) != kMarkObject) open.push_back(int(k));
            k++;
            break;
        }
        case 1:
        case 5: {
            const bool font = !open.empty() && KindOfMarker(markers[uint32_t(open.back())]) == kMarkFont;
            if (markup && !(font && !FontAttrsEnabled())) out.push_back(b);
            if (!open.empty()) open.pop_back();
            break;
        }
        // Bytes 2 and 3 are left out of both kinds of output.
        case 2:
        case 3: break;
        case 13: if (!hidden()) out.push_back(' '); break;
        case 14: if (!hidden()) out.push_back('\t'); break;
        case 10:
            // A hard line end is a single 10 in markup and the pair 13, 10 in plain text.
            if (markup) out.push_back('\n');
            else out.push_back('\r'), out.push_back('\n');
            break;
        default:
            if (!hidden()) out.push_back(b);
        }
    }
    if (!out.empty()) stream.Write(out.data(), uint32_t(out.size()));
    if (end == 0 || end > n) return 0;
    const uint8_t last = bytes[end - 1];
    return (IsLetterByte(last) || last == 0 || last == 1 || last == 4 || last == 5) ? 1 : 0;
}

// Measures from the top of fromLine to the top of the position's line, or with bottom set to the
// lower edge of that line.
int ScrObjText::YOfPosition(int position, int bottom, int fromLine) {
    const int line = LineOfPosition(position, 0);
    int y = YOfLine(line) - YOfLine(std::max(0, fromLine));
    if (bottom) y += LineHeight();
    return y;
}

// Moves the position to the start of the line above or below. On the first or last line the
// position stays and the result is 0.
int ScrObjText::MoveLine(int* position, int up, int) {
    const int line = LineOfPosition(*position, 0);
    const int n = LineCount();
    if (up) {
        if (line <= 0) return 0;
        *position = int(LineStart(line - 1)) + 1;
        return 1;
    }
    if (line >= n - 1) return 0;
    *position = int(LineStart(line + 1)) + 1;
    return 1;
}

// Widens the range until neither end cuts a word; with keep set it is left alone. In "one two" the
// empty range 6 to 6 becomes 5 to 8, the whole second word, with to standing just behind it.
void ScrObjText::SnapToWords(int* from, int* to, int keep) {
    if (keep) return;
    const std::vector<uint8_t> bytes = Bytes();
    const int n = int(bytes.size());
    auto inWord = [&](int i) {
        if (i < 0 || i >= n) return false;
        const uint8_t b = bytes[size_t(i)];
        // Tabs and line ends separate words even if the letter table of the language should class
        // them as letters.
        return b != 9 && b != 10 && b != 13 && b != 14 && IsLetterByte(b);
    };
    int a = std::clamp(*from, 1, n + 1) - 1;
    int b = std::clamp(*to, 1, n + 1) - 1;
    while (a > 0 && inWord(a - 1)) a--;
    while (b < n && inWord(b)) b++;
    *from = a + 1;
    *to = b + 1;
}

// Finds the hard line around the position. from is its first position and to the position of its
// closing 10, or the end of the text. In 'a' 'b' 10 'c' 'd', position 4 gives 4 to 6.
int ScrObjText::ParagraphRange(int* from, int* to, int position) {
    const std::vector<uint8_t> bytes = Bytes();
    const int n = int(bytes.size());
    int p = std::clamp(position, 1, n + 1) - 1;
    int a = p, b = p;
    while (a > 0 && bytes[size_t(a - 1)] != 10) a--;
    while (b < n && bytes[size_t(b)] != 10) b++;
    *from = a + 1;
    *to = b + 1;
    return 1;
}

// Searches from position and, on a hit, sets position to where the match starts. The result is the
// length plus one, so that 0 is left to mean not found.
int ScrObjText::Find(const char* text, int flags, int* position, LanguageSpecificInfo* language, int,
                     DataBaseYield* yield) {
    if (!text || !*text || !position) return 0;
    // A key press leaves the search by exception, so callers have to expect UserInterrupted.
    if (yield && yield->KeyPressed()) throw UserInterrupted();
    StringsUser& c = Text();
    VMapText* t = c.Text();
    if (!t) return 0;
    const uint32_t n = c.Length();
    const uint32_t at = *position <= 0 ? 0 : std::min<uint32_t>(uint32_t(*position - 1), n);
    int length = 0;
    if (flags & kFindBackward) {
        // Going backward, the window covers the whole paragraph and the stream stands at the start
        // position with at bytes before it. Going forward, the window begins at the start position
        // and holds the rest.
        t->SeekAt(c.Start(), n);
        t->Seek(c.Start() + at);
        if (!FindTextInStream(*t, text, at, flags, language, &length)) return 0;
    } else {
        t->SeekAt(c.Start() + at, n - at);
        if (!FindTextInStream(*t, text, n - at, flags, language, &length)) return 0;
    }
    *position = int(t->Tell() - c.Start()) + 1;
    return length + 1;
}

void ScrObjText::DeleteFollowing(int32_t index) {
    DocObjOwner* list = creatorList;
    ScrObjOwner* o = ScreenText::owner;
    // Through the view when it shows this list, so that its current object
    // stays right.
    if (o && o->List() == list) o->DeleteObjects(index, 1);
    else list->DeleteObjects(uint32_t(index), 1);
}

// Takes over the content of the following paragraph and deletes it; next is gone afterwards. With
// lineEnd set a hard line end is put between the two. Returns the 1-based position of the seam.
int ScrObjText::JoinNext(ScrObjText* next, int lineEnd) {
    // Looked up before anything moves, as DeleteFollowing needs the index at the end.
    const int32_t index = creatorList->IndexOf(static_cast<DocObjText*>(next));
    // Both paragraphs as they were, for undo.
    EditUndo::RecordObjectsMerged(ScreenText::owner, this, nullptr);
    Unwrap();
    next->Unwrap();
    const uint32_t seam = Text().Length();
    // The following paragraph's bytes, markers and inline objects come over.
    const std::vector<uint8_t> tail = next->Bytes();
    // The appended markers come after those already here, just as the appended bytes do, so
    // markers and opening bytes remain in step.
    for (uint32_t m = 0; m < next->Markers().Count(); m++) AppendEntryCopy(next->Markers()[m], *next);
    // The buffer is filled with 10 and the tail copied to its end. With lineEnd there is one byte
    // more than the tail, and that first 10 remains as the line end.
    std::vector<uint8_t> out(tail.size() + (lineEnd ? 1 : 0), 10);
    std::copy(tail.begin(), tail.end(), out.end() - std::ptrdiff_t(tail.size()));
    AppendBytes(out);
    // Each object is taken out of next's list before it is added here. It has to leave that list
    // before next is deleted, and taking the first each time keeps the order that matches the
    // markers.
    while (next->Count()) {
        DocObject* moved = next->DocObjOwner::objects[0];
        next->DocObjOwner::objects.Remove(0, 1);
        DocObjOwner::InsertObject(moved, -1);
        if (ScreenObj* s = ScreenFace(moved)) s->SetOwner(this);
    }
    DeleteFollowing(index);
    // A run that the split closed and reopened at the seam is one again.
    uint32_t joint = seam;
    // With a line end between the parts nothing is merged, and an empty first part has no run that
    // could reach the seam.
    if (!lineEnd && joint > 0) MergeRunsAt(joint, 1);
    ResetLayout();
    DocObjText::SetModified(1);
    return int(seam) + 1;
}

// Joins the following object to this paragraph and returns the seam's position, or 0 if nothing
// was joined. Mode 8 takes in a picture; in the other modes equal formats join whole. With
// different formats, 1 first adapts the follower, 2 takes its first hard line and 3 just drops a
// line end here.
int ScrObjText::MergeNext(int mode, int* seamFlags) {
    DocObjOwner* list = creatorList;
    if (!list) return 0;
    const int32_t index = list->IndexOf(static_cast<DocObjText*>(this));
    if (index < 0 || uint32_t(index) + 1 >= list->Count()) return 0;
    DocObject* following = list->ObjectAt(uint32_t(index) + 1);
    // The flags the split reported for this seam: a line end it took away
    // comes back.
    const bool splitBreak = seamFlags && *seamFlags;
    if (mode == 8) {
        auto* picture = dynamic_cast<ScrObjPict*>(following);
        if (!picture) return 0;
        // The picture is copied into the text first and the original removed after that, so a
        // failed insertion leaves the original in the list.
        auto* copy = new ScrObjPict(*picture);
        const int at = int(Text().Length()) + 1;
        try {
            UndoGroup group(ScreenText::owner, 0);
            InsertInlineObject(copy, at);
            EditUndo::RecordObjectsRemoved(ScreenText::owner, picture, 1, nullptr);
            DeleteFollowing(index + 1);
        } catch (...) {
            // The copy is deleted here only if it has not yet reached the object list; afterwards
            // it belongs to the text.
            if (DocObjOwner::IndexOf(copy) < 0) delete copy;
            throw;
        }
        return at;
    }
    auto* next = dynamic_cast<ScrObjText*>(following);
    if (!next) return 0;
    if (mode == 1 && next->Style() != Style()) next->SetFormat(Style());
    if (next->Style() == Style()) {
        UndoGroup group(ScreenText::owner, 0);
        // Mode 0 puts a line end between the parts. Modes 2 and 3 do so only if the split reported
        // that it took one away; mode 1 joins directly.
        return JoinNext(next, mode == 0 || ((mode == 2 || mode == 3) && splitBreak));
    }
    if (mode == 2) {
        // The first hard line of the following paragraph comes over; the
        // line end after it goes.
        UndoGroup group(ScreenText::owner, 0);
        Unwrap();
        next->Unwrap();
        int from = 0, to = 0;
        next->ParagraphRange(&from, &to, 1);
        // The offset of the first 10, which is also the length of the first hard line. For 'a' 'b'
        // 10 'c' it is 2. If it equals the text length there is no further line.
        const uint32_t head = uint32_t(to - 1), n = next->Text().Length();
        if (head >= n) {
            // One hard line: all of it comes over.
            const int seam = JoinNext(next, splitBreak);
            return seam;
        }
        const uint32_t seam = Text().Length();
        if (head > 0) {
            // Cuts the follower before its first 10. The remainder then starts with that 10, which
            // is dropped below, and the first line stands alone as next.
            if (!list->SplitParagraph(uint32_t(index) + 1, head + 1)) return 0;
            auto* rest = dynamic_cast<ScrObjText*>(list->ObjectAt(uint32_t(index) + 2));
            if (!rest) return 0;
            rest->Text().Seek(0);
            if (rest->Text().Length() && rest->Text().GetChar() == 10) DropByteAt(*rest, 0);
            if (ScreenText::owner) rest->SetOwner(ScreenText::owner);
            JoinNext(next, splitBreak);
            // JoinNext has deleted the old follower, so the pointer must move on to the remainder,
            // which now comes directly after this paragraph.
            next = rest;
        } else {
            // An empty first line has no text to bring over; just its line end goes.
            DropByteAt(*next, 0);
            if (splitBreak) AppendBytes(std::vector<uint8_t>(1, 10));
        }
        // A follower left without any text is removed rather than kept as an empty paragraph.
        if (!next->Text().Length()) {
            DeleteFollowing(index + 1);
        } else {
            next->ResetLayout();
            next->caret = 1;
            next->SetCurrentLink(0);
            next->DocObjText::SetModified(1);
        }
        ResetLayout();
        DocObjText::SetModified(1);
        return int(seam) + 1;
    }
    if (mode == 3) {
        const uint32_t n = Text().Length();
        if (n) {
            Text().Seek(n - 1);
            const uint8_t b = Text().GetChar();
            if (b == 10 || b == 13) {
                DropByteAt(*this, n - 1);
                ResetLayout();
                DocObjText::SetModified(1);
            }
        }
    }
    return 0;
}

// Puts a note around the next wordCount words and returns its marker index, or -1 inside another
// note. In "a big dog" with position 2 and one word, the note covers " big"; with no words it is
// empty.
int ScrObjText::InsertNoteAt(int position, int wordCount, uint32_t value) {
    std::vector<uint8_t> bytes = Bytes();
    const uint32_t n = uint32_t(bytes.size());
    uint32_t at = uint32_t(std::clamp(position, 1, int(n) + 1) - 1);
    // Inside a note: no note of its own.
    {
        int depth = 0;
        // Each 4 adds one and each 5 takes one away, so a positive sum means that the place lies
        // in an open note.
        for (uint32_t i = 0; i < at; i++) depth += bytes[i] == 4 ? 1 : bytes[i] == 5 ? -1 : 0;
        if (depth > 0) return -1;
    }
    uint32_t end = at;
    for (int w = 0; w < wordCount; w++) {
        while (end < n && !IsLetterByte(bytes[end])) end++;
        while (end < n && IsLetterByte(bytes[end])) end++;
    }
    uint32_t k = 0;
    for (uint32_t i = 0; i < at; i++) k += bytes[i] == 0 || bytes[i] == 4;
    // The closing byte goes in first, being further back; the other way round, end would be off by
    // one.
    PutByteAt(*this, end, 5);
    PutByteAt(*this, at, 4);
    // k is the number of openings before the new one. The new marker takes that place and the
    // later ones move up together with their bytes.
    Markers().InsertAt(k, 1);
    Markers()[k] = DocMarker{uint16_t(kRunMarker | kMarkNote), value};
    ResetLayout();
    DocObjText::SetModified(1);
    return int(k);
}

// Puts a run of any kind around the range and returns its marker index. Notes are enclosed in 4
// and 5, other kinds in 0 and 1.
int ScrObjText::InsertRunAt(int from, int to, uint16_t kind, uint32_t value) {
    const std::vector<uint8_t> bytes = Bytes();
    const int n = int(bytes.size());
    const uint32_t at = uint32_t(std::clamp(from, 1, n + 1) - 1);
    // The lower limit is the start of the run, so a to that lies before from gives an empty run
    // there and not a reversed one.
    const uint32_t end = uint32_t(std::clamp(to, int(at) + 1, n + 1) - 1);
    const bool note = (kind & 0xFF) == kMarkNote;
    uint32_t k = 0;
    for (uint32_t i = 0; i < at; i++) k += bytes[i] == 0 || bytes[i] == 4;
    PutByteAt(*this, end, note ? 5 : 1);
    PutByteAt(*this, at, note ? 4 : 0);
    Markers().InsertAt(k, 1);
    Markers()[k] = DocMarker{kind, value};
    ResetLayout();
    DocObjText::SetModified(1);
    return int(k);
}

// Gives the one target that the links, or with notes set the notes, touching the range have in
// common: 0 if there are none, -1 if they differ.
int ScrObjText::LinkTargetInRange(int from, int to, int notes) {
    const std::vector<uint8_t> bytes = Bytes();
    UnsortCore<DocMarker, 10>& markers = Markers();
    const std::vector<RunSpan> spans = RunSpans(bytes, markers);
    const int32_t a = from - 1, b = to - 1;
    int found = 0;
    uint32_t target = 0;
    for (uint32_t k = 0; k < spans.size(); k++) {
        const DocMarker& m = markers[k];
        const uint8_t kind = KindOfMarker(m);
        const bool wanted = notes ? kind == kMarkNote : (kind == kMarkLink || kind == kMarkContext);
        if (!wanted || spans[k].open < 0) continue;
        // A run without a closing byte reaches to the end of the text.
        const int32_t close = spans[k].close < 0 ? int32_t(bytes.size()) : spans[k].close;
        // Touching is enough: a run whose closing byte stands right at the start of the range
        // still counts, so an empty range at the end of a link finds it.
        if (close < a || spans[k].open >= b) continue;
        uint32_t value = m.value;
        // For a context marker the value is an index into the table, so the document is read from
        // there before targets are compared.
        if (kind == kMarkContext) value = ContextMarks().At(m.value).document;
        if (found && value != target) return -1;
        target = value;
        found = 1;
    }
    return found ? int(target) : 0;
}

// Removes the run bytes and markers of links or notes that touch the range, leaving their text in
// place, and returns how many went.
int ScrObjText::RemoveLinksInRange(int from, int to, int notes) {
    int removed = 0;
    ScrObjOwner* o = ScreenText::owner;
    // Each erased byte pulls the view's selection positions behind it back
    // by one, as it does the context marks of the running text.
    auto erase = [&](uint32_t at) {
        DropByteAt(*this, at);
        // The erased byte has position at + 1, so the shift begins at position at + 2.
        if (o) o->ShiftSelection(this, int(at) + 2, -1);
    };
    // One run is removed per round. Bytes and spans are then read afresh, because all offsets
    // behind an erased byte have changed.
    for (;;) {
        const std::vector<uint8_t> bytes = Bytes();
        UnsortCore<DocMarker, 10>& markers = Markers();
        const std::vector<RunSpan> spans = RunSpans(bytes, markers);
        const int32_t a = from - 1, b = to - 1;
        int hit = -1;
        for (uint32_t k = 0; k < spans.size() && hit < 0; k++) {
            if (spans[k].open < 0) continue;
            const DocMarker& m = markers[k];
            const uint8_t kind = KindOfMarker(m);
            const uint8_t opener = bytes[size_t(spans[k].open)];
            const bool wanted = notes ? (opener == 4 && (kind & 6)) : (opener == 0 && (kind == kMarkLink || kind == kMarkContext));
            if (!wanted) continue;
            const int32_t close = spans[k].close < 0 ? int32_t(bytes.size()) : spans[k].close;
            if (close < a || spans[k].open >= b) continue;
            hit = int(k);
        }
        if (hit < 0) break;
        const RunSpan s = spans[size_t(hit)];
        if (s.close >= 0) {
            // The closing byte goes first, so that the offset of the opening byte before it still
            // holds.
            erase(uint32_t(s.close));
            // An erased byte before the end of the range makes the range one shorter.
            if (s.close < b) to--;
        }
        erase(uint32_t(s.open));
        if (s.open < b) to--;
        markers.Remove(uint32_t(hit), 1);
        removed++;
    }
    if (removed) {
        SetCurrentLink(0);
        ResetLayout();
        DocObjText::SetModified(1);
    }
    return removed;
}

// Looks from position on for a line end followed by a blank line, outside all runs, and cuts
// there. Returns the second part, or null if no such place exists.
ScrObjText* ScrObjText::SplitAtBlankLine(int position, DataBaseYield* progress) {
    DocObjOwner* list = creatorList;
    if (!list) return nullptr;
    const int32_t index = list->IndexOf(static_cast<DocObjText*>(this));
    if (index < 0) return nullptr;
    // The search accepts spaces in a blank line but not a 13, so soft line ends have to be spaces
    // again first.
    Unwrap();
    const std::vector<uint8_t> bytes = Bytes();
    const uint32_t n = uint32_t(bytes.size());
    const uint32_t start = uint32_t(std::clamp(position, 1, int(n) + 1) - 1);
    UnsortCore<DocMarker, 10>& markers = Markers();
    // Marked runs (not inline objects, whose byte 0 closes nothing) are
    // counted from the start, so that runs open where the search starts
    // count too.
    int depth = 0;
    uint32_t k = 0;
    // Advances the depth and the marker index by one byte. The loop up to the start and the search
    // itself both use it.
    auto step = [&](uint8_t b) {
        if (b == 0) {
            if (k >= markers.Count() || KindOfMarker(markers[k]) != kMarkObject) depth++;
            k++;
        } else if (b == 4) {
            depth++;
            k++;
        } else if ((b == 1 || b == 5) && depth > 0) {
            depth--;
        }
    };
    for (uint32_t i = 0; i < start; i++) step(bytes[i]);
    uint32_t cut = n;
    for (uint32_t i = start; i < n && cut == n; i++) {
        // Reports after each hundred bytes, with the count and total measured from where the
        // search starts.
        if (progress && (i - start) % 100 == 99) progress->Progress(100, i - start + 1, n - start);
        const uint8_t b = bytes[i];
        step(b);
        // A cut inside an open run would tear it apart, and a cut at offset 0 would leave the
        // first part empty.
        if (b != 10 || depth || i == 0) continue;
        uint32_t j = i + 1;
        while (j < n && bytes[j] == ' ') j++;
        // In 'a' 10 ' ' 10 'b' the first 10 is followed by a line of just one space, so the cut is
        // at offset 1.
        if (j < n && bytes[j] == 10) cut = i;
    }
    // The part after the cut must keep at least its blank line.
    if (cut >= n) return nullptr;
    ScrObjText* second = nullptr;
    {
        UndoGroup group(ScreenText::owner, 0);
        // The whole paragraph as it was; the cut's line end and the new
        // object are undone with it.
        EditUndo::RecordObjectChanged(ScreenText::owner, this, nullptr);
        SetCurrentLink(0);
        DropByteAt(*this, cut);
        // The line end at cut has just been dropped, so the byte now at that offset is the first
        // of the second part, and its position is cut + 1.
        if (!list->SplitParagraph(uint32_t(index), cut + 1)) return nullptr;
        second = dynamic_cast<ScrObjText*>(list->ObjectAt(uint32_t(index) + 1));
        if (second) RecordInsertedAfter();
    }
    if (!second) return nullptr;
    if (ScreenText::owner) second->SetOwner(ScreenText::owner);
    ResetLayout();
    second->ResetLayout();
    caret = 1;
    second->caret = 1;
    return second;
}

// Adds the current link to the selection, or failing that the current inline object. Returns false
// and adds nothing if there is neither.
bool ScrObjText::CurrentLinkSelection(std::vector<SelectionEl>& selection) {
    DocObjOwner* list = creatorList;
    const uint16_t self = uint16_t(list ? std::max(0, list->IndexOf(static_cast<DocObjText*>(this))) : 0);
    const int link = CurrentLink();
    if (link > 0) {
        int start = 0, end = 0;
        if (!LinkRange(link - 1, &start, &end)) return false;
        selection.push_back(SelectionEl{self, uint32_t(start - 1), self, uint32_t(end + 1)});
        return true;
    }
    if (ScrObjOwner::current >= 0) {
        const int32_t at = MarkerPosition(uint32_t(ScrObjOwner::current));
        if (at < 0) return false;
        // An object byte at offset 4 gives the range 5 to 6, the positions before and behind it.
        selection.push_back(SelectionEl{self, uint32_t(at + 1), self, uint32_t(at + 2)});
        return true;
    }
    return false;
}

// A current inline object counts as something selected, whatever the selection says. Without one,
// a missing selection, one with an open start or one with equal offsets is empty.
int ScrObjText::IsCollapsed(const SelectionEl* selection) {
    if (ScrObjOwner::current >= 0) return 0;
    if (!selection) return 1;
    return selection->startOffset == SelectionEl::kOpenOffset || selection->startOffset == selection->endOffset;
}

// Returns two bits. 1 means that the range holds visible text or a 0 byte; 2 means that it touches
// at least one font run and that all those it touches agree with record in kind. Text outside font
// runs does not affect bit 2.
int ScrObjText::FontAttrState(int from, int to, const FontRecord& record, int kind) {
    const std::vector<uint8_t> bytes = Bytes();
    const uint32_t n = uint32_t(bytes.size());
    const uint32_t a = uint32_t(std::clamp(from, 1, int(n) + 1) - 1);
    const uint32_t b = to == kEndPosition ? n : uint32_t(std::clamp(to, 1, int(n) + 1) - 1);
    int state = 0;
    for (uint32_t i = a; i < b; i++)
        if (bytes[i] > 5 && !IsSoftEnd(bytes[i]) && bytes[i] != 10) state |= 1;
        else if (bytes[i] == 0) state |= 1;
    bool all = true, met = false;
    uint32_t idx = 0, s = 0, e = 0;
    FontRecord font;
    while (NextFontRun(&idx, &s, &e, &font)) {
        if (e < a || s >= b) continue;
        met = true;
        if (!FontAttr::IsSame(font, record, kind)) all = false;
    }
    if (met && all) state |= 2;
    return state;
}

void ScrObjText::ApplyFontAttrs(const FontRecord& record, int* from, int* to, int kind) {
    const uint32_t n = Text().Length();
    uint32_t a = uint32_t(std::clamp(*from, 1, int(n) + 1) - 1);
    // kEndPosition stands for the end of the text. On return the caller gets a real position in
    // its place.
    uint32_t b = *to == kEndPosition ? n : uint32_t(std::clamp(*to, 1, int(n) + 1) - 1);
    // The record has to hold the paragraph as it was before the runs change.
    EditUndo::RecordObjectChanged(ScreenText::owner, this, nullptr);
    ApplyFontRange(record, a, b, kind);
    *from = int(a) + 1;
    *to = int(b) + 1;
    SetCurrentLink(0);
    ResetLayout();
}

void ScrObjText::ClearFontAttrs(int* from, int* to) {
    const uint32_t n = Text().Length();
    uint32_t a = uint32_t(std::clamp(*from, 1, int(n) + 1) - 1);
    uint32_t b = *to == kEndPosition ? n : uint32_t(std::clamp(*to, 1, int(n) + 1) - 1);
    EditUndo::RecordObjectChanged(ScreenText::owner, this, nullptr);
    ClearFontRange(a, b);
    *from = int(a) + 1;
    *to = int(b) + 1;
    SetCurrentLink(0);
    ResetLayout();
}

// Sets record to the first font found in the range and returns a mask of the attributes that the
// fonts there share.
int ScrObjText::GatherFontAttrs(FontRecord* record, int from, int to) {
    const std::vector<uint8_t> bytes = Bytes();
    const uint32_t n = uint32_t(bytes.size());
    const uint32_t a = uint32_t(std::clamp(from, 1, int(n) + 1) - 1);
    const uint32_t b = to == kEndPosition ? n : uint32_t(std::clamp(to, 1, int(n) + 1) - 1);
    std::vector<FontRecord> seen;
    // Marks the bytes that lie in a font run, its opening and closing bytes included.
    std::vector<bool> covered(n);
    uint32_t idx = 0, s = 0, e = 0;
    FontRecord font;
    while (NextFontRun(&idx, &s, &e, &font)) {
        // s is the opening byte, so the run's text begins at s + 1. A run that merely borders on
        // the range is left out.
        if (!(s + 1 < b && e > a)) continue;
        seen.push_back(font);
        for (uint32_t i = s; i <= e && i < n; i++) covered[i] = true;
    }
    FontRecord style;
    FontAttr::FromStyle(style, uint16_t(Format()));
    // Printable text outside the runs has the font of the paragraph's style. One such byte is
    // enough to add it, so the loop stops there.
    for (uint32_t i = a; i < b; i++)
        if (!covered[i] && bytes[i] >= 32) {
            seen.push_back(style);
            break;
        }
    // A range with no text and no run still gives a record, that of the style.
    if (seen.empty()) seen.push_back(style);
    *record = seen[0];
    // Starts with all four attributes; each font found is then compared with the first.
    int mask = kCommonTracing | kCommonColour | kCommonUnderline | kCommonStrikeOut;
    for (const FontRecord& r : seen) FontAttrCommonMask(&mask, *record, r);
    return mask;
}

int ScrObjText::UsesDefaultFontAttrs(int from, int to) {
    const uint32_t n = Text().Length();
    const uint32_t a = uint32_t(std::clamp(from, 1, int(n) + 1) - 1);
    const uint32_t b = to == kEndPosition ? n : uint32_t(std::clamp(to, 1, int(n) + 1) - 1);
    uint32_t idx = 0, s = 0, e = 0;
    FontRecord font;
    // One font run touching the range is enough for 0.
    while (NextFontRun(&idx, &s, &e, &font))
        if (!(e < a || s >= b)) return 0;
    return 1;
}

// ---- Inline objects ----

void ScrObjText::InsertInlineObject(DocObject* object, int position) {
    Unwrap();
    InsertObjectMarker(object, position - 1, 0, 0);
    if (ScreenObj* s = ScreenFace(object)) s->SetOwner(this);
    UndoRecord* record = nullptr;
    if (EditUndo::NewRecord(&record, ScreenText::owner, 0) && record) {
        record->type = 31;
        // The index exists only once the object is in the list, so the undo record is written
        // after the insertion.
        record->value = uint32_t(DocObjOwner::IndexOf(object));
    }
    ResetLayout();
    DocObjText::SetModified(1);
}

void ScrObjText::RemoveInlineObject(int index) {
    const int32_t marker = MarkerIndex(uint32_t(index));
    UndoRecord* record = nullptr;
    // Taken before the removal, because marker index and marker value cannot be read afterwards.
    if (marker >= 0 && EditUndo::NewRecord(&record, ScreenText::owner, 0) && record) {
        record->type = 30;
        record->value = uint32_t(caret);
        record->marker = uint16_t(marker);
        record->data = Markers()[uint32_t(marker)].value;
    }
    RemoveObjectMarker(uint32_t(index));
    // An index left on the removed object would name the next one.
    if (ScrObjOwner::current == index) ScrObjOwner::current = -1;
    ResetLayout();
    DocObjText::SetModified(1);
}

void ScrObjText::DeleteCurrentObject() {
    const int index = ScrObjOwner::current;
    if (index < 0) return;
    // The offset is read while the object's byte is still there; it goes into the undo record and
    // gives the caret its place afterwards.
    const int32_t at = MarkerPosition(uint32_t(index));
    {
        UndoGroup group(ScreenText::owner, 0);
        UndoRecord* record = nullptr;
        if (EditUndo::NewRecord(&record, ScreenText::owner, 0) && record) {
            record->type = 29;
            record->value = uint32_t(index);
            record->data = uint32_t(at);
        }
        EditUndo::RecordObjectChanged(ScreenText::owner, this, nullptr);
        RemoveInlineObject(index);
    }
    if (at >= 0) caret = at + 1;
    StartIdleDraw();
}

// Gives the first and last caret positions of the caret's line. With line starts at offsets 0 and
// 5, the first line has 1 to 5: position 5 is before the byte that ends the line. The last line
// reaches to behind the text.
void ScrObjText::CaretRange(int* first, int* last) {
    const int line = LineOfPosition(caret, 0);
    *first = int(LineStart(line)) + 1;
    const int n = LineCount();
    *last = line + 1 < n ? int(LineStart(line + 1)) : int(Text().Length()) + 1;
}

// False only when both sides of the caret are blank up to a hard line end or the end of the text.
bool ScrObjText::CaretInsideLine() {
    const std::vector<uint8_t> bytes = Bytes();
    const int n = int(bytes.size());
    const int at = std::clamp(caret, 1, n + 1) - 1;
    auto blankTo = [&](int step) {
        // At most ten bytes are looked at in each direction. More blanks than that without a line
        // end count as being inside a line.
        for (int i = 0, p = step < 0 ? at - 1 : at; i < 10; i++, p += step) {
            if (p < 0 || p >= n) return true;
            const uint8_t b = bytes[size_t(p)];
            if (b == 10) return true;
            if (b != ' ' && b != 13) return false;
        }
        return false;
    };
    return !(blankTo(-1) && blankTo(1));
}

// ---- Menus ----

namespace {

// The composite of an inline object's menu: its handle is built by copying.
class CompositeMenu : public MenuCfg {
public:
    CompositeMenu() : MenuCfg(0) {}
    HMENU Load() override { return handle; }
};

MenuCfg& ClassMenu(int id) {
    // The menus are made at the first call and kept. An id not listed gets menu 129.
    static MenuCfg m101(101), m102(102), m104(104), m110(110), m127(127), m128(128), m129(129);
    switch (id) {
    case 101: return m101;
    case 102: return m102;
    case 104: return m104;
    case 110: return m110;
    case 127: return m127;
    case 128: return m128;
    default: return m129;
    }
}

CompositeMenu& Composite() {
    static CompositeMenu composite;
    return composite;
}

}  // namespace

Menu& ScrObjText::CompositeMenu() { return Composite(); }

// Viewer mode 3 goes before everything else, then modes 1 and 2 while editing. Otherwise an inline
// object under the mouse decides. The composite menu is one object shared by all paragraphs and is
// built anew for each use.
MenuCfg* ScrObjText::ContextMenu(int x, int y, int line) {
    ScrObjOwner* o = ScreenText::owner;
    const int mode = ViewerModeOf(o);
    const int edit = IsEditMode(0);
    if (mode == 3) return &ClassMenu(104);
    if (edit && (mode == 1 || mode == 2)) return &ClassMenu(mode == 1 ? 110 : 129);
    // y comes in relative to the given line, while InlineObjectAt expects it from the top of the
    // paragraph.
    y += YOfLine(line);
    const int object = InlineObjectAt(x, y);
    if (object < 0) return &ClassMenu(edit ? 102 : 101);
    if (!edit) return &ClassMenu(101);
    // The object becomes current, so that the commands chosen from the menu apply to it.
    ScrObjOwner::current = object;
    ScreenObj* face = ScrObjOwner::ObjectAt(object);
    Composite().CopyFrom(ClassMenu(102));
    DocObject* doc = face ? face->AsDocObject() : nullptr;
    if (doc && doc->TypeCode() == kDocObjPict) Composite().CopyPopupFrom(ClassMenu(128));
    Composite().CopyPopupFrom(ClassMenu(127));
    return &Composite();
}

// ---- Activation and caret ----

void ScrObjText::Activate() {
    // The caret and the inline objects need their places from the layout, so it comes first.
    LayOut();
    active = 1;
    if (ScreenObj* o = ScrObjOwner::ObjectAt(ScrObjOwner::current)) {
        o->Activate();
        if (o->RedrawOnFocus()) RedrawObject(o);
    }
    if (IsEditMode(0)) {
        ShowCaret(2, 0);
        SetCaret(caret, 0);
    }
    InvalidateCurrentLink();
}

void ScrObjText::Deactivate() {
    active = 0;
    if (ScreenObj* o = ScrObjOwner::ObjectAt(ScrObjOwner::current)) {
        o->Deactivate();
        if (o->RedrawOnFocus()) RedrawObject(o);
    }
    // Cleared after the object has been told and redrawn, since it is found through this index.
    ScrObjOwner::current = -1;
    if (caretKind) HideCaret();
    InvalidateCurrentLink();
}

// Makes the system caret match kind and shows it: 1 is a grey bar as wide as a window frame, 2 a
// black line two pixels wide. With kind unchanged the existing caret is used again.
int ScrObjText::ShowCaret(int kind, int) {
    HWND window = WindowHandle();
    if (kind != caretKind) {
        if (caretKind) ::DestroyCaret();
        // A newly created caret is hidden until it is shown.
        caretShown = false;
        caretKind = kind;
        if (kind == 1)
            ::CreateCaret(window, reinterpret_cast<HBITMAP>(1), GetSystemMetrics(SM_CXFRAME), LineHeight());
        else if (kind == 2)
            ::CreateCaret(window, nullptr, 2, LineHeight());
    }
    // Windows counts hide calls, so the flag keeps show and hide calls in pairs.
    if (kind && !caretShown) {
        ::ShowCaret(window);
        caretShown = true;
    }
    return 1;
}

void ScrObjText::HideCaret() {
    if (caretKind) {
        if (caretShown) ::HideCaret(WindowHandle());
        ::DestroyCaret();
    }
    caretShown = false;
    caretKind = 0;
}

// Clamps the position, works out its coordinates and leaves the drawing to the owner's idle work.
// Wrapping and layout come first, because the coordinates depend on them.
void ScrObjText::SetCaret(int position, int scroll) {
    WrapLines();
    LayOut();
    const int n = int(Text().Length()) + 1;
    position = std::clamp(position, 1, n);
    // Outside edit mode the caret does not rest in the middle of a run but goes to its first byte.
    // An opening byte at offset 6 has position 7, so the caret goes to 8, which is open + 2.
    if (!IsEditMode(0)) {
        const std::vector<uint8_t> bytes = Bytes();
        const int k = RunOpenAt(bytes, Markers(), uint32_t(position - 1));
        if (k >= 0) {
            const int open = MarkerByte(uint32_t(k));
            if (open >= 0) position = open + 2;
        }
    }
    caret = position;
    int left = 0, right = 0;
    HorizontalExtent(position, position, &left, &right);
    const int y = YOfPosition(position, 0, 0);
    const int h = LineHeight();
    if (Style() & kUnformattedParagraph) {
        const int w = std::max(1, FontMetrics().unformattedCharWidth);
        // Unformatted text has a fixed character width. With left 40 and width 8 the column is 6,
        // counted from 1. The value 0 tells ShowStatus that there is no column to show.
        column = left / w + 1;
    } else {
        column = 0;
    }
    // A status task still waiting will read the new column when it runs, so no second one is
    // needed.
    if (!horPos) {
        horPos = new (std::nothrow) TextIdleTask(this, TextIdleTask::kStatus);
        if (!horPos) ThrowError(kErrNoMemory);
    }
    if (ScrObjOwner* o = ScreenText::owner) o->ScheduleIdleDraw(o->LeftOf(this) + left, y, h, caretKind, scroll, this);
}

// Sets the caret from a point inside the paragraph. If the point is on an inline object, the
// object gets it with coordinates relative to its own corner, and its answer is returned.
int ScrObjText::PlaceCaretAt(int x, int y) {
    LayOut();
    const int object = InlineObjectAt(x, y);
    if (object >= 0) {
        // The object takes the caret; the text's own goes.
        Deactivate();
        // Must follow Deactivate, which sets the current object to -1.
        ScrObjOwner::SetCurrent(object);
        ScreenObj* o = ScrObjOwner::ObjectAt(object);
        const ObjData& d = Objects()[size_t(object)];
        return o ? o->PlaceCaretAt(x - d.x, y - d.y) : 0;
    }
    // Coming back from an inline object, the text is activated again so that its own caret
    // reappears.
    if (ScrObjOwner::current >= 0) {
        ScrObjOwner::SetCurrent(-1);
        Activate();
    }
    SetCaret(PositionAt(x, y, 0, 0), 1);
    return 1;
}

// Shows the caret's column for unformatted text and clears the status text for other paragraphs.
// Outside edit mode the status is left alone.
int ScrObjText::ShowStatus(int) {
    if (!IsEditMode(0)) return 0;
    if ((Style() & kUnformattedParagraph) && column) {
        char word[64];
        LoadResStringTo(5214, word, sizeof word);
        char text[96];
        std::snprintf(text, sizeof text, "%s %u", word, unsigned(column));
        Shell().SetStatusText(text, 0, 0);
    } else {
        Shell().SetStatusText("", 0, 0);
    }
    return 1;
}

// ---- Top position ----

void ScrObjText::SaveTopPosition() {
    if (savedTopPosition >= 0 || !ScreenText::owner) return;
    const int index = ScreenText::owner->IndexOf(this);
    int y = 0, first = 0;
    if (index < 0 || !ScreenText::owner->VisiblePart(index, &y, &first)) return;
    savedTopPosition = int(LineStart(first)) + 1;
}

void ScrObjText::RestoreTopPosition() {
    if (savedTopPosition < 0 || !ScreenText::owner) return;
    // The line is looked up now, after the new wrapping, and may differ from the one that was at
    // the top when saving.
    const int line = LineOfPosition(savedTopPosition, 0);
    ScreenText::owner->Request(25620, intptr_t(line));
    savedTopPosition = -1;
}

// Gives the saved top as a line number and forgets it. With nothing to save the result is 0, the
// first line.
int ScrObjText::TakeSavedLine() {
    SaveTopPosition();
    if (savedTopPosition < 0) return 0;
    const int line = LineOfPosition(savedTopPosition, 0);
    savedTopPosition = -1;
    return line;
}

void ScrObjText::SetSavedLine(int line) { savedTopPosition = int(LineStart(line)) + 1; }

// Puts the caret at an absolute address in the running text and returns the address where its hard
// line starts, or -1 outside the paragraph. With the start at 100 and the text 'a' 'b' 10 'c' 'd',
// address 104 sets caret 5 and returns 103.
int64_t ScrObjText::CaretToAddress(int64_t address) {
    const int64_t start = Text().Start(), n = Text().Length();
    if (address < start || address > start + n) return -1;
    caret = int(address - start + 1);
    int from = 0, to = 0;
    ParagraphRange(&from, &to, caret);
    return start + from - 1;
}

// Makes the start of the hard line around the address the saved top position. An address outside
// the paragraph gives 0 and changes nothing.
int ScrObjText::TopToAddress(int64_t address) {
    const int64_t start = Text().Start(), n = Text().Length();
    if (address < start || address > start + n) return 0;
    const std::vector<uint8_t> bytes = Bytes();
    int p = int(address - start);
    while (p > 0 && bytes[size_t(p - 1)] != 10) p--;
    savedTopPosition = p + 1;
    return savedTopPosition + 1;
}

// ---- Idle ----

void ScrObjText::StartIdleDraw() {
    Shell().ResetToolBarsOnIdle(1);
    // At most one rewrap waits at a time, so several keys typed in a row share a single new
    // layout.
    if (!idleDraw) idleDraw = new (std::nothrow) TextIdleTask(this, TextIdleTask::kRewrap);
}

// Finds which lines of the paragraph are in view and passes the step on to the inline objects
// standing in them.
void ScrObjText::IdleStep() {
    ScrObjOwner* o = ScreenText::owner;
    if (!o) return;
    LayOut();
    const int index = o->IndexOf(this);
    int y = 0, first = 0;
    if (index < 0 || !o->VisiblePart(index, &y, &first)) return;
    // A negative y means that the part begins above the view. The lines filling that height are
    // passed over to reach the first one really in view.
    if (y < 0) {
        int next = first;
        LinesHeight(first, -y, -1, &next, 1);
        first = next;
    }
    int last = first;
    LinesHeight(first, std::max(0, o->ViewHeight(this) - std::max(0, y)), -1, &last, 1);
    const std::vector<ObjData>& data = Objects();
    for (size_t i = 0; i < data.size(); i++)
        if (data[i].line >= first && data[i].line <= last)
            if (ScreenObj* object = ScrObjOwner::ObjectAt(int(i))) object->IdleStep();
}

// ---- Owner face ----

// The text asks these of itself too (object null or the text).
int ScrObjText::AvailableWidth(ScreenObj* object) {
    // An inline object is offered its own width and a small margin, so the paragraph's width does
    // not make it wrap differently.
    return object && object != this ? object->Width() + 24 : ScreenText::AvailableWidth(object);
}
int ScrObjText::ClientWidth(ScreenObj* object) {
    return object && object != this ? object->Width() + 20 : ScreenText::ClientWidth(object);
}
int ScrObjText::ViewHeight(ScreenObj* object) {
    if (!object || object == this) return ScreenText::ViewHeight(object);
    // The view of an inline object is as high as all its lines together.
    return object->LinesHeight(0, -1, -1, nullptr, 1);
}
int ScrObjText::ObjectLeft(ScreenObj* object) {
    LayOut();
    const int left = ScreenText::owner ? ScreenText::owner->ObjectLeft(this) : 0;
    const std::vector<ObjData>& data = Objects();
    for (size_t i = 0; i < data.size(); i++)
        if (ScrObjOwner::ObjectAt(int(i)) == object) return left + data[i].x;
    // An object that is not among the inline ones gets the left edge of the paragraph itself.
    return left;
}
int ScrObjText::ObjectTop(ScreenObj* object, int flag) {
    LayOut();
    const int top = ScreenText::owner ? ScreenText::owner->ObjectTop(this, flag) : 0;
    const std::vector<ObjData>& data = Objects();
    for (size_t i = 0; i < data.size(); i++)
        if (ScrObjOwner::ObjectAt(int(i)) == object) return top + data[i].y;
    return top;
}
int ScrObjText::SelectionRanges(std::vector<SelectionEl>& ranges, int* mode, int) {
    ranges.clear();
    if (mode) *mode = 0;
    ScrObjOwner* o = ScreenText::owner;
    // The selection is kept further out, so the question is passed on with this paragraph's own
    // index.
    return o ? o->SelectionRanges(ranges, mode, o->IndexOf(this)) : 0;
}
// Translates a position inside an inline object into one of this text. With the object's byte at
// offset 4, position 1 becomes 5 and larger ones become 6. For an object not found here the
// position comes back unchanged.
int ScrObjText::TextPositionOf(ScreenObj* object, int position) {
    for (uint32_t i = 0; i < DocObjOwner::Count(); i++)
        if (ScrObjOwner::ObjectAt(int(i)) == object) {
            const int32_t at = MarkerPosition(i);
            // An inline object has two positions: before and after its byte.
            if (at >= 0) return at + (position > 1 ? 2 : 1);
        }
    return position;
}
void ScrObjText::StartSelection(int from, int to, ScreenObj* object, int mode) {
    if (!ScreenText::owner) return;
    ScreenText::owner->StartSelection(TextPositionOf(object, from), TextPositionOf(object, to), this, mode);
}
void ScrObjText::ExtendSelection(int position, ScreenObj* object, int startAnew) {
    if (ScreenText::owner) ScreenText::owner->ExtendSelection(TextPositionOf(object, position), this, startAnew);
}
int ScrObjText::AnnounceClipboard() {
    if (ScreenObj* o = ScrObjOwner::ObjectAt(ScrObjOwner::current)) return o->AnnounceClipboard();
    return Text().Length() ? 1 : 0;
}
void ScrObjText::SaveAsText(Stream& output, uint32_t from, uint32_t to, uint32_t width, DataBaseYield* progress) {
    // Soft line ends of the screen's wrapping are no part of the text.
    Unwrap();
    DocObjText::SaveAsText(output, from, to, width, progress);
}
void ScrObjText::RedrawObject(ScreenObj* object) {
    // For an inline object just its rectangle is invalidated. The text itself, or an object not
    // found in the layout, is redrawn as a whole through the owner.
    if (object && object != this) {
        LayOut();
        const std::vector<ObjData>& data = Objects();
        for (size_t i = 0; i < data.size(); i++)
            if (ScrObjOwner::ObjectAt(int(i)) == object) {
                const ObjData& d = data[i];
                ScreenText::InvalidateRect(RECT{d.x, d.y, d.x + object->Width(), d.y + d.height});
                return;
            }
    }
    if (ScreenText::owner) ScreenText::owner->RedrawObject(this);
}
// An inline object counts as visible when its paragraph is, and is shown from its own first line.
int ScrObjText::VisiblePart(int, int* y, int* firstLine) {
    ScrObjOwner* o = ScreenText::owner;
    if (!o) return 0;
    const int index = o->IndexOf(this);
    if (index < 0 || !o->VisiblePart(index, y, firstLine)) return 0;
    *firstLine = 0;
    return 1;
}
int ScrObjText::SelectionBounds(int* from, int* to, int* mode, int index) {
    *from = *to = kEndPosition;
    if (mode) *mode = 0;
    ScrObjOwner* o = ScreenText::owner;
    if (!o) return 0;
    std::vector<SelectionEl> ranges;
    o->SelectionRanges(ranges, mode, o->IndexOf(this));
    const int32_t at = MarkerPosition(uint32_t(std::max(0, index)));
    if (at < 0) return 0;
    for (const SelectionEl& r : ranges) {
        const uint32_t a = r.startOffset, b = r.endOffset;
        // The object is selected only if a range takes in the positions on both sides of its byte.
        // It is then selected whole, as 1 to 2; otherwise both bounds stay at kEndPosition.
        if (uint32_t(at + 1) >= a && uint32_t(at + 2) <= b) {
            *from = 1;
            *to = 2;
            return 1;
        }
    }
    return 0;
}
void ScrObjText::ReformatAll() {
    if (!IsEditMode(0)) return;
    ResetLayout();
    if (ScreenText::owner) ScreenText::owner->ReformatAll();
}

// ---- Editing ----

void ScrObjText::RecordInsertedAfter() {
    uint8_t path[7];
    EditUndo::PathOf(static_cast<ScreenText*>(this), path);
    if (!path[6]) return;
    ObjectPath next;
    // The path holds up to three 16-bit levels, low byte first, and their count in byte 6.
    for (int i = 0; i < path[6]; i++) next.Push(uint16_t(path[2 * i] | path[2 * i + 1] << 8));
    next.Pop();
    const int last = path[2 * (path[6] - 1)] | path[2 * (path[6] - 1) + 1] << 8;
    // The new paragraph has the same path with the last level one higher: after (2, 5) comes (2,
    // 6).
    next.Push(uint16_t(last + 1));
    EditUndo::RecordObjectInserted(ScreenText::owner, &next);
}

namespace {

ScreenObj* compactCandidate = nullptr;

// Bytes typing may remove or overwrite: not the run and object bytes.
bool Editable(uint8_t b) { return b >= 6 || b == 9 || b == 10; }

// Char names a text longer than this as the candidate for compacting.
constexpr int kCompactSize = 2048;
// The number of spaces SplitLine puts at the start of a new line.
constexpr int kIndent = 5;

bool UndoSuspended(ScrObjOwner* owner) {
    const UndoViewState* s = owner ? owner->UndoState() : nullptr;
    return s && s->suspended;
}

// The high bit of GetKeyState tells that the key is down; the low bit is the toggle state.
bool HeldKey(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

ScreenObj*& CompactCandidate() { return compactCandidate; }

// Moves one position on or back and passes closing run bytes on the way. For 0 'a' 1 'b', going
// forward from 3 leads to 5, and going back from 4 leads to 2. At the edge of the text the result
// is 0.
int ScrObjText::SkipToEditable(int* position, int forward) {
    const std::vector<uint8_t> bytes = Bytes();
    const int n = int(bytes.size());
    int p = std::clamp(*position, 1, n + 1);
    if (forward) {
        if (p > n) return 0;
        p++;
        while (p <= n && bytes[size_t(p - 2)] == 1) p++;
    } else {
        if (p <= 1) return 0;
        p--;
        while (p > 1 && bytes[size_t(p - 1)] == 1) p--;
    }
    *position = p;
    return 1;
}

// Gives the start of the word before the caret, or of the one it stands in, and 0 if there is
// none. In "one two" position 6 leads to 5, and 5 leads to 1.
int ScrObjText::WordLeft() {
    const std::vector<uint8_t> bytes = Bytes();
    int p = std::clamp(caret, 1, int(bytes.size()) + 1) - 1;
    while (p > 0 && !IsLetterByte(bytes[size_t(p - 1)])) p--;
    if (p == 0) return 0;
    while (p > 0 && IsLetterByte(bytes[size_t(p - 1)])) p--;
    return p + 1;
}

// Passes the rest of the current word and what separates it from the next. Reaching the end of the
// text gives 0, so a caret in the last word finds nothing.
int ScrObjText::WordRight() {
    const std::vector<uint8_t> bytes = Bytes();
    const int n = int(bytes.size());
    int p = std::clamp(caret, 1, n + 1) - 1;
    while (p < n && IsLetterByte(bytes[size_t(p)])) p++;
    while (p < n && !IsLetterByte(bytes[size_t(p)])) p++;
    if (p >= n) return 0;
    return p + 1;
}

namespace {
// Writes a character record of the paragraph.
void Record(ScrObjText& text, ScrObjOwner* owner, uint16_t type, uint32_t value, uint32_t data) {
    UndoRecord* r = nullptr;
    if (!EditUndo::NewRecord(&r, owner, 0) || !r) return;
    r->type = type;
    EditUndo::PathOf(static_cast<ScreenText*>(&text), r->path);
    r->value = value;
    r->data = data;
}
}  // namespace

// Puts a hard line end at the caret, and in left-aligned or justified formatted paragraphs an
// indent after it. The caller resets the layout and redraws.
void ScrObjText::SplitLine() {
    ScrObjOwner* o = ScreenText::owner;
    Unwrap();
    const std::vector<uint8_t> bytes = Bytes();
    const int n = int(bytes.size());
    int at = std::clamp(caret, 1, n + 1) - 1;
    // Closing run bytes stay on the old line.
    while (at < n && bytes[size_t(at)] == 1) at++;
    PutByteAt(*this, uint32_t(at), 10);
    if (o) o->ShiftSelection(this, at + 1, 1);
    Record(*this, o, 3, uint32_t(at + 2), 8);
    EditUndo::LastKind() = 3;
    const int after = at + 1;
    caret = after + 1;
    const uint16_t word = Style();
    const int align = word & kAlignMask;
    // During an undo replay no indent is added, as the replay restores exactly what was there.
    if (!(word & kUnformattedParagraph) && (align == kAlignLeftText || align == kAlignJustified) &&
        !UndoSuspended(o)) {
        for (int i = 0; i < kIndent; i++) PutByteAt(*this, uint32_t(after), ' ');
        if (o) o->ShiftSelection(this, after + 1, kIndent);
        // UndoApply removes the bytes from value up to data - 1. With after 4 the spaces are at
        // offsets 4 to 8 and data is 10, so just these five go.
        Record(*this, o, 8, uint32_t(after), uint32_t(after + 1 + kIndent));
        caret = after + 1 + kIndent;
    }
}

// Handles one typed character. Setting ch to 0 tells the caller that it is done; a character left
// in place is for the owner, for example when it concerns the border to the neighbouring
// paragraph.
int ScrObjText::Char(int* ch) {
    if (!*ch) return 0;
    if (!IsEditMode(0)) return ScreenText::Char(ch);
    // A current inline object gets the character first, and the text goes on only if the object
    // left it.
    if (ScreenObj* inner = ScrObjOwner::ObjectAt(ScrObjOwner::current)) {
        inner->Char(ch);
        if (!*ch) return 0;
    }
    ScrObjOwner* o = ScreenText::owner;
    Unwrap();
    const std::vector<uint8_t> bytes = Bytes();
    const int n = int(bytes.size());
    if (n > kCompactSize) CompactCandidate() = this;
    const int at = std::clamp(caret, 1, n + 1) - 1;
    const int c = *ch;
    // Backspace looks back past run and object bytes for the nearest one it may remove. If there
    // is none, the character stays for the owner.
    if (c == 8) {
        int k = at - 1;
        while (k >= 0 && !Editable(bytes[size_t(k)])) k--;
        if (k < 0) {
            UndoRecord* r = nullptr;
            if (EditUndo::NewRecord(&r, o, 0) && r) EditUndo::RecordTextEdit(r, this, 0);
            return 0;
        }
        const uint8_t b = bytes[size_t(k)];
        DropByteAt(*this, uint32_t(k));
        if (o) o->ShiftSelection(this, k + 2, -1);
        // The removed byte is kept so that it can be typed again; a line end is stored as 13,
        // since that is the character for which Char makes one.
        Record(*this, o, 6, uint32_t(k + 1), b == 10 ? 13 : b);
        if (b != 10) EditUndo::LastKind() = 6;
        caret = k + 1;
    } else if (c == 13) {
        SplitLine();
    } else if (c >= 32 || c == 9) {
        // Passes run and object bytes after the caret to see whether any text follows. If none
        // does, the caret is at the end even though bytes still come after it.
        int tail = at;
        while (tail < n && bytes[size_t(tail)] <= 1) tail++;
        // An undo replay puts characters back where they were, end or not;
        // an empty paragraph takes what is typed into it.
        if (tail >= n && n > 0 && !UndoSuspended(o)) {
            const bool last = o && o->List() && o->IndexOf(this) == int(o->List()->Count()) - 1;
            if (!last) {
                caret = n + 1;
                UndoRecord* r = nullptr;
                if (EditUndo::NewRecord(&r, o, 0) && r) EditUndo::RecordTextEdit(r, this, 0);
                return 0;
            }
            caret = n + 1;
            // In the last paragraph the character goes behind all closing bytes, and thus outside
            // the runs that end there.
            AppendChar(ch);
            return 0;
        }
        // At a hard line end even overwrite mode inserts; replacing the 10 would join the two
        // lines.
        if (InsertMode || bytes[size_t(at)] == 10) {
            PutByteAt(*this, uint32_t(at), uint8_t(c));
            if (o) o->ShiftSelection(this, at + 1, 1);
            Record(*this, o, 2, uint32_t(at + 2), 8);
            EditUndo::LastKind() = 2;
        } else {
            const uint8_t old = bytes[size_t(at)];
            StringsUser& cursor = Text();
            cursor.Seek(uint32_t(at));
            cursor.PutChar(uint8_t(c));
            Record(*this, o, 4, uint32_t(at + 1), old == 10 ? 13 : old);
            EditUndo::LastKind() = 4;
        }
        caret = at + 2;
    } else {
        return 0;
    }
    *ch = 0;
    DocObjText::SetModified(1);
    ResetLayout();
    // The owner lays out the paragraph before SetCaret asks it to draw the caret at its new place.
    if (o) {
        o->NotifyChanged();
        o->RelayoutObject(this);
    }
    SetCaret(caret, 1);
    StartIdleDraw();
    return 0;
}

// Adds a character as the last byte of the text, whatever the caret was, and puts the caret behind
// it. Backspace and Enter are refused and stay in ch.
void ScrObjText::AppendChar(int* ch) {
    if (!*ch || *ch == 8 || *ch == 13) return;
    ScrObjOwner* o = ScreenText::owner;
    Unwrap();
    const int n = int(Text().Length());
    PutByteAt(*this, uint32_t(n), uint8_t(*ch));
    Record(*this, o, 2, uint32_t(n + 2), 8);
    EditUndo::LastKind() = 2;
    caret = n + 2;
    *ch = 0;
    DocObjText::SetModified(1);
    ResetLayout();
    if (o) {
        o->NotifyChanged();
        o->RelayoutObject(this);
    }
    SetCaret(caret, 1);
    StartIdleDraw();
}

// Inserts the bytes as they are and returns the caret position behind them. No markers are added,
// so data must not hold 0 or 4: such a byte would shift all later openings against their markers.
int ScrObjText::InsertTextAtCaret(const uint8_t* data, uint32_t n) {
    ScrObjOwner* o = ScreenText::owner;
    Unwrap();
    const int length = int(Text().Length());
    const uint32_t at = uint32_t(std::clamp(caret, 1, length + 1) - 1);
    if (n) {
        StringsUser& c = Text();
        ShiftRunningMarks(c, c.Start() + at, int64_t(n));
        c.Seek(at);
        c.WriteDirect(data, n);
        if (o) o->ShiftSelection(this, int(at) + 1, int(n));
        // Undo drops the bytes from at to the end of the inserted text.
        UndoRecord* r = nullptr;
        if (EditUndo::NewRecord(&r, o, 0) && r) {
            r->type = 8;
            EditUndo::PathOf(static_cast<ScreenText*>(this), r->path);
            r->value = at;
            // UndoApply stops at data - 1. With at 4 and n 3, data is 8 and the bytes at 4 to 6
            // are removed.
            r->data = at + n + 1;
        }
        EditUndo::LastKind() = 0;
        DocObjText::SetModified(1);
    }
    caret = int(at + n) + 1;
    ResetLayout();
    if (o) {
        o->NotifyChanged();
        o->RelayoutObject(this);
    }
    return caret;
}

// Handles caret and delete keys. A key set to 0 has been used; one left as it is goes on to the
// owner, as when the caret cannot move further inside this paragraph.
void ScrObjText::EditKeyDown(int* key) {
    if (!*key) return;
    switch (*key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME:
    case VK_END: case VK_DELETE: case kDeleteProbe: break;
    default: return;
    }
    ScrObjOwner* o = ScreenText::owner;
    UndoRecord* r = nullptr;
    if (EditUndo::NewRecord(&r, o, 0) && r) EditUndo::RecordTextEdit(r, this, 0);
    const bool ctrl = HeldKey(VK_CONTROL), shift = HeldKey(VK_SHIFT);
    // Fixes the start of the selection before the caret moves. Without Shift it is set anew at the
    // caret; with Shift a selection that already exists keeps its start.
    auto anchor = [&] {
        if (!o) return;
        if (!shift) o->StartSelection(caret, caret, this, 1);
        else if (o->SelectionIsEmpty()) o->StartSelection(caret, caret, this, 1);
    };
    auto moveTo = [&](int position) {
        anchor();
        SetCaret(position, 1);
        if (o && shift) o->ExtendSelection(caret, this, 0);
        *key = 0;
    };
    switch (*key) {
    case VK_LEFT:
    case VK_RIGHT: {
        int p = caret;
        if (!ctrl) {
            // An inline object beside the caret takes it, at its near end.
            const int object = InlineObjectBeside(*key == VK_RIGHT);
            ScreenObj* inner = ScrObjOwner::ObjectAt(object);
            if (inner) {
                anchor();
                Deactivate();
                ScrObjOwner::SetCurrent(object);
                // Coming from the left, the caret enters at the object's top left; coming from the
                // right, at its far end and full height.
                if (*key == VK_RIGHT) inner->PlaceCaretAt(0, 0);
                else inner->PlaceCaretAt(kEndPosition, inner->LinesHeight(0, -1, -1, nullptr, 1));
                *key = 0;
                return;
            }
        }
        // A result of 0 means that there is nowhere to go in this text, and the key is then left
        // for the owner.
        if (ctrl) p = *key == VK_LEFT ? WordLeft() : WordRight();
        else if (!SkipToEditable(&p, *key == VK_RIGHT)) p = 0;
        if (p > 0) moveTo(p);
        return;
    }
    case VK_UP:
    case VK_DOWN: {
        const int line = LineOfPosition(caret, 0);
        if (*key == VK_UP ? line <= 0 : line >= LineCount() - 1) return;
        int left = 0, right = 0;
        HorizontalExtent(caret, caret, &left, &right);
        // The owner keeps the x wanted by the user over several vertical moves, so that passing a
        // short line does not pull the caret to the left for good.
        const int x = o ? o->KeepCaretX(left) : left;
        // One pixel above the caret's line or one below it lies in the neighbouring line, and
        // PlaceCaretAt finds the position from there.
        const int y = *key == VK_UP ? YOfPosition(caret, 0, 0) - 1 : YOfPosition(caret, 1, 0) + 1;
        anchor();
        PlaceCaretAt(x, y);
        if (o && shift) o->ExtendSelection(caret, this, 0);
        *key = 0;
        return;
    }
    case VK_PRIOR:
    case VK_NEXT: {
        int left = 0, right = 0;
        HorizontalExtent(caret, caret, &left, &right);
        if (o) o->KeepCaretX(left);
        return;
    }
    case VK_HOME:
    case VK_END:
        if (ctrl) anchor();
        return;
    case VK_DELETE:
    case kDeleteProbe: {
        Unwrap();
        const std::vector<uint8_t> bytes = Bytes();
        const int n = int(bytes.size());
        // The probe removes a line end at the very end of the text and counts as used. If the text
        // ends otherwise, the key becomes an ordinary VK_DELETE; an empty text leaves it
        // unchanged.
        if (*key == kDeleteProbe) {
            if (!n) return;
            if (bytes.back() == 10) {
                DropByteAt(*this, uint32_t(n - 1));
                Record(*this, o, 5, uint32_t(n), 13);
                *key = 0;
            } else {
                *key = VK_DELETE;
            }
            return;
        }
        const int at = std::clamp(caret, 1, n + 1) - 1;
        // At the end of the text, or before a run or object byte, nothing is deleted and the key
        // stays.
        if (at >= n || !Editable(bytes[size_t(at)])) return;
        const uint8_t b = bytes[size_t(at)];
        DropByteAt(*this, uint32_t(at));
        if (o) o->ShiftSelection(this, at + 2, -1);
        Record(*this, o, 5, uint32_t(at + 1), b == 10 ? 13 : b);
        if (b != 10) EditUndo::LastKind() = 5;
        *key = 0;
        DocObjText::SetModified(1);
        ResetLayout();
        if (o) {
            o->NotifyChanged();
            o->RelayoutObject(this);
        }
        SetCaret(caret, 1);
        StartIdleDraw();
        return;
    }
    default: return;
    }
}

// Deletes the positions from up to to, or with an empty range the current inline object. Returns 0
// if nothing was or could be deleted.
int ScrObjText::DeleteSelectedPart(int from, int to) {
    if (from == to) {
        if (ScrObjOwner::current < 0) return 0;
        DeleteCurrentObject();
        return 1;
    }
    Unwrap();
    const std::vector<uint8_t> bytes = Bytes();
    const int n = int(bytes.size());
    from = std::clamp(from, 1, n + 1);
    to = std::clamp(to, 1, n + 1);
    if (to < from) std::swap(from, to);
    // The whole range is checked before the first byte goes. A single run or object byte refuses
    // the deletion, as dropping it would put the markers out of step.
    for (int i = from - 1; i < to - 1; i++)
        if (!Editable(bytes[size_t(i)])) return 0;
    if (to == from) return 1;
    ScrObjOwner* o = ScreenText::owner;
    EditUndo::RecordObjectChanged(o, this, nullptr);
    // The following bytes move up after each drop, so the same offset is used each time. For 3 to
    // 6, offset 2 is dropped three times.
    for (int i = from; i < to; i++) DropByteAt(*this, uint32_t(from - 1));
    if (o) o->ShiftSelection(this, from, from - to);
    caret = from;
    DocObjText::SetModified(1);
    ResetLayout();
    if (o) o->NotifyChanged();
    return 1;
}

// Undoes the two record types this class answers itself: 8, inserted bytes, and 9, a format word.
// For other types it returns 0 and changes nothing.
int ScrObjText::UndoApply(UndoRecord* record, Stream*) {
    switch (record->type) {
    case 8: {
        Unwrap();
        const uint32_t n = Text().Length();
        // Both ends are limited to the present length, so a record that reaches beyond the text
        // removes just what is there.
        const uint32_t from = std::min(record->value, n);
        const uint32_t to = std::min(record->data ? record->data - 1 : 0, n);
        for (uint32_t i = from; i < to; i++) DropByteAt(*this, from);
        caret = int(from) + 1;
        break;
    }
    case 9:
        Unwrap();
        SetStyle(uint16_t(record->data));
        break;
    default: return 0;
    }
    ResetLayout();
    DocObjText::SetModified(1);
    if (ScreenText::owner) ScreenText::owner->RelayoutObject(this);
    return 1;
}
