// ScreenDoc, a document opened on screen whose text fields are SDocTextFields, so every object of their texts is
// made as a screen object.
#include "viewer/ScreenDoc.h"

#include <vector>

#include "core/Error.h"
#include "database/app/DataBaseYield.h"
#include "database/DataBaseErrors.h"
#include "database/documents/DocCaches.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/FieldTypes.h"
#include "search/ContextCondition.h"
#include "viewer/ContextHits.h"
#include "viewer/Viewer.h"

namespace {

TavrixField* MakeScreenTextField() { return SDocTextField::NewSDocTextField(); }

// The screen list's one entry: document text (type 4).
FieldTypeRegistry gScreenTextField(kTextFieldType, MakeScreenTextField, nullptr, 0, FieldTypeRegistry::kScreen);

// The table fills signed ids, and the copy turns them into the unsigned terms that SetContextHits
// takes. Both MarkContextHits methods get their terms here, so the same key is looked up the same
// way in each.
std::vector<uint32_t> TermsOfKey(int32_t key) {
    std::vector<int32_t> ids;
    CntIDs::Table().GetIds(key, ids);
    return std::vector<uint32_t>(ids.begin(), ids.end());
}

}  // namespace

// Naming the entry does no work at run time. A call from elsewhere makes the linker keep this
// object file when it sits in a static library, and with it the static constructor that registers
// the entry.
void RegisterScreenFieldTypes() { (void)gScreenTextField; }

// ---- ScreenDoc ----

ScreenDoc::ScreenDoc(DataBase* database) : Doc(database) {}

ScreenDoc::~ScreenDoc() {
    query.reset();
    if (shared) shared->Release();
    shared = nullptr;
}

// The screen list is asked first, so document text becomes an SDocTextField; a type it has no
// entry for falls through to the base.
TavrixField* ScreenDoc::CreateField(uint16_t typeCode) {
    if (TavrixField* field = FieldTypeRegistry::CreateObject(FieldTypeRegistry::kScreen, typeCode)) return field;
    return TavrixFields::CreateField(typeCode);
}

// Screen objects in text fields numbered above kLastEditableField write to the document's fields
// before Doc::Store runs, so the base stores what they wrote.
void ScreenDoc::Store(Locks* lockSet) {
    for (TavrixField* f = FirstField(); f; f = NextField(f)) {
        auto* text = dynamic_cast<SDocTextField*>(f);
        if (!text || text->FieldNumber() <= kLastEditableField) continue;
        for (uint32_t i = 0; i < text->Count(); i++)
            if (ScreenObj* o = ScreenFace(text->ObjectAt(i))) o->StoreToFields(this);
    }
    Doc::Store(lockSet);
}

TavrixField* ScreenDoc::GetTextField(uint16_t fieldNumber, int create) {
    if (TavrixField* field = Doc::GetTextField(fieldNumber, create)) return field;
    if (!create) return nullptr;
    // The unique_ptr frees the field if AddField throws; release then leaves it to the set.
    auto field = std::make_unique<SDocTextField>(fieldNumber);
    AddField(field.get());
    return field.release();
}

// Returns only the first context condition, while MarkContextHits goes through them all.
ContextCondition* ScreenDoc::ContextQuery() const {
    if (!query) return nullptr;
    for (TavrixField* f = query->FirstField(); f; f = query->NextField(f))
        if (auto* c = dynamic_cast<ContextCondition*>(f)) return c;
    return nullptr;
}

void ScreenDoc::MarkContextHits(int32_t key, int force) {
    if (key == contextKey && !force) return;
    // Set before the fields are marked, because each field reads the key back through
    // ContextKey().
    contextKey = key;
    const std::vector<uint32_t> terms = TermsOfKey(key);
    if (query)
        for (TavrixField* f = query->FirstField(); f; f = query->NextField(f))
            if (auto* c = dynamic_cast<ContextCondition*>(f)) c->SetContextHits(terms);
    for (TavrixField* f = FirstField(); f; f = NextField(f))
        if (auto* text = dynamic_cast<SDocTextField*>(f)) text->MarkContextHits(this);
}

// ---- SDocTextField ----

SDocTextField::SDocTextField(uint16_t fieldNumber) : DocTextField(fieldNumber), ScrObjCreator(this) {}

SDocTextField::~SDocTextField() = default;

DocObject* SDocTextField::CreateObject(uint16_t code) {
    DocObject* object = ScrObjCreator::CreateObject(code);
    if (viewer)
        if (ScreenObj* s = ScreenFace(object)) s->SetOwner(viewer);
    return object;
}

// With a viewer attached the edit goes through it, unless passThrough is set, which leads straight
// to the base. DeleteObjects follows the same rule.
void SDocTextField::InsertObject(DocObject* object, int32_t index) {
    if (viewer && !passThrough) {
        viewer->InsertObject(object, index);
        return;
    }
    DocTextField::InsertObject(object, index);
}

void SDocTextField::DeleteObjects(uint32_t start, uint32_t count) {
    if (viewer && !passThrough) {
        viewer->DeleteObjects(int(start), int(count));
        return;
    }
    DocTextField::DeleteObjects(start, count);
}

// The document pointer is null when the set is not a ScreenDoc.
void SDocTextField::Attach(TavrixFields& set, int flag) {
    document = dynamic_cast<ScreenDoc*>(&set);
    DocTextField::Attach(set, flag);
}

int SDocTextField::RemoveContextMarks() {
    gsTable* marks = Text().marks;
    if (!marks) return 0;
    int removed = 0;
    // Runs backwards because a removal shifts the later entries down. With hit marks at 2 and 3,
    // removing 3 leaves 2 in place.
    for (uint32_t i = marks->Count(); i-- > 0;) {
        const uint16_t code = (*marks)[i].code;
        if (code == kMarkHitStart || code == kMarkHitEnd) marks->Remove(i, 1), removed++;
    }
    return removed;
}

void SDocTextField::MarkContextHits(ScreenDoc* doc) {
    // Old marks go before the early return, so a document without a query ends up with none.
    RemoveContextMarks();
    if (!doc || !doc->Query()) return;
    const std::vector<uint32_t> terms = TermsOfKey(doc->ContextKey());
    TavrixFields* query = doc->Query();
    for (TavrixField* f = query->FirstField(); f; f = query->NextField(f)) {
        auto* c = dynamic_cast<ContextCondition*>(f);
        if (!c) continue;
        c->SetContextHits(terms);
        MarkConditionHits(c);
    }
}

void SDocTextField::MarkConditionHits(ContextCondition* condition) { MarkTextHits(Text(), document, *condition); }

// SearchInText returns the hit's length, or 0 for none, and leaves the text at its start. A hit of
// length 4 at 10 gets marks at 10 and 14, and the next search begins at 14. The text's position is
// not restored.
uint32_t MarkTextHits(VMapText& text, Doc* doc, ContextCondition& condition, DataBaseYield* progress) {
    gsTable* marks = text.marks;
    if (!marks) return 0;
    text.Seek(0);
    int first = 1;
    uint32_t hits = 0;
    for (;;) {
        const uint32_t at = text.Tell();
        if (at >= text.Size()) break;
        const uint32_t length = condition.SearchInText(text, text.Size() - at, doc, first);
        if (!length) break;
        const uint32_t start = text.Tell();
        const gsPtr open{start, kMarkHitStart, 0};
        const gsPtr close{start + length, kMarkHitEnd, 0};
        bool madeOpen = false;
        try {
            marks->InsertSorted(&open, open, &madeOpen);
        } catch (const Error&) {
            // A failed insert ends the marking; earlier hits stay marked and counted.
            break;
        }
        try {
            marks->InsertSorted(&close, close);
        } catch (const Error&) {
            // No half hit stays.
            if (madeOpen) {
                // Find's index may be the end or another entry, so it is compared before removal.
                const uint32_t i = marks->Find(&open, 0, marks->Count());
                if (i < marks->Count() && marks->Compare(&open, (*marks)[i]) == 0) marks->Remove(i, 1);
            }
            break;
        }
        ++hits;
        if (progress) progress->Progress(start + length, start + length, text.Size());
        text.Seek(start + length);
        first = 0;
    }
    return hits;
}
