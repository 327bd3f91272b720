// The embedded list over ranges of lines: the view state, removing the
// documents of lines with their undo records, the write-back of the edits,
// collecting the documents of a range, splitting and the selection steps.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/Error.h"
#include "core/StreamInts.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/app/SearchHooks.h"
#include "database/fields/WhereCond.h"
#include "database/fields/TermWeights.h"
#include "gui/ShellServices.h"
#include "viewer/EditUndo.h"
#include "viewer/ScreenDoc.h"
#include "viewer/ScrObjList.h"
#include "viewer/Viewer.h"

namespace {

constexpr int kErrNoListLine = 604;
constexpr uint16_t kUndoRemovedSet = 21, kUndoResultOrAdded = 22, kUndoChosenSet = 23, kUndoRemoval = 24;
// The action goes into the record's data. The first two share one record type, so UndoApply needs
// it to tell which set the document returns to.
constexpr uint32_t kTakenFromResult = 1, kTakenFromAdded = 2, kPutIntoRemoved = 3;

uint32_t UndoDocumentOf(const UndoRecord& r) {
    uint32_t n = 0;
    memcpy(&n, r.extra, 4);
    return n;
}

void RecordEdit(ScrObjOwner* view, ScreenObj* list, uint16_t type, uint32_t action, uint32_t document) {
    UndoRecord* r = nullptr;
    // When no record can be had, the edit itself still goes on, only without its undo step.
    if (!EditUndo::NewRecord(&r, view, 0) || !r) return;
    r->type = type;
    EditUndo::PathOf(list, r->path);
    r->data = action;
    memcpy(r->extra, &document, 4);
}

}  // namespace

// ---- The view state ----

void ScrObjList::SaveViewState(Stream& out) {
    // These two numbers are not written; the visible range in the state comes from positionsStore
    // below.
    int32_t first = 0, last = 0;
    if (sorter) GetVisibleRange(first, last);
    // The values carry no tags, so their order and widths must match RestoreViewState exactly. A
    // field added here must be added there at the same place.
    WriteU32(out, uint32_t(currentLine));
    WriteU16(out, uint16_t(lastCombination));
    SortFields().Write(out);
    WriteU16(out, contextKey);
    WriteU32(out, uint32_t(anchor.position));
    WriteU32(out, anchor.document);
    WriteU16(out, anchor.valueCheck);
    WriteU16(out, anchor.fromEnd);
    WriteU16(out, anchor.reverse);
    // An estimate restored earlier and still held takes precedence, so saving a restored state
    // again carries it on.
    WriteU16(out, uint16_t(savedEstimate ? savedEstimate : estimate));
    WriteU32(out, uint32_t(positionsStore.firstVisible));
    WriteU32(out, uint32_t(positionsStore.lastVisible));
    WriteU32(out, uint32_t(rowOffset));
    WriteU32(out, positionsStore.currentDocument);
}

void ScrObjList::RestoreViewState(Stream& in) {
    currentLine = int(ReadU32(in));
    lastCombination = ReadU16(in);
    ShortArray fields;
    fields.Read(in);
    // The area is set from this list, whatever the stream held, before the fields are put to use.
    fields.area = Area();
    // The qualified name calls the base class's method directly, without virtual dispatch.
    DocObjList::SetSortFields(fields);
    contextKey = ReadU16(in);
    anchor.position = int32_t(ReadU32(in));
    anchor.document = ReadU32(in);
    anchor.valueCheck = ReadU16(in);
    anchor.fromEnd = ReadU16(in);
    anchor.reverse = ReadU16(in);
    savedEstimate = ReadU16(in);
    positionsStore.firstVisible = int32_t(ReadU32(in));
    positionsStore.lastVisible = int32_t(ReadU32(in));
    rowOffset = int32_t(ReadU32(in));
    positionsStore.currentDocument = ReadU32(in);
    Unsort();
}

// ---- Removing documents ----

void ScrObjList::RemoveDocuments(int from, int to) {
    const int n = Lines();
    from = std::max(0, from);
    to = std::min(to, n - 1);
    if (from > to) return;
    VirtualText state;
    // Taken before the sets change and read back after the removal, so sort fields, anchor and
    // window survive it.
    SaveViewState(state);
    DocArray gone;
    // All numbers are collected first, because the lines shift as soon as one document leaves. It
    // also gives the loop below a set of its own to walk while Documents() shrinks.
    AddRangeDocs(gone, from + 1, to + 1);
    ScrObjOwner* view = owner ? owner->UndoView() : nullptr;
    {
        UndoGroup group(view, 0);
        // Recorded first and so replayed last, after the records of the single documents have
        // refilled the sets.
        RecordEdit(view, this, kUndoRemoval, 0, 0);
        gone.ForEach([&](uint32_t document) {
            RecordEdit(view, this, kUndoResultOrAdded, kTakenFromResult, document);
            Documents().Remove(document);
            if (added && added->Contains(document)) {
                RecordEdit(view, this, kUndoResultOrAdded, kTakenFromAdded, document);
                added->Remove(document);
                if (added->Count() == 0) added.reset();
            } else if (document) {
                if (!removed) removed = std::make_unique<DocArray>();
                RecordEdit(view, this, kUndoRemovedSet, kPutIntoRemoved, document);
                removed->Insert(document);
            }
        });
        state.Seek(0);
        RestoreViewState(state);
        const int left = Lines();
        currentLine = left == 0 ? 1 : std::min(from + 1, left);
        // These resets must follow RestoreViewState, which would bring back the values from before
        // the removal.
        positionsStore.currentDocument = 0;
        estimate = 0;
        SetModified(1);
        if (owner) owner->RelayoutObject(this);
        if (builtOnce && left == 0 && !IsEditable()) PostEmptied();
    }
}

// Puts back one step of an edit and returns 1, or 0 for a missing record or an unknown type. One
// removed document has two records, one for the result and one for added or removed, and both must
// be replayed to restore the sets.
int ScrObjList::UndoApply(UndoRecord* record, Stream*) {
    if (!record) return 0;
    switch (record->type) {
    case kUndoRemoval:
        // Opens the removal; replayed last, once the sets are back.
        Refresh();
        return 1;
    case kUndoResultOrAdded: {
        const uint32_t document = UndoDocumentOf(*record);
        if (record->data == kTakenFromResult) {
            Documents().Insert(document);
        } else if (record->data == kTakenFromAdded) {
            // The removal drops the set when its last document goes, so it may have to be made
            // anew.
            if (!added) added = std::make_unique<DocArray>();
            added->Insert(document);
        }
        SetModified(1);
        Refresh();
        return 1;
    }
    case kUndoChosenSet: {
        // The choice dialog's record: the whole document set as it was.
        const std::vector<uint8_t>& bytes = EditUndo::ReplayedRows();
        DocArray set;
        // A block that does not parse leaves the documents as they are.
        if (ParseListBlock(bytes.data(), bytes.size(), set)) Documents().Assign(set);
        SetModified(1);
        Refresh();
        return 1;
    }
    case kUndoRemovedSet:
        if (removed) {
            // Only the pending removal is cancelled here; the document returns to the result
            // through its kTakenFromResult record.
            removed->Remove(UndoDocumentOf(*record));
            if (removed->Count() == 0) removed.reset();
        }
        Refresh();
        return 1;
    default: return 0;
    }
}

// ---- Writing the edits back ----

void ScrObjList::WriteBack() {
    if (IsEditable() || !(Options() & kOptEdit)) return;
    auto* view = owner ? dynamic_cast<Viewer*>(owner->UndoView()) : nullptr;
    auto* doc = view ? dynamic_cast<ScreenDoc*>(view->Document()) : nullptr;
    if (!doc) return;
    // For a numbered document with a link list, the membership lives in the linked documents, so
    // those are stored. In the other cases the screen document itself is stored.
    if (doc->Number() && (Flags() & kKindLink)) {
        StoreEdits(doc);
    } else {
        doc->BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        try {
            doc->Store(nullptr);
        } catch (...) {
            // EndSave must follow BeginSave on the error path too, before the error goes on to the
            // caller.
            doc->EndSave();
            throw;
        }
        doc->EndSave();
    }
    // Not reached when storing throws, so the document then keeps its modified state.
    doc->ResetModified();
    doc->SetModified(0);
}

namespace {

// The link attribute's definition in an area (null when unknown).
DefNumField* LinkAttributeOf(DataBase* db, uint16_t area, uint16_t field) {
    DefFields* fields = db && db->Structure() ? db->Structure()->FindByNumber(area) : nullptr;
    return fields ? fields->FindByNumber(field) : nullptr;
}

::LinkField* FindLinkTo(Doc& doc, uint16_t field, uint32_t value) {
    // Type, field number and value must all match; the type test is also what makes the cast below
    // valid. The first match is returned.
    for (TavrixField* f = doc.FirstField(); f; f = doc.NextField(f))
        if (f->TypeCode() == kLinkFieldType && f->FieldNumber() == field && f->GetValue() == value)
            return static_cast<::LinkField*>(f);
    return nullptr;
}

}  // namespace

// Works in two directions. A forward list changes the link fields of the given document, or else
// of its holder, and leaves storing it to the caller. A link list opens, changes and stores each
// document named in the edit sets, and keeps those that failed for another attempt.
void ScrObjList::StoreEdits(Doc* document) {
    DataBase* db = Database();
    if (!document) document = holder;
    if (Flags() & kKindForward) {
        if (!document) return;
        DefNumField* def = LinkAttributeOf(db, uint16_t(document->StoredArea() ? document->StoredArea() : Area()),
                                          LinkField());
        // An attribute without a definition is treated as a plain link field.
        const uint16_t type = def ? def->type : uint16_t(kLinkFieldType);
        if (type == kArrayFieldType) {
            auto* field = static_cast<ArrayField*>(document->FindField(kArrayFieldType, LinkField()));
            if (field) {
                if (added) field->Documents().Union(*added);
                // Subtracting after the union means that a document in both sets ends up outside.
                if (removed) field->Documents().Subtract(*removed);
                field->SetModified(1);
            } else if (added && added->Count()) {
                document->AddField(new ArrayField(*added, LinkField(), nullptr));
            }
        } else {
            if (added)
                added->ForEach([&](uint32_t n) {
                    // The test avoids a second link to the same document. The leading :: is needed
                    // because inside this class the plain name finds the method LinkField().
                    if (!FindLinkTo(*document, LinkField(), n)) document->AddField(new ::LinkField(LinkField(), n));
                });
            if (removed)
                removed->ForEach([&](uint32_t n) {
                    if (::LinkField* f = FindLinkTo(*document, LinkField(), n)) document->RemoveField(f);
                });
        }
        removed.reset();
        added.reset();
        SetModified(0);
        return;
    }
    if (!db || !(Flags() & kKindLink)) return;
    // The number the linked documents refer to: the given document's or holder's own, or the
    // list's link target when there is neither.
    const uint32_t key = document ? document->Number() : LinkTarget();
    DefNumField* def = LinkAttributeOf(db, Area(), LinkField());
    const bool containment = def && (def->flags & DefNumField::kContainment);
    // Stores one linked document after change; false (shown) on an error.
    auto storeOne = [&](uint32_t n, auto change) {
        try {
            Doc linked(db);
            linked.Read(n);
            linked.BeginSave(nullptr, nullptr, Doc::LockNumber::kNo);
            try {
                change(linked);
                linked.Store(nullptr);
            } catch (...) {
                linked.EndSave();
                throw;
            }
            linked.EndSave();
            return true;
        } catch (const Error& e) {
            Shell().ShowError(e);
            return false;
        }
    };
    if (removed) {
        // Failures are gathered aside, because removed is being walked and must not change
        // meanwhile; afterwards they replace it.
        auto failed = std::make_unique<DocArray>();
        const bool deleting = DeletingMode();
        removed->ForEach([&](uint32_t n) {
            if (deleting) {
                try {
                    // The entry stays as a deletion mark: a copy in an
                    // earlier volume must not come back.
                    DeleteDocument(n, db, nullptr, nullptr, 0);
                } catch (const Error& e) {
                    Shell().ShowError(e);
                    failed->Insert(n);
                }
                // Leaves only the lambda, so the walk goes on with the next document.
                return;
            }
            const bool done = storeOne(n, [&](Doc& linked) {
                if (auto* array = static_cast<ArrayField*>(linked.FindField(kArrayFieldType, LinkField()))) {
                    array->Documents().Remove(key);
                    array->SetModified(1);
                } else if (::LinkField* f = FindLinkTo(linked, LinkField(), key)) {
                    linked.RemoveField(f);
                }
            });
            if (!done) failed->Insert(n);
        });
        removed = failed->Count() ? std::move(failed) : nullptr;
    }
    if (added) {
        // A failed addition stays in the set and the list stays changed, so
        // that nothing looks saved that was not.
        auto failed = std::make_unique<DocArray>();
        added->ForEach([&](uint32_t n) {
            const bool done = storeOne(n, [&](Doc& linked) {
                // A contained document keeps one link in this field, so the old ones go first.
                // Document 12 linked to 5 and added to a list with key 9 ends with a link to 9
                // alone.
                if (containment)
                    while (TavrixField* f = linked.FindField(kLinkFieldType, LinkField())) linked.RemoveField(f);
                if (!FindLinkTo(linked, LinkField(), key)) linked.AddField(new ::LinkField(LinkField(), key));
            });
            if (!done) failed->Insert(n);
        });
        added = failed->Count() ? std::move(failed) : nullptr;
    }
    if (!removed && !added) SetModified(0);
}

// ---- Ranges ----

void ScrObjList::AddRangeDocs(DocArray& set, int from, int to) {
    EnsureSorted();
    const int n = Lines();
    const int first = from > 0 ? from - 1 : 0;
    const int last = to > 0 ? std::min(to - 1, n - 1) : n - 1;
    // The whole list needs no walk over its lines. An empty list also lands here, as its last is
    // -1.
    if (first == 0 && last >= n - 1) {
        set.Union(Documents());
        return;
    }
    if (first >= n) return;
    const int keep = currentLine;
    const int keepRetry = retry;
    retry = 1;
    // Restores retry on each way out, including an error thrown by a request.
    struct Restore {
        ScrObjList* l;
        int keepRetry;
        ~Restore() { l->retry = keepRetry; }
    } restore{this, keepRetry};
    // An error ends the walk and reaches the caller: a partial set must not
    // pass for the whole range.
    for (int line = first; line <= last; line++) set.Insert(SafeRequest(line));
    // The window goes back to the line that was current.
    if (keep > 0 && keep <= Lines()) {
        try {
            SafeRequest(keep - 1);
        } catch (const Error&) {
            // A destructor must not throw: what it releases goes as far as it can.
        }
        currentLine = keep;
    }
}

void ScrObjList::CollectSelectedDocs(DocArray& set) {
    if (!owner) return;
    std::vector<SelectionEl> ranges;
    int mode = 0;
    const int index = owner->IndexOf(this);
    if (index >= 0 && owner->SelectionRanges(ranges, &mode, index) > 0) {
        for (const SelectionEl& r : ranges) {
            const int from = int(r.startOffset);
            const int to = r.endOffset >= uint32_t(kEndPosition) ? 0 : int(r.endOffset);
            // An end of 0 stands for an open range here, so it must not be taken for a reversed
            // one.
            if (to && to < from) continue;
            AddRangeDocs(set, from, to);
        }
        return;
    }
    // Without a selection the current line stands in for it; a current line of 0 adds nothing.
    if (currentLine > 0) AddRangeDocs(set, currentLine, currentLine);
}

int ScrObjList::SelectedDocuments(const SelectionEl* selection, int confirm) {
    // The element is packed: its offsets are copied out before use.
    const uint32_t start = selection ? selection->startOffset : 0, end = selection ? selection->endOffset : 0;
    const int first = int(std::max<uint32_t>(1, start));
    // Limited before the cast, since an open end beyond INT_MAX could turn negative as an int.
    const int last = int(std::min<uint32_t>(end, uint32_t(INT_MAX)));
    if (IsEditable()) {
        if (selection) RemoveDocuments(first - 1, last - 1);
        return 1;
    }
    if (!(Options() & kOptEdit)) return 0;
    if (!selection) return 1;
    const int n = Lines();
    if (n == 0) return 0;
    // The list has at least one line here, which keeps the bounds in order. With 4 lines, 2 to
    // INT_MAX becomes 2 to 4.
    const int from = std::clamp(first, 1, n);
    const int to = std::clamp(last, from, n);
    DeleteLines(from - 1, to - 1, confirm);
    return 0;
}

namespace {

// A list made like this one, with its own listener, inside into.
ScrObjList* MakeListLike(ScrObjList& list, DocObjOwner* into) {
    auto* made = static_cast<ScrObjList*>(CreateScrObjList(into));
    made->SetQuery(list.Area(), list.LinkField(), list.Flags());
    made->SetLinkTarget(list.LinkTarget());
    made->SetOptions(list.Options());
    made->lastCombination = list.lastCombination;
    made->SetSortFields(list.SortFields());
    // Template and weights are copied, so the two lists do not share one object.
    if (list.GetTemplate()) made->SetTemplate(new Template(*list.GetTemplate()));
    if (list.Weights()) made->SetWeights(new TermWeights(*list.Weights()));
    return made;
}

}  // namespace

ScrObjList* ScrObjList::Split(int from, int to, DocObjOwner* into, int index, int force) {
    // Unless forced, a reversed range is refused, and so is one starting at 0 and ending at 0 or
    // 1. Thus 0 to 1 gives null, but 1 to 1 makes a list of one line.
    if (!force && ((to > 0 && from > to) || (from == 0 && to >= 0 && to <= 1))) return nullptr;
    if (!into) return nullptr;
    const int n = Lines();
    DocArray range;
    AddRangeDocs(range, from, to);
    std::unique_ptr<ScrObjList> made(MakeListLike(*this, into));
    // A part that ends before the last line is a plain list.
    if (to > 0 && to < n) made->SetQuery(Area(), 0, uint16_t(Flags() & kKindWeighted));
    if (Scope()) made->SetScope(new WhereCond(*Scope()));
    made->Documents().Assign(range);
    // The documents were assigned by hand, so the list is marked as already built.
    made->built = true;
    // The unique_ptr frees the new list if an earlier step throws; from here it is handed to the
    // target.
    ScrObjList* list = made.release();
    into->InsertObject(list, index);
    return list;
}

DocObject* ScrObjList::CopyRange(int from, int to, DocObjOwner* target, int index, int whole) {
    // An end at or past kEndPosition becomes 0, the open end that Split understands.
    return Split(from, to >= kEndPosition ? 0 : to, target, index, whole);
}

ScrObjList* ScrObjList::SplitAfter(int line, int* result) {
    if (result) *result = 0;
    if (Flags() & kKindLink) return nullptr;
    // Nothing stands before the split, so no list is made: this one is returned and result is set
    // to 1.
    if (line == 0) {
        if (result) *result = 1;
        return this;
    }
    DocObjOwner* into = owner ? owner->List() : nullptr;
    if (!into) return nullptr;
    ScrObjOwner* view = owner ? owner->UndoView() : nullptr;
    // The insertion is recorded before undo is suspended, so the steps that follow add no records
    // of their own.
    if (view) EditUndo::RecordObjectInserted(view, nullptr);
    UndoSuspend suspend(view);
    const int n = Lines();
    DocArray after;
    if (line < n) AddRangeDocs(after, line + 1, n);
    std::unique_ptr<ScrObjList> made(MakeListLike(*this, into));
    made->Documents().Assign(after);
    made->built = true;
    made->SetModified(1);
    ScrObjList* list = made.release();
    // The owner needs no test here, because without one into is null and the method has already
    // returned.
    into->InsertObject(list, owner->IndexOf(this) + 1);
    return list;
}

// The position counts from 1. With test set, the answer is given but the position is left alone.
int ScrObjList::MoveLine(int* position, int up, int test) {
    if (!position) return 0;
    const int n = Lines();
    if (up) {
        if (*position <= 1) return 0;
        // A position past the end comes back into the list: from 15 in a list of 10 lines it goes
        // to 10.
        if (!test) *position = std::min(*position - 1, n);
        return 1;
    }
    if (*position > 0 && *position <= n) {
        const int keep = retry;
        retry = 1;
        try {
            SafeRequest(*position - 1);
        } catch (const Error&) {
            retry = keep;
            throw;
        }
        retry = keep;
    }
    if (*position >= n) return 0;
    if (!test) *position = *position == 0 ? 2 : *position + 1;
    return 1;
}

int ScrObjList::WriteRtfLine(Stream& rtf, int line) {
    std::string text;
    try {
        EnsureSorted();
        // The throw is caught just below, so a line outside the list gives 0 just like one that
        // cannot be read. The text is fetched in full before writing, so in both cases nothing
        // reaches the stream.
        if (line < 0 || line >= Lines()) ThrowError(kErrNoListLine, line);
        text = GetLineText(line);
    } catch (const Error&) {
        return 0;
    }
    // Written in pieces of at most 256 bytes: 600 bytes go out as 256, 256 and 88. An empty text
    // writes nothing and still returns 1.
    for (size_t at = 0; at < text.size(); at += 256)
        rtf.Write(text.data() + at, uint32_t(std::min<size_t>(256, text.size() - at)));
    return 1;
}
