// The viewer's keys and characters, and editing at object level: the
// current object gets every key first, the view handles what it leaves.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/Error.h"
#include "core/VirtualText.h"
#include "docmodel/DocObject.h"
#include "gui/Edit.h"
#include "gui/MessageDialog.h"
#include "gui/ShellServices.h"
#include "platform/input.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "viewer/EditUndo.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerFontMetrics.h"

namespace {

// The high bit tells that the key is down as of the message being handled; the low bit is the
// toggle state and must not count.
bool Held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Letters, digits and the punctuation that start find as you type.
bool StartsTypeAhead(int ch) {
    // Testing ch >= 32 first also keeps zero away from strchr, which would find the string's
    // terminator for it.
    return ch >= 32 && (IsCharAlphaNumericA(char(ch)) || std::strchr("!@#$%^&*(){}[]/\\\"':;.,<>", ch));
}

// A null object counts as height 0, so callers can pass ObjectAt's result unchecked and treat it
// like an object with no room for a caret.
int FullHeight(ScreenObj* o) { return o ? o->LinesHeight(0, -1, -1, nullptr, 1) : 0; }

bool IsTable(ScreenObj* o) {
    DocObject* d = o ? o->AsDocObject() : nullptr;
    return d && d->TypeCode() == kDocObjTable;
}

constexpr int kCompactLimit = 2048;
constexpr int kReleasedInsert = 0x8000 | VK_INSERT;

}  // namespace

void Viewer::UndoPlace(UndoStreamPlace* place) {
    // Without an owner the place stays as the caller filled it.
    if (owner) owner->Notify(kNoticeUndoStream, intptr_t(this), intptr_t(place));
}

// Keeps selection ends on the same text after a change of delta bytes at position in one object.
// With position 10 and delta -4, offset 20 becomes 16, 12 becomes 10 because it may not fall
// before the change, and 5 stays. Open ends and ends in other objects are left alone.
void Viewer::ShiftSelection(ScreenObj* object, int position, int delta) {
    const int index = IndexOf(object);
    if (index < 0) return;
    // The element is packed: its offsets are read and written by value.
    auto shift = [&](uint16_t o, uint32_t offset) {
        if (o != index || offset == SelectionEl::kOpenOffset || int(offset) < position) return offset;
        return uint32_t(std::max(position, int(offset) + delta));
    };
    for (uint32_t i = 0; i < selection.Count(); i++) {
        SelectionEl& e = selection[i];
        e.startOffset = shift(e.startObject, e.startOffset);
        e.endOffset = shift(e.endObject, e.endOffset);
    }
}

// ---- Keys ----

void Viewer::OnChar(unsigned* key) {
    // A key is consumed by setting it to zero; here it goes back untouched.
    if (Held(VK_CONTROL)) return;
    int ch = int(*key & 0xFF);
    UndoGroup group(this, ch);
    if (find.typeAheadOn) {
        // Enter and Escape end the search and then go on below: in edit mode Enter is still typed,
        // while read mode leaves both to the caller.
        if (ch != 13 && ch != 27) {
            FindAsYouType(ch);
            *key = 0;
            return;
        }
        EndTypeAhead();
    }
    if (!IsEditMode(0)) {
        if (StartsTypeAhead(ch)) {
            StartTypeAhead();
            FindAsYouType(ch);
            *key = 0;
        }
        return;
    }
    if (ch == 27) return;
    // InputChar works on a copy, since whatever it leaves of the character is consumed here all
    // the same.
    InputChar(&ch);
    *key = 0;
    CompactParagraph();
}

void Viewer::OnKeyDown(unsigned* key) {
    int k = int(*key);
    if (k == kForgetAnchor) {
        // Also Shift's release: the keyboard anchor is forgotten.
        savedSelection.Clear();
        *key = 0;
        return;
    }
    // Bit 0x8000 marks a key's release. Codes from 0xF000 up have that bit too but are handled
    // below like pressed keys.
    if ((k & 0x8000) && k < 0xF000) {
        // Ctrl+Insert and Shift+Insert are copy and paste by Windows convention, so with either
        // key held the mode must not change.
        if (k == kReleasedInsert && !Held(VK_CONTROL) && !Held(VK_SHIFT)) {
            InsertMode = !InsertMode;
            *key = 0;
        }
        return;
    }
    const bool edit = IsEditMode(0) != 0;
    const int type = k == VK_SHIFT ? 16 : k == VK_CONTROL ? 17 : k;
    UndoGroup group(this, type);
    // The kept caret column lives only through vertical moves.
    if (edit && k && k != VK_PRIOR && k != VK_NEXT && k != VK_UP && k != VK_DOWN && k < 0x8000) caretColumn = -1;
    try {
        // A list shown without a current line answers its keys from its
        // first line.
        if (!edit && (k == VK_END || k == VK_HOME || k == VK_NEXT || k == VK_PRIOR || k == VK_RETURN))
            TakeListLine();
        if (ScreenObj* o = ObjectAt(current)) {
            // The object zeroes k when it has used the key; otherwise the steps below see k as the
            // object left it.
            o->KeyDown(&k);
            if (!k) {
                *key = 0;
                if (edit) CompactParagraph();
                return;
            }
        }
        if (k == VK_ESCAPE) {
            // Posted, not sent, so the owner acts on it after this handler and its undo group are
            // done.
            if (owner && owner->handle) PostMessageA(owner->handle, WM_COMMAND, IDCANCEL, 0);
            *key = 0;
            return;
        }
        if (edit) {
            EditKeyDown(&k);
            if (!k) {
                *key = 0;
                CompactParagraph();
                return;
            }
        }
        if (k == VK_TAB && !Held(VK_CONTROL)) {
            if (!edit && StepLink(!Held(VK_SHIFT))) {
                *key = 0;
                return;
            }
            // No link left on the screen: the focus goes on through the parent.
            if (owner && owner->handle) {
                // The last argument asks for the previous control, so Shift+Tab goes backwards.
                // The view itself may come back when it is the sole tab stop.
                HWND next = GetNextDlgTabItem(owner->handle, handle, Held(VK_SHIFT));
                if (next && next != handle) ::SetFocus(next);
            }
            *key = 0;
            return;
        }
        if (MoveKey(k)) *key = 0;
    } catch (const Error& e) {
        Shell().ShowError(e);
        *key = 0;
    }
}

// Turns a key and its modifiers into a motion code; 0 means the key is no motion and stays with
// the caller. Ctrl is looked at first, so Ctrl+Shift+Page Up moves a page without extending. A
// pair not listed, such as Shift+Home, falls through to the plain key.
int Viewer::MoveKey(int key) {
    const bool shift = Held(VK_SHIFT), ctrl = Held(VK_CONTROL);
    if (ctrl) {
        switch (key) {
        case VK_END: return MoveCaret(shift ? kExtendToBottom : kMoveBottom);
        case VK_HOME:
            if (shift) return MoveCaret(kExtendToTop);
            MoveCaret(kMoveTop);
            return MoveCaret(VK_HOME);
        case VK_PRIOR: return MoveCaret(kMovePageUp);
        case VK_NEXT: return MoveCaret(kMovePageDown);
        case VK_UP: return MoveCaret(kMoveLineUp);
        case VK_DOWN: return MoveCaret(kMoveLineDown);
        default: break;
        }
    }
    if (shift) {
        switch (key) {
        case VK_PRIOR: return MoveCaret(kExtendPageUp);
        case VK_NEXT: return MoveCaret(kExtendPageDown);
        case VK_UP: return MoveCaret(kExtendLineUp);
        case VK_DOWN: return MoveCaret(kExtendLineDown);
        default: break;
        }
    }
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case kPreviousLink:
    case kNextLink:
    case VK_HOME:
    case VK_LEFT:
    case VK_RIGHT: return MoveCaret(key);
    default: return 0;
    }
}

// Changes the whole object whatever part of it is selected, which is why FormatCommand first
// splits objects at the ends of its range.
void ScreenObj::FormatSelection(int command, int checked) {
    SetFormat(ApplyFormatCommand(command, Format(), checked));
}

// ---- Editing at object level ----

void Viewer::AnchorSelectionAtCaret() {
    if (Held(VK_SHIFT) && !SelectionIsEmpty()) return;
    ScreenObj* o = ObjectAt(current);
    if (!o) return;
    const int at = o->CaretPosition();
    selection.Clear();
    selection.SetPoint(current, at, ViewerSelection::kModeExact, 0);
}

void Viewer::AppendEmptyParagraph() {
    SetCurrent(-1);
    if (!field) return;
    // Count is the index the new paragraph will get. The top and last visible indices may still
    // point past it after deletions, so they are brought down to it: with no objects left, a top
    // of 4 becomes 0.
    const int last = int(field->Count());
    topObject = std::min(topObject, last);
    lastVisible = std::min(lastVisible, last);
    auto* p = new ScrObjText(field, int32_t(last));
    if (ViewerModeOf(this) == 2) p->SetStyle(kUnformattedParagraph);
    InsertObject(static_cast<DocObjText*>(p), -1);
    static_cast<ScreenText*>(p)->SetOwner(this);
    SetCurrent(last);
    p->SetCaret(1, 0);
}

// Offers the character to one taker after another: the current object, the next object with lines,
// the last object, and at last a new paragraph. Each step runs only while *ch is still nonzero, so
// a taker must zero what it uses.
void Viewer::InputChar(int* ch) {
    if (!*ch) return;
    if (!SelectionIsEmpty()) {
        DeleteSelection(6);
        // Backspace over a selection is done once the selection is gone; going on would delete the
        // character before it as well.
        if (*ch == 8) {
            Shell().ResetToolBarsOnIdle(1);
            Relayout();
            *ch = 0;
            return;
        }
    }
    if (ScreenObj* o = ObjectAt(current)) o->Char(ch);
    // Printable characters and Enter are passed on to other objects; a backspace waits for its own
    // step below.
    if (*ch && (*ch >= 32 || *ch == 13)) {
        int next = -1;
        for (int i = current + 1; i < ObjectCount() && next < 0; i++)
            if (ScreenObj* o = ObjectAt(i); o && o->LineCount() > 0) next = i;
        if (next >= 0) {
            SetCurrent(next);
            ObjectAt(next)->SetCaret(1, 0);
            ObjectAt(next)->Char(ch);
        } else if (ObjectCount() && current != ObjectCount() - 1) {
            const int last = ObjectCount() - 1;
            SetCurrent(last);
            ObjectAt(last)->SetCaret(ObjectAt(last)->PositionCount(), 0);
            ObjectAt(last)->Char(ch);
        }
    }
    if (*ch && (*ch >= 32 || *ch == 13) && field) {
        const int at = current >= 0 ? current + 1 : ObjectCount();
        // The new paragraph takes its format from the nearest object before it whose command mask
        // is exactly 0xC003, and is justified when there is none.
        int word = kAlignJustified;
        for (int i = at - 1; i >= 0; i--)
            if (ScreenObj* o = ObjectAt(i); o && o->FormatCommandMask() == 0xC003) {
                word = o->Format();
                break;
            }
        auto* p = new ScrObjText(field, int32_t(at));
        p->SetStyle(uint16_t(word));
        static_cast<ScreenText*>(p)->SetOwner(this);
        InsertObject(static_cast<DocObjText*>(p), at);
        SetCurrent(at);
        p->SetCaret(1, 0);
        // The new paragraph is itself what Enter asked for; passing the character on would apply
        // it a second time.
        if (*ch == 13) {
            *ch = 0;
            Relayout();
        } else {
            p->Char(ch);
        }
    }
    if (*ch == 8) {
        // The caret was at the start of its object: join it to the one
        // before, take a picture in, step into a table, or delete what can
        // take no part; at the start the caret goes to the first place.
        bool done = false;
        // The index is worked out anew from current on each round, because deleting the object
        // before shifts the ones after it. Rounds go on until something takes the caret or nothing
        // is left before it.
        for (int i = current - 1; i >= 0 && !done; i = current - 1) {
            ScreenObj* before = ObjectAt(i);
            ScreenObj* here = ObjectAt(current);
            // A positive result is the caret position at the seam; zero or less means the two did
            // not join.
            const int position = before ? before->MergeNext(2, nullptr) : 0;
            if (position > 0) {
                SetCurrent(i);
                before->SetCaret(position, 0);
                done = true;
            } else if (auto* picture = dynamic_cast<ScrObjPict*>(before); picture && dynamic_cast<ScrObjText*>(here)) {
                done = TakePictureIn(i);
            } else if (before && before->AsDocObject() && before->AsDocObject()->TypeCode() == kDocObjHeader) {
                // The heading of the article that starts here goes.
                DeleteObjects(i, 1);
                // The object that followed the heading has slid into its index.
                SetCurrent(i);
                if (ScreenObj* o = ObjectAt(i)) o->SetCaret(1, 0);
                done = true;
            } else if (IsTable(before)) {
                SetCurrent(i);
                before->PlaceCaretAt(kEndPosition, FullHeight(before));
                done = true;
            }
            if (!done) DeleteObjects(i, 1);
        }
        // Nothing before could take the caret, so it goes to the first object with lines. If there
        // is none, an empty paragraph is made so that there is a place to type.
        if (!done) {
            int first = -1;
            for (int k = 0; k < ObjectCount() && first < 0; k++)
                if (ScreenObj* o = ObjectAt(k); o && o->LineCount() > 0) first = k;
            if (first >= 0) {
                SetCurrent(first);
                ObjectAt(first)->SetCaret(1, 0);
            } else {
                AppendEmptyParagraph();
            }
        }
        Relayout();
        *ch = 0;
    }
    // A tab that the current object did not use is dropped, as the steps above pass on Enter and
    // codes from 32 up.
    if (*ch == 9) *ch = 0;
}

void Viewer::EditKeyDown(int* key) {
    const int k = *key;
    const bool ctrl = Held(VK_CONTROL), shift = Held(VK_SHIFT);
    ScreenObj* o = ObjectAt(current);
    // Index of the object the caret landed in, set by place, which also ends the search loops
    // below. If it is still -1 after the switch, the key is consumed but the selection stays as it
    // was.
    int moved = -1;
    auto place = [&](int index, int x, int y) {
        ScreenObj* target = ObjectAt(index);
        if (!target) return;
        SetCurrent(index);
        target->PlaceCaretAt(x, y);
        moved = index;
    };
    if (o && (k == VK_UP || k == VK_LEFT || k == VK_DOWN || k == VK_RIGHT) && EditEdgeParagraph(k)) {
        *key = 0;
        return;
    }
    switch (k) {
    case VK_INSERT:
        *key = 0;  // the toggle comes with the key's release
        return;
    case VK_HOME:
    case VK_END:
        AnchorSelectionAtCaret();
        if (ctrl) {
            // Recorded before MoveCaret shifts the view.
            EditUndo::RecordScrollPosition(this);
            MoveCaret(k == VK_END ? kMoveBottom : kMoveTop);
            if (k == VK_END) {
                for (int i = ObjectCount() - 1; i >= 0 && moved < 0; i--)
                    if (FullHeight(ObjectAt(i)) > 0) place(i, caretColumn < 0 ? 0 : caretColumn, FullHeight(ObjectAt(i)));
            } else {
                for (int i = 0; i < ObjectCount() && moved < 0; i++)
                    if (ObjectAt(i)->LineCount() > 0) place(i, 0, 0);
            }
        } else if (o) {
            // Keeping the caret's own y leaves it on its row while x goes to one end.
            o->PlaceCaretAt(k == VK_END ? kEndPosition : 0, o->CaretY());
            moved = current;
        }
        break;
    case VK_LEFT:
    case VK_UP:
        AnchorSelectionAtCaret();
        caretColumn = -1;
        // The object has left this key, so the caret moves out of it: into the bottom row of the
        // nearest object above that has height, at its end for Left and at its start for Up.
        for (int i = current - 1; i >= 0 && moved < 0; i--)
            if (int h = FullHeight(ObjectAt(i)); h > 0) place(i, k == VK_LEFT ? kEndPosition : 0, h - 1);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        AnchorSelectionAtCaret();
        caretColumn = -1;
        for (int i = current + 1; i < ObjectCount() && moved < 0; i++)
            if (ObjectAt(i) && ObjectAt(i)->LineCount() > 0) place(i, 0, 0);
        break;
    case VK_DELETE: {
        if (!o) break;
        AnchorSelectionAtCaret();
        EditUndo::LastKind() = -1;
        DeleteAtEnd();
        Relayout();
        *key = 0;
        return;
    }
    case VK_PRIOR:
    case VK_NEXT: {
        AnchorSelectionAtCaret();
        // The view moves a page and the caret the same way at its column.
        MoveCaret(k == VK_NEXT ? kMovePageDown : kMovePageUp);
        if (!o) break;
        const int line = std::max(1, o->LineHeight() > 0 ? o->LineHeight() : FontMetrics().lineHeight);
        const int column = std::max(0, caretColumn);
        const int n = ObjectCount();
        // y counts from the current object's top. With a window of 400, lines of 20 and the caret
        // at 100, Page Down gives 480 and Page Up -260. The loops turn that into an object and a y
        // inside it: a current object 300 high leaves 180 in the next, and one 500 high above
        // gives 240.
        int y = o->CaretY() + (k == VK_NEXT ? clientHeight - line : 2 * line - clientHeight);
        int i = current;
        while (i < n && y >= FullHeight(ObjectAt(i))) y -= FullHeight(ObjectAt(i++));
        while (i >= 0 && y < 0)
            if (--i >= 0) y += FullHeight(ObjectAt(i));
        // Past the end the caret takes the bottom of the last object with height; before the
        // start, the top of the first one with lines.
        if (i >= n) {
            for (int j = n - 1; j >= 0 && moved < 0; j--)
                if (const int h = FullHeight(ObjectAt(j))) place(j, column, h);
        } else if (i < 0) {
            for (int j = 0; j < n && moved < 0; j++)
                if (ObjectAt(j)->LineCount() > 0) place(j, column, 0);
        } else {
            place(i, column, y < line ? 0 : y);
        }
        break;
    }
    default: return;
    }
    *key = 0;
    if (moved < 0) return;
    ScreenObj* now = ObjectAt(moved);
    if (!now) return;
    if (shift) {
        ExtendSelection(now->CaretPosition(), now, 0);
    } else {
        CollapseSelection();
    }
}

// Makes a paragraph before the first object or after the last one when an arrow would leave the
// document there, and returns true if it did. Objects that are not text, such as a picture, get
// one without further tests.
bool Viewer::EditEdgeParagraph(int key) {
    const bool before = key == VK_UP || key == VK_LEFT;
    const int n = ObjectCount();
    ScreenObj* o = ObjectAt(current);
    if (!o || !field || (before ? current != 0 : current != n - 1)) return false;
    // A paragraph needs room only beside an inline object at its start or
    // after a run closing its end.
    if (auto* text = dynamic_cast<ScrObjText*>(o)) {
        // Caret positions count from one: 1 lies before the first byte, and with 5 bytes 6 lies
        // after the last. Empty text is refused, so repeated arrows do not pile up empty
        // paragraphs.
        const std::vector<uint8_t> bytes = text->Bytes();
        if (bytes.empty()) return false;
        if (before && !(bytes[0] == 0 && text->MarkerPosition(0) == 0 && text->caret <= 1)) return false;
        if (!before && !(bytes.back() == 1 && text->caret > int(bytes.size()))) return false;
    }
    const int at = before ? 0 : n;
    int word = kAlignJustified;
    // At the start the first object with mask 0xC003 gives the format and ends the loop. At the
    // end i never reaches at, so the last such object wins.
    for (int i = 0; i < n; i++)
        if (ScreenObj* p = ObjectAt(i); p && p->FormatCommandMask() == 0xC003) {
            word = p->Format();
            if (i >= at) break;
        }
    auto* p = new ScrObjText(field, int32_t(at));
    p->SetStyle(uint16_t(word));
    static_cast<ScreenText*>(p)->SetOwner(this);
    InsertObject(static_cast<DocObjText*>(p), at);
    SetCurrent(at);
    p->SetCaret(1, 0);
    Relayout();
    return true;
}

bool Viewer::TakePictureIn(int index) {
    auto* picture = dynamic_cast<ScrObjPict*>(ObjectAt(index));
    auto* text = dynamic_cast<ScrObjText*>(ObjectAt(index + 1));
    if (!picture || !text) return false;
    // The text gets its own copy because the original is deleted below; until the insertion has
    // succeeded the original stays untouched.
    auto* copy = new ScrObjPict(*picture);
    try {
        text->InsertInlineObject(copy, 1);
    } catch (const Error&) {
        // A picture that does not go in counts as one that cannot merge.
        delete copy;
        return false;
    }
    // The text slides into the picture's index, and position 2 is just behind the picture inserted
    // at 1.
    DeleteObjects(index, 1);
    SetCurrent(index);
    text->SetCaret(2, 0);
    return true;
}

// Delete with the caret at the end of the current object: joins the next object to it or removes
// what cannot join. The loop repeats only after dropping a following object without lines; every
// other outcome returns.
void Viewer::DeleteAtEnd() {
    for (;;) {
        ScreenObj* o = ObjectAt(current);
        if (!o) return;
        const int position = o->MergeNext(2, nullptr);
        if (position > 0) {
            o->SetCaret(position, 0);
            return;
        }
        ScreenObj* next = ObjectAt(current + 1);
        if (dynamic_cast<ScrObjPict*>(next)) {
            // A picture that did not join in mode 2 gets a second try in mode 8.
            if (const int at = o->MergeNext(8, nullptr); at > 0) {
                o->SetCaret(at, 0);
                return;
            }
        }
        if (!next) return;
        if (next->LineCount() == 0) {
            DeleteObjects(current + 1, 1);
            continue;
        }
        // The object answers through what it leaves in the probe: unchanged means it is empty and
        // goes itself, VK_DELETE means the next object is to go, and other values end the matter.
        int probe = kDeleteProbe;
        o->KeyDown(&probe);
        if (probe == kDeleteProbe) {
            // An empty object goes itself; the next one takes the caret.
            const int index = current;
            DeleteObjects(index, 1);
            SetCurrent(std::min(index, ObjectCount() - 1));
            if (ScreenObj* now = ObjectAt(current)) now->PlaceCaretAt(0, 0);
        } else if (probe == VK_DELETE) {
            // A table is not deleted by a key pressed outside it; the caret steps into its first
            // place instead.
            if (IsTable(next)) {
                SetCurrent(current + 1);
                next->PlaceCaretAt(0, 0);
            } else {
                DeleteObjects(current + 1, 1);
            }
        }
        return;
    }
}

// Splits the remembered paragraph at blank lines while a piece is longer than kCompactLimit, and
// keeps the caret on the same text. It acts only if that paragraph is still current and visible.
void Viewer::CompactParagraph() {
    ScreenObj*& remembered = CompactCandidate();
    ScreenObj* o = remembered;
    // Cleared before the tests, so each remembered paragraph is tried once, even when the tests
    // turn it down.
    remembered = nullptr;
    auto* text = dynamic_cast<ScrObjText*>(o);
    if (!text || ObjectAt(current) != o || !IsVisible(o)) return;
    try {
        ProgressGauge gauge(5212, 0, 1);
        int caret = text->caret;
        const int topIndex = topObject;
        ScrObjText* piece = text;
        ScrObjText* holding = text;
        int caretIn = caret;
        for (;;) {
            if (int(piece->Text().Length()) <= kCompactLimit) break;
            ScrObjText* rest = piece->SplitAtBlankLine(kCompactLimit + 1, nullptr);
            // Without a blank line to cut at, the piece stays as long as it is.
            if (!rest) break;
            // Counts the piece and the break after it. If 2000 characters stay in the piece, cut
            // is 2001, and a caret at 3000 becomes 999 in the rest; one at 2001 stays at the
            // piece's end.
            const int cut = int(piece->Text().Length()) + 1;
            if (holding == piece && caretIn > cut) {
                holding = rest;
                caretIn -= cut;
                if (caretIn < 1) caretIn = 1;
            }
            piece = rest;
        }
        // The splits add objects, so the top index is put back before the layout to keep the view
        // where it was.
        topObject = topIndex;
        LayoutVisible();
        const int index = IndexOf(holding);
        if (index >= 0) {
            SetCurrent(index);
            holding->SetCaret(caretIn, 1);
        }
        Relayout();
    } catch (const Error& e) {
        Shell().ShowError(e);
    }
}

int Viewer::DeleteSelection(int flags) {
    SelectionEl* cur = selection.Current();
    if (!cur || IsOpen(*cur) || SelectionIsEmpty()) return 0;
    // Working on a copy lets the ends be put in order without touching the live selection.
    SelectionEl e = *cur;
    if (ComparePlaces(e.startObject, e.startOffset, e.endObject, e.endOffset) > 0) {
        std::swap(e.startObject, e.endObject);
        std::swap(e.startOffset, e.endOffset);
    }
    UndoGroup group(this, 0);
    // Bit 4 is masked off and the rest is the join mode for the seam: InputChar's 6 gives 2, and
    // so does 0 through the default below.
    const int mode = flags & ~4;
    ScreenObj* first = ObjectAt(e.startObject);
    if (!first) return 0;
    int caretAt = int(e.startOffset);
    if (e.startObject == e.endObject) {
        if (!first->DeleteSelectedPart(int(e.startOffset), int(e.endOffset))) {
            // A picture has no part to delete, so it goes whole; other objects that refuse are
            // left.
            if (dynamic_cast<ScrObjPict*>(first)) DeleteObjects(e.startObject, 1);
        }
    } else {
        ScreenObj* last = ObjectAt(e.endObject);
        // Both end objects are trimmed while the indices still hold, then those between go: for a
        // selection from object 2 to 5, two objects from 3. That makes the ends neighbours, as
        // MergeNext needs.
        if (last) last->DeleteSelectedPart(1, int(e.endOffset));
        first->DeleteSelectedPart(int(e.startOffset), kEndPosition);
        if (e.endObject - e.startObject > 1) DeleteObjects(e.startObject + 1, e.endObject - e.startObject - 1);
        const int seam = first->MergeNext(mode ? mode : 2, nullptr);
        if (seam > 0) caretAt = seam;
    }
    // Both selections point at places that may be gone, so they are cleared before the caret is
    // set.
    selection.Clear();
    savedSelection.Clear();
    // The start object may itself have been deleted as the last one, hence the clamp.
    const int index = std::min<int>(e.startObject, ObjectCount() - 1);
    if (ScreenObj* o = ObjectAt(index)) {
        SetCurrent(index);
        o->SetCaret(caretAt, 0);
    }
    NotifyChanged();
    Relayout();
    return 0;
}

// ---- Paragraph format ----

int ApplyFormatCommand(int command, int word, int checked) {
    switch (command) {
    // The two low bits hold the alignment: 0 left, 1 right, 2 centre, 3 justified. From a
    // justified word, right clears bit 2 and leaves 1, while centre clears bit 1 and leaves 2.
    case kCmdAlignLeft: return word & ~3;
    case kCmdAlignRight: return (word & ~2) | 1;
    case kCmdAlignCentre: return (word & ~1) | 2;
    case kCmdJustify: return word | 3;
    case kCmdUnformatted: return checked ? word & ~kUnformattedParagraph : word | kUnformattedParagraph;
    case kCmdTitle: return checked ? word & ~kTitleParagraph : word | kTitleParagraph;
    default: return 0;
    }
}

void Viewer::FormatCommand(int command, int mode) {
    UndoGroup group(this, 0);
    int first = -1, last = -1, from = 0, to = 0;
    if (SelectionIsEmpty()) {
        ScreenObj* o = ObjectAt(current);
        if (!o) return;
        o->ParagraphRange(&from, &to, o->CaretPosition());
        first = last = current;
    } else {
        SelectionEl e = *selection.Current();
        if (ComparePlaces(e.startObject, e.startOffset, e.endObject, e.endOffset) > 0) {
            std::swap(e.startObject, e.endObject);
            std::swap(e.startOffset, e.endOffset);
        }
        first = e.startObject;
        last = std::min<int>(e.endObject, ObjectCount() - 1);
        from = int(e.startOffset);
        to = int(e.endOffset);
    }
    const int bit = command == kCmdUnformatted ? kUnformattedParagraph : command == kCmdTitle ? kTitleParagraph : 0;
    ScreenObj* firstObject = ObjectAt(first);
    if (!firstObject) return;
    // In mode 2 the first object decides for the whole range, so a mixed range ends up all set or
    // all cleared. Alignment commands have no bit and leave checked at 0.
    const int checked = mode == 2 && bit ? (firstObject->Format() & bit) != 0 : 0;
    // The range's ends become object borders, so that only it changes.
    if (ScreenObj* o = ObjectAt(last); o && dynamic_cast<ScreenText*>(o) && to > 1 && to <= o->TextLength()) {
        int nothing = 0;
        // The end is split before the start, because a split at the start would shift both last
        // and the offset in to.
        o->SplitAt(to, &nothing, 0, nullptr);
    }
    if (dynamic_cast<ScreenText*>(firstObject) && from > 1) {
        int nothing = 0;
        ScreenObj* piece = firstObject->SplitAt(from, &nothing, 0, nullptr);
        // The range now begins in the new piece. For offsets 5 to 9 of object 3, the first split
        // leaves the part up to 9 in object 3 and this one moves the range to object 4, so first
        // and last both become 4.
        if (piece && !nothing) {
            first++;
            last++;
        }
    }
    for (int i = first; i <= last; i++)
        if (ScreenObj* o = ObjectAt(i); o && o->FormatCommandMask()) o->FormatSelection(command, checked);
    // Neighbours of equal words join again.
    for (int i = std::max(0, first - 1); i <= last && i + 1 < ObjectCount();) {
        ScreenObj* a = ObjectAt(i);
        ScreenObj* b = ObjectAt(i + 1);
        if (a && b && dynamic_cast<ScreenText*>(a) && dynamic_cast<ScreenText*>(b) && a->Format() == b->Format() &&
            a->MergeNext(0, nullptr) > 0) {
            // After a join i stays put, so the grown object is compared with its new neighbour and
            // a run of equal ones becomes one. The loop starts one object before the range and
            // looks one past it.
            last--;
            continue;
        }
        i++;
    }
    Shell().ResetToolBarsOnIdle(1);
    Relayout();
}
