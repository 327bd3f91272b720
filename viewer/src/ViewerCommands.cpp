// The view's command table: what each command does and when it is enabled.
#include <algorithm>
#include <climits>

#include "core/Error.h"
#include "docmodel/DocObjText.h"
#include "gui/Edit.h"
#include "gui/ShellServices.h"
#include "search/SpellStyle.h"
#include "searchui/SpellDialogs.h"
#include "platform/clipboard.h"
#include "viewer/FontAttrDlg.h"
#include "database/app/DataBase.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerClipboard.h"
#include "viewer/ViewerHooks.h"
#include "viewer/ViewerSpelling.h"

namespace {

// The order of the entries carries no meaning, but CommandState tests kViewFontAttributes to
// kViewStrikeout (2908 to 2912) as one range, so a new id in between would be taken for a font
// attribute command.
enum : int {
    kViewChangeStructure = 2352,
    kViewSpelling = 2365,
    kViewReferenceAttribute = 2377,
    kViewInsertHyperlink = 2610,
    kViewPasteSpecial = 2705,
    kViewInsertFile = 2720,
    kViewSetBookmark = 2920,
    kViewCopyByVolumes = 2935,
    kViewEraseDeleted = 2936,
    kViewListPaste = 2770,
    kViewFindDialog = 2712,
    kViewFindNext = 2713,
    kViewTypeAhead = 2714,
    kViewInsertHeading = 2732,
    kViewInsertTable = 2740,
    kViewFontAttributes = 2908,
    kViewStrikeout = 2912,
    kViewEditSwitch = 2715,
    kViewAfterEditSwitch = 2716,
    kViewDeleteString = 2725,
};

// The offsets play no part: an open range fails, and so does one whose ends lie in different
// objects.
bool RangeInOneObject(const SelectionEl& e) { return !IsOpen(e) && e.startObject == e.endObject; }

// Whether a list command has documents of one area to act on: a list with
// selected lines, or a current list line, of a list that is not of every
// area. Without, the commands are grey: run, they would do nothing.
bool HasListDocuments(Viewer& view) {
    std::vector<SelectionEl> ranges;
    // The first list holding a selected range settles the answer, even if its area refuses and a
    // later list would do.
    for (int i = 0; i < view.ObjectCount(); i++)
        if (auto* list = dynamic_cast<ScrObjList*>(view.ObjectAt(i));
            list && view.SelectionRanges(ranges, nullptr, i) > 0)
            return list->Area() != 0xFFFF;
    // The cast yields null for any other kind of object, so without a current list the answer is
    // false.
    auto* list = dynamic_cast<ScrObjList*>(view.ObjectAt(view.current));
    return list && list->currentLine > 0 && list->Area() != 0xFFFF;
}

// An administration command over the selected lines of a list: nothing
// without a selection or for a list of every area; the lists shown drop
// the documents an erase left nowhere.
void RunListCommand(Viewer& view, int id) {
    const ListCommandHook hook = CurrentListCommandHook();
    DocArray set;
    // The set is filled through the pointer during the call, and the return value carries the
    // area. Only its low 16 bits count, which is why 0xFFFF is the value to test.
    const uint16_t area = uint16_t(view.Notify(kRequestSelectedDocs, reinterpret_cast<intptr_t>(&set), 0));
    if (!hook || set.Count() == 0 || area == 0xFFFF) return;
    hook(id, set, area);
    if (id != kViewEraseDeleted) return;
    // Goes over all lists of the view, not just the one the selection came from, since an erased
    // document may stand in several of them.
    for (int i = 0; i < view.ObjectCount(); i++)
        if (auto* list = dynamic_cast<ScrObjList*>(view.ObjectAt(i))) {
            if (DataBase* db = list->Database()) {
                DocArray existing;
                // The surviving documents are collected in a second set first, so the list's own
                // array is never source and target at once. A list without a database skips this
                // and is only refreshed.
                db->SelectExistingDocuments(existing, list->Documents());
                list->Documents().Assign(existing);
            }
            list->Refresh();
        }
}

}  // namespace

// Offers the id to FindCommand, then to the switch, the paragraph format range, the objects and
// last the base class. A 1 means the command is dealt with, also when there was nothing to do; a
// case that returns 0 ends here too, without asking the objects or the base class. An Error from
// any step before the base class is shown and counts as dealt with.
int Viewer::OnCommand(int id) {
    try {
        // FindCommand answers 0 for editing commands given in read mode, so those ids still travel
        // on to the objects below.
        if (FindCommand(id)) return 1;
        const int edit = IsEditMode(0);
        switch (id) {
        case kCmdCopy: CopyToClipboard(); return 1;
        case kCmdPaste:
            if (edit) Paste();
            else return OnCommand(kViewListPaste);
            return 1;
        case kViewInsertFile:
            if (edit) InsertFile();
            return 1;
        case kCmdCut:
        case kCmdDelete: {
            if (SelectionIsEmpty()) return 1;
            if (edit) {
                // Copying has to come first, as it works from the selection that DeleteSelection
                // removes.
                if (id == kCmdCut) CopyToClipboard();
                DeleteSelection(2);
                Relayout();
                return 1;
            }
            // Read mode: only lines of one list go, each range in one object.
            for (uint32_t i = 0; i < selection.Count(); i++)
                if (!RangeInOneObject(selection.At(i))) return 1;
            ScreenObj* o = ObjectAt(selection.At(0).startObject);
            // With a null range the object is only asked whether its lines can go, the same
            // question CommandState puts; the call with a real range below does the work.
            if (!o || !o->SelectedDocuments(nullptr, 1)) return 1;
            if (id == kCmdCut) CopyToClipboard();
            // The pointer leads into the selection's own storage, so the selection may be cleared
            // only after this call. Clearing is needed because its offsets refer to the lines as
            // they were before.
            o->SelectedDocuments(&selection.At(0), 1);
            selection.Clear();
            Relayout();
            return 1;
        }
        case kCmdSelectAll: {
            const int n = ObjectCount();
            if (!n) return 1;
            ViewerSelection old;
            // SetSelection takes the former selection once the new one is in place, so a copy is
            // made before the first change.
            old.Assign(selection);
            selection.SetPoint(0, 1, edit ? ViewerSelection::kModeWords : ViewerSelection::kModeExact, 0);
            ScreenObj* last = ObjectAt(n - 1);
            // The anchor stands at position 1 of object 0 and the active end at the last position
            // of the last object; position 1 stands in if that object is null.
            selection.SetActiveEnd(n - 1, last ? last->PositionCount() : 1, nullptr);
            selection.extending = 0;
            SetSelection(old);
            if (edit && last) {
                SetCurrent(n - 1);
                last->SetCaret(last->PositionCount(), 1);
            }
            RefreshStatus();
            return 1;
        }
        case kViewPasteSpecial:
            if (!edit) return 0;
            PasteSpecial();
            return 1;
        case kViewEditSwitch:
            // The parent switches the mode; the view settles after it.
            SetCurrent(-1);
            // Posted rather than sent: the message waits in the queue until this handler has
            // returned 0 and the parent has had its turn.
            if (handle) PostMessageA(handle, WM_COMMAND, kViewAfterEditSwitch, 0);
            // The mode was read on entry, so this keeps the one in force before the switch.
            StateShow().editing = edit;
            caretColumn = -1;
            return 0;
        case kViewAfterEditSwitch: AfterEditModeSwitch(); return 1;
        case kViewDeleteString:
            if (!edit || !ObjectAt(current)) return 0;
            DeleteString();
            return 1;
        case kViewInsertTable:
            // The test also makes sure that the hook is set, so the next line can call it
            // unchecked.
            if (!InsertTableEnabled()) return 0;
            CurrentInsertTableCommand()(*this);
            return 1;
        case kViewSpelling:
            if (!edit || !SpellStyle::DictionariesLoaded()) return 0;
            {
                ViewerSpellCheck view(*this);
                RunSpellCheck(view);
            }
            return 1;
        case kViewSetBookmark:
        case kViewInsertHyperlink:
            // A bookmark can be set in read mode too; a hyperlink needs edit mode.
            if (!TheBookmarkHooks().setBookmark || (id == kViewInsertHyperlink && !edit)) return 0;
            // The 1 carries the command out; CommandState passes 0 to ask only whether it is
            // possible.
            BookmarkCommand(id, 1);
            return 1;
        case kViewChangeStructure: case kViewReferenceAttribute: case kViewCopyByVolumes: case kViewEraseDeleted:
            if (!CurrentListCommandHook()) return 0;
            RunListCommand(*this, id);
            return 1;
        default: break;
        }
        // The ids from kCmdAlignLeft to kCmdTitle must stay consecutive, as CommandState also uses
        // the distance from the first as a table index.
        if (id >= kCmdAlignLeft && id <= kCmdTitle) {
            if (!edit || viewKind == 2) return 0;
            FormatCommand(id, 2);
            return 1;
        }
        // The current object, else the visible ones (the last answer decides).
        if (ScreenObj* o = ObjectAt(current)) {
            // A current object that declines sends the command to the base class; the other
            // visible objects are not asked.
            if (o->Command(id)) return 1;
        } else if (ObjectCount()) {
            int answer = 0;
            // Each visible object gets the command, and lastVisible is capped at the objects that
            // exist. With the answers 1, 0 the base class is asked as well; with 0, 1 it is not.
            for (int i = topObject; i <= std::min(lastVisible, ObjectCount() - 1); i++)
                if (ScreenObj* v = ObjectAt(i)) answer = v->Command(id);
            if (answer) return 1;
        }
    } catch (const Error& error) {
        Shell().ShowError(error);
        return 1;
    }
    return ChildWindow::OnCommand(id);
}

// Bit 1 of the state enables a command and bit 2 checks it. The bits are only added here, apart
// from the error path, so a grey command is one whose bit was left alone. The return value 1 means
// that the question was answered, not that the command is enabled.
int Viewer::CommandState(int id, int* state) {
    try {
        const int edit = IsEditMode(0);
        const bool empty = SelectionIsEmpty() != 0;
        switch (id) {
        case kCmdCopy:
            if (!empty) *state |= 1;
            return 1;
        case kCmdCut:
        case kCmdDelete:
            if (empty) return 1;
            if (edit) {
                *state |= 1;
                return 1;
            }
            // One range that can go is enough to enable the command; OnCommand looks at all the
            // ranges again before it deletes.
            for (uint32_t i = 0; i < selection.Count(); i++) {
                const SelectionEl& e = selection.At(i);
                if (!RangeInOneObject(e)) continue;
                if (ScreenObj* o = ObjectAt(e.startObject); o && o->SelectedDocuments(nullptr, 1)) {
                    *state |= 1;
                    break;
                }
            }
            return 1;
        case kCmdPaste:
            if (!edit) return 0;
            // Any one of these formats is enough. The casts give the braced list a single element
            // type, which the loop needs.
            for (UINT f : {UINT(CF_TEXT), RtfClipboardFormat(), TavrixTextClipboardFormat(), UINT(CF_METAFILEPICT),
                           UINT(CF_DIB), UINT(CF_BITMAP)})
                if (IsClipboardFormatAvailable(f)) {
                    *state |= 1;
                    break;
                }
            return 1;
        case kViewPasteSpecial:
        case kViewInsertFile:
        case kViewInsertHeading:
            if (edit) *state |= 1;
            return 1;
        case kViewInsertTable:
            if (InsertTableEnabled()) *state |= 1;
            return 1;
        case kViewFindDialog:
        case kViewFindNext:
        case kViewTypeAhead:
        case kCmdSelectAll:
            *state |= 1;
            return 1;
        case kViewDeleteString:
            if (edit) *state |= 1;
            return 1;
        case kViewSpelling:
            if (edit && SpellStyle::DictionariesLoaded()) *state |= 1;
            return 1;
        case kViewSetBookmark:
        case kViewInsertHyperlink:
            if (BookmarkCommand(id, 0)) *state |= 1;
            return 1;
        case kViewChangeStructure: case kViewReferenceAttribute: case kViewCopyByVolumes: case kViewEraseDeleted:
            if (CurrentListCommandHook() && HasListDocuments(*this)) *state |= 1;
            return 1;
        default: break;
        }
        if (id >= kCmdAlignLeft && id <= kCmdTitle) {
            if (!ObjectCount() || !edit || viewKind == 2) return 1;
            // Indexed by the distance from kCmdAlignLeft, so the table needs an entry for every id
            // up to kCmdTitle, in the order of the ids.
            static const int kMasks[] = {1, 1, 1, 3, 0x8000, 0x4000};
            const int mask = kMasks[id - kCmdAlignLeft];
            int value = 0;
            // The selected range answers first; the current object stands in only if it supports
            // every bit of the mask. If neither does, the command stays grey.
            if (!empty && RangeHasFormat(mask)) {
                value = RangeFormatCommon(mask);
            } else if (ScreenObj* o = ObjectAt(current); o && (o->FormatCommandMask() & mask) == mask) {
                value = o->Format();
            } else {
                return 1;
            }
            *state |= 1;
            // Alignment is a number in the low two bits: a value of 2 checks the command
            // kCmdAlignLeft + 2 and no other. The ids after kCmdJustify are flags and test their
            // own mask bit.
            if (id <= kCmdJustify ? (value & 3) + kCmdAlignLeft == id : (value & mask) != 0) *state |= 2;
            return 1;
        }
        if (id >= kViewFontAttributes && id <= kViewStrikeout) {
            if (!FontAttrsEnabled() || !edit || empty) return 1;
            ScreenObj* o = ObjectAt(current);
            if (!o || !o->TextLength()) return 1;
            if (id == kViewFontAttributes) {
                *state |= FontAttrState(nullptr, 0) & 1;
                return 1;
            }
            const int kind = FontAttrOfCommand(id);
            FontRecord record;
            // Kind 1 gives bit 1 and kind 3 gives bit 4. The kind must not be 0 here, so every id
            // in this range other than the dialog's has to be known to FontAttrOfCommand.
            record.attributes = uint8_t(1 << (kind - 1));
            *state |= FontAttrState(&record, kind) & 3;
            return 1;
        }
        if (ScreenObj* o = ObjectAt(current)) return o->CommandState(id, state);
        // Without a current object the first visible one to answer 1 decides, whereas OnCommand
        // goes by the last.
        for (int i = topObject; i <= std::min(lastVisible, ObjectCount() - 1); i++)
            if (ScreenObj* v = ObjectAt(i); v && v->CommandState(id, state) == 1) return 1;
        return 0;
    } catch (const Error&) {
        *state &= ~1;
        return 1;
    }
}

// Tables do not nest: a current table object refuses. With no current object, or one that has no
// document object, edit mode and the hook are enough.
bool Viewer::InsertTableEnabled() {
    if (!IsEditMode(0) || !CurrentInsertTableCommand()) return false;
    ScreenObj* o = ObjectAt(current);
    return !(o && o->AsDocObject() && o->AsDocObject()->TypeCode() == kDocObjTable);
}

// Answers 1 in read mode if nothing but titles and blank paragraphs is there, which includes a
// view with no objects. An object that is not text makes it 0 at once.
int Viewer::EmptyTextTest() {
    if (IsEditMode(0)) return 0;
    for (int i = 0; i < ObjectCount(); i++) {
        auto* text = dynamic_cast<ScrObjText*>(ObjectAt(i));
        if (!text) return 0;
        if (text->Format() & kTitleParagraph) continue;
        const std::vector<uint8_t> bytes = text->Bytes();
        // A paragraph holding just a line feed (byte 10) counts as blank, like one with no bytes.
        if (bytes.empty() || (bytes.size() == 1 && bytes[0] == 10)) continue;
        return 0;
    }
    return 1;
}

void Viewer::DropContextMarks() {
    // The layout is redone only if marks were really removed.
    if (field && field->RemoveContextMarks()) Relayout();
}
