// The field classes of a "Document".
#include "scriptlib/SField.h"

#include <cstring>

#include "ScriptValues.h"
#include "core/DateTime.h"
#include "core/VirtualText.h"
#include "database/documents/Doc.h"
#include "database/fields/ArrayField.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/MarkField.h"
#include "database/fields/StringField.h"
#include "docmodel/BinField.h"
#include "script/DateObj.h"
#include "scriptlib/DocList.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/MarkerCode.h"

// Presents the fields of a document to scripts, with a class for each kind of value. SField
// handles the shared names and, before it touches a field, asks Field whether the document still
// has it. Reads and writes of Value then go to the ReadValue and WriteValue of the subclass, while
// FindOwnMember adds names of its own. Each WriteValue override here calls CheckChange before it
// changes the field.
ClassPtr FieldClass("Field", nullptr);
ClassPtr DateFieldClass("DateField", nullptr);
ClassPtr StringFieldClass("StringField", nullptr);
ClassPtr LinkFieldClass("LinkField", nullptr);
ClassPtr MarkFieldClass("MarkField", nullptr);
ClassPtr ArrayFieldClass("ArrayField", nullptr);
ClassPtr BinFieldClass("BinaryField", nullptr);

namespace {

const char kFieldNames[] = "Attr\0Type\0Value\0";
// A name's position in kFieldNames, counted from 1, is added to this base, so Attr, Type and Value
// become 0xF000000A, 0xF000000B and 0xF000000C. The order of the names must therefore match the
// ids that GetMember switches on.
constexpr int32_t kFieldNameBase = int32_t(0xF0000009u);

}  // namespace

// Gives null both for a value that is not an object and for an object of another class, so the
// caller must test the result.
SField* FieldObjectOf(const Val& value) {
    return value.Tag() == kTagObject ? dynamic_cast<SField*>(value.Object()) : nullptr;
}

// holder may be null for a field the host keeps. Nothing is counted then, and Field returns the
// pointer without a search, so the host must keep the field alive as long as this object.
SField::SField(DocHolder* holder, TavrixField* field, ClassPtr& classRecord)
    : ValObj(classRecord.GetClass()), holder(holder), field(field) {
    if (holder) holder->AddRef();
}

SField::~SField() {
    if (holder) holder->Release();
}

Doc* SField::Document() const { return holder ? holder->document : nullptr; }

TavrixField* SField::Field() const {
    // The set is searched by the field's key, read before knowing the field
    // is alive: only the pointer is compared, never followed, until found.
    if (!holder) return field;  // a field the host keeps
    const Doc* document = holder->document;
    // The holder can outlast its document; the field object then acts as if its field had been
    // removed.
    if (!document) return nullptr;
    for (TavrixField* f = document->FirstField(); f; f = document->NextField(f))
        if (f == field) return field;
    return nullptr;
}

int32_t SField::FindMember(const char* name, bool create) {
    // Names of the subclass come first, then the shared ones, then those of ValObj.
    if (int32_t own = FindOwnMember(name)) return own;
    if (int32_t pos = FindMemberName(kFieldNames, name)) return kFieldNameBase + pos;
    return ValObj::FindMember(name, create);
}

void SField::GetMember(int32_t id, Val& out) {
    out.Clear();
    TavrixField* f = Field();
    // With the field gone every member reads as undefined, including those ValObj would have
    // answered.
    if (!f) return;
    switch (id) {
    case kIdAttr:
        out.SetInt(f->FieldNumber());
        return;
    case kIdType:
        out.SetInt(f->TypeCode());
        return;
    case kIdValue:
        ReadValue(*f, out);
        return;
    default:
        ValObj::GetMember(id, out);
    }
}

void SField::SetMember(int32_t id, const Val& value, Executor& ex) {
    TavrixField* f = id == kIdValue ? Field() : nullptr;
    // Names other than Value and a field that is gone end in the same error, so WriteValue can
    // count on a live field.
    if (!f) ThrowError(kErrUnknownMethod);
    WriteValue(*f, value, ex);
}

void SField::CallMethod(int32_t id, Executor& ex) {
    if (id != kIdToString) ThrowError(kErrUnknownMethod);
    NativeArgs args(ex);
    Val text;
    // The text starts out empty, so a field that is gone, or one with nothing to show, converts to
    // an empty string instead of failing.
    text.SetString("");
    if (TavrixField* f = Field()) {
        char buffer[kFieldDisplaySize] = {};
        const Doc* document = Document();
        if (const char* shown = f->DisplayText(document ? document->Database() : nullptr, buffer, 0))
            text.SetString(shown);
    }
    ReturnValue(ex, text);
}

void SField::CheckChange() const {
    const Doc* document = Document();
    // A field without a document, or in a document whose number is still 0, may be changed at
    // once. A numbered document must have its save begun first.
    if (document && document->Number() != 0 && !document->SaveBegun()) ThrowError(kErrUnlockedDocument);
}

void SField::ReadValue(TavrixField&, Val& out) { out.Clear(); }

// A class that does not override this pair has a Value that reads as undefined and refuses to be
// set.
void SField::WriteValue(TavrixField&, const Val&, Executor&) { ThrowError(kErrUnknownMethod); }

// ---- "DateField"

void SDateField::ReadValue(TavrixField& field, Val& out) {
    TakeObject(out, new DateObj(DateTime(PackedDate(field.GetValue()))));
}

// A number and a date object are used directly, and other values go through their text. Each
// branch leaves one reference in date that belongs to this method, so a single Release serves all
// three.
void SDateField::WriteValue(TavrixField& field, const Val& value, Executor& ex) {
    CheckChange();
    double ms;
    DateObj* date;
    // Objects are kept away from GetDouble so that a date object reaches the next branch as
    // itself.
    if (value.Tag() != kTagObject && value.GetDouble(ms)) {
        date = new DateObj(ms);
    } else if (auto* given = value.Tag() == kTagObject ? dynamic_cast<DateObj*>(value.Object()) : nullptr) {
        date = given;
        // The script's value keeps its own reference; this one pairs with the Release below.
        date->AddRef();
    } else {
        OwnedString text(value.ToString(&ex));
        if (!text) ThrowError(kErrCannotCast);
        date = new DateObj(text.get());
    }
    // Packed before the Release, which may free the date.
    const PackedDate packed = date->Value().ToPacked();
    date->Release();
    field.SetValue(packed);
}

// ---- "StringField"

void SStringField::ReadValue(TavrixField& field, Val& out) {
    auto* text = dynamic_cast<StringField*>(&field);
    if (!text) return;
    // A field without text reads as an empty string, while a field of another class leaves the
    // value undefined.
    out.SetString(text->Text() ? text->Text() : "");
}

void SStringField::WriteValue(TavrixField& field, const Val& value, Executor& ex) {
    OwnedString text(value.ToString(&ex));
    if (!text) ThrowError(kErrCannotCast);
    CheckChange();
    field.SetText(text.get());
}

// ---- "LinkField"

int32_t SLinkField::FindOwnMember(const char* name) const { return strcmp(name, "Link") == 0 ? kIdLink : 0; }

// Link is a second name for Value: swapping the id sends it through the same check of the field
// and the same ReadValue.
void SLinkField::GetMember(int32_t id, Val& out) { SField::GetMember(id == kIdLink ? kIdValue : id, out); }

void SLinkField::SetMember(int32_t id, const Val& value, Executor& ex) {
    SField::SetMember(id == kIdLink ? kIdValue : id, value, ex);
}

void SLinkField::ReadValue(TavrixField& field, Val& out) { out.SetInt(int32_t(field.GetValue())); }

void SLinkField::WriteValue(TavrixField& field, const Val& value, Executor&) {
    CheckChange();
    int32_t number;
    // Zero is refused like a value that is no integer, so a link can't be emptied this way.
    if (!value.GetInt(number) || number == 0) ThrowError(kErrCannotCast);
    field.SetValue(uint32_t(number));
}

// ---- "MarkField"

void SMarkField::ReadValue(TavrixField& field, Val& out) {
    const auto* mark = dynamic_cast<MarkField*>(&field);
    std::string text;
    if (mark) {
        for (uint32_t hash : mark->Anchor().hashes) {
            // The codes are joined without separators, and the first zero hash ends them.
            // WriteValue splits the text by the fixed length of a code.
            if (!hash) break;
            char code[kMarkerCodeLength + 1];
            CodeToText(hash, code);
            text += code;
        }
    }
    out.SetString(text.c_str());
}

void SMarkField::WriteValue(TavrixField& field, const Val& value, Executor& ex) {
    CheckChange();
    OwnedString text(value.ToString(&ex));
    if (!text) ThrowError(kErrCannotCast);
    auto* mark = dynamic_cast<MarkField*>(&field);
    if (!mark) ThrowError(kErrUnknownMethod);
    WordAnchor anchor;
    const size_t length = strlen(text.get());
    for (uint32_t i = 0; i < WordAnchor::kWords; ++i) {
        const size_t at = size_t(i) * kMarkerCodeLength;
        // Word i starts at character i * 7: a text of 14 characters fills words 0 and 1, and the
        // words after them become 0. A last piece that is too short is completed with zero digits
        // by TextToCode.
        anchor.hashes[i] = at < length ? TextToCode(text.get() + at) : 0;
    }
    // The mark takes a new anchor only through its stored form.
    VirtualText stored;
    // The stored form opens with the field number, so the mark's own number is written ahead of
    // the new anchor.
    const uint16_t number = mark->FieldNumber();
    stored.Write(&number, sizeof number);
    anchor.Write(stored);
    // Read has to begin at the field number, so the position returns to the start.
    stored.Seek(0);
    mark->Read(stored);
    mark->SetModified(1);
}

// ---- "ArrayField"

void SArrayField::ReadValue(TavrixField& field, Val& out) {
    auto* array = dynamic_cast<ArrayField*>(&field);
    if (!array) return;
    TakeObject(out, new DocList(0xFFFF, Document()->Database(), &array->Documents(), nullptr));
}

void SArrayField::WriteValue(TavrixField& field, const Val& value, Executor&) {
    CheckChange();
    auto& list = ObjectOf<DocList>(value);
    auto* array = dynamic_cast<ArrayField*>(&field);
    if (!array) ThrowError(kErrUnknownMethod);
    // Just the documents are taken over; the list's order and weights have no place in the field.
    array->Documents().Assign(list.Set());
    array->SetModified(1);
}

// ---- "BinaryField"

SBinField::SBinField(DocHolder* holder, BinField* field) : SField(holder, field, BinFieldClass), binary(field) {}

// binary is the same field that the base class holds, only with its own type. Field's search
// therefore covers it too, and binary must not be followed without this check.
BinField* SBinField::Binary() const { return Field() ? binary : nullptr; }

int32_t SBinField::FindOwnMember(const char* name) const {
    // The id is shared with the Link name of SLinkField. The two can't clash, as each class
    // resolves its own names.
    if (strcmp(name, "FileName") == 0) return kIdLink;
    if (strcmp(name, "Stream") == 0) return kIdStream;
    return 0;
}

void SBinField::GetMember(int32_t id, Val& out) {
    if (id != kIdLink && id != kIdStream) {
        SField::GetMember(id, out);
        return;
    }
    out.Clear();
    BinField* field = Binary();
    if (!field) return;
    if (id == kIdLink)
        out.SetString(field->FileName() ? field->FileName() : "");
    else
        TakeObject(out, new FldStream(this));
}

void SBinField::SetMember(int32_t id, const Val& value, Executor& ex) {
    // Stream also takes this way and is refused there, since SField accepts only Value.
    if (id != kIdLink) {
        SField::SetMember(id, value, ex);
        return;
    }
    BinField* field = Binary();
    if (!field) ThrowError(kErrUnknownMethod);
    OwnedString text(value.ToString(&ex));
    if (!text) ThrowError(kErrCannotCast);
    field->SetFileName(text.get());
    field->SetTitle(text.get());
}

// The stream works on the field's own bytes and counts its owner to keep it alive. Binary is
// followed here without a test, so the stream may be made only while the field exists, as
// GetMember makes sure.
FldStream::FldStream(SBinField* owner) : MemStream(VirtualTextClass.GetClass(), &owner->Binary()->Bytes()), owner(owner) {
    owner->AddRef();
    text->Seek(0);
}

FldStream::~FldStream() { owner->Release(); }

// A field its document dropped takes its data with it: the stream then
// reads nothing and writes nowhere.
void FldStream::WriteRaw(const void* bytes, uint32_t n) {
    if (owner->Binary()) MemStream::WriteRaw(bytes, n);
}

uint32_t FldStream::ReadRaw(void* buffer, uint32_t n) { return owner->Binary() ? MemStream::ReadRaw(buffer, n) : 0; }

int FldStream::Reset() { return owner->Binary() ? MemStream::Reset() : 0; }
