// ScreenObj: the defaults of the screen-object interface every shown document object implements, and the owner
// side ScrObjOwner.
#include "viewer/ScreenObj.h"

#include <climits>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "database/DataBaseErrors.h"
#include "docmodel/DocObject.h"

// ---- ScreenObj: the base behaviour of every slot ----

int ScreenObj::LinesHeight(int, int, int, int*, int) { return 0; }
int ScreenObj::LineCount() { return 0; }
void ScreenObj::Paint(HDC, int, int, const RECT&, HBRUSH) {}
// An object with no width of its own fills what its owner offers it. With no owner yet, the width
// is 0.
int ScreenObj::Width() { return owner ? owner->AvailableWidth(this) : 0; }
int ScreenObj::Invalidate(int, intptr_t, intptr_t) { return 0; }
int ScreenObj::ClampLine(int line) { return line; }
int ScreenObj::IsPending() { return 0; }
void ScreenObj::IdleStep() {}
int ScreenObj::LinkInBand(int, int, int, int) { return 0; }
void ScreenObj::InvalidateCurrentLink() {}
int ScreenObj::NextLink(int) { return 0; }
int ScreenObj::CurrentLink() { return 0; }
void ScreenObj::SetCurrentLink(int) {}
void ScreenObj::LinkExtent(int, int*, int*, int*, int*) {}
int ScreenObj::LinkCount() { return 0; }
void ScreenObj::Activate() { active = 1; }
void ScreenObj::Deactivate() { active = 0; }
int ScreenObj::Command(int) { return 0; }
int ScreenObj::CommandState(int, int*) { return 0; }
void ScreenObj::KeyDown(int*) {}
// The character is passed on by pointer, so a KeyDown override can change *ch. The result is 0
// whatever that override did.
int ScreenObj::Char(int* ch) {
    KeyDown(ch);
    return 0;
}
int ScreenObj::Mouse(int, int, int) { return 0; }
HCURSOR ScreenObj::CursorAt(int, int) { return nullptr; }
void ScreenObj::SetOwner(ScrObjOwner* newOwner) { owner = newOwner; }
int ScreenObj::AreaKindAt(int, int) { return 6; }
int ScreenObj::LineAtY(int y) { return y != 0 ? 1 : 0; }
int ScreenObj::YOfLine(int) { return 0; }
void ScreenObj::SaveTopPosition() {}
void ScreenObj::RestoreTopPosition() {}
int ScreenObj::TakeSavedLine() { return 0; }
void ScreenObj::SetSavedLine(int) {}
int ScreenObj::YOfPosition(int, int, int) { return 0; }
void ScreenObj::HorizontalExtent(int, int, int*, int*) {}
int ScreenObj::CheckSpelling(uint32_t&, uint32_t&, SpellChecker&) { return 1; }
int ScreenObj::Find(const char*, int, int*, LanguageSpecificInfo*, int, DataBaseYield*) { return 0; }
MenuCfg* ScreenObj::ContextMenu(int, int, int) { return nullptr; }
DocObject* ScreenObj::CopyRange(int, int, DocObjOwner*, int, int) { return nullptr; }
int ScreenObj::AnnounceClipboard() { return 0; }
// The whole object counts as one step with two stops, 0 and kEndPosition. Going up from 5 sets 0
// and returns 1; going up again returns 0 and changes nothing, which tells the caller that the
// move has to leave the object.
int ScreenObj::MoveLine(int* position, int up, int) {
    if (up) {
        if (*position == 0) return 0;
        *position = 0;
        return 1;
    }
    if (*position == kEndPosition) return 0;
    *position = kEndPosition;
    return 1;
}
void ScreenObj::Reserved39() {}
void ScreenObj::SnapToWords(int*, int*, int) {}
int ScreenObj::HasState() { return 0; }
void ScreenObj::SaveState(Stream&) {}
void ScreenObj::LoadState(Stream&) {}
void ScreenObj::StoreToFields(TavrixFields*) {}
int ScreenObj::PositionAt(int, int, int, int) { return 0; }
int ScreenObj::Request(int, intptr_t, intptr_t) { return 0; }
int ScreenObj::ExportSize(int) { return 0; }
void ScreenObj::ReleaseCaches() {}
// The start is written without a null test, so a caller must pass a valid pointer. The base prints
// nothing and leaves -1 there.
int ScreenObj::PrintPart(PrintContext*, int* start, int, int, int*, int) {
    *start = -1;
    return 0;
}
ScreenObj::~ScreenObj() = default;
void ScreenObj::SetCaret(int, int) {}
int ScreenObj::CaretPosition() { return 0; }
int ScreenObj::ShowCaret(int, int) { return 0; }
void ScreenObj::HideCaret() {}
int ScreenObj::LineHeight() { return 0; }
int ScreenObj::DeleteSelectedPart(int, int) { return 0; }
int ScreenObj::ShowStatus(int) { return 0; }
int ScreenObj::TextLength() { return 0; }
// The base takes each position as a line of its own, so the number comes back unchanged.
int ScreenObj::LineOfPosition(int position, int) { return position; }
int ScreenObj::CanSelectAt(int, int) { return 1; }
int ScreenObj::CanPlaceCaretAt(int, int) { return 1; }
int ScreenObj::PlaceCaretAt(int, int) { return 0; }
int ScreenObj::CaretY() { return 0; }
void ScreenObj::ApplySelection(SelectionEl*) {}
int ScreenObj::SelectCurrent(SelectionEl*) { return 0; }
int ScreenObj::ContributeSelection(ViewerSelection&) { return 0; }
int ScreenObj::SelectedCellsState(int) { return -1; }
int ScreenObj::IsCollapsed(const SelectionEl*) { return 1; }
int ScreenObj::RenderClipboard(int) { return 0; }
int ScreenObj::WriteText(Stream&, int, int, int) { return 0; }
int ScreenObj::FormatCommandMask() { return 0; }
int ScreenObj::Format() { return 0; }
void ScreenObj::SetFormat(int) {}
int ScreenObj::ParagraphRange(int* from, int* to, int) {
    *from = *to = 1;
    return 0;
}
// nothingSplit may be null. When it is given it is set to 0, so a caller learns from the null
// result that no second object came back.
ScreenObj* ScreenObj::SplitAt(int, int* nothingSplit, int, int*) {
    if (nothingSplit) *nothingSplit = 0;
    return nullptr;
}
int ScreenObj::MergeNext(int, int*) { return 0; }
void ScreenObj::AppendChar(int*) {}
int ScreenObj::UndoApply(UndoRecord*, Stream*) { return 0; }
int ScreenObj::SelectedDocuments(const SelectionEl*, int) { return 0; }
int ScreenObj::GoToLinkTo(uint32_t) { return 0; }
int64_t ScreenObj::CaretToAddress(int64_t) { return -1; }
int ScreenObj::TopToAddress(int64_t) { return 0; }
int ScreenObj::InsertNoteAt(int, int, uint32_t) { return 0; }
int ScreenObj::MoveLinkToAdjacentCell(bool) { return 0; }
int ScreenObj::CurrentLinkRect(RECT*) { return 0; }
// A plain step back with no lower bound: position 0 gives -1, so the caller keeps the range.
int ScreenObj::PrevPosition(int position) { return position - 1; }
int ScreenObj::FontAttrState(int, int, const FontRecord&, int) { return 0; }
void ScreenObj::ApplyFontAttrs(const FontRecord&, int*, int*, int) {}
void ScreenObj::ClearFontAttrs(int*, int*) {}
int ScreenObj::GatherFontAttrs(FontRecord*, int, int) { return 0; }
int ScreenObj::UsesDefaultFontAttrs(int, int) { return 1; }
// The count comes from the document side of the same object. An object without that side has no
// positions.
int ScreenObj::PositionCount() {
    DocObject* d = AsDocObject();
    return d ? int(d->PositionCount()) : 0;
}
int ScreenObj::RedrawOnFocus() { return 0; }

// Turns owner coordinates into the object's own, in place, and tells whether y falls on the
// object. With a height of 20, y from 0 to 19 is accepted and 20 is not. Only y decides the
// result, and once there is an owner, x and y stay changed even when the result is false.
bool ScreenObj::ToObjectCoords(int* x, int* y) {
    if (!owner) return false;
    *x -= owner->ObjectLeft(this);
    *y -= owner->ObjectTop(this, 0);
    // This test comes before the height is asked for, because LinesHeight can wrap and lay out a
    // whole paragraph.
    if (*y < 0) return false;
    const int height = LinesHeight(0, -1, -1, nullptr, 1);
    return *y < height;
}

// Crosses from the document side of an object to its screen side. A null object or one without a
// screen side gives null, so a lookup can be passed in unchecked, but its result must be tested.
ScreenObj* ScreenFace(DocObject* object) { return dynamic_cast<ScreenObj*>(object); }

// ---- ScrObjOwner ----

ScrObjOwner::~ScrObjOwner() = default;

// Callers pass current here even when it is -1 for "none". The negative test must come before the
// cast, which would turn -1 into 4294967295.
ScreenObj* ScrObjOwner::ObjectAt(int index) {
    if (!objects || index < 0) return nullptr;
    return ScreenFace(objects->ObjectAt(uint32_t(index)));
}

// Makes another child current; -1 leaves none. Both children are looked up first, then the old one
// is deactivated and loses its current link before the new one is activated.
void ScrObjOwner::SetCurrent(int index) {
    ScreenObj* old = ObjectAt(current);
    ScreenObj* now = ObjectAt(index);
    // Setting the same index again neither reactivates the object nor clears its current link;
    // only the redraw below can still happen.
    if (index != current) {
        if (old) {
            old->Deactivate();
            old->SetCurrentLink(0);
        }
        if (now) now->Activate();
    }
    // Stored only now, so Deactivate and Activate still see the old index, while RedrawObject sees
    // the new one.
    current = index;
    // Without the comparison with now, a repeated index would redraw the same object twice.
    if (old && old != now && old->RedrawOnFocus()) RedrawObject(old);
    if (now && now->RedrawOnFocus()) RedrawObject(now);
}

void ScrObjOwner::CurrentChanged(ScreenObj*) {}
void ScrObjOwner::RedrawObject(ScreenObj*) {}
void ScrObjOwner::Request(int, intptr_t) {}

// The list holds document objects, so the search goes by the document side. The result is -1 when
// the list, the object or that side is missing.
int ScrObjOwner::IndexOf(ScreenObj* object) {
    if (!objects || !object) return -1;
    DocObject* d = object->AsDocObject();
    return d ? objects->IndexOf(d) : -1;
}

int ScrObjOwner::SelectionIsEmpty() { return 0; }
int ScrObjOwner::VisiblePart(int, int*, int*) { return 0; }

void ScrObjOwner::InsertObject(DocObject* object, int index) {
    if (objects) objects->InsertObject(object, index);
}

// Removes children and marks the list as modified. With five children and current 4, deleting two
// leaves three, so current becomes -1; an index still within the count keeps its number.
void ScrObjOwner::DeleteObjects(int index, int count) {
    if (!objects) return;
    objects->DeleteObjects(uint32_t(index), uint32_t(count));
    objects->SetModified(1);
    if (current >= int(objects->Count())) current = -1;
}

int ScrObjOwner::ObjectTop(ScreenObj*, int) { return 0; }
int ScrObjOwner::ObjectLeft(ScreenObj* object) { return LeftOf(object); }
void ScrObjOwner::SetMouseCapture(ScreenObj*) {}
void ScrObjOwner::ReleaseMouseCapture() {}
// Climbs the chain of owners: an owner that is itself a screen object with an owner asks that one.
// The climb ends in null unless a class on the way overrides this.
UndoViewState* ScrObjOwner::UndoState() {
    auto* self = dynamic_cast<ScreenObj*>(this);
    return self && self->owner ? self->owner->UndoState() : nullptr;
}
// The same climb as UndoState, but an owner with nothing above it answers with itself instead of
// null.
ScrObjOwner* ScrObjOwner::UndoView() {
    auto* self = dynamic_cast<ScreenObj*>(this);
    return self && self->owner ? self->owner->UndoView() : this;
}
void ScrObjOwner::UndoPlace(UndoStreamPlace*) {}
void ScrObjOwner::NotifyChanged() {}
void ScrObjOwner::PasteObject(ScreenObj*) {}
void ScrObjOwner::PasteText(const char*, int) {}
void ScrObjOwner::PasteFields(TavrixFields*) {}
int ScrObjOwner::DeleteSelection(int) { return 0; }
void ScrObjOwner::ForSelectedTexts(intptr_t) {}
int ScrObjOwner::PlaceUndoRecord(UndoRecord*) { return 0; }
ViewerSelection* ScrObjOwner::Selection() { return nullptr; }
void ScrObjOwner::ShiftSelection(ScreenObj*, int, int) {}

// The picture travels down through the current objects until an owner's override takes it. The
// result is 0 when the chain ends first, and the comparison with this prevents endless recursion.
int ScrObjOwner::InsertInlinePicture(DocObject* picture) {
    ScreenObj* object = ObjectAt(current);
    auto* inner = dynamic_cast<ScrObjOwner*>(object);
    return inner && inner != this ? inner->InsertInlinePicture(picture) : 0;
}

void ScrObjOwner::InsertHeading() {}
void ScrObjOwner::ReformatAll() {}
int ScrObjOwner::HasState() { return 1; }
void ScrObjOwner::SaveState(Stream& stream) { WriteStateRecord(stream); }
void ScrObjOwner::LoadState(Stream& stream) { ReadStateRecord(stream); }

// Writes the number of children, the number of entries, then for each entry the child's index, its
// type code and its own state. Three children of which only the middle one has state give 3, 1, 1,
// its code and its bytes. A child that is an owner nests its record the same way.
void ScrObjOwner::WriteStateRecord(Stream& stream) {
    const int count = objects ? int(objects->Count()) : 0;
    // Collected first, because the number of entries stands in the stream before the entries.
    std::vector<int> withState;
    for (int i = 0; i < count; i++)
        if (ScreenObj* o = ObjectAt(i); o && o->HasState()) withState.push_back(i);
    WriteU16(stream, uint16_t(count));
    WriteU16(stream, uint16_t(withState.size()));
    for (int i : withState) {
        WriteU16(stream, uint16_t(i));
        WriteU16(stream, objects->ObjectAt(uint32_t(i))->TypeCode());
        ObjectAt(i)->SaveState(stream);
    }
}

// Restores what WriteStateRecord wrote, and must read the fields in the same order. A different
// number of children refuses the whole record, since the indexes could then name other objects.
void ScrObjOwner::ReadStateRecord(Stream& stream) {
    const int count = objects ? int(objects->Count()) : 0;
    if (ReadU16(stream) != count) return;
    const int entries = ReadU16(stream);
    for (int e = 0; e < entries; e++) {
        const int index = ReadU16(stream);
        const uint16_t code = ReadU16(stream);
        if (index >= count) return;
        DocObject* d = objects->ObjectAt(uint32_t(index));
        ScreenObj* o = ScreenFace(d);
        // Entries carry no length, so one that does not fit cannot be skipped: reading stops here,
        // and states already loaded stay in force.
        if (!o || d->TypeCode() != code) return;
        o->LoadState(stream);
    }
}

// ---- Object paths ----

int ScrObjOwner::IndexOfObject(ScreenObj* object, ObjectPath& path) {
    DocObject* d = object ? object->AsDocObject() : nullptr;
    return d && objects ? objects->PathTo(d, path) : 0;
}

// Collects the current index of each level, from this owner downwards: current 4, whose object is
// an owner with current 2, gives 4, 2. Nothing here empties the path first.
bool ScrObjOwner::CurrentPath(ObjectPath& path) {
    if (current < 0) return false;
    ScrObjOwner* o = this;
    for (;;) {
        path.Push(uint16_t(o->current));
        // A paragraph owns its inline objects too: the path goes on only
        // into an owner that has a current object of its own.
        auto* inner = dynamic_cast<ScrObjOwner*>(o->ObjectAt(o->current));
        // A path that has reached kDepth is cut there and still counts as found.
        if (!inner || inner == o || inner->current < 0 || path.Depth() == ObjectPath::kDepth) return true;
        o = inner;
    }
}

// Follows all steps but the last and returns the owner the last step is counted in. Paths of depth
// 0 and 1 both give this; writing i + 1 keeps the unsigned comparison right at depth 0.
ScrObjOwner* ScrObjOwner::FindByPath(const ObjectPath& path) {
    ScrObjOwner* o = this;
    for (uint32_t i = 0; i + 1 < path.Depth(); i++) {
        o = dynamic_cast<ScrObjOwner*>(o->ObjectAt(path.At(i)));
        if (!o) return nullptr;
    }
    return o;
}

// The empty path is turned away first, because Depth() - 1 would wrap around below.
ScreenObj* ScrObjOwner::ObjectAtPath(const ObjectPath& path) {
    if (!path.Depth()) return nullptr;
    ScrObjOwner* o = FindByPath(path);
    return o ? o->ObjectAt(path.At(path.Depth() - 1)) : nullptr;
}

// ---- ScrObjCreator ----

DocObject* ScrObjCreator::CreateObject(uint16_t code) {
    DocObject* object = DocObjectRegistry::Create(DocObjectRegistry::ScreenList(), code, creatorList);
    // A code the list cannot make is raised as an error that carries the code, so callers are not
    // left to deal with a null object.
    if (!object) ThrowError(kErrInvalidFieldType, code);
    return object;
}
