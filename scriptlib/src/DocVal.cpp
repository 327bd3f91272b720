// The "Document" object: its holder, reading, locking, field objects, `new`
// and the class methods. The members are in DocValMembers.cpp.
#include "scriptlib/DocVal.h"

#include <memory>

#include "ScriptValues.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/documents/DocKinds.h"
#include "database/fields/ArrayField.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/DataBaseVolume.h"
#include "docmodel/BinField.h"
#include "docmodel/DocTextField.h"
#include "docmodel/RtfHooks.h"
#include "script/GlobalVars.h"
#include "script/StreamObj.h"
#include "scriptlib/DataBaseObj.h"
#include "scriptlib/MarkerCode.h"
#include "scriptlib/SField.h"
#include "scriptlib/STextField.h"

namespace {

// The database argument at i: missing or undefined is the run's; else a
// "DataBase" object's. Errors: 7002 for anything else.
DataBase* DataBaseArgument(const NativeArgs& args, uint32_t i, Executor& ex) {
    // With no argument this is the run's own database, which can be null; NewDocument tests for
    // that after the call.
    if (i >= args.Count() || args.Get(i).IsUndefined()) return ex.Context().database;
    return &ObjectOf<DBobject>(args.Get(i)).Database();
}

// Makes the new object, loads it and hands it to `new`.
void Construct(NativeArgs& args, DocVal* object, uint32_t number, DataBase* database) {
    // Load can throw on a failed read. The script has no hold on the object yet, so its creation
    // reference is dropped here before the error goes on.
    try {
        object->Load(number, database, true);
    } catch (...) {
        object->Release();
        throw;
    }
    args.SetInstance(object);
}

// The number is optional. With 57 and a database, document 57 is loaded and the database is taken
// from argument 1; with a database alone, GetInt fails on it, the number stays 0 and the database
// is taken from argument 0.
void NewDocument(Executor& ex) {
    NativeArgs args(ex);
    uint32_t number = 0;
    uint32_t databaseAt = 0;
    int32_t given;
    if (args.Count() > 0 && args.Get(0).GetInt(given)) {
        number = uint32_t(given);
        databaseAt = 1;
    }
    DataBase* database = DataBaseArgument(args, databaseAt, ex);
    if (!database) ThrowError(kErrInvalidArgument);
    Construct(args, new DocVal(), number, database);
}

// Unlike NewDocument, the positions are fixed: the number comes first and the database second, so
// a database can't be given without a number before it.
void NewUserDoc(Executor& ex) {
    NativeArgs args(ex);
    const uint32_t number = args.Count() > 0 ? uint32_t(args.GetInt(0)) : 0;
    Construct(args, new UserDocVal(), number, DataBaseArgument(args, 1, ex));
}

// "Document" has its own class object instead of the plain MakeClassObj one, because DocClassObj
// adds the methods that are called on the class itself.
ValObj* MakeDocClassObj(const char* name) { return new DocClassObj(NewDocument, name); }

void FromMarkCode(Executor& ex) {
    NativeArgs args(ex);
    OwnedString text = TextArg(args, 0);
    Val result;
    result.SetInt(int32_t(TextToCode(text.get())));
    ex.Push(result);
}

FuncGlobal fromMarkCodeGlobal("FromMarkCode", FromMarkCode);

// The order matters: CallMethod tests for 1 and 2, the positions of these names in the list.
const char kClassMethods[] = "ReadFromStream\0ReadFromRTF\0";

// A new "Document" over an empty document of the run's database, filled by
// fill; released when filling fails.
template <class Fill>
void ReturnReadDocument(Executor& ex, Fill fill) {
    NativeArgs args(ex);
    auto& stream = ObjectOf<StreamObj>(args.Get(0));
    auto* object = new DocVal();
    try {
        // Number 0 makes Load stop after creating the empty document, so nothing is read from the
        // database and fill starts from a blank one.
        object->Load(0, ex.Context().database, false);
        ObjStream input(&stream, ex);
        fill(*object->Document(), input);
    } catch (...) {
        object->Release();
        throw;
    }
    ReturnObject(ex, object);
}

}  // namespace

ClassGlobal DocumentClass("Document", MakeDocClassObj);
ClassGlobal UserDocClass("UserDoc", MakeClassObj<NewUserDoc>);

// The holder is shared by document objects and field objects, and the last reference to go deletes
// it. The document is deleted with it only if owned; a lent one stays with the host.
void DocHolder::Release() {
    if (--references > 0) return;
    if (owned) delete document;
    delete this;
}

// The object is of no use until Load or Adopt has put a document in its holder.
DocVal::DocVal() : Vars(DocumentClass.GetClass()), holder(new DocHolder), owns(true) {
    holder->documentObjects = 1;
}

DocVal::DocVal(Doc* document) : Vars(DocumentClass.GetClass()), holder(new DocHolder), owns(false) {
    holder->document = document;
    holder->documentObjects = 1;
}

// The copy shares the holder, so both objects see the same document and its changes. They part
// when one of them calls Replace, which moves only that object to a new holder. The script
// variables are not copied: Vars starts afresh.
DocVal::DocVal(const DocVal& other) : Vars(DocumentClass.GetClass()), holder(other.holder), owns(other.owns) {
    holder->AddRef();
    ++holder->documentObjects;
}

DocVal::~DocVal() {
    // A lent document leaves with the last object the host gave it to:
    // field objects kept longer must not reach it.
    if (--holder->documentObjects == 0 && !holder->owned) holder->document = nullptr;
    // This must come last, as it may delete the holder.
    holder->Release();
}

// A new holder is made instead of changing the pointer in the old one, because field objects keep
// pointers to fields of the old document. With one document object and two field objects,
// documentObjects falls to 0 and references from 3 to 2, so an owned old document lives on until
// both field objects are gone.
void DocVal::Replace(Doc* document, bool owned) {
    auto* fresh = new DocHolder;
    fresh->document = document;
    fresh->owned = owned;
    fresh->documentObjects = 1;
    DocHolder* old = holder;
    holder = fresh;
    if (--old->documentObjects == 0 && !old->owned) old->document = nullptr;
    old->Release();
}

std::unique_ptr<Doc> DocVal::NewDocument(DataBase* database) const { return std::make_unique<Doc>(database); }

// The new document is in place before it is read, so after a failed read the object no longer
// holds its former one. A short read leaves the rest to EnsureComplete.
void DocVal::Load(uint32_t number, DataBase* database, bool shortOnly) {
    Replace(NewDocument(database).release(), true);
    if (number == 0) return;
    if (shortOnly)
        holder->document->ReadShortData(number, 1);
    else
        holder->document->Read(number);
}

void DocVal::Adopt(std::unique_ptr<Doc> document) { Replace(document.release(), true); }

// Replaces a partly read document by a full one. Once a save has begun nothing is done, since a
// fresh copy would lose that save and the changes made under it. The full copy is read before
// Replace, so a failed read leaves the object as it was. Doc references and field pointers taken
// earlier belong to the old document, so callers fetch them again afterwards.
void DocVal::EnsureComplete() {
    Doc* document = holder->document;
    if (!document || document->ReadMode() == 0 || document->SaveBegun()) return;
    std::unique_ptr<Doc> full = NewDocument(document->Database());
    full->Read(document->Number());
    Replace(full.release(), true);
}

// Begins the save, and if the stored document has changed meanwhile, tries once more with a fresh
// copy. Changes the script made to its old copy are then gone, and field objects made earlier
// still refer to that copy.
void DocVal::LockForWrite(DataBaseVolume* volume) {
    Doc& document = Need();
    if (volume && (volume->Flags() & kVolumeReadOnly)) ThrowError(kErrNotModifiable, 0, volume->Name());
    try {
        document.BeginSave(nullptr, volume, Doc::LockNumber::kYes);
        return;
    } catch (const Error& error) {
        // Only a changed document is worth a second try; every other error goes to the caller.
        if (error.Code() != kErrDocumentChanged) throw;
    }
    // Another process saved the document since it was read: the stored
    // version replaces the script's copy.
    DataBase* database = document.Database();
    const uint32_t number = document.Number();
    std::unique_ptr<Doc> stored = NewDocument(database);
    // The lock is held during the read so that the copy is not taken while another process saves.
    // Both the normal and the failing path must release it.
    database->LockDocument(number, DataBase::DocumentLock::kTake);
    try {
        stored->Read(number);
    } catch (...) {
        database->LockDocument(number, DataBase::DocumentLock::kRelease);
        throw;
    }
    // The save takes the number's lock itself, so that its end releases it.
    database->LockDocument(number, DataBase::DocumentLock::kRelease);
    try {
        stored->BeginSave(nullptr, volume, Doc::LockNumber::kYes);
    } catch (const Error& error) {
        // There is no third try: a mismatch straight after a fresh read is reported as
        // kErrCorrupted.
        if (error.Code() == kErrDocumentChanged) ThrowError(kErrCorrupted, 0, "");
        throw;
    }
    // The object switches over only when the save has begun, so any earlier error leaves it with
    // its old copy.
    Replace(stored.release(), true);
}

uint32_t DocVal::Number() const { return holder->document ? holder->document->Number() : 0; }

TavrixField* DocVal::FieldOfAttribute(uint16_t attribute) const {
    return holder->document ? holder->document->FieldOfAttribute(attribute) : nullptr;
}

// The document can be null, for instance after a lent one has left, so members that can't do
// without it come through here and get an error instead of a null pointer.
Doc& DocVal::Need() const {
    if (!holder->document) ThrowError(kErrUnknownMethod);
    return *holder->document;
}

// A document with number 0 has not been stored and may be changed freely. A stored one, say 57,
// must have a save begun first, which the script does with Lock.
void DocVal::CheckModifiable() const {
    const Doc& document = Need();
    if (document.Number() != 0 && !document.SaveBegun()) ThrowError(kErrUnlockedDocument);
}

// With skipEmpty, null tells the caller to go on to the next field. That applies to dates of 0,
// links whose target has no volume and arrays without documents; empty strings and numbers still
// get an object.
ValObj* DocVal::MakeFieldObject(TavrixField* field, bool skipEmpty) {
    switch (field->TypeCode()) {
    case kDateFieldType:
        if (skipEmpty && field->GetValue() == 0) return nullptr;
        return new SDateField(holder, field);
    case kStringFieldType:
    case kNumberFieldType:
        return new SStringField(holder, field);
    case kTextFieldType:
        // The text object is given this document object, not the holder as the others are.
        if (auto* text = dynamic_cast<DocTextField*>(field)) return new STextField(*text, this);
        return new SField(holder, field);
    case kLinkFieldType: {
        if (skipEmpty) {
            uint32_t block;
            uint16_t volume;
            DataBase* database = Need().Database();
            // Only the success of the lookup counts; the block and volume it fills in are not
            // used.
            if (!database || !database->VolumeOfDocument(field->GetValue(), block, volume)) return nullptr;
        }
        return new SLinkField(holder, field);
    }
    case kMarkFieldType:
        return new SMarkField(holder, field);
    case kArrayFieldType: {
        auto* array = dynamic_cast<ArrayField*>(field);
        if (skipEmpty && (!array || array->Documents().Count() == 0)) return nullptr;
        return new SArrayField(holder, field);
    }
    case kBinFieldType:
        if (auto* binary = dynamic_cast<BinField*>(field)) return new SBinField(holder, binary);
        return new SField(holder, field);
    default:
        return new SField(holder, field);
    }
}

// Where a script value is wanted as an integer, the document stands for its number. Any other
// wanted type returns false and leaves out untouched.
bool DocVal::GetAs(uint16_t wanted, ValPayload& out) {
    if (wanted != kTagInt || !holder->document) return false;
    out.w.i = int32_t(holder->document->Number());
    return true;
}

// ---- "UserDoc"

UserDocVal::UserDocVal() { SetClassObject(UserDocClass.GetClass()); }

std::unique_ptr<Doc> UserDocVal::NewDocument(DataBase* database) const { return std::make_unique<UserDoc>(database); }

// The save gets a number range of its own. There is no second try here: a document changed
// meanwhile is an error for the caller.
void UserDocVal::LockForWrite(DataBaseVolume* volume) {
    DocNumberRange range(kUserDocumentNumbers);
    Need().BeginSave(&range, volume, Doc::LockNumber::kYes);
}

// ---- The class object

int32_t DocClassObj::FindMember(const char* name, bool create) {
    if (int32_t pos = FindMemberName(kClassMethods, name)) return pos;
    return ClassObj::FindMember(name, create);
}

void DocClassObj::CallMethod(int32_t id, Executor& ex) {
    if (id == 1) {
        ReturnReadDocument(ex, [](Doc& document, Stream& input) {
            // The stream begins with the four bytes of the number, and the fields follow, so the
            // number must be read first even though it is used last.
            uint32_t number = 0;
            input.Read(&number, sizeof number);
            document.ReadAndAttach(input, ReadScope::kAllFields);
            // After the set, so that the set's own-number field is the one kept.
            document.SetOwnNumberField(number);
        });
        return;
    }
    if (id == 2) {
        ReturnReadDocument(ex, [](Doc& document, Stream& input) {
            // The reader is a hook that may not be set, in which case the call ends with
            // kErrInternal.
            RtfDocReader reader = CurrentRtfDocReader();
            if (!reader) ThrowError(kErrInternal);
            document.SetArea(0);
            reader(document, input, nullptr, RtfReadMode::kFull);
        });
        return;
    }
    ClassObj::CallMethod(id, ex);
}

DocVal* DocValOf(const Val& value) {
    return value.Tag() == kTagObject ? dynamic_cast<DocVal*>(value.Object()) : nullptr;
}

// Runs the destructor without freeing memory, for elements placed in storage that the caller
// manages.
void DestroyDocVal(DocVal* element) { element->~DocVal(); }

void RegisterDocumentClasses() {
    // Writing the addresses to a volatile keeps the compiler from dropping the references. A call
    // to this function thus ties the static registrations above into the program when the linker
    // takes only what is used from a library.
    [[maybe_unused]] static const void* volatile named;
    for (const void* reg : {static_cast<const void*>(&DocumentClass), static_cast<const void*>(&UserDocClass),
                            static_cast<const void*>(&fromMarkCodeGlobal)})
        named = reg;
}
