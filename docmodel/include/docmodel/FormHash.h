// Form documents and the per-database cache of them.
//
// Every document is shown, listed and described through a form: a document
// of area 1002 whose text fields hold templates (docmodel/Form.h):
//   1 string     the form's name
//   3 link       the served areas, each as 0x10000 + area (one field each)
//   4 text       the screen-form template
//   5 text       the list-line template
//   6 text       the information template
//   7 text       the script source;  7 binary  the compiled start script
// A document names its form through its link field 1100. The form of an
// area is otherwise found through the table of forms per area, a search of
// area 1002 on field 3, a built-in document (1900000000 + area), and, as
// last resort, a default form generated from the area's structure, so a
// lookup never fails.
//
// FormHash is the database's cache of kind kForms: it keeps the form
// documents read, drops one when its document changes, gives memory back to
// the page pool one form per request while more than 4 are cached, and
// starts empty whenever the database's signature moved.
//
// One thread.
#pragma once

#include <cstdint>

#include "core/Arrays.h"
#include "core/BufferHash.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseSignature.h"
#include "database/app/Update.h"

class Doc;
class SharedDoc;
class TavrixFields;

constexpr uint16_t kFormArea = 1002;                // area of the form documents
constexpr uint32_t kBuiltinDocumentBase = 1900000000;  // built-in documents: this + resource id
constexpr uint32_t kAreaLinkBase = 0x10000;         // a served area as a link value

// Field numbers of a form document.
enum FormField : uint16_t {
    kFormName = 1,
    kFormAreas = 3,
    kFormScreen = 4,
    kFormListLine = 5,
    kFormInfo = 6,
    kFormScript = 7,
};

// One cached form.
struct FormPtr {
    uint32_t number;    // the form document's number
    SharedDoc* form;    // one reference held by the cache
    uint32_t keepMark;  // nonzero: the next change of the form clears it instead
    uint32_t lastUse;   // use counter at the last lookup that answered it
};

// Which form serves an area.
struct DefForm {
    uint16_t area;
    uint32_t form;
};

class FormHash : public DataBaseCache, public Update, public BuffersUser {
public:
    // The factory of the databases' registry.
    static DataBaseCache* Make(DataBase& database);

    explicit FormHash(DataBase& database);
    ~FormHash() override;

    // The form document of document, with one reference for the caller
    // (SharedDoc::Release). Errors: 600, 617, 652 of the tables.
    SharedDoc* GetForm(Doc& document);
    // Code 1002 releases the cached form of that number (or clears its
    // keep mark). Answers 0.
    int OnDocumentChanged(uint32_t number, uint16_t code);
    // Above 4 forms the oldest (not used by the last lookup) goes: 1; else 0.
    int TrimCache();
    // Releases every form and empties both tables.
    void Clear() override;

    int OnUpdate(uint32_t number, uint16_t area, Fields** /*shared*/) override {
        return OnDocumentChanged(number, area);
    }
    int Release() override { return TrimCache(); }

    uint32_t Count() const { return forms.Count(); }
    // The cached entry of number, or null.
    FormPtr* Find(uint32_t number);
    // The form number the area table gives the area, 0 when none.
    uint32_t AreaForm(uint16_t area) const;

private:
    class Forms : public Core<FormPtr, 10> {
    public:
        int Compare(const void* key, const FormPtr& element) const override;
    };
    class AreaForms : public Core<DefForm, 10> {
    public:
        int Compare(const void* key, const DefForm& element) const override;
    };

    // The cached holder with a reference added, lastUse refreshed; null.
    SharedDoc* Cached(uint32_t number);
    // Caches a holder (one reference for the cache) and answers it with
    // one more for the caller.
    SharedDoc* Keep(uint32_t number, SharedDoc* holder);
    void RemoveAt(uint32_t index);
    void SetAreaForm(uint16_t area, uint32_t form);
    // A search of area 1002 for a form serving area; 0 when none.
    uint32_t SearchAreaForm(uint16_t area);

    DataBaseSignature signature{DataBaseSignature::kAllAreas};
    Forms forms;
    AreaForms areaForms;
    uint32_t useCounter = 0;
    DataBase& database;
};

// Fills an empty document with the default form of area: the database's
// built-in document when it has one, else one generated from the area's
// text attributes (or, for an area the structure lacks, from the text
// fields of source when given).
void BuildDefaultForm(Doc& form, uint16_t area, TavrixFields* source);

// Makes every database keep a form cache.
void RegisterFormCache();
