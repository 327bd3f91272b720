// STextField, the script "TextField": a document's text field bound to its "Document" object, with the members
// that insert parts and the auto-format hook.
#include "scriptlib/STextField.h"

#include <algorithm>
#include <vector>

#include "core/Error.h"
#include "database/documents/Doc.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "core/PictureData.h"
#include "core/VirtualText.h"
#include "docmodel/DocObjPict.h"
#include "scriptlib/DocVal.h"
#include "ScriptValues.h"
#include "TextFieldPictures.h"
#include "TextFieldSearch.h"
#include "TextFieldStreams.h"
#include "script/Vars.h"
#include "viewer/ViewerHooks.h"

// Binds a document's text field to scripts. Ids fall into three groups: part indexes below 0xE000,
// free properties from there up, and the fixed members, which are negative; FindMember hands them
// out and the get, set and call methods sort them again. The insertion members work through the
// SObjOwner interface, so the same code serves a whole field and a table cell. PrintSelf walks the
// parts in order and runs script handlers on the way. The field can go away while a script still
// holds this object, so FieldAlive() is asked before it is used and again after handlers have run.
ClassPtr TextFieldClass("TextField", nullptr);

namespace {
// One hook serves fields and table cells alike; while it is null, both raise an error on a text
// import.
AutoFormatHook autoFormat = nullptr;
}  // namespace

AutoFormatHook SetAutoFormatHook(AutoFormatHook hook) {
    // The old hook is answered so that the caller can put it back later.
    AutoFormatHook old = autoFormat;
    autoFormat = hook;
    return old;
}

AutoFormatHook GetAutoFormatHook() { return autoFormat; }

STextField::STextField(DocTextField& field, DocVal* document)
    : SField(document ? document->Holder() : nullptr, &field, TextFieldClass),
      TextPrint(this),
      field(&field),
      document(document) {
    if (document) document->AddRef();
}

STextField::~STextField() {
    // Null unless a script has created a free property, as the object is made on first need.
    if (freeProperties) freeProperties->Release();
    if (document) document->Release();
}

DocObjOwner& STextField::Objects() const { return *field; }

// The base class's pointer decides, not the own member field, which is used without a test
// elsewhere.
bool STextField::FieldAlive() const { return SField::Field() != nullptr; }

int STextField::ImportText(VMapText& text, int32_t index, int flag) {
    if (!autoFormat) ThrowError(kErrInternal, 0);
    // The text comes in the field's own code page: no conversion.
    return autoFormat(text, *field, index, flag, 0);
}

// ---- members

namespace {

// The high bits make the fixed ids negative as int32_t, away from part indexes and free
// properties, which are zero or above.
constexpr int32_t Id(uint32_t n) { return int32_t(0xF0000000u | n); }
constexpr uint32_t kPartIndexEnd = 0xE000;  // free properties from here
// These ids, with kIdTextLength below, follow the order of kOwnNames counted from Id(0xE):
// "Preformat" at position 1 gives Id(0xE), "TextLength" at 5 gives Id(0x12) and "InsertTable" at 7
// gives Id(0x14).
constexpr int32_t kIdPreformat = Id(0xE);
constexpr int32_t kIdChangeFormat = Id(0xF);
constexpr int32_t kIdMarkContext = Id(0x10);
constexpr int32_t kIdSetContextAnchor = Id(0x11);
constexpr int32_t kIdSearchText = Id(0x13);
constexpr int32_t kIdInsertTable = Id(0x14);

// The first eight follow kInsertNames and must stay one unbroken range, as CallMethod here and in
// STblCell test them by their ends. Table cells use the ids from Id(0xA) up for members of their
// own, so the range can't grow into those.
enum : int32_t {
    kIdInsertText = Id(1),
    kIdInsertList = Id(2),
    kIdInsertHeader = Id(3),
    kIdInsertPicture = Id(4),
    kIdInsert = Id(5),
    kIdFromStream = Id(6),
    kIdToStream = Id(7),
    kIdRemove = Id(8),
    kIdAttr = Id(0xA),
    kIdType = Id(0xB),
    kIdValue = Id(0xC),
    kIdTextLength = Id(0x12),
};

const char kInsertNames[] = "InsertText\0InsertList\0InsertHeader\0InsertPicture\0Insert\0FromStream\0ToStream\0Remove\0";
const char kOwnNames[] = "Preformat\0ChangeFormat\0MarkContext\0SetContextAnchor\0TextLength\0SearchText\0InsertTable\0";
const char kBaseFieldNames[] = "Attr\0Type\0Value\0";

// The insertion index of argument i: absent, negative or past the end
// give the end.
uint32_t InsertIndex(const NativeArgs& args, uint32_t i, uint32_t count) {
    if (i >= args.Count() || args.Get(i).IsUndefined()) return count;
    const int32_t index = args.GetInt(i);
    return index < 0 || uint32_t(index) > count ? count : uint32_t(index);
}

// Answers the script object of part (undefined when none).
void ReturnPart(SObjOwner& owner, DocObject& part, Executor& ex) {
    Val result;
    if (ValObj* obj = owner.ScriptObject(part)) TakeObject(result, obj);
    ReturnValue(ex, result);
}

// Makes a new empty part of code, inserts it and answers its object.
void InsertNew(SObjOwner& owner, uint16_t code, uint32_t index, Executor& ex) {
    // Until Insert has succeeded the part belongs to this function, which must delete it on an
    // error. Afterwards the owner holds it, and the pointer only serves to make the answer.
    DocObject* part = owner.Create(code);
    try {
        owner.Insert(part, index);
    } catch (...) {
        delete part;
        throw;
    }
    ReturnPart(owner, *part, ex);
}

}  // namespace

int32_t STextField::FindInsertMember(const char* name) {
    const int32_t pos = FindMemberName(kInsertNames, name);
    // Zero can stand for "not found" because the real ids are all negative.
    return pos ? Id(uint32_t(pos)) : 0;
}

void STextField::CallInsertMember(SObjOwner& owner, int32_t id, Executor& ex) {
    NativeArgs args(ex);
    switch (id) {
    case kIdInsertText:
        InsertNew(owner, kDocObjText, InsertIndex(args, 0, owner.Count()), ex);
        return;
    case kIdInsertList:
        InsertNew(owner, kDocObjList, InsertIndex(args, 0, owner.Count()), ex);
        return;
    case kIdInsertHeader:
        InsertNew(owner, kDocObjHeader, InsertIndex(args, 0, owner.Count()), ex);
        return;
    case kIdInsertPicture: {
        const uint32_t index = InsertIndex(args, 0, owner.Count());
        // An absent size becomes -1 and fails the test below, as do 0 and anything above 65535, so
        // each of these gives the empty picture.
        const int32_t width = args.Count() > 1 ? args.GetInt(1) : -1;
        const int32_t height = args.Count() > 2 ? args.GetInt(2) : -1;
        // A white bitmap of that size, else an empty picture.
        PictureData* picture = width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF
                                   ? new PictureData(width, height)
                                   : new PictureData();
        DocObject* part = nullptr;
        try {
            part = text_pictures::InsertPicturePart(owner, *picture, index);
        } catch (...) {
            picture->Release();
            throw;
        }
        // The reference from new is given back on both paths, after an error and after success.
        picture->Release();
        ReturnPart(owner, *part, ex);
        return;
    }
    case kIdFromStream:
        text_streams::FromStream(owner, args, ex);
        return;
    case kIdToStream:
        // The last argument tells a whole text field from another owner, such as a table cell.
        text_streams::ToStream(owner, args, ex, dynamic_cast<STextField*>(&owner) != nullptr);
        return;
    case kIdInsert: {
        const uint32_t count = owner.Count();
        const uint32_t index = InsertIndex(args, 1, count);
        // The first argument chooses the case: a text field has all its parts copied, a part
        // object has its one part copied, and with anything else, or nothing, a new empty text
        // part is made.
        ValObj* source = args.Count() > 0 ? args.Get(0).Object() : nullptr;
        if (auto* field = dynamic_cast<STextField*>(source)) {
            if (!field->FieldAlive()) ThrowError(kErrCannotCast);
            // The parts as they are before the first copy: a field may be
            // copied into itself.
            std::vector<DocObject*> parts;
            for (uint32_t i = 0; i < field->Count(); ++i) parts.push_back(field->At(i));
            // Moves on only after a copy was made, so a part that gives none leaves no gap: of A,
            // B and C put in at 2, with B not copied, A lands at 2 and C at 3.
            uint32_t at = index;
            for (DocObject* part : parts)
                if (DocObject* copy = owner.InsertCopy(*part, at)) {
                    copy->SetModified(1);
                    ++at;
                }
            if (DocObject* first = owner.At(index)) ReturnPart(owner, *first, ex);
            else ReturnValue(ex, Val());
            return;
        }
        if (auto* partObject = dynamic_cast<SObj*>(source)) {
            DocObject* part = partObject->Part();
            // An object whose part is gone ends in the same error as a part that gives no copy.
            DocObject* copy = part ? owner.InsertCopy(*part, index) : nullptr;
            if (!copy) ThrowError(kErrCannotCast);
            copy->SetModified(1);
            ReturnPart(owner, *copy, ex);
            return;
        }
        InsertNew(owner, kDocObjText, index, ex);
        return;
    }
    case kIdRemove: {
        if (args.Count() == 0) ThrowError(kErrArgumentCount);
        const int32_t index = args.GetInt(0);
        const int32_t count = args.Count() > 1 && !args.Get(1).IsUndefined() ? args.GetInt(1) : 1;
        int32_t removed = 0;
        // The index stays where it is, as each removal brings the next part down to it. The count
        // is read afresh, so too large a request stops at the end: index 3 and count 5 in an owner
        // of 6 remove 3. A negative index removes nothing and answers 0.
        while (index >= 0 && removed < count && uint32_t(index) < owner.Count()) {
            owner.Remove(uint32_t(index));
            ++removed;
        }
        ReturnInt(ex, removed);
        return;
    }
    default:
        ThrowError(kErrUnknownMethod);
    }
}

int32_t STextField::FindMember(const char* name, bool create) {
    // The order of the lookups decides which member wins. Free properties come last, so a script
    // can't hide a built-in member behind a property of the same name.
    if (int32_t pos = FindMemberName(kOwnNames, name)) return Id(0xD + uint32_t(pos));
    if (int32_t pos = FindMemberName(kBaseFieldNames, name)) return Id(0x9 + uint32_t(pos));
    if (int32_t id = FindInsertMember(name)) return id;
    // Asked without create, so that the base class only looks and a new name becomes a free
    // property below.
    if (int32_t id = ValObj::FindMember(name, false); id != kIdUnknown) return id;
    if (!freeProperties && create) freeProperties = new VarsObj(nullptr);
    if (!freeProperties) return ValObj::FindMember(name, create);
    const int32_t id = freeProperties->FindMember(name, create);
    // Free properties count from 0 and are moved up past the part indexes: number 2 becomes
    // 0xE002. The get, set and call methods take the offset off again. A negative id means no
    // property and passes unchanged.
    return id >= 0 ? int32_t(kPartIndexEnd) + id : id;
}

namespace {
// The free property of id in properties, or null.
bool IsFreeProperty(int32_t id, const Vars* properties) { return properties && id >= int32_t(kPartIndexEnd); }
}  // namespace

void STextField::SetMember(int32_t id, const Val& value, Executor& ex) {
    if (IsFreeProperty(id, freeProperties)) {
        freeProperties->SetMember(id - int32_t(kPartIndexEnd), value, ex);
        return;
    }
    if (id == kIdValue) {
        SField::SetMember(id, value, ex);
        return;
    }
    // Parts and the other fixed members can't be assigned and raise 7010.
    if (id != kIdPreformat) ThrowError(kErrUnknownMethod);
    int32_t flag = 0;
    if (!value.GetBool(flag)) ThrowError(kErrCannotCast);
    preformat = flag != 0;
}

void STextField::GetMember(int32_t id, Val& out) {
    out.Clear();
    if (id >= 0 && uint32_t(id) < kPartIndexEnd) {
        // Reading a part of a field that is gone gives undefined, where calling one of its methods
        // raises an error.
        if (!FieldAlive()) return;
        if (DocObject* part = At(uint32_t(id)))
            if (ValObj* obj = ScriptObject(*part)) TakeObject(out, obj);
        return;
    }
    if (IsFreeProperty(id, freeProperties)) {
        freeProperties->GetMember(id - int32_t(kPartIndexEnd), out);
        return;
    }
    switch (id) {
    case kIdPreformat:
        out.SetBool(preformat);
        return;
    case kIdAttr:
        if (FieldAlive()) out.SetInt(field->FieldNumber());
        return;
    case kIdType:
        out.SetInt(4);
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

void STextField::CallMethod(int32_t id, Executor& ex) {
    if (IsFreeProperty(id, freeProperties)) {
        // A function held here runs with the text field as its this-object.
        Val held;
        freeProperties->GetMember(id - int32_t(kPartIndexEnd), held);
        CodePos pos;
        NativeFunc fn;
        // The this-object is changed only when the property holds script code or a native
        // function; other values leave the executor as it was.
        if (held.GetCode(pos) || held.GetNative(fn)) ex.SetThis(this);
        // The qualified name goes straight to the version in Vars, even if VarsObj overrides it.
        freeProperties->Vars::CallMethod(id - int32_t(kPartIndexEnd), ex);
        return;
    }
    // Free properties were dealt with above and so stay callable after the field has gone;
    // everything from here on needs it.
    if (!FieldAlive()) ThrowError(kErrUnknownMethod);
    if (id >= kIdInsertText && id <= kIdRemove) {
        CallInsertMember(*this, id, ex);
        return;
    }
    if (id == kIdChangeFormat) {
        NativeArgs args(ex);
        // Scripts pass the new format first and the current one second, while ChangeFormat takes
        // them the other way round.
        const int32_t next = args.GetInt(0);
        const int32_t current = args.GetInt(1);
        ReturnInt(ex, ChangeFormat(current, next, ex));
        return;
    }
    switch (id) {
    case kIdMarkContext:
        text_search::MarkContext(*this, ex);
        return;
    case kIdSetContextAnchor:
        text_search::SetContextAnchor(*this, ex);
        return;
    case kIdSearchText:
        text_search::SearchText(*this, ex);
        return;
    case kIdInsertTable: {
        NativeArgs args(ex);
        // The table classes make its own object; until then a plain part
        // object stands for it.
        InsertNew(*this, kDocObjTable, InsertIndex(args, 0, Count()), ex);
        return;
    }
    case kIdToString:
        SField::CallMethod(id, ex);
        return;
    default:
        break;
    }
    if (id == kIdTextLength) {
        NativeArgs args(ex);
        ReturnInt(ex, int32_t(field->Text().Size()));
        return;
    }
    ValObj::CallMethod(id, ex);
}

int STextField::PrintSelf(StreamObj& out, Executor& ex) {
    if (!FieldAlive()) return 1;
    Val self;  // a handler may drop the script's last reference
    self.SetObject(this);
    // Here -1 means that no format is in force. ChangeFormat takes the current and the wanted
    // format, and its answer is carried on to the next part.
    int32_t format = -1;
    // Count() and At() are asked anew in each round because a handler may insert or remove parts.
    for (uint32_t i = 0; i < Count(); ++i) {
        DocObject* part = At(i);
        if (!part) break;
        Val object;
        if (ValObj* obj = ScriptObject(*part)) TakeObject(object, obj);
        // The cast alone would also accept classes derived from DocObjText; with the type code
        // checked too, those of another code go to the "Object" handler.
        if (auto* paragraph = dynamic_cast<DocObjText*>(part); paragraph && part->TypeCode() == kDocObjText) {
            format = ChangeFormat(format, paragraph->Style(), ex);
            PrintParagraph(*this, *paragraph, document, dynamic_cast<SObj*>(object.Object()), out, ex, 0,
                           paragraph->Text().Size(), true);
        } else {
            // Ends the running format first, so that the handler is not called inside a
            // paragraph's format.
            format = ChangeFormat(format, -1, ex);
            CallHandler("Object", ex, &object, 1);
        }
        // The handlers just run may have removed the field, and the next round would read from it.
        if (!FieldAlive()) return 1;
    }
    // Ends the format that the last paragraph left in force.
    ChangeFormat(format, -1, ex);
    return 1;
}

bool STextField::Enumerate(uint32_t& cursor, Val& out) {
    if (!FieldAlive() || cursor >= Count()) return false;
    out.SetInt(int32_t(cursor++));
    return true;
}

// This and the owner methods below use the field untested, so callers must have asked
// FieldAlive().
uint32_t STextField::Count() { return field->Count(); }

DocObject* STextField::At(uint32_t index) { return field->ObjectAt(index); }

void STextField::Insert(DocObject* part, uint32_t index) { InsertPart(*field, part, index); }

// Takes any DocObjOwner, so table cells use it as well, with their table as owner and an index
// that counts from the table's first object.
void STextField::InsertPart(DocObjOwner& owner, DocObject* part, uint32_t index) {
    const uint32_t at = index > owner.Count() ? owner.Count() : index;
    // A new paragraph's empty string must stand where the paragraph does in
    // the running text, or what is written into it mixes with its neighbours'.
    if (auto* paragraph = dynamic_cast<DocObjText*>(part); paragraph && paragraph->Text().Size() == 0)
        DocObjText::PlaceTextCursor(paragraph, &owner, int32_t(at));
    // The end is passed as -1 and not as a number. This must follow the placing of the cursor
    // above, which prepares an empty paragraph for its position.
    owner.InsertObject(part, at >= owner.Count() ? -1 : int32_t(at));
}

DocObject* STextField::InsertCopy(DocObject& part, uint32_t index) {
    return part.CopyTo(*field, index >= field->Count() ? -1 : int32_t(index));
}

void STextField::Remove(uint32_t index) { field->DeleteObjects(index, 1); }

DocObject* STextField::Create(uint16_t code) { return field->CreateObject(code); }

ValObj* STextField::ScriptObject(DocObject& part) { return MakeScriptPartObject(*this, part, *field); }

void STextField::WriteRtf(Stream& target, uint32_t first, uint32_t count, const ViewerSelection* selection,
                          DataBase* database) {
    ScreenDocRtfWriter writer = CurrentScreenDocRtfWriter();
    // Without a writer nothing is written and no error is raised, unlike in STblCell::WriteRtf.
    if (!writer) return;
    // The writer takes the whole field or a selection; a plain range of parts goes to the base
    // class. With 5 parts, first 0 and count 5 or more is the whole field, while first 1 never is.
    if (selection || (first == 0 && count >= Count())) {
        writer(*field, target, selection, database, nullptr, 1, nullptr);
        return;
    }
    SObjOwner::WriteRtf(target, first, count, nullptr, database);
}

void STextField::WriteValue(TavrixField&, const Val& value, Executor&) {
    // A value that is no object is ignored without an error, whereas an object that is no living
    // text field raises 7002.
    if (value.Tag() != kTagObject) return;
    auto* other = dynamic_cast<STextField*>(value.Object());
    if (!other || !other->FieldAlive()) ThrowError(kErrCannotCast);
    // The other field's stored form, read back under this field's number.
    VirtualText stored;
    other->field->Write(stored, nullptr);
    // The number overwritten below takes the first two bytes, so a shorter form has nothing to
    // read back.
    if (stored.Size() < 2) return;
    const uint16_t number = field->FieldNumber();
    // Low byte first: number 0x0102 is written as 02 01. Without this, Read would meet the other
    // field's number.
    const uint8_t own[2] = {uint8_t(number), uint8_t(number >> 8)};
    stored.Seek(0);
    stored.WriteBytes(own, 2);
    // Writing moved the position past the number, and Read has to start at it.
    stored.Seek(0);
    field->Read(stored);
    field->SetModified(1);
}
