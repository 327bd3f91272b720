// Finding the form of a document, and the cache of form documents.
#include "docmodel/FormHash.h"

#include <cstdio>
#include <memory>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/Resources.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/documents/DocCaches.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/StringField.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"

namespace {

// Chooses the form that shows a document and keeps loaded forms in a sorted table with counted
// references. GetForm tries the document's own link first, then the area's remembered, built-in or
// searched form, and falls back on BuildDefaultForm. A second sorted table remembers which form
// number serves an area. Cached and Keep both give the caller a reference of its own, so a form
// that RemoveAt takes out lives on while somebody still holds it. A changed database signature
// empties both tables.
constexpr uint32_t kTrimFloor = 4;           // forms kept whatever the pool asks
constexpr uint16_t kHiddenAttribute = 0x02;  // tag bit that keeps a text out of the default form
constexpr int32_t kDefaultFormName = 6633;   // "Default"
constexpr int32_t kTextCaption = 6544;       // "Text"

// The first link field numbered number, null when there is none.
TavrixField* FirstLink(Doc& doc, uint16_t number) { return doc.FindField(kLinkFieldType, number); }

// Whether one of the form's link fields 3 names the area (as itself or as
// 0x10000 + area). Any of them counts: a form serves every area it lists,
// and the search that found it looked at all of them.
bool Serves(Doc& form, uint16_t area) {
    // The walk relies on fields of equal type and number standing next to each other: it starts at
    // the first and stops at the first field that differs.
    for (TavrixField* f = FirstLink(form, kFormAreas);
         f && f->TypeCode() == kLinkFieldType && f->FieldNumber() == kFormAreas; f = form.NextField(f)) {
        const uint32_t value = f->GetValue();
        // For area 5 both 5 and kAreaLinkBase + 5 match.
        if (value == area || value == kAreaLinkBase + area) return true;
    }
    return false;
}

void AddOwned(Doc& doc, TavrixField* field) {
    // The holder owns the field until AddField has returned, so a throw there does not leak it;
    // after release the document owns it.
    std::unique_ptr<TavrixField> holder(field);
    doc.AddField(field);
    holder.release();
}

// Appends text to the first paragraph of a new text field numbered number.
void AddTemplateField(Doc& doc, uint16_t number, const std::string& text) {
    auto field = std::make_unique<DocTextField>(number);
    auto* paragraph = new DocObjText(field.get(), 0);
    field->InsertObject(paragraph, -1);
    // An empty text still leaves one paragraph in the field, so readers that fetch object 0 find
    // it.
    if (!text.empty()) paragraph->Text().Write(text.data(), uint32_t(text.size()));
    doc.AddField(field.get());
    field.release();
}

}  // namespace

DataBaseCache* FormHash::Make(DataBase& database) { return new FormHash(database); }

void RegisterFormCache() { DataBaseCache::Register(DataBaseCache::kForms, FormHash::Make); }

int FormHash::Forms::Compare(const void* key, const FormPtr& element) const {
    // Comparing instead of subtracting keeps the order right for unsigned numbers whose difference
    // does not fit an int.
    const uint32_t n = *static_cast<const uint32_t*>(key);
    return n < element.number ? -1 : n > element.number ? 1 : 0;
}

int FormHash::AreaForms::Compare(const void* key, const DefForm& element) const {
    const uint16_t a = *static_cast<const uint16_t*>(key);
    return a < element.area ? -1 : a > element.area ? 1 : 0;
}

FormHash::FormHash(DataBase& database) : database(database) {}

FormHash::~FormHash() {
    try {
        Clear();
    } catch (const Error&) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
}

FormPtr* FormHash::Find(uint32_t number) {
    const int32_t i = forms.IndexOf(&number);
    return i < 0 ? nullptr : &forms[uint32_t(i)];
}

uint32_t FormHash::AreaForm(uint16_t area) const {
    const int32_t i = areaForms.IndexOf(&area);
    return i < 0 ? 0 : areaForms[uint32_t(i)].form;
}

SharedDoc* FormHash::Cached(uint32_t number) {
    FormPtr* entry = Find(number);
    if (!entry) return nullptr;
    // Stamping the entry with the current counter gives it age 0, which keeps TrimCache from
    // choosing it until a later GetForm call.
    entry->lastUse = useCounter;
    entry->form->AddRef();
    return entry->form;
}

SharedDoc* FormHash::Keep(uint32_t number, SharedDoc* holder) {
    bool inserted = false;
    // The entry takes over the reference that came with holder. The AddRef at the end is a second
    // one for the caller, and on failure or a duplicate key holder is released here, so the caller
    // must go on with the returned pointer only.
    const FormPtr entry{number, holder, 0, useCounter};
    try {
        forms.InsertSorted(&number, entry, &inserted);
    } catch (...) {
        holder->Release();
        throw;
    }
    if (!inserted) {
        // The key is cached already: that form answers.
        holder->Release();
        return Cached(number);
    }
    holder->AddRef();
    return holder;
}

void FormHash::RemoveAt(uint32_t index) {
    // The pointer is fetched before Remove because the entry is gone afterwards; releasing last
    // means the table no longer lists a form that may be destroyed.
    SharedDoc* form = forms[index].form;
    forms.Remove(index, 1);
    form->Release();
}

void FormHash::SetAreaForm(uint16_t area, uint32_t form) {
    const DefForm entry{area, form};
    areaForms.InsertSorted(&area, entry);
}

uint32_t FormHash::SearchAreaForm(uint16_t area) {
    Template card(kFormArea);
    auto condition = std::make_unique<LinkCondition>(kFormAreas);
    // Only the kAreaLinkBase + area spelling is searched for, although Serves accepts the plain
    // area number too. The first hit wins, and 0 means none.
    condition->Targets().Insert(kAreaLinkBase + area);
    card.AddField(condition.get());
    condition.release();
    DocArray found;
    card.SearchByTemplate(found, &database, nullptr, nullptr, nullptr);
    return found.Count() > 0 ? found.GetAt(0) : 0;
}

SharedDoc* FormHash::GetForm(Doc& document) {
    // Cached forms hold only for the database state they were loaded in. A stale signature drops
    // them all, and storing the new one makes the forms loaded next count as current.
    if (forms.Count() && !signature.IsCurrent(database)) {
        Clear();
        signature.Store(database);
    } else if (!forms.Count()) {
        signature.Store(database);
    }
    // Counted before any lookup, so whatever this call returns is the most recently used form.
    ++useCounter;

    // The document's own choice.
    if (TavrixField* link = FirstLink(document, kFormLinkField)) {
        const uint32_t number = link->GetValue();
        if (SharedDoc* cached = Cached(number)) return cached;
        auto form = std::make_unique<Doc>(&database);
        try {
            form->Read(number);
            // A linked document outside the form area is treated like an unreadable one: the throw
            // lands in the handler below and the area's form is tried. Whether the form lists this
            // document's area is not asked here.
            if (form->Area() != kFormArea) ThrowError(kErrInternal, number);
            return Keep(number, new SharedDoc(form.release()));
        } catch (const Error&) {
            // Not usable: the area's form answers.
        }
    }

    const uint16_t area = document.Area();
    uint32_t number = AreaForm(area);
    // Remembered because the table is written at the end only when it had no entry for the area.
    const bool inTable = number != 0;
    if (!inTable) {
        number = kBuiltinDocumentBase + area;
        uint32_t block = 0;
        uint16_t volumeNumber = 0;
        // The search runs only when no volume holds the built-in number. If it finds nothing,
        // number stays the built-in one, under which a default form from an earlier call may be
        // cached.
        if (!database.VolumeOfDocument(number, block, volumeNumber)) {
            if (uint32_t found = SearchAreaForm(area)) {
                number = found;
                SetAreaForm(area, number);
            }
        }
    }
    if (SharedDoc* cached = Cached(number)) return cached;
    {
        auto form = std::make_unique<Doc>(&database);
        try {
            form->Read(number);
            // The form must still list the area, since a remembered or built-in number alone does
            // not prove that it does.
            if (form->Area() != kFormArea || !Serves(*form, area)) ThrowError(kErrInternal, number);
            return Keep(number, new SharedDoc(form.release()));
        } catch (const Error&) {
            // A form that cannot be read is not kept: the next form serves.
        }
    }

    // Nothing usable: the default form.
    auto form = std::make_unique<Doc>(&database);
    BuildDefaultForm(*form, area, &document);
    uint32_t key = form->Number();
    // A form without a number needs some key other than 0, because AreaForm answers 0 for "no
    // entry".
    if (key == 0) key = kAreaLinkBase + area;
    SharedDoc* holder = Keep(key, new SharedDoc(form.release()));
    if (!inTable) {
        try {
            // With the key remembered, the next call for this area finds the default form in the
            // cache instead of building it again.
            SetAreaForm(area, key);
        } catch (...) {
            // Gives back the caller's reference, which nobody would receive after the throw; the
            // cache keeps its own.
            holder->Release();
            throw;
        }
    }
    return holder;
}

int FormHash::OnDocumentChanged(uint32_t number, uint16_t code) {
    if (code != kFormArea) return 0;
    const int32_t i = forms.IndexOf(&number);
    if (i < 0) return 0;
    FormPtr& entry = forms[uint32_t(i)];
    // A set keepMark lets the form survive one change notice and is used up by it; the next notice
    // removes the form.
    if (entry.keepMark) {
        entry.keepMark = 0;
    } else {
        RemoveAt(uint32_t(i));
    }
    return 0;
}

int FormHash::TrimCache() {
    if (forms.Count() <= kTrimFloor) return 0;
    uint32_t chosen = 0;
    uint32_t oldest = 0;
    for (uint32_t i = 0; i < forms.Count(); ++i) {
        // Unsigned subtraction stays right when the counter wraps. With the counter at 10 and last
        // uses 3, 7, 10, 9, 3 the ages are 7, 3, 0, 1, 7, and the strict comparison picks the
        // first entry.
        const uint32_t age = useCounter - forms[i].lastUse;
        if (age > oldest) {
            oldest = age;
            chosen = i;
        }
    }
    // Age 0 throughout means that every form was used in the current round, so nothing is dropped.
    if (oldest == 0) return 0;
    RemoveAt(chosen);
    return 1;
}

void FormHash::Clear() {
    while (forms.Count()) RemoveAt(forms.Count() - 1);
    areaForms.Free();
}

void BuildDefaultForm(Doc& form, uint16_t area, TavrixFields* source) {
    // A virtual document from the database takes precedence; the rest runs only when there is no
    // database or it supplies none.
    if (DataBase* database = form.Database())
        if (database->ReadVirtualDocument(&form, area)) return;

    form.SetArea(kFormArea);
    form.SetNumber(kBuiltinDocumentBase + area);
    char name[256] = {};
    if (!LoadResStringTo(kDefaultFormName, name, sizeof name)) name[0] = 0;
    AddOwned(form, new StringField(name, kFormName));
    AddOwned(form, new LinkField(kFormAreas, kAreaLinkBase + area));

    DataBase* database = form.Database();
    DefFields* fields = database ? database->Structure()->FindByNumber(area) : nullptr;
    std::string screen;
    char line[600];
    if (fields) {
        for (uint32_t i = 0; i < fields->Count(); ++i) {
            const DefNumField* attribute = fields->AttributeAt(i);
            if (attribute->type != kTextFieldType || (attribute->flags & kHiddenAttribute)) continue;
            // A text field 7 named Body gives the line "\text 7 Body".
            snprintf(line, sizeof line, "\\text %u %s\n", unsigned(fields->NumberAt(i)), attribute->Name());
            screen += line;
        }
    } else if (source) {
        char caption[256] = {};
        if (!LoadResStringTo(kTextCaption, caption, sizeof caption)) caption[0] = 0;
        // Without a definition of the area, the text fields present in the source document stand
        // in: field 12 with caption Text gives "\text 12 Text 12".
        for (TavrixField* f = source->FirstField(); f; f = source->NextField(f)) {
            if (f->TypeCode() != kTextFieldType) continue;
            snprintf(line, sizeof line, "\\text %u %s %u\n", unsigned(f->FieldNumber()), caption,
                     unsigned(f->FieldNumber()));
            screen += line;
        }
    }
    AddTemplateField(form, kFormScreen, screen);

    // The name field's own name is added in brackets, as in "%1(Title)"; without a definition the
    // bare "%1" stays.
    std::string listLine = "%1";
    if (fields)
        if (const DefNumField* name1 = fields->FindByNumber(kNameField))
            if (name1->Name() && *name1->Name()) listLine += std::string("(") + name1->Name() + ")";
    AddTemplateField(form, kFormListLine, listLine);
    // Filling in the fields is not an edit, so the finished form starts out unmodified.
    form.ResetModified();
}
