// The viewer's copy and paste: the selection copied into the held copy,
// and the clipboard's formats inserted at the caret.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "PasteClipboardDlg.h"
#include "core/Error.h"
#include "core/VirtualText.h"
#include "database/app/AppDataBase.h"
#include "database/fields/Fields.h"
#include "docmodel/RtfHooks.h"
#include "gui/Gui.h"
#include "gui/ShellServices.h"
#include "platform/clipboard.h"
#include "platform/window.h"
#include "viewer/EditUndo.h"
#include "core/PictureData.h"
#include "viewer/ScrObjPict.h"
#include "viewer/ScrObjText.h"
#include "viewer/ScreenDoc.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerClipboard.h"

namespace {

// Reads until the stream answers 0 bytes; a short read is not taken for the end.
std::vector<uint8_t> ReadAll(Stream& stream) {
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (;;) {
        const uint32_t n = stream.Read(buffer, sizeof buffer, MustFill::No);
        if (!n) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

}  // namespace

int InsertTextIntoParagraph(ScrObjText& paragraph, Stream& stream, int /*oem*/) {
    std::vector<uint8_t> bytes = ReadAll(stream);
    // Nothing after the first NUL; no control bytes but TAB and LF.
    if (auto nul = std::find(bytes.begin(), bytes.end(), uint8_t(0)); nul != bytes.end()) bytes.erase(nul, bytes.end());
    // CR is among the bytes removed, so the CR LF of clipboard text reaches the paragraph as a
    // single LF: "A\r\nB" becomes "A\nB".
    bytes.erase(std::remove_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 32 && b != 9 && b != 10; }),
                bytes.end());
    return paragraph.InsertTextAtCaret(bytes.data(), uint32_t(bytes.size()));
}

void Viewer::CopyToClipboard() {
    if (SelectionIsEmpty()) return;
    SelectionEl* current = selection.Current();
    if (!current || IsOpen(*current)) return;
    // The main frame holds the copy; without one the program keeps none.
    ClipboardContent* content = MainClipboardContent();
    if (!content) return;
    ClipboardOpen clipboard(ClipboardOwnerWindow());
    if (!clipboard.IsOpen()) return;
    // This makes the main frame the owner and tells the previous owner to drop its data. If that
    // was the main frame too, ClipboardContent clears its copy on that message, so NewDocText must
    // come after this line and not before.
    EmptyClipboard();
    clipboard.DelayRender(TavrixTextClipboardFormat());
    clipboard.DelayRender(RtfClipboardFormat());
    clipboard.DelayRender(CF_LOCALE);
    DocObjOwner* copy = content->NewDocText();
    bool hasText = false;
    for (uint32_t r = 0; r < selection.Count(); r++) {
        // A copy of the range, so that swapping its ends leaves the user's selection as it is.
        SelectionEl e = selection.At(r);
        if (IsOpen(e)) continue;
        if (ComparePlaces(e.startObject, e.startOffset, e.endObject, e.endOffset) > 0) {
            std::swap(e.startObject, e.endObject);
            std::swap(e.startOffset, e.endOffset);
        }
        for (int i = e.startObject; i <= e.endObject && i < ObjectCount(); i++) {
            ScreenObj* o = ObjectAt(i);
            if (!o) continue;
            // Offset 0 is raised to 1, the first position of an object.
            const int from = i == e.startObject ? std::max(1, int(e.startOffset)) : 1;
            const int to = i == e.endObject && e.endOffset != SelectionEl::kOpenOffset ? int(e.endOffset) : kEndPosition;
            // The end object with nothing of it selected.
            if (i > e.startObject && i == e.endObject && to <= 1) continue;
            // The range is half open, so from 4 to 4 holds nothing and would only add an empty
            // object to the copy.
            if (to != kEndPosition && to <= from) continue;
            DocObject* made = o->CopyRange(from, to, copy, -1, 0);
            if (ScreenObj* face = ScreenFace(made); face && face->AnnounceClipboard()) hasText = true;
        }
    }
    // Plain text is promised when at least one copied object announced itself. It comes after RTF,
    // and Paste relies on that order.
    if (hasText) clipboard.DelayRender(CF_TEXT);
}

void Viewer::Paste() {
    ClipboardOpen clipboard(ClipboardOwnerWindow());
    if (!clipboard.IsOpen()) return;
    // Formats are listed in the order they were put, and the first one PasteFormatName knows is
    // used. For the program's own copy that is RTF: the Tavrix Text format put before it has no
    // name there, and CF_TEXT comes later.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
        if (!PasteFormatName(f)) continue;
        PasteFormat(clipboard, f);
        return;
    }
}

void Viewer::PasteFormat(const ClipboardOpen& clipboard, unsigned format) {
    // Lives to the end of the call, so the steps of one paste, including several calls of
    // PasteFields, fall within one undo group.
    UndoGroup group(this, 0);
    try {
        if (format == RtfClipboardFormat()) {
            HWND owner = ClipboardOwnerWindow();
            // The clipboard still holds this program's own copy, so its objects are pasted
            // directly and no RTF is written and read back.
            if (owner && GetClipboardOwner() == owner) {
                ClipboardContent* content = MainClipboardContent();
                if (SDocTextField* held = content ? content->GetDocText() : nullptr) {
                    PasteFields(*held);
                    return;
                }
            }
            RtfDocReader reader = CurrentRtfDocReader();
            if (!reader) return;
            ClipboardData data(clipboard, format);
            if (!data.Bytes() || !data.Size()) return;
            VirtualText input;
            // The block may be longer than its text, so reading ends at the first NUL, or at the
            // block's end when there is none.
            const auto* end = static_cast<const uint8_t*>(std::memchr(data.Bytes(), 0, data.Size()));
            input.Write(data.Bytes(), uint32_t(end ? end - data.Bytes() : data.Size()));
            input.Seek(0);
            // Foreign RTF is read into a document of its own first. PasteFields copies the objects
            // out of it, so it may vanish at the end of this block.
            ScreenDoc temporary(AppDataBase());
            reader(temporary, input, nullptr, RtfReadMode::kForeign);
            for (TavrixField* f = temporary.FirstField(); f; f = temporary.NextField(f))
                if (auto* text = dynamic_cast<SDocTextField*>(f)) PasteFields(*text);
            return;
        }
        if (format == CF_TEXT) {
            ClipboardData data(clipboard, format);
            if (!data.Bytes()) return;
            // Within the block: a text without NUL ends at the block's end.
            const auto* end = static_cast<const uint8_t*>(std::memchr(data.Bytes(), 0, data.Size()));
            VirtualText text;
            text.Write(data.Bytes(), uint32_t(end ? end - data.Bytes() : data.Size()));
            text.Seek(0);
            PasteText(text, 0);
            return;
        }
        if (format == CF_BITMAP || format == CF_METAFILEPICT || format == CF_DIB) {
            auto picture = std::make_unique<ScrObjPict>();
            // Damaged or oversized data makes no picture.
            if (!picture->FromClipboard(format, GetClipboardData(format)) || !picture->Picture()) return;
            // Both calls take over the picture, and each wraps it in a unique_ptr before doing
            // anything else.
            if (ShowsMenuPicture()) ReplaceWithPicture(picture.release());
            else PasteObject(picture.release());
        }
    } catch (const Error& error) {
        Shell().ShowError(error);
    }
}

int Viewer::PasteText(Stream& stream, int oem) {
    if (!ObjectAt(current)) return 0;
    if (!SelectionIsEmpty()) DeleteSelection(0);
    // Looked up after the deletion, which may have changed what stands at the caret.
    auto* paragraph = dynamic_cast<ScrObjText*>(ObjectAt(current));
    if (!paragraph) {
        // A new paragraph takes the text: before the object when the caret
        // stands at its start, else after it.
        ScreenObj* o = ObjectAt(current);
        // With current 3, a caret at 1 puts the new paragraph at index 3, before the object; a
        // caret at 2 or more puts it at 4.
        const int before = o->CaretPosition() <= 1;
        const int index = current + (before ? 0 : 1);
        paragraph = new ScrObjText(field, index);
        paragraph->SetOwner(this);
        SetCurrent(index);
    }
    const int caret = InsertTextIntoParagraph(*paragraph, stream, oem);
    selection.Clear();
    paragraph->SetCaret(caret, 1);
    Relayout();
    Shell().ResetToolBarsOnIdle(1);
    return 1;
}

// Inserts copies of the objects in fields at the caret; the source keeps its own. A paragraph
// holding the caret is split, the copies go between the halves, and the outer seams are then
// merged so that pasted text runs on in the same paragraph. Answers 1 when something was pasted,
// else 0.
int Viewer::PasteFields(SDocTextField& fields) {
    ScreenObj* o = ObjectAt(current);
    if (!o) return 0;
    if (ShowsMenuPicture()) {
        // The first picture, also among an object's own objects.
        ScrObjPict* found = nullptr;
        for (uint32_t k = 0; k < fields.Count() && !found; k++) {
            DocObject* d = fields.ObjectAt(k);
            found = dynamic_cast<ScrObjPict*>(d);
            if (auto* inner = dynamic_cast<DocObjOwner*>(d); inner && !found)
                for (uint32_t j = 0; j < inner->Count() && !found; j++)
                    found = dynamic_cast<ScrObjPict*>(inner->ObjectAt(j));
        }
        if (found) {
            ReplaceWithPicture(new ScrObjPict(*found));
            return 1;
        }
    }
    // A single picture takes the way of PasteObject, which can set it inside the text; the general
    // way below would place it as an object.
    if (fields.Count() == 1)
        if (auto* picture = dynamic_cast<ScrObjPict*>(fields.ObjectAt(0))) {
            PasteObject(new ScrObjPict(*picture));
            return 1;
        }
    if (!SelectionIsEmpty()) {
        DeleteSelection(0);
        // The deletion may have removed or replaced the object, so the old pointer must not be
        // used further.
        o = ObjectAt(current);
        if (!o) return 0;
    }
    const int n = int(fields.Count());
    if (!n) return 0;
    const int caret = o->CaretPosition();
    int index = current;
    bool joinFront = false, joinBack = false;
    int seam = 0;
    if (caret >= o->PositionCount()) {
        // At the end: after the object (before it when it has one position).
        if (o->PositionCount() > 1) {
            index = current + 1;
            joinFront = true;
        }
    } else {
        int nothing = 0;
        // SplitAt leaves the front half at current and the back half behind it, so the copies
        // start at current + 1. Without a piece they go in at current, and there is no front half
        // to join. The seam value is kept for MergeNext, which gets it back when the halves are
        // closed again.
        ScreenObj* piece = o->SplitAt(caret, &nothing, 0, &seam);
        if (piece && !nothing) {
            index = current + 1;
            joinFront = true;
        }
        joinBack = true;
    }
    // No object is current while the list grows and the indexes move.
    SetCurrent(-1);
    int made = 0;
    for (int k = 0; k < n; k++) {
        ScreenObj* face = ScreenFace(fields.ObjectAt(uint32_t(k)));
        if (!face) continue;
        // Objects without a screen face are skipped, so the place is counted by made and not by k;
        // otherwise the indexes would have gaps.
        DocObject* copy = face->CopyRange(0, kEndPosition, field, index + made, 1);
        // CopyRange may answer null although the copy is in the field; it is then found by its
        // index.
        if (ScreenObj* c = ScreenFace(copy ? copy : field->ObjectAt(uint32_t(index + made)))) {
            c->SetOwner(this);
            if (DocObject* d = c->AsDocObject()) d->SetModified(1);
        }
        made++;
    }
    if (!made) {
        SetCurrent(std::min(current, ObjectCount() - 1));
        Relayout();
        return 0;
    }
    int last = index + made - 1;
    ScreenObj* lastObject = ObjectAt(last);
    int caretAt = lastObject ? lastObject->PositionCount() : 1;
    // The new objects' text joins the paragraph's halves around it.
    if (joinBack && last + 1 < ObjectCount() && lastObject) {
        // The back seam is joined before the front one. Joining the front removes an object and
        // moves all later indexes down by one, so last would no longer point at the right object
        // here.
        const int at = lastObject->MergeNext(2, &seam);
        if (at > 0) caretAt = at;
    }
    if (joinFront && index > 0) {
        if (ScreenObj* before = ObjectAt(index - 1)) {
            const int at = before->MergeNext(2, nullptr);
            if (at > 0) {
                // A single pasted object now lies inside the one before it, so its caret is moved
                // by the join place. Both count from 1: a join at 6 and a caret at 4 give 9. With
                // several pasted objects the caret stands in a later one, and only its index
                // drops.
                if (made == 1) caretAt += at - 1;
                last--;
            }
        }
    }
    SetCurrent(last);
    if (ScreenObj* c = ObjectAt(last)) c->SetCaret(caretAt, 1);
    selection.Clear();
    NotifyChanged();
    Relayout();
    Shell().ResetToolBarsOnIdle(1);
    return 1;
}

void Viewer::PasteText(const char* text, int oem) {
    if (!text) return;
    VirtualText stream;
    stream.Write(text, uint32_t(std::strlen(text)));
    stream.Seek(0);
    PasteText(stream, oem);
}

void Viewer::PasteFields(TavrixFields* fields) {
    if (!fields) return;
    for (TavrixField* f = fields->FirstField(); f; f = fields->NextField(f))
        if (auto* text = dynamic_cast<SDocTextField*>(f)) PasteFields(*text);
}

// A text can own objects too, such as inline pictures, so owning objects is not enough: the object
// must also not be a text.
bool IsTableLike(ScreenObj* object) {
    return dynamic_cast<ScrObjOwner*>(object) && !dynamic_cast<ScreenText*>(object);
}

void Viewer::PasteSpecial() {
    // The choice is made first, and the clipboard is opened here only after it; 0 means nothing
    // was chosen.
    const unsigned format = ChoosePasteFormat();
    if (!format) return;
    ClipboardOpen clipboard(ClipboardOwnerWindow());
    if (clipboard.IsOpen()) PasteFormat(clipboard, format);
}

// Both the area and the field number must match; a document that is not a Fields answers false.
bool Viewer::ShowsMenuPicture() const {
    const auto* set = dynamic_cast<const Fields*>(document);
    return set && field && set->Area() == 1003 && field->FieldNumber() == 5;
}

void Viewer::PasteObject(ScreenObj* object) {
    // The object is owned from the first line on, so every early return below destroys it and the
    // caller must not use it again.
    std::unique_ptr<DocObject> held(object ? object->AsDocObject() : nullptr);
    if (!held) return;
    ScreenObj* o = ObjectAt(current);
    // Tables take their cell's objects in their own folder; the view keeps
    // to its own list.
    if (!o || IsTableLike(o)) return;
    UndoGroup group(this, 0);
    if (!SelectionIsEmpty()) {
        DeleteSelection(0);
        o = ObjectAt(current);
        if (!o) return;
    }
    // On success the paragraph has the picture, so held lets go of it. On 0 it is still owned here
    // and goes in as an object of its own.
    if (InsertInlinePicture(held.get())) {
        held.release();
        return;
    }
    const int caret = o->CaretPosition();
    // With current 2, a caret at the end gives index 3, and so does a split inside. When the split
    // yields no back piece the object goes in at 2, before the current one.
    int index = current + 1;
    if (caret < o->PositionCount()) {
        int nothing = 0, seam = 0;
        ScreenObj* piece = o->SplitAt(caret, &nothing, 0, &seam);
        if (!piece || nothing) index = current;
    }
    SetCurrent(-1);
    InsertObject(held.get(), index);
    // Released only after InsertObject has returned: if that throws, held still destroys the
    // object. From here on object and inserted are two views of the same one, now kept by the
    // list.
    DocObject* inserted = held.release();
    object->SetOwner(this);
    inserted->SetModified(1);
    selection.Clear();
    SetCurrent(index);
    object->SetCaret(object->PositionCount(), 1);
    NotifyChanged();
    Relayout();
    Shell().ResetToolBarsOnIdle(1);
}

int Viewer::InsertInlinePicture(DocObject* picture) {
    if (!dynamic_cast<ScrObjPict*>(picture)) return 0;
    auto* text = dynamic_cast<ScrObjText*>(ObjectAt(current));
    if (!text) return 0;
    // Inside the text only: at a paragraph's edge the picture stands as an
    // object of its own.
    const int caret = text->CaretPosition();
    // In a text with 6 positions, carets 2 to 5 take the picture inline, while 1 and 6 are the
    // edges.
    if (caret <= 1 || caret >= static_cast<ScreenObj*>(text)->PositionCount()) return 0;
    try {
        text->InsertInlineObject(picture, caret);
    } catch (const Error&) {
        // A refused insertion is no error for the user: 0 sends PasteObject on to place the
        // picture between the paragraphs.
        return 0;
    }
    // The inline picture fills one position, so the caret moves one on and stands behind it.
    text->SetCaret(caret + 1, 1);
    NotifyChanged();
    Shell().ResetToolBarsOnIdle(1);
    Relayout();
    return 1;
}

void Viewer::ReplaceWithPicture(ScrObjPict* picture) {
    std::unique_ptr<ScrObjPict> held(picture);
    if (!held || !field) return;
    if (PictureData* data = held->Picture()) {
        data->width = 19;
        data->height = 19;
    }
    UndoGroup group(this, 0);
    // The caret and the selection are taken away before the objects are deleted, so that neither
    // refers to one that is gone.
    SetCurrent(-1);
    selection.Clear();
    while (ObjectCount()) DeleteObjects(0, 1);
    InsertObject(held.get(), 0);
    held.release();
    picture->SetOwner(this);
    picture->SetModified(1);
    // The picture is now the sole object, at index 0, and the caret goes to its end.
    SetCurrent(0);
    picture->SetCaret(static_cast<ScreenObj*>(picture)->PositionCount(), 1);
    NotifyChanged();
    Relayout();
}
